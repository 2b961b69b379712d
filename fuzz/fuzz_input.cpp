/*
 * Holds one input at a time in a file that readers can open by name: a later WriteInputFile call
 * overwrites what an earlier one wrote, under the same name.
 */
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quaver::fuzz {
namespace {

struct TInputDir {
  TInputDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quaver-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a directory for the fuzz input");
    Path = pattern;
    File = (Path / "input").string();
  }
  ~TInputDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::filesystem::path Path;
  std::string File;
};

}  // namespace

const std::string& WriteInputFile(const std::string& bytes) {
  static TInputDir dir;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // reader gets the name.
  std::ofstream(dir.File, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return dir.File;
}

}  // namespace quaver::fuzz
