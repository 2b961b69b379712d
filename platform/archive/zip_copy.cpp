/*
 * Builds a zip from entries of other zips. Each Copy parses a central directory record, finds the
 * entry's local header through it, writes header, data and descriptor to the output, and adds the
 * adjusted record to central_. Finish then writes the gathered records and the end records, so it
 * comes last and once. offset_ follows every byte put out and supplies the places that the new
 * records name.
 */
#include "platform/archive/zip_copy.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/archive/archive_error.h"
#include "platform/archive/zip_crypto.h"
#include "platform/archive/zip_directory.h"

namespace quaver {
namespace {

constexpr uint64_t kInZip64 = 0xffffffff;  // a field's value is in the Zip64 field
constexpr size_t kCentralRecord = 46;
constexpr size_t kLocalHeader = 30;
constexpr size_t kCryptoHeader = 12;

// Overwrites size bytes in place, lowest byte first, and drops higher bits: 0x1234 in two bytes
// becomes 34 12. The range must already exist in the string.
void Set(std::string& bytes, size_t at, int size, uint64_t v) {
  for (int i = 0; i < size; ++i, v >>= 8) bytes[at + static_cast<size_t>(i)] = static_cast<char>(v & 0xff);
}

void Append(std::string& out, int size, uint64_t v) {
  out.append(static_cast<size_t>(size), '\0');
  Set(out, out.size() - static_cast<size_t>(size), size, v);
}

[[noreturn]] void Damaged(const std::string& name) {
  throw EArchiveError("The entry " + name + " cannot be read as it is stored");
}

// The body of the extra field with the id; none without it.
std::string ExtraField(const std::string& extra, uint64_t id) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    const size_t size = ZipField(extra, at + 2, 2);
    // substr cuts a body that claims to run past the extra field, so the result can be shorter
    // than the declared size.
    if (ZipField(extra, at, 2) == id) return extra.substr(at + 4, size);
    at += 4 + size;
  }
  return {};
}

// A central directory record taken apart: sizes and the local header's
// place as the Zip64 field gives them where the 32-bit fields cannot.
struct TRecord {
  std::string Name;
  std::string Extra;
  uint16_t Flags = 0;
  uint64_t Packed = 0;
  uint64_t Size = 0;
  uint64_t Local = 0;
};

TRecord Parse(const std::string& record) {
  if (record.size() < kCentralRecord) throw EArchiveError("The zip's central directory cannot be read");
  TRecord r;
  const size_t nameSize = ZipField(record, 28, 2);
  r.Name = record.substr(kCentralRecord, nameSize);
  r.Extra = record.substr(kCentralRecord + nameSize, ZipField(record, 30, 2));
  r.Flags = static_cast<uint16_t>(ZipField(record, 8, 2));
  const std::string zip64 = ExtraField(r.Extra, 0x0001);
  size_t at = 0;
  // The Zip64 field holds, in this order, only the values too large for theirs.
  const auto wide = [&](uint64_t narrow) {
    if (narrow != kInZip64) return narrow;
    if (at + 8 > zip64.size()) Damaged(r.Name);
    at += 8;
    return ZipField(zip64, at - 8, 8);
  };
  // The order of these three calls matters, as each wide value moves on by 8 bytes. When only
  // Packed and Local are marked, Packed is read from bytes 0 to 7 and Local from 8 to 15.
  r.Size = wide(ZipField(record, 24, 4));
  r.Packed = wide(ZipField(record, 20, 4));
  r.Local = wide(ZipField(record, 42, 4));
  return r;
}

// The record with its local header at offset in part 0: the Zip64 field
// rebuilt first in the extra field when it is needed, the others kept.
std::string Relocated(std::string record, const TRecord& r, uint64_t offset) {
  std::string body;
  if (ZipField(record, 24, 4) == kInZip64) Append(body, 8, r.Size);
  if (ZipField(record, 20, 4) == kInZip64) Append(body, 8, r.Packed);
  if (offset >= kInZip64) Append(body, 8, offset);
  std::string extra;
  if (!body.empty()) {
    Append(extra, 2, 0x0001);
    Append(extra, 2, body.size());
    extra += body;
  }
  for (size_t at = 0; at + 4 <= r.Extra.size();) {
    // A last field that declares more than is left is cut to the remaining bytes.
    const size_t size = std::min<size_t>(4 + ZipField(r.Extra, at + 2, 2), r.Extra.size() - at);
    if (ZipField(r.Extra, at, 2) != 0x0001) extra += r.Extra.substr(at, size);
    at += size;
  }
  // Taken before the resize below, which cuts off everything after the fixed part.
  const std::string comment = record.substr(kCentralRecord + r.Name.size() + r.Extra.size());
  record.resize(kCentralRecord);
  Set(record, 30, 2, extra.size());
  Set(record, 34, 2, 0);
  Set(record, 42, 4, std::min(offset, kInZip64));
  // Readers need version 4.5 of the format for Zip64; a higher requirement is left alone.
  if (offset >= kInZip64 && ZipField(record, 6, 2) < 45) Set(record, 6, 2, 45);
  return record + r.Name + extra + comment;
}

std::string ReadAt(std::FILE* file, uint64_t at, uint64_t size, const std::string& name) {
  std::string bytes;
  if (!ReadZipBytes(file, at, size, bytes)) Damaged(name);
  return bytes;
}

}  // namespace

TArchiveEntry StoredZipEntry(const std::string& record) {
  const TRecord r = Parse(record);
  TArchiveEntry entry;
  entry.Name = ZipEntryName(r.Name, ZipField(record, 5, 1));
  entry.Size = static_cast<int64_t>(r.Size);
  entry.Encrypted = r.Flags & 1;
  const uint64_t external = ZipField(record, 38, 4);
  // Made on Unix: the mode is in the high half of the external attributes.
  const mode_t mode = ZipField(record, 5, 1) == 3 ? static_cast<mode_t>(external >> 16) : 0;
  entry.Mode = mode & 0777;
  const bool dirName = entry.Name.ends_with("/");
  switch (mode & S_IFMT) {
    // No Unix type is known, so a closing slash or the MS-DOS folder bit decides.
    case 0: entry.Kind = dirName || (external & 0x10) ? TEntryKind::Dir : TEntryKind::File; break;
    // A closing slash outweighs the regular file type.
    case S_IFREG: entry.Kind = dirName ? TEntryKind::Dir : TEntryKind::File; break;
    case S_IFDIR: entry.Kind = TEntryKind::Dir; break;
    case S_IFLNK: entry.Kind = TEntryKind::Symlink; break;
    default:
      entry.Kind = TEntryKind::Other;
      entry.FileType = mode & S_IFMT;
  }
  return entry;
}

TZipCopier::TZipCopier(const std::string& path) : out_(std::fopen(path.c_str(), "wb"), std::fclose) {
  if (!out_) throw EArchiveError("Cannot create archive " + path);
}

std::FILE* TZipCopier::Source(const std::string& path) {
  // The source stays open between calls, so successive entries of one zip share a handle. After a
  // failed open source_ is null, and the next call tries again even for the same path.
  if (path != sourcePath_ || !source_) {
    source_.reset(std::fopen(path.c_str(), "rb"));
    if (!source_) throw EArchiveError("Cannot open archive " + path);
    sourcePath_ = path;
  }
  return source_.get();
}

void TZipCopier::Put(const std::string& bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_.get()) != bytes.size())
    throw EArchiveError("Cannot write archive");
  offset_ += bytes.size();
}

// A bad local header or descriptor throws before anything of the entry is written. Data that
// cannot be read in the plain copy throws after its header is out, so the new zip is then
// incomplete.
void TZipCopier::Copy(const std::string& from, const std::string& record, const std::string& password) {
  TRecord r = Parse(record);
  std::FILE* source = Source(from);
  std::string local = ReadAt(source, r.Local, kLocalHeader, r.Name);
  if (local.compare(0, 4, "PK\x03\x04") != 0) Damaged(r.Name);
  const size_t nameSize = ZipField(local, 26, 2);
  // The lengths come from the local header, whose extra field may differ from the central one.
  const std::string nameExtra = ReadAt(source, r.Local + kLocalHeader, nameSize + ZipField(local, 28, 2), r.Name);
  const uint64_t dataAt = r.Local + kLocalHeader + nameExtra.size();
  // Keeps dataAt + r.Packed from wrapping round to a low offset.
  if (r.Packed > UINT64_MAX - dataAt) Damaged(r.Name);
  const bool localZip64 = !ExtraField(nameExtra.substr(nameSize), 0x0001).empty();
  // The descriptor after the data: its signature is optional, its sizes
  // are 8 bytes each when the local header has a Zip64 field.
  std::string descriptor;
  if (ZipField(local, 6, 2) & 8) {
    const bool signature = ReadAt(source, dataAt + r.Packed, 4, r.Name) == "PK\x07\x08";
    // CRC and two sizes take 12 bytes at least, and 24 with a signature and 8-byte sizes.
    descriptor = ReadAt(source, dataAt + r.Packed, (signature ? 8 : 4) + (localZip64 ? 16 : 8), r.Name);
  }
  std::string central = record;
  const TArchiveEntry entry = StoredZipEntry(record);
  // Limited to files of no bytes, whose stored stream is short enough to hold in memory. The last
  // condition leaves room for 12 more bytes in a 32-bit size field.
  const bool encrypt = !password.empty() && !entry.Encrypted && entry.Kind == TEntryKind::File && r.Size == 0 &&
                       !localZip64 && r.Packed < kInZip64 - kCryptoHeader;
  std::string data;
  if (encrypt) {
    data = ReadAt(source, dataAt, r.Packed, r.Name);
    TZipCrypto crypto(password);
    // Sizes after the data: the check byte is the high byte of the time.
    const uint64_t flags = ZipField(local, 6, 2);
    // Header uses the top byte of its argument, so a time of 0x6b2f is shifted to 0x6b2f0000 and
    // gives 0x6b.
    const std::string header =
        crypto.Header(static_cast<uint32_t>(flags & 8 ? ZipField(local, 10, 2) << 16 : ZipField(local, 14, 4)));
    // Must follow Header, because the keys continue from the 12 bytes encrypted there.
    crypto.Encrypt(data);
    data.insert(0, header);
    // An empty deflate stream of 2 bytes now counts as 14. The local header, central record and
    // descriptor must all agree on this.
    r.Packed += kCryptoHeader;
    Set(local, 6, 2, flags | 1);
    Set(local, 18, 4, r.Packed);
    Set(central, 8, 2, r.Flags | 1);
    Set(central, 20, 4, r.Packed);
    // Counted from the end, the packed size is found with or without a signature; both sizes are 4
    // bytes here, as encrypt excludes a local Zip64 field.
    if (!descriptor.empty()) Set(descriptor, descriptor.size() - 8, 4, r.Packed);
  }
  // A name of UTF-8 beyond ASCII is flagged as such, as new entries are.
  if (FlagsUtf8Name(r.Name) && !(r.Flags & kUtf8NameFlag)) {
    Set(local, 6, 2, ZipField(local, 6, 2) | kUtf8NameFlag);
    Set(central, 8, 2, ZipField(central, 8, 2) | kUtf8NameFlag);
  }
  // Saved before Put moves offset_ past the header.
  const uint64_t at = offset_;
  Put(local + nameExtra);
  if (encrypt) {
    Put(data);
  } else {
    // Reading the header and descriptor moved the file position, so it is set back to the data.
    if (fseeko(source, static_cast<off_t>(dataAt), SEEK_SET) != 0) Damaged(r.Name);
    char buffer[64 * 1024];
    for (uint64_t left = r.Packed; left > 0;) {
      const size_t n = std::fread(buffer, 1, static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer)), source);
      if (n == 0) Damaged(r.Name);
      Put(std::string(buffer, n));
      left -= n;
    }
  }
  Put(descriptor);
  central_ += Relocated(central, r, at);
  ++count_;
}

void TZipCopier::Finish(const std::string& comment) {
  const uint64_t start = offset_;
  Put(central_);
  const uint64_t size = central_.size();
  std::string end;
  // The limits themselves count as too large because they mark a Zip64 value: 65535 entries
  // already need the wide record.
  if (count_ >= 0xffff || start >= kInZip64 || size >= kInZip64) {
    const uint64_t recordAt = offset_;
    Append(end, 4, 0x06064b50);
    // The record's size without its first 12 bytes: 56 - 12 = 44.
    Append(end, 8, 44);
    Append(end, 2, 3 << 8 | 45);
    Append(end, 2, 45);
    Append(end, 4, 0);
    Append(end, 4, 0);
    Append(end, 8, count_);
    Append(end, 8, count_);
    Append(end, 8, size);
    Append(end, 8, start);
    Append(end, 4, 0x07064b50);
    Append(end, 4, 0);
    // The locator leads a reader back to the wide record, which starts right after the central
    // directory.
    Append(end, 8, recordAt);
    Append(end, 4, 1);
  }
  Append(end, 4, 0x06054b50);
  Append(end, 4, 0);
  Append(end, 2, std::min<uint64_t>(count_, 0xffff));
  Append(end, 2, std::min<uint64_t>(count_, 0xffff));
  Append(end, 4, std::min(size, kInZip64));
  Append(end, 4, std::min(start, kInZip64));
  // The field has two bytes, so the comment may take at most 65535.
  Append(end, 2, comment.size());
  Put(end + comment);
  // Buffered bytes can still fail to reach the file at close, so the result is checked. The
  // release keeps the destructor from closing it again and leaves no file for a later Copy.
  if (std::fclose(out_.release()) != 0) throw EArchiveError("Cannot write archive");
}

}  // namespace quaver
