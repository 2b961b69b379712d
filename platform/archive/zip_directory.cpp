#include "platform/archive/zip_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/archive/archive_error.h"

namespace quaver {
namespace {

constexpr size_t kEndRecord = 22;
constexpr size_t kMaxComment = 0xffff;
constexpr size_t kCentralRecord = 46;

uint64_t Get(const std::string& bytes, size_t at, int size) {
  uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

[[noreturn]] void Damaged() { throw EArchiveError("The zip's central directory cannot be read"); }

class TZipFile {
 public:
  TZipFile(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode), std::fclose) {
    if (!file_) Damaged();
  }
  std::string Read(uint64_t at, size_t size) {
    std::string bytes(size, '\0');
    if (fseeko(file_.get(), static_cast<off_t>(at), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, size, file_.get()) != size)
      Damaged();
    return bytes;
  }
  std::FILE* Get() const { return file_.get(); }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
};

struct TEnd {
  uint64_t At = 0;  // where the end record starts
  uint64_t Entries = 0;
  uint64_t Offset = 0;  // of the central directory
  std::string Comment;
};

TEnd FindEnd(TZipFile& file, uint64_t size) {
  if (size < kEndRecord) Damaged();
  const uint64_t from = size - std::min<uint64_t>(size, kEndRecord + kMaxComment);
  const std::string tail = file.Read(from, static_cast<size_t>(size - from));
  for (size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    if (tail.compare(at, 4, "PK\x05\x06") != 0 || at + kEndRecord + Get(tail, at + 20, 2) != tail.size()) continue;
    TEnd end{from + at, Get(tail, at + 10, 2), Get(tail, at + 16, 4), tail.substr(at + kEndRecord)};
    // Zip64 keeps the true numbers in a record its locator points at.
    if ((end.Entries == 0xffff || end.Offset == 0xffffffff) && end.At >= 20) {
      const std::string locator = file.Read(end.At - 20, 20);
      if (locator.compare(0, 4, "PK\x06\x07") != 0) Damaged();
      const std::string record = file.Read(Get(locator, 8, 8), 56);
      if (record.compare(0, 4, "PK\x06\x06") != 0) Damaged();
      end.Entries = Get(record, 32, 8);
      end.Offset = Get(record, 48, 8);
    }
    return end;
  }
  Damaged();
}

TZipEncryption EncryptionOf(uint16_t flags, uint16_t method, const std::string& extra) {
  if (!(flags & 1)) return TZipEncryption::None;
  if (flags & 0x40) return TZipEncryption::Other;  // strong encryption
  if (method != 99) return TZipEncryption::ZipCrypto;
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint64_t id = Get(extra, at, 2);
    const uint64_t size = Get(extra, at + 2, 2);
    if (id == 0x9901 && size >= 5 && at + 9 <= extra.size()) {
      switch (extra[at + 8]) {
        case 1: return TZipEncryption::Aes128;
        case 2: return TZipEncryption::Aes192;
        case 3: return TZipEncryption::Aes256;
        default: return TZipEncryption::Other;
      }
    }
    at += 4 + size;
  }
  return TZipEncryption::Other;
}

uint64_t FileSize(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) Damaged();
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace

TZipDirectory ReadZipDirectory(const std::string& path) {
  TZipFile file(path, "rb");
  const TEnd end = FindEnd(file, FileSize(path));
  TZipDirectory directory;
  directory.Comment = end.Comment;
  uint64_t at = end.Offset;
  for (uint64_t i = 0; i < end.Entries; ++i) {
    const std::string record = file.Read(at, kCentralRecord);
    if (record.compare(0, 4, "PK\x01\x02") != 0) Damaged();
    const size_t nameSize = Get(record, 28, 2);
    const size_t extraSize = Get(record, 30, 2);
    const std::string rest = file.Read(at + kCentralRecord, nameSize + extraSize);
    const TZipEncryption encryption = EncryptionOf(static_cast<uint16_t>(Get(record, 8, 2)),
                                                   static_cast<uint16_t>(Get(record, 10, 2)), rest.substr(nameSize));
    if (encryption != TZipEncryption::None) directory.Encrypted[rest.substr(0, nameSize)] = encryption;
    at += kCentralRecord + nameSize + extraSize + Get(record, 32, 2);
  }
  return directory;
}

void SetZipComment(const std::string& path, const std::string& comment) {
  TZipFile file(path, "r+b");
  const TEnd end = FindEnd(file, FileSize(path));
  const std::string length{static_cast<char>(comment.size() & 0xff), static_cast<char>(comment.size() >> 8)};
  if (!end.Comment.empty() || comment.size() > kMaxComment || fseeko(file.Get(), static_cast<off_t>(end.At + 20), SEEK_SET) != 0 ||
      std::fwrite(length.data(), 1, 2, file.Get()) != 2 || fseeko(file.Get(), 0, SEEK_END) != 0 ||
      std::fwrite(comment.data(), 1, comment.size(), file.Get()) != comment.size() || std::fflush(file.Get()) != 0)
    throw EArchiveError("Cannot write the archive's comment");
}

const char* ZipEncryptionName(TZipEncryption encryption) {
  switch (encryption) {
    case TZipEncryption::None: return "no encryption";
    case TZipEncryption::ZipCrypto: return "ZipCrypto";
    case TZipEncryption::Aes128: return "AES-128";
    case TZipEncryption::Aes192: return "AES-192";
    case TZipEncryption::Aes256: return "AES-256";
    default: return "strong encryption";
  }
}

}  // namespace quaver
