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
// field holds no number a tool writes (an empty one is 0).
int64_t TarHeaderSpan(const char* header);

// Whether a header is read with the entry after it rather than as an entry:
// the entry's own extended headers ('x', 'X', 'L', 'K', a Solaris ACL 'A'),
// and the headers that hold for the archive (a pax global header 'g', a
// GNU volume label 'V').
bool TarLeadingHeader(char type);
// Whether a leading header holds for the archive, not for one entry.
bool TarSharedHeader(char type);

// The pieces of a tar file that a new tar begins with, in order: each an
// offset and a size.
struct TTarPieces {
  std::string Path;
  std::vector<std::pair<int64_t, int64_t>> Pieces;
};

// The shared headers among the leading headers of the entry stored at
// offset, before end, as pieces: they stay when the entry they precede
// goes, as `tar --delete` keeps a volume label.
std::vector<std::pair<int64_t, int64_t>> TarSharedHeaders(const std::string& path, int64_t offset, int64_t end);

// Writes the pieces to the file descriptor.
void CopyTarPieces(const TTarPieces& pieces, int fd);

}  // namespace quaver
