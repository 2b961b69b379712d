#include "platform/archive/zip_directory.h"

#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <set>

#include "platform/archive/archive_error.h"
#include "platform/archive/split_zip_parts.h"
#include "platform/os/utf8_names.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr size_t kEndRecord = 22;
constexpr size_t kMaxComment = 0xffff;
constexpr size_t kCentralRecord = 46;
constexpr uint64_t kMadeOnUnix = 3;
constexpr uint32_t kTypeMask = 0170000;
constexpr uint32_t kLink = 0120000;
constexpr uint32_t kFile = 0100000;
// More than any compressor's stream of no bytes takes.
constexpr uint64_t kMostForEmptyStream = 64;

uint64_t Get(const std::string& bytes, size_t at, int size) {
  uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

[[noreturn]] void Damaged() { throw EArchiveError("The zip's central directory cannot be read"); }
[[noreturn]] void Beyond() { throw EZipEndBeyondFile("The zip's end record places its central directory beyond the file"); }

class TZipFile {
 public:
  TZipFile(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode), std::fclose) {
    struct stat st{};
    if (!file_ || fstat(fileno(file_.get()), &st) != 0) Damaged();
    size_ = static_cast<uint64_t>(st.st_size);
  }
  std::string Read(uint64_t at, uint64_t size) {
    std::string bytes;
    if (!ReadZipBytes(file_.get(), at, size, bytes)) Damaged();
    return bytes;
  }
  uint64_t Size() const { return size_; }
  std::FILE* Get() const { return file_.get(); }
  // Whether the written bytes reached the file and it closed.
  bool Close() { return std::fclose(file_.release()) == 0; }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
  uint64_t size_ = 0;
};

struct TEnd {
  uint64_t At = 0;  // where the end record starts
  uint64_t Entries = 0;
  uint64_t Offset = 0;  // of the central directory, in its first part
  std::string Comment;
  uint64_t Size = 0;  // of the central directory
  uint64_t Disk = 0;  // this part
  uint64_t StartDisk = 0;  // the part the central directory starts in
};

// Where a central directory of size bytes at offset would end; beyond the
// file when it would not end by limit.
void RequireBefore(uint64_t offset, uint64_t size, uint64_t limit) {
  if (size > limit || offset > limit - size) Beyond();
}

// The numbers of the end records are checked against the file before any
// of them sizes a read: the central directory of one part lies before the
// end records, and each of its entries takes a record of 46 bytes at least.
TEnd FindEnd(TZipFile& file) {
  const uint64_t size = file.Size();
  if (size < kEndRecord) Damaged();
  const uint64_t from = size - std::min<uint64_t>(size, kEndRecord + kMaxComment);
  const std::string tail = file.Read(from, static_cast<size_t>(size - from));
  for (size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    if (tail.compare(at, 4, "PK\x05\x06") != 0 || at + kEndRecord + Get(tail, at + 20, 2) != tail.size()) continue;
    TEnd end{from + at, Get(tail, at + 10, 2), Get(tail, at + 16, 4), tail.substr(at + kEndRecord),
             Get(tail, at + 12, 4), Get(tail, at + 4, 2), Get(tail, at + 6, 2)};
    // Zip64 keeps the true numbers in a record its locator points at.
    const bool zip64 = end.Entries == 0xffff || end.Offset == 0xffffffff || end.Size == 0xffffffff ||
                       end.Disk == 0xffff || end.StartDisk == 0xffff;
    uint64_t directoryEnd = end.At;
    if (zip64 && end.At >= 20) {
      const std::string locator = file.Read(end.At - 20, 20);
      if (locator.compare(0, 4, "PK\x06\x07") != 0) Damaged();
      directoryEnd = Get(locator, 8, 8);
      RequireBefore(directoryEnd, 56, end.At - 20);
      const std::string record = file.Read(directoryEnd, 56);
      if (record.compare(0, 4, "PK\x06\x06") != 0) Damaged();
      end.Disk = Get(record, 16, 4);
      end.StartDisk = Get(record, 20, 4);
      end.Entries = Get(record, 32, 8);
      end.Size = Get(record, 40, 8);
      end.Offset = Get(record, 48, 8);
    }
    if (end.StartDisk == end.Disk) RequireBefore(end.Offset, end.Size, directoryEnd);
    if (end.Entries > end.Size / kCentralRecord)
      throw EZipEndBeyondFile("The zip's end record declares more entries than its central directory holds");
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

// The central directory's bytes; in a split zip they may start in an
// earlier part (name.z01, ...) than the last one, path.
std::string CentralBytes(const std::string& path, TZipFile& last, const TEnd& end) {
  if (end.StartDisk == end.Disk) return last.Read(end.Offset, end.Size);
  std::string bytes;
  for (uint64_t disk = end.StartDisk; disk < end.Disk && bytes.size() < end.Size; ++disk) {
    const std::string name = SplitPartName(path, static_cast<int>(disk + 1));
    TZipFile part(name, "rb");
    const uint64_t from = disk == end.StartDisk ? end.Offset : 0;
    const uint64_t size = part.Size();
    if (from > size) Beyond();
    bytes += part.Read(from, std::min<uint64_t>(size - from, end.Size - bytes.size()));
  }
  if (bytes.size() < end.Size) {
    RequireBefore(0, end.Size - bytes.size(), end.At);
    bytes += last.Read(0, end.Size - bytes.size());
  }
  return bytes;
}

// Local time of a DOS date and time; -1 when it names no time.
time_t DosTime(uint64_t dos) {
  struct tm local{};
  local.tm_year = static_cast<int>((dos >> 25) + 80);
  local.tm_mon = static_cast<int>((dos >> 21) & 0xf) - 1;
  local.tm_mday = static_cast<int>((dos >> 16) & 0x1f);
  local.tm_hour = static_cast<int>((dos >> 11) & 0x1f);
  local.tm_min = static_cast<int>((dos >> 5) & 0x3f);
  local.tm_sec = static_cast<int>((dos & 0x1f) * 2);
  local.tm_isdst = -1;
  return mktime(&local);
}


// One central directory record: its fixed part, name and extra field, and
// where the extra field starts in the central directory.
struct TRecord {
  std::string Fixed;
  std::string Name;
  std::string Extra;
  size_t ExtraAt = 0;
};

template <typename F>
void EachRecord(const std::string& central, uint64_t entries, F&& f) {
  size_t at = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    if (at + kCentralRecord > central.size() || central.compare(at, 4, "PK\x01\x02") != 0) Damaged();
    const size_t nameSize = Get(central, at + 28, 2);
    const size_t extraSize = Get(central, at + 30, 2);
    if (at + kCentralRecord + nameSize + extraSize > central.size()) Damaged();
    f(TRecord{central.substr(at, kCentralRecord), central.substr(at + kCentralRecord, nameSize),
              central.substr(at + kCentralRecord + nameSize, extraSize), at + kCentralRecord + nameSize});
    at += kCentralRecord + nameSize + extraSize + Get(central, at + 32, 2);
  }
}

// Where the flags of an extended timestamp field with a modification time
// sit in extra; npos without one.
size_t TimeFlagsAt(const std::string& extra) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint64_t size = Get(extra, at + 2, 2);
    if (Get(extra, at, 2) == 0x5455 && size >= 5 && at + 9 <= extra.size() && (extra[at + 4] & 1)) return at + 4;
    at += 4 + size;
  }
  return std::string::npos;
}

void ClearTimeFlag(TZipFile& file, uint64_t flagsAt, char flags) {
  const char cleared = static_cast<char>(flags & ~1);
  if (fseeko(file.Get(), static_cast<off_t>(flagsAt), SEEK_SET) != 0 || std::fwrite(&cleared, 1, 1, file.Get()) != 1)
    throw EArchiveError("Cannot write the archive's times");
}

// The modification time of the extended timestamp field, a signed 32-bit
// value. A DOS date after 2037 lies beyond that range: the field then
// holds a time cut to 32 bits and the DOS time stands. No time without
// the field.
std::optional<time_t> ExtendedTime(uint64_t dos, const std::string& extra) {
  const size_t at = TimeFlagsAt(extra);
  if (at == std::string::npos) return std::nullopt;
  if ((dos >> 25) + 1980 > 2037) return DosTime(dos);
  return static_cast<int32_t>(static_cast<uint32_t>(Get(extra, at + 1, 4)));
}

// The mode of an entry made on Unix, 0 for any other.
uint32_t UnixMode(const std::string& fixed) {
  return Get(fixed, 5, 1) == kMadeOnUnix ? static_cast<uint32_t>(Get(fixed, 38, 4) >> 16) : 0;
}

// libarchive reads a link's target itself only when it is plain, stored,
// deflated or LZMA-compressed.
bool LinkReadByLibarchive(const std::string& fixed) {
  const uint64_t method = Get(fixed, 10, 2);
  return !(Get(fixed, 8, 2) & 1) && (method == 0 || method == 8 || method == 14);
}

// A link libarchive would not read is read as a file: one made on Unix
// that it cannot decode gets the regular file type in the top byte of its
// attributes, one made on MS-DOS loses the folder bit.
void NoteUnreadableLink(TZipDirectory& directory, const TRecord& r, const TEnd& end, bool link) {
  if (end.StartDisk != end.Disk) return;
  const uint64_t recordAt = end.Offset + r.ExtraAt - r.Name.size() - kCentralRecord;
  const uint32_t mode = UnixMode(r.Fixed);
  if ((mode & kTypeMask) == kLink && !LinkReadByLibarchive(r.Fixed))
    directory.LinksAsFiles[recordAt + 41] = static_cast<char>(((mode & ~kTypeMask) | kFile) >> 8 & 0xff);
  const uint64_t dos = Get(r.Fixed, 38, 1);
  if (link && Get(r.Fixed, 5, 1) == 0 && (dos & 0x10))
    directory.LinksAsFiles[recordAt + 38] = static_cast<char>(dos & ~0x10);
}

// The name an entry is read under.
std::string EntryName(const TRecord& r) { return ZipEntryName(r.Name, Get(r.Fixed, 5, 1)); }

// Whether unzip makes a link of an entry whose Unix mode says link: made
// on a system it knows to have links.
bool LinkHost(uint64_t host) {
  switch (host) {
    case 2: case 3: case 5: case 16: case 30: return true;
    default: return false;
  }
}

// The mode an ASi Unix extra field holds, for an entry whose attributes
// hold none; elsewhere is set where a field holds permissions unzip does
// not read (VMS's, an ASi Unix field too short), which leaves the entry
// its MS-DOS bits.
std::optional<uint32_t> ModeField(const std::string& extra, bool& elsewhere) {
  for (size_t at = 0; at + 4 <= extra.size();) {
    const uint64_t id = Get(extra, at, 2), size = Get(extra, at + 2, 2);
    if (size > extra.size() - at - 4) break;
    if (id == 0x756e && size >= 6) return static_cast<uint32_t>(Get(extra, at + 8, 2));
    if (id == 0x756e || id == 0x000c) elsewhere = true;
    if (elsewhere) break;
    at += 4 + size;
  }
  return std::nullopt;
}

// The permission bits unzip gives an entry read under name. Made on Amiga:
// its read, write and execute bits for all. Made on Unix or a system that
// keeps a Unix mode the same way (THEOS without its type bits): that mode,
// or that of an ASi Unix field where the attributes hold none. Elsewhere
// the MS-DOS read-only and folder bits: read for all, write unless
// read-only, execute for a folder, less the umask; or, made on MS-DOS, a
// Unix mode in the high half whose owner bits agree with them. A Unix mode
// taken makes a link where it says so.
TZipDirectory::TUnzipMode UnzipMode(const TRecord& r, const std::string& name) {
  uint32_t attributes = static_cast<uint32_t>(Get(r.Fixed, 38, 4));
  const uint64_t host = Get(r.Fixed, 5, 1);
  if (host == 1) {
    const uint32_t rwx = attributes >> 17 & 7;
    return {rwx << 6 | rwx << 3 | rwx, true};
  }
  if (host == 18) attributes &= (attributes & 0xF0000000) == 0x40000000 ? 0x41FFFFFF : 0x01FFFFFF;
  switch (host) {
    case 2: case 3: case 5: case 12: case 13: case 16: case 17: case 18: case 30: {
      bool elsewhere = false;
      const std::optional<uint32_t> field = attributes >> 16 ? std::nullopt : ModeField(r.Extra, elsewhere);
      const uint32_t mode = field ? *field : attributes >> 16;
      if (!elsewhere) return {mode & 07777, false, LinkHost(host) && (mode & kTypeMask) == kLink};
      break;
    }
    default: break;
  }
  const uint32_t unixMode = host == 0 ? attributes >> 16 : 0;
  const bool folder = (attributes & 0x10) || name.ends_with('/');
  const uint32_t bits = (attributes & 1 ? 0 : 2) | (folder ? 1 : 0);
  if ((unixMode & 0700) == (0400 | bits << 6)) return {unixMode & 07777, false, (unixMode & kTypeMask) == kLink};
  return {0444 | bits << 6 | bits << 3 | bits, true};
}

// The name libarchive gives a name flagged UTF-8 under the UTF-8 character
// type: brought to Unicode's composed form, as it converts every UTF-8 name
// it reads; empty where it is no UTF-8 and the conversion fails.
std::string ComposedName(const std::string& name) {
  const std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
  const char* composed = archive_entry_update_pathname_utf8(e.get(), name.c_str()) ? archive_entry_pathname(e.get())
                                                                                   : nullptr;
  return composed ? composed : std::string();
}

// libarchive reads a '\\' in a zip's names as a '/' (made anywhere but on
// Windows it is a character of the name), and a name flagged UTF-8 as
// ComposedName has it: an entry keeps the bytes stored, as unzip writes
// them.
void NoteStoredName(TZipDirectory& directory, const TRecord& r, const std::string& name) {
  std::string slashed = r.Name;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const bool flagged = (Get(r.Fixed, 8, 2) & kUtf8NameFlag) && !IsAscii(slashed);
  directory.StoredNames[flagged ? ComposedName(slashed) : slashed].push_back(name);
}

// Where the local header of a central record starts: zip64 keeps a large
// offset in its extra field, after the sizes that are large too.
uint64_t LocalHeaderAt(const TRecord& r) {
  const uint64_t offset = Get(r.Fixed, 42, 4);
  if (offset != 0xffffffff) return offset;
  for (size_t at = 0; at + 4 <= r.Extra.size();) {
    const uint64_t size = Get(r.Extra, at + 2, 2);
    if (Get(r.Extra, at, 2) == 1) {
      size_t field = at + 4;
      for (const size_t sizeAt : {24, 20})
        if (Get(r.Fixed, sizeAt, 4) == 0xffffffff) field += 8;
      if (field + 8 <= at + 4 + size && field + 8 <= r.Extra.size()) return Get(r.Extra, field, 8);
      break;
    }
    at += 4 + size;
  }
  return offset;
}

// Each entry of a one-part zip has a local header of its own, under the
// name its central record gives. A header that is no local header is left
// to the reader of the data.
class TLocalHeaderCheck {
 public:
  explicit TLocalHeaderCheck(TZipFile& file) : file_(file) {}

  void Check(const TRecord& r) {
    const uint64_t at = LocalHeaderAt(r);
    if (!seen_.insert(at).second)
      throw EZipContradiction("Two entries of the zip's central directory share one local header: " + r.Name);
    std::string header;
    if (!ReadZipBytes(file_.Get(), at, 30, header) || header.compare(0, 4, "PK\x03\x04") != 0) return;
    std::string name;
    if (!ReadZipBytes(file_.Get(), at + 30, Get(header, 26, 2), name) || name != r.Name)
      throw EZipContradiction("The zip's central directory names an entry " + r.Name +
                              " whose local header names " + name);
  }

 private:
  TZipFile& file_;
  std::set<uint64_t> seen_;
};

// The bytes an encryption adds to an entry's data: its header and check.
uint64_t EncryptionBytes(TZipEncryption encryption) {
  switch (encryption) {
    case TZipEncryption::None: return 0;
    case TZipEncryption::ZipCrypto: return 12;
    case TZipEncryption::Aes128: return 8 + 2 + 10;
    case TZipEncryption::Aes192: return 12 + 2 + 10;
    case TZipEncryption::Aes256: return 16 + 2 + 10;
    default: return UINT64_MAX;
  }
}

// Whether a method's stream of no bytes takes bytes (AES keeps the method
// inside).
bool StreamOfNothingTakesBytes(uint64_t method, TZipEncryption encryption) {
  switch (method) {
    case 8: case 9: case 12: case 14: case 93: case 95: case 98: return true;
    case 99: return encryption != TZipEncryption::None;
    default: return false;
  }
}

// An entry of no bytes is never read: its CRC must be that of no bytes, and
// its compressed size what its encryption and method give for none.
void CheckEmptyEntry(const TRecord& r, TZipEncryption encryption) {
  const uint64_t least = EncryptionBytes(encryption);
  if (Get(r.Fixed, 24, 4) != 0 || least == UINT64_MAX) return;
  const uint64_t packed = Get(r.Fixed, 20, 4);
  const uint64_t most = least + (StreamOfNothingTakesBytes(Get(r.Fixed, 10, 2), encryption) ? kMostForEmptyStream : 0);
  if (Get(r.Fixed, 16, 4) != 0 || packed < least || packed > most)
    throw EZipContradiction("The zip's records of the empty entry " + r.Name + " declare data for it");
}

}  // namespace

void DropZipTimes(const std::string& path, const std::set<std::string>& names) {
  TZipFile file(path, "r+b");
  const TEnd end = FindEnd(file);
  if (end.StartDisk != end.Disk) Damaged();
  EachRecord(file.Read(end.Offset, end.Size), end.Entries, [&](const TRecord& r) {
    const std::string name = r.Name.ends_with("/") ? r.Name.substr(0, r.Name.size() - 1) : r.Name;
    if (!names.contains(r.Name) && !names.contains(name)) return;
    if (const size_t at = TimeFlagsAt(r.Extra); at != std::string::npos) ClearTimeFlag(file, end.Offset + r.ExtraAt + at, r.Extra[at]);
    const uint64_t local = Get(r.Fixed, 42, 4);
    if (local == 0xffffffff) return;
    const std::string header = file.Read(local, 30);
    if (header.compare(0, 4, "PK\x03\x04") != 0) Damaged();
    const uint64_t extraAt = local + 30 + Get(header, 26, 2);
    const std::string extra = file.Read(extraAt, static_cast<size_t>(Get(header, 28, 2)));
    if (const size_t at = TimeFlagsAt(extra); at != std::string::npos) ClearTimeFlag(file, extraAt + at, extra[at]);
  });
  if (!file.Close()) throw EArchiveError("Cannot write the archive's times");
}

TZipDirectory ReadZipDirectory(const std::string& path) {
  TZipFile file(path, "rb");
  const TEnd end = FindEnd(file);
  TZipDirectory directory;
  directory.Comment = end.Comment;
  const bool onePart = end.Disk == 0 && end.StartDisk == 0;
  TLocalHeaderCheck locals(file);
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, TRecord>> byPlace;
  EachRecord(CentralBytes(path, file, end), end.Entries, [&](const TRecord& r) {
    if (onePart) locals.Check(r);
    const TZipEncryption encryption = EncryptionOf(static_cast<uint16_t>(Get(r.Fixed, 8, 2)),
                                                   static_cast<uint16_t>(Get(r.Fixed, 10, 2)), r.Extra);
    if (encryption != TZipEncryption::None) directory.Encrypted[EntryName(r)] = encryption;
    if (const auto time = ExtendedTime(Get(r.Fixed, 12, 4), r.Extra)) directory.Times[EntryName(r)] = *time;
    CheckEmptyEntry(r, encryption);
    byPlace.emplace_back(std::pair(Get(r.Fixed, 34, 2), LocalHeaderAt(r)), r);
  });
  // libarchive gives the entries in the order of their local headers.
  std::ranges::stable_sort(byPlace, {}, [](const auto& placed) { return placed.first; });
  const TUtf8NamesScope names;
  for (const auto& [place, r] : byPlace) {
    const std::string name = EntryName(r);
    const TZipDirectory::TUnzipMode mode = UnzipMode(r, name);
    NoteUnreadableLink(directory, r, end, mode.Link);
    NoteStoredName(directory, r, name);
    directory.UnzipModes[name].push_back(mode);
  }
  std::erase_if(directory.StoredNames, [](const auto& names) {
    return std::ranges::all_of(names.second, [&](const std::string& name) { return name == names.first; });
  });
  directory.Entries = end.Entries;
  return directory;
}

uint64_t ZipField(const std::string& bytes, size_t at, int size) { return Get(bytes, at, size); }

std::string ZipEntryName(const std::string& stored, uint64_t host) {
  std::string name = stored;
  switch (host) {
    case 0: case 6: case 10: case 11: case 14:
      std::replace(name.begin(), name.end(), '\\', '/');
      break;
    default: break;
  }
  return name;
}

bool FlagsUtf8Name(const std::string& name) { return IsUtf8(name) && !IsAscii(name); }

bool ReadZipBytes(std::FILE* file, uint64_t at, uint64_t size, std::string& bytes) {
  struct stat st{};
  if (fstat(fileno(file), &st) != 0) return false;
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  if (at > fileSize || size > fileSize - at) return false;
  bytes.assign(static_cast<size_t>(size), '\0');
  return fseeko(file, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(bytes.data(), 1, bytes.size(), file) == size;
}

TZipCentral ReadZipCentral(const std::string& path) {
  TZipFile file(path, "rb");
  const TEnd end = FindEnd(file);
  if (end.StartDisk != 0 || end.Disk != 0) Damaged();
  TZipCentral central{{}, end.Comment};
  const std::string bytes = file.Read(end.Offset, end.Size);
  EachRecord(bytes, end.Entries, [&](const TRecord& r) {
    const size_t at = r.ExtraAt - r.Name.size() - kCentralRecord;
    central.Records.push_back(bytes.substr(at, kCentralRecord + r.Name.size() + r.Extra.size() + Get(r.Fixed, 32, 2)));
  });
  return central;
}

void SetZipComment(const std::string& path, const std::string& comment) {
  TZipFile file(path, "r+b");
  const TEnd end = FindEnd(file);
  const std::string length{static_cast<char>(comment.size() & 0xff), static_cast<char>(comment.size() >> 8)};
  if (!end.Comment.empty() || comment.size() > kMaxComment || fseeko(file.Get(), static_cast<off_t>(end.At + 20), SEEK_SET) != 0 ||
      std::fwrite(length.data(), 1, 2, file.Get()) != 2 || fseeko(file.Get(), 0, SEEK_END) != 0 ||
      std::fwrite(comment.data(), 1, comment.size(), file.Get()) != comment.size() || !file.Close())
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
