#include "builtins/block_file_stream.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/file_changes.h"
#include "platform/rtl/handle_table.h"

namespace quaver {

namespace {

// Reads and writes move at most this much per system call.
constexpr int64_t kPiece = 1 << 30;
constexpr size_t kBufferBytes = 1 << 16;

}  // namespace

TBlockFileStream::TBlockFileStream(const std::string& fileName, uint16_t mode) : stream_(fileName, mode) {
  position_ = stream_.Seek(0, soCurrent);
  handle_ = HandleTable::Instance().RegisterReference(this);
}

TBlockFileStream::~TBlockFileStream() { HandleTable::Instance().ReleaseObject(this); }

TBlockFileStream::TFileState TBlockFileStream::State() const {
  struct stat info {};
  if (fstat(stream_.Handle(), &info) != 0) return {};
  return {info.st_size, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

int64_t TBlockFileStream::Size() {
  const TFileState now = State();
  if (!(now == bufferState_)) DropBuffer();
  return now.Size;
}

int64_t TBlockFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? position_ : Size());
  if (origin > soEnd || (offset < 0 && base + offset < 0)) return -1;
  position_ = base + offset;
  return position_;
}

void TBlockFileStream::SetSize(int64_t newSize) {
  DropBuffer();
  stream_.SetSize(newSize);
  position_ = newSize;
}

void TBlockFileStream::Write(const std::string& bytes) {
  DropBuffer();
  stream_.Seek(position_, soBeginning);
  for (size_t done = 0; done < bytes.size(); done += kPiece) {
    const auto count = static_cast<int32_t>(std::min<size_t>(kPiece, bytes.size() - done));
    stream_.WriteBuffer(bytes.data() + done, count);
    position_ += count;
  }
}

std::string TBlockFileStream::Read(int64_t count) {
  const int64_t available = std::max<int64_t>(0, Size() - position_);
  std::string bytes(static_cast<size_t>(std::clamp<int64_t>(count, 0, available)), '\0');
  stream_.Seek(position_, soBeginning);
  size_t done = 0;
  while (done < bytes.size()) {
    const int32_t n = stream_.Read(bytes.data() + done, static_cast<int32_t>(std::min<size_t>(kPiece, bytes.size() - done)));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  position_ += static_cast<int64_t>(done);
  if (count < 0 || done != static_cast<size_t>(count)) throw EReadError("Stream read error");
  return bytes;
}

// The coarse clock's tick: reading it makes no system call.
int64_t TBlockFileStream::Tick() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool TBlockFileStream::BufferHolds() {
  if (FileChangeCount() != bufferChanges_ || position_ < bufferStart_ ||
      position_ > bufferStart_ + static_cast<int64_t>(buffer_.size()))
    return false;
  // The file is looked at once a tick: a change a tick old is always seen.
  const int64_t tick = Tick();
  if (tick == checkedTick_) return true;
  checkedTick_ = tick;
  return State() == bufferState_;
}

void TBlockFileStream::FillBuffer() {
  // Taken before the read: a change while it reads shows up afterwards.
  bufferChanges_ = FileChangeCount();
  checkedTick_ = Tick();
  bufferState_ = State();
  buffer_.resize(kBufferBytes);
  const int32_t n = stream_.ReadAt(buffer_.data(), static_cast<int32_t>(buffer_.size()), position_);
  buffer_.resize(static_cast<size_t>(std::max(0, n)));
  bufferStart_ = position_;
}

std::string TBlockFileStream::ReadLine() {
  bool fresh = !BufferHolds();
  if (fresh) FillBuffer();
  for (;;) {
    const size_t offset = static_cast<size_t>(position_ - bufferStart_);
    const size_t length = std::min(MaxLineBytes, buffer_.size() - offset);
    const char* piece = buffer_.data() + offset;
    const void* lf = std::memchr(piece, '\n', length);
    // The file may hold more of this line than the buffer did.
    if (!lf && length < MaxLineBytes && !fresh) {
      FillBuffer();
      fresh = true;
      continue;
    }
    if (!lf) {
      position_ += static_cast<int64_t>(length);
      return std::string(piece, length);
    }
    const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - piece);
    position_ += static_cast<int64_t>(at) + 1;
    const bool cr = at > 0 && piece[at - 1] == '\r';
    return std::string(piece, cr ? at - 1 : at);
  }
}

}  // namespace quaver
