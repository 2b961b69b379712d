/*
 * Stores each row as a 4-byte length followed by its coded values, first in buffer_ and, once that
 * reaches 64 KiB, in a temporary file. Offsets run over both: those below written_ are in the
 * file, the rest in the buffer. Append codes a row and may flush; Read finds the row with Offset,
 * gets its bytes through Bytes and decodes them with TakeValue, which must mirror PutValue type by
 * type.
 */
#include "platform/rtl/row_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/rtl/exceptions.h"

namespace quaver {

namespace {

constexpr size_t kBufferLimit = 64 * 1024;
constexpr int kMarkEvery = 1024;

template <class T>
void Put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T Take(const char*& from) {
  T value;
  // The source may lie at any address, aligned or not, so the value is copied out rather than read
  // through a cast pointer.
  std::memcpy(&value, from, sizeof value);
  from += sizeof value;
  return value;
}

// The type code, then what the type needs to come back as it was.
void PutValue(std::string& out, const Variant& value) {
  const uint16_t type = value.VarType();
  Put(out, type);
  switch (type) {
    case varEmpty: case varNull: return;
    case varSingle: case varDouble: case varDate: Put(out, value.AsDouble()); return;
    case varCurrency:
      Put(out, static_cast<uint8_t>(value.Scale()));
      Put(out, value.Unscaled());
      return;
    case varString: {
      const std::string text = value.AsString();
      Put(out, static_cast<uint64_t>(text.size()));
      out += text;
      return;
    }
    case varBoolean: case varShortInt: case varByte: case varSmallint: case varWord: case varInteger:
    case varLongWord: case varInt64:
      Put(out, value.AsInt64());
      return;
    default: throw EVariantError(SInvalidVarOp);
  }
}

Variant TakeValue(const char*& from) {
  const auto type = Take<uint16_t>(from);
  switch (type) {
    case varEmpty: return {};
    case varNull: return Variant::Null();
    case varSingle: return Variant(static_cast<float>(Take<double>(from)));
    case varDouble: return Variant(Take<double>(from));
    case varDate: return Variant::FromDateTime(Take<double>(from));
    case varCurrency: {
      // Taken in its own statement because the order in which arguments are evaluated is not
      // fixed, and PutValue writes the scale before the digits.
      const auto scale = Take<uint8_t>(from);
      return Variant::Scaled(Take<int64_t>(from), scale);
    }
    case varString: {
      const auto size = Take<uint64_t>(from);
      std::string text(from, size);
      from += size;
      return Variant(std::move(text));
    }
    case varBoolean: return Variant(Take<int64_t>(from) != 0);
    case varShortInt: return Variant(static_cast<signed char>(Take<int64_t>(from)));
    case varByte: return Variant(static_cast<unsigned char>(Take<int64_t>(from)));
    case varSmallint: return Variant(static_cast<short>(Take<int64_t>(from)));
    case varWord: return Variant(static_cast<unsigned short>(Take<int64_t>(from)));
    case varInteger: return Variant(static_cast<int>(Take<int64_t>(from)));
    case varLongWord: return Variant(static_cast<unsigned>(Take<int64_t>(from)));
    default: return Variant(static_cast<long long>(Take<int64_t>(from)));
  }
}

// An unnamed file where the system offers one, else a named one removed
// at once.
int OpenTemporaryFile() {
  const char* dir = std::getenv("TMPDIR");
  const std::string folder = dir && *dir ? dir : "/tmp";
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = folder + "/quaver-rows-XXXXXX";
  const int named = mkostemp(pattern.data(), O_CLOEXEC);
  if (named < 0) throw EFCreateError("Cannot create a temporary file in " + folder + ": " + std::strerror(errno));
  // The open descriptor keeps the file alive without a name; its space is freed on close.
  unlink(pattern.c_str());
  return named;
}

}  // namespace

TRowFile::TRowFile() : fd_(OpenTemporaryFile()) {}

TRowFile::~TRowFile() { close(fd_); }

void TRowFile::Append(const std::vector<Variant>& row) {
  // Notes the start of rows 0, 1024, 2048 and so on, as the offset they will have once flushed.
  if (count_ % kMarkEvery == 0) marks_.push_back(written_ + buffer_.size());
  const size_t start = buffer_.size();
  // The length is not known yet, so four zero bytes hold its place until the values are coded. A
  // row of one varInteger has a 2-byte type and an 8-byte value: its length is 10 and it takes up
  // 14 bytes.
  Put(buffer_, uint32_t{0});
  for (const Variant& value : row) PutValue(buffer_, value);
  const auto size = static_cast<uint32_t>(buffer_.size() - start - sizeof(uint32_t));
  std::memcpy(buffer_.data() + start, &size, sizeof size);
  ++count_;
  if (buffer_.size() >= kBufferLimit) FlushBuffer();
}

void TRowFile::FlushBuffer() {
  for (size_t done = 0; done < buffer_.size();) {
    const ssize_t n = pwrite(fd_, buffer_.data() + done, buffer_.size() - done, static_cast<off_t>(written_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EWriteError(std::string("Cannot write a temporary file: ") + std::strerror(n < 0 ? errno : ENOSPC));
    done += static_cast<size_t>(n);
  }
  // The rows pass from buffer to file only when all bytes are written, so after a failed write
  // they are still read from the buffer.
  written_ += buffer_.size();
  buffer_.clear();
}

// A row lies wholly in the file or wholly in the buffer.
const char* TRowFile::Bytes(uint64_t at, size_t size) {
  if (at >= written_) return buffer_.data() + (at - written_);
  if (at >= windowAt_ && at + size <= windowAt_ + window_.size()) return window_.data() + (at - windowAt_);
  // Reads ahead 64 KiB, or more for a longer row, but not past written_: with 100000 bytes
  // written, a read at 60000 fetches 40000. Refilling overwrites the window, so a pointer from an
  // earlier call must not be used any more.
  window_.resize(std::max(size, kBufferLimit));
  const size_t want = static_cast<size_t>(std::min<uint64_t>(window_.size(), written_ - at));
  size_t done = 0;
  while (done < want) {
    const ssize_t n = pread(fd_, window_.data() + done, want - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EReadError(std::string("Cannot read a temporary file: ") + std::strerror(n < 0 ? errno : EIO));
    done += static_cast<size_t>(n);
  }
  window_.resize(done);
  windowAt_ = at;
  return window_.data();
}

uint64_t TRowFile::Offset(int index) {
  // The row after the last one read needs no search. For others the walk starts at the nearest
  // mark and hops from length to length: row 2500 starts at marks_[2], which is row 2048, and
  // skips 452 rows.
  if (index == lastRead_ + 1 && lastRead_ >= 0) return nextAt_;
  uint64_t at = marks_[index / kMarkEvery];
  for (int row = index / kMarkEvery * kMarkEvery; row < index; ++row) {
    uint32_t size = 0;
    std::memcpy(&size, Bytes(at, sizeof size), sizeof size);
    at += sizeof size + size;
  }
  return at;
}

void TRowFile::Read(int index, std::vector<Variant>& row) {
  const uint64_t at = Offset(index);
  uint32_t size = 0;
  std::memcpy(&size, Bytes(at, sizeof size), sizeof size);
  const char* from = Bytes(at + sizeof size, size);
  const char* end = from + size;
  row.clear();
  while (from < end) row.push_back(TakeValue(from));
  lastRead_ = index;
  nextAt_ = at + sizeof size + size;
}

void TRowFile::Clear() {
  if (ftruncate(fd_, 0) != 0) {
    // The rows beyond are never read again; the space comes back at close.
  }
  count_ = 0;
  written_ = 0;
  buffer_.clear();
  window_.clear();
  windowAt_ = 0;
  marks_.clear();
  // With -1 here Offset ignores nextAt_, which still holds a position from before.
  lastRead_ = -1;
}

}  // namespace quaver
