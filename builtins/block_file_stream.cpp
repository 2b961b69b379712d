/*
 * Reads and writes a file at a position it keeps itself, apart from that of the underlying stream.
 * Seek only changes this number; Read and Write move the stream to it first and then advance it.
 * ReadLine works from a buffer filled at the position, and compares the buffered bytes with the
 * file before it relies on them, so writes made in between are noticed.
 */
#include "builtins/block_file_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/handle_table.h"

namespace quaver {

namespace {

// Reads and writes move at most this much per system call.
constexpr int64_t kPiece = 1 << 30;
constexpr size_t kBufferBytes = 1 << 16;

}  // namespace

TBlockFileStream::TBlockFileStream(const std::string& fileName, uint16_t mode, const std::function<void()>& eachTurn)
    : stream_(fileName, mode, 0666, eachTurn) {
  position_ = stream_.Seek(0, soCurrent);
  // The handle table holds a reference to this object, so the destructor has to release it or the
  // handle would point at a dead stream.
  handle_ = HandleTable::Instance().RegisterReference(this);
}

TBlockFileStream::~TBlockFileStream() { HandleTable::Instance().ReleaseObject(this); }

int64_t TBlockFileStream::Size() {
  struct stat info {};
  // A failed query counts as size 0, so Read then finds nothing available and a seek from the end
  // starts at 0.
  if (fstat(stream_.Handle(), &info) != 0) return 0;
  return info.st_size;
}

int64_t TBlockFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? position_ : Size());
  // A refused seek returns -1 and leaves the position alone: from position 10, offset -4 gives 6
  // and -12 is refused. Going past the end is allowed.
  if (origin > soEnd || (offset < 0 && base + offset < 0)) return -1;
  position_ = base + offset;
  return position_;
}

void TBlockFileStream::SetSize(int64_t newSize) {
  stream_.SetSize(newSize);
  position_ = newSize;
}

void TBlockFileStream::Write(const std::string& bytes) {
  stream_.Seek(position_, soBeginning);
  for (size_t done = 0; done < bytes.size(); done += kPiece) {
    const auto count = static_cast<int32_t>(std::min<size_t>(kPiece, bytes.size() - done));
    stream_.WriteBuffer(bytes.data() + done, count);
    // Advanced after each piece, so if a later write raises, the position covers the pieces that
    // were completed.
    position_ += count;
  }
}

std::string TBlockFileStream::Read(int64_t count) {
  const int64_t available = std::max<int64_t>(0, Size() - position_);
  // Limited to what the file still holds before memory is taken, so a huge count does not allocate
  // a huge string.
  std::string bytes(static_cast<size_t>(std::clamp<int64_t>(count, 0, available)), '\0');
  stream_.Seek(position_, soBeginning);
  size_t done = 0;
  while (done < bytes.size()) {
    const int32_t n = stream_.Read(bytes.data() + done, static_cast<int32_t>(std::min<size_t>(kPiece, bytes.size() - done)));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  position_ += static_cast<int64_t>(done);
  // Asking for 10 bytes with 4 left reads the 4, moves past them and then raises; the position is
  // not put back.
  if (count < 0 || done != static_cast<size_t>(count)) throw EReadError("Stream read error");
  return bytes;
}

bool TBlockFileStream::BufferCovers() const {
  // The end is included: a position just behind the last buffered byte leaves length 0 in
  // ReadLine, which then refills.
  return position_ >= bufferStart_ && position_ <= bufferStart_ + static_cast<int64_t>(buffer_.size());
}

void TBlockFileStream::FillBuffer() {
  buffer_.resize(kBufferBytes);
  const int32_t n = stream_.ReadAt(buffer_.data(), static_cast<int32_t>(buffer_.size()), position_);
  buffer_.resize(static_cast<size_t>(std::max(0, n)));
  bufferStart_ = position_;
}

bool TBlockFileStream::FileStillHolds(const char* bytes, size_t count) {
  check_.resize(count);
  const int32_t n = stream_.ReadAt(check_.data(), static_cast<int32_t>(count), position_);
  // A short read counts as changed, which covers a file that was cut off.
  return n == static_cast<int32_t>(count) && std::memcmp(check_.data(), bytes, count) == 0;
}

std::string TBlockFileStream::ReadLine() {
  bool fresh = !BufferCovers();
  if (fresh) FillBuffer();
  // Runs at most twice, since a refill sets fresh and a fresh buffer is taken as it is.
  for (;;) {
    const size_t offset = static_cast<size_t>(position_ - bufferStart_);
    const size_t length = std::min(MaxLineBytes, buffer_.size() - offset);
    const char* piece = buffer_.data() + offset;
    const void* lf = std::memchr(piece, '\n', length);
    const size_t taken = lf ? static_cast<size_t>(static_cast<const char*>(lf) - piece) + 1 : length;
    // The file may hold more of this line than the buffer did, or other
    // bytes: another process may rewrite it within one tick of any clock.
    if (!fresh && ((!lf && length < MaxLineBytes) || !FileStillHolds(piece, taken))) {
      FillBuffer();
      fresh = true;
      continue;
    }
    // Without a line feed this is the last line or a piece of MaxLineBytes from a longer one. At
    // the end of the file it is empty and the position stays.
    if (!lf) {
      position_ += static_cast<int64_t>(length);
      return std::string(piece, length);
    }
    const size_t at = taken - 1;
    position_ += static_cast<int64_t>(taken);
    // For "ab", CR, LF the position moves 4 bytes and "ab" is returned; a lone LF drops only
    // itself.
    const bool cr = at > 0 && piece[at - 1] == '\r';
    return std::string(piece, cr ? at - 1 : at);
  }
}

}  // namespace quaver
