/*
 * Walks the 512-byte blocks of an uncompressed tar and copies chosen ranges of it.
 * TarSharedHeaders steps from header to header by TarHeaderSpan, goes on while TarLeadingHeader
 * holds and keeps the ranges TarSharedHeader picks. CopyTarPieces writes ranges of that form to a
 * descriptor in their given order. Each of the two opens the archive for itself and closes it on
 * return or throw.
 */
#include "platform/archive/tar_headers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/archive/archive_error.h"
#include "platform/rtl/whole_file.h"

namespace quaver {
namespace {

constexpr unsigned long long kMaxHeaderData = 1ull << 40;
constexpr size_t kCopyBlock = 64 * 1024;

using TFile = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

TFile OpenArchive(const std::string& path) {
  TFile file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw EArchiveError("Cannot open archive " + path + ": " + std::strerror(errno));
  return file;
}

// The whole size asked for, or false where the file ends before.
bool ReadAt(std::FILE* file, char* buffer, size_t size, int64_t offset) {
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  const size_t n = std::fread(buffer, 1, size, file);
  if (std::ferror(file)) throw EArchiveError("Cannot read archive");
  return n == size;
}

}  // namespace

int64_t TarHeaderSpan(const char* header) {
  // The copy ends in a NUL, so strtoull stops even when all 12 bytes are digits.
  const std::string field(header + 124, 12);
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(field.c_str(), &end, 8);
  // GNU tar leaves a volume label's field empty.
  const bool empty = field.find_first_not_of(std::string_view("\0 ", 2)) == std::string::npos;
  // A binary size, which starts with a byte that is no digit, gives -1. A minus sign wraps to a
  // huge number, which the limit catches.
  if ((end == field.c_str() && !empty) || bytes > kMaxHeaderData) return -1;
  // Data is padded to whole blocks: 513 bytes take 512 + 1024 = 1536, and none take 512.
  return static_cast<int64_t>(kTarBlock + (bytes + kTarBlock - 1) / kTarBlock * kTarBlock);
}

// strchr also finds the closing NUL, so type 0 is ruled out first.
bool TarLeadingHeader(char type) { return type != 0 && std::strchr("xXLKAgV", type); }

bool TarSharedHeader(char type) { return type == 'g' || type == 'V'; }

std::vector<std::pair<int64_t, int64_t>> TarSharedHeaders(const std::string& path, int64_t offset, int64_t end) {
  const TFile file = OpenArchive(path);
  std::vector<std::pair<int64_t, int64_t>> pieces;
  char header[kTarBlock];
  for (int64_t at = offset; at < end && ReadAt(file.get(), header, sizeof header, at) && TarLeadingHeader(header[156]);) {
    const int64_t span = TarHeaderSpan(header);
    // A span that is unreadable or crosses end stops the walk; the pieces found so far are still
    // returned.
    if (span < 0 || at + span > end) break;
    if (TarSharedHeader(header[156])) pieces.emplace_back(at, span);
    at += span;
  }
  return pieces;
}

void CopyTarPieces(const TTarPieces& pieces, int fd) {
  // Without pieces the path is not opened, so it may be empty.
  if (pieces.Pieces.empty()) return;
  const TFile file = OpenArchive(pieces.Path);
  const auto buffer = std::make_unique<char[]>(kCopyBlock);
  for (auto [offset, size] : pieces.Pieces)
    while (size > 0) {
      const auto n = static_cast<size_t>(std::min<int64_t>(size, kCopyBlock));
      if (!ReadAt(file.get(), buffer.get(), n, offset))
        throw EArchiveError("The existing archive became shorter while it was read");
      if (const int error = WriteAll(fd, std::string_view(buffer.get(), n)))
        throw EArchiveError(std::string("Cannot write archive: ") + std::strerror(error));
      offset += static_cast<int64_t>(n);
      size -= static_cast<int64_t>(n);
    }
}

}  // namespace quaver
