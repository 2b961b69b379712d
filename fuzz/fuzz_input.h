// What the fuzz targets share: the input as text, and a file of this
// process that holds it for readers that take a file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quaver::fuzz {

inline std::string InputText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Writes the bytes to this process's own file (in a directory of its own
// under the temporary directory, removed at exit) and returns its name.
const std::string& WriteInputFile(const std::string& bytes);

}  // namespace quaver::fuzz
