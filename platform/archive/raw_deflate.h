// Raw DEFLATE streams (no header, no checksum) through zlib.
#pragma once

#include <string>

namespace quaver {

// Level 9, a 32 KB window, memory level 8, the default strategy.
std::string RawDeflate(const std::string& data, int level = 9);
// Raises EArchiveError unless data is exactly one complete raw DEFLATE
// stream.
std::string RawInflate(const std::string& data);

}  // namespace quaver
