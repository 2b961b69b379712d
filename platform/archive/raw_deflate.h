// Raw DEFLATE streams (no header, no checksum) through zlib.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quaver {

// zlib counts the bytes of one call in 32 bits: data of any size goes to it
// in pieces of at most this many bytes.
constexpr size_t kZlibPiece = size_t{1} << 30;

// Called between steps of at most kTurnBytes in and out, so that a caller
// can end long work; what it raises ends the work.
using TEachTurn = std::function<void()>;
constexpr size_t kTurnBytes = size_t{1} << 20;

// Level 9, a 32 KB window, memory level 8, the default strategy.
std::string RawDeflate(const std::string& data, int level = 9, size_t piece = kZlibPiece,
                       const TEachTurn& eachTurn = {});
// Raises EArchiveError unless data is exactly one complete raw DEFLATE
// stream.
std::string RawInflate(const std::string& data, size_t piece = kZlibPiece, const TEachTurn& eachTurn = {});

}  // namespace quaver
