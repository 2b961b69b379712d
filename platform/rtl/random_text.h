// Unpredictable names and markers (temporary files, tokens, boundaries).
#pragma once

#include <cstddef>
#include <string>

namespace quaver {

// count bytes from the kernel's random source as lower-case hex; raises
// EOSError when the source fails.
std::string RandomHex(size_t count);

}  // namespace quaver
