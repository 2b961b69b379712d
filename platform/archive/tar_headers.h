// The blocks of an uncompressed tar, read from its file: the headers that
// stand before an entry's own, and whole entries copied as they are stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quaver {

constexpr size_t kTarBlock = 512;

// The bytes a tar header and the data after it take; -1 when its size
// field holds no number a tool writes.
int64_t TarHeaderSpan(const char* header);

// The pieces of a tar file that a new tar begins with, in order: each an
// offset and a size.
struct TTarPieces {
  std::string Path;
  std::vector<std::pair<int64_t, int64_t>> Pieces;
};

// The bytes of the global headers ('g') at offset, before end: they hold
// for the entries after them, so they stay when the entry they precede goes.
int64_t TarGlobalHeaders(const std::string& path, int64_t offset, int64_t end);

// Writes the pieces to the file descriptor.
void CopyTarPieces(const TTarPieces& pieces, int fd);

}  // namespace quaver
