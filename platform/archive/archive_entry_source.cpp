#include "platform/archive/archive_entry_source.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/archive/archive_error.h"
#include "platform/archive/gzip_members.h"
#include "platform/archive/libarchive_source.h"
#include "platform/archive/split_zip_parts.h"
#include "platform/archive/zip_directory.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

[[noreturn]] void Unsupported() { throw EArchiveError("Unsupported archive type"); }

// The file name without the compressor's extension: "a.txt.gz" gives
// "a.txt", "a.tgz" gives "a.tar".
std::string UncompressedName(const std::string& path, std::initializer_list<const char*> extensions) {
  const std::string name = std::filesystem::path(path).filename().string();
  const std::string lower = LowerCase(name);
  for (const char* ext : extensions) {
    const std::string e = ext;
    if (lower.size() > e.size() && lower.ends_with(e)) return name.substr(0, name.size() - e.size());
  }
  if (lower.ends_with(".tgz") || lower.ends_with(".tbz")) return name.substr(0, name.size() - 4) + ".tar";
  return name.empty() ? "data" : name + ".out";
}

// What an encoded file's "begin" line says of the file it holds, and
// whether the lines after it hold no bytes at all.
struct TEncodedHead {
  std::string Name = "data";
  int Mode = -1;
  bool Empty = false;
};

TEncodedHead EncodedHead(const std::string& head) {
  TEncodedHead found;
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("begin")) continue;
    std::istringstream words(line);
    std::string begin, mode, name;
    words >> begin >> mode;
    std::getline(words, name);
    name = Trim(name);
    if (name.empty()) continue;
    found.Name = name;
    if (!mode.empty() && mode.size() <= 4 && mode.find_first_not_of("01234567") == std::string::npos)
      found.Mode = std::stoi(mode, nullptr, 8);
    // A first line of no bytes: "`" (or " ") in uuencode, "====" in base64.
    std::string first;
    std::getline(lines, first);
    if (first.ends_with('\r')) first.pop_back();
    found.Empty = first == "`" || first == " " || first == "====";
    break;
  }
  return found;
}

// An encoded file of no bytes, which libarchive does not recognise.
class TEmptyEncoded : public TEntrySource {
 public:
  explicit TEmptyEncoded(TArchiveEntry entry) : entry_(std::move(entry)) {}
  bool Next(TArchiveEntry& entry) override {
    if (given_) return false;
    given_ = true;
    entry = entry_;
    return true;
  }
  size_t Read(char*, size_t) override { return 0; }
  int32_t ArchivePercent() override { return 100; }

 private:
  TArchiveEntry entry_;
  bool given_ = false;
};

std::unique_ptr<TEntrySource> OpenEncoded(TLibarchiveInput& input, const std::string& head, time_t fileTime) {
  const TEncodedHead found = EncodedHead(head);
  input.RawName = found.Name;
  input.RawMode = found.Mode;
  if (!found.Empty) return OpenLibarchiveSource(input);
  TArchiveEntry entry;
  entry.Name = found.Name;
  entry.Size = 0;
  if (found.Mode >= 0) entry.Mode = static_cast<mode_t>(found.Mode);
  entry.MTime = fileTime;
  entry.HasTime = fileTime != 0;
  return std::make_unique<TEmptyEncoded>(std::move(entry));
}

std::string ReadHead(const std::string& path, size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::string head(size, '\0');
  in.read(head.data(), static_cast<std::streamsize>(size));
  head.resize(static_cast<size_t>(in.gcount()));
  return head;
}

// Split zips are read as one stream of their parts joined: from the part
// files a block at a time, or from bytes in memory, kept here.
class TJoinedSource : public TEntrySource {
 public:
  TJoinedSource(std::string bytes, const std::string& password) : bytes_(std::move(bytes)) {
    TLibarchiveInput input;
    input.Bytes = &bytes_;
    Open(input, password);
  }
  TJoinedSource(std::unique_ptr<TSplitZipReader> parts, const std::string& password) : parts_(std::move(parts)) {
    TLibarchiveInput input;
    input.Parts = parts_.get();
    Open(input, password);
  }
  bool Next(TArchiveEntry& entry) override { return inner_->Next(entry); }
  size_t Read(char* buffer, size_t size) override { return inner_->Read(buffer, size); }
  size_t ReadAt(char* buffer, size_t size, int64_t& offset) override { return inner_->ReadAt(buffer, size, offset); }
  int32_t ArchivePercent() override { return inner_->ArchivePercent(); }

 private:
  void Open(TLibarchiveInput& input, const std::string& password) {
    input.Format = TLibarchiveFormat::ZipStream;
    input.Password = password;
    inner_ = OpenLibarchiveSource(input);
  }

  std::string bytes_;
  std::unique_ptr<TSplitZipReader> parts_;
  std::unique_ptr<TEntrySource> inner_;
};

// The central directory of the zip at path (or of the split zip whose last
// part it is); none when it cannot be read, which libarchive reports.
// Records that contradict each other stop the reading here.
std::optional<TZipDirectory> DirectoryOf(const std::string& path) {
  try {
    return ReadZipDirectory(path);
  } catch (const EZipContradiction&) {
    throw;
  } catch (const EArchiveError&) {
    return std::nullopt;
  }
}

// Zip entries as the central directory gives them: under the names unzip
// writes, with the times of their extended timestamp fields, which
// libarchive reads unsigned, and the modes and links unzip makes of their
// attributes, which a split zip's local headers lack. A link that
// libarchive read as a file has its target in the file's data.
class TZipDirectorySource : public TEntrySource {
 public:
  TZipDirectorySource(std::unique_ptr<TEntrySource> inner, std::optional<TZipDirectory> directory)
      : inner_(std::move(inner)), directory_(std::move(directory).value_or(TZipDirectory())) {}
  bool Next(TArchiveEntry& entry) override {
    if (!inner_->Next(entry)) return false;
    if (const auto it = directory_.StoredNames.find(entry.Name); it != directory_.StoredNames.end()) {
      const size_t read = read_[entry.Name]++;
      if (read < it->second.size()) entry.Name = it->second[read];
    }
    if (const auto it = directory_.Times.find(entry.Name); it != directory_.Times.end()) {
      entry.MTime = it->second;
      entry.HasTime = true;
    }
    // The permissions unzip gives it, and a link where unzip makes one.
    const size_t seen = seen_[entry.Name]++;
    const auto unzip = directory_.UnzipModes.find(entry.Name);
    if (unzip == directory_.UnzipModes.end() || seen >= unzip->second.size()) {
      // libarchive's guess is taken no wider than the umask lets it be.
      entry.Umasked = true;
      return true;
    }
    const TZipDirectory::TUnzipMode& mode = unzip->second[seen];
    entry.Mode = mode.Mode;
    entry.Umasked = mode.Umasked;
    if (mode.Link && entry.Kind == TEntryKind::File) {
      entry.Kind = TEntryKind::Symlink;
      entry.LinkTarget = LinkTarget();
      entry.Size = 0;
    }
    return true;
  }
  size_t Read(char* buffer, size_t size) override { return inner_->Read(buffer, size); }
  size_t ReadAt(char* buffer, size_t size, int64_t& offset) override { return inner_->ReadAt(buffer, size, offset); }
  int32_t ArchivePercent() override { return inner_->ArchivePercent(); }

 private:
  static constexpr size_t kMaxLinkTarget = 64 * 1024;

  std::string LinkTarget() {
    std::string target;
    char buffer[4096];
    for (size_t n; (n = inner_->Read(buffer, sizeof buffer)) > 0;) {
      target.append(buffer, n);
      if (target.size() > kMaxLinkTarget) throw EArchiveError("The link entry is too long for a link");
    }
    return target;
  }

  std::unique_ptr<TEntrySource> inner_;
  TZipDirectory directory_;
  std::map<std::string, size_t> seen_;  // the entries of each name read so far
  std::map<std::string, size_t> read_;  // the same by the name libarchive gives
};

// An archive without entries.
class TNoEntries : public TEntrySource {
 public:
  bool Next(TArchiveEntry&) override { return false; }
  size_t Read(char*, size_t) override { return 0; }
  int32_t ArchivePercent() override { return 100; }
};

TLibarchiveFormat FormatOf(TArcType type) {
  switch (type) {
    case atZip: case atZipExe: case atJar: return TLibarchiveFormat::Zip;
    case atTar: return TLibarchiveFormat::Tar;
    case atRar: case atRarExe: return TLibarchiveFormat::Rar;
    case atCab: case atCabExe: return TLibarchiveFormat::Cab;
    case atLha: case atLhaExe: case atLzh: case atLzhExe: return TLibarchiveFormat::Lha;
    default: return TLibarchiveFormat::Raw;
  }
}

}  // namespace

bool CanExtract(TArcType type) {
  switch (type) {
    case atZip: case atZipExe: case atZipDS: case atZipMV: case atJar: case atBz2: case atTar: case atRar:
    case atRarExe: case atCab: case atCabExe: case atLha: case atLhaExe: case atLzh: case atLzhExe: case atUUE:
    case atB64: case atGZip:
      return true;
    default:
      return false;
  }
}

std::unique_ptr<TEntrySource> OpenEntrySource(const std::string& path, TArcType type, const std::string& password) {
  if (!CanExtract(type)) Unsupported();
  if (type == atGZip) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw EArchiveError("Cannot open archive " + path);
    struct stat st{};
    const int64_t size = stat(path.c_str(), &st) == 0 ? st.st_size : 0;
    return OpenGzipSource(file, size, UncompressedName(path, {".gz", ".gzip", ".z"}));
  }
  if (type == atZipDS || type == atZipMV) {
    auto parts = std::make_unique<TSplitZipReader>(path);
    std::optional<TZipDirectory> directory = DirectoryOf(parts->LastPart());
    return std::make_unique<TZipDirectorySource>(std::make_unique<TJoinedSource>(std::move(parts), password),
                                                 std::move(directory));
  }
  TLibarchiveInput input;
  input.Format = FormatOf(type);
  input.Path = path;
  input.Password = password;
  if (type == atBz2) input.RawName = UncompressedName(path, {".bz2", ".bz"});
  if (type == atUUE || type == atB64) {
    struct stat st{};
    return OpenEncoded(input, ReadHead(path, 4096), stat(path.c_str(), &st) == 0 ? st.st_mtime : 0);
  }
  if (input.Format == TLibarchiveFormat::Zip) {
    std::optional<TZipDirectory> directory = DirectoryOf(path);
    if (directory && directory->Entries == 0) return std::make_unique<TNoEntries>();
    if (directory) input.Patches = directory->LinksAsFiles;
    return std::make_unique<TZipDirectorySource>(OpenLibarchiveSource(input), std::move(directory));
  }
  return OpenLibarchiveSource(input);
}

std::unique_ptr<TEntrySource> OpenEntrySourceBytes(const std::string& bytes, TArcType type, const std::string& name) {
  if (!CanExtract(type)) Unsupported();
  if (type == atGZip) {
    std::FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file) throw EArchiveError("Cannot read archive");
    return OpenGzipSource(file, static_cast<int64_t>(bytes.size()), UncompressedName(name, {".gz"}));
  }
  if (type == atZipDS || type == atZipMV) return std::make_unique<TJoinedSource>(StripSplitMarker(bytes), "");
  TLibarchiveInput input;
  input.Format = FormatOf(type);
  input.Bytes = &bytes;
  if (type == atBz2) input.RawName = UncompressedName(name, {".bz2"});
  if (type == atUUE || type == atB64) return OpenEncoded(input, bytes.substr(0, 4096), 0);
  return OpenLibarchiveSource(input);
}

}  // namespace quaver
