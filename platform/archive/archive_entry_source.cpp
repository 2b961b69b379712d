#include "platform/archive/archive_entry_source.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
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

// The file name of an encoded file's "begin" line.
std::string EncodedName(const std::string& head) {
  std::istringstream lines(head);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("begin")) continue;
    std::istringstream words(line);
    std::string begin, mode, name;
    words >> begin >> mode;
    std::getline(words, name);
    name = Trim(name);
    if (!name.empty()) return name;
  }
  return "data";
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

// Zip entries take the times of their extended timestamp fields from the
// central directory, where libarchive reads them unsigned.
class TZipTimesSource : public TEntrySource {
 public:
  TZipTimesSource(std::unique_ptr<TEntrySource> inner, const std::string& path) : inner_(std::move(inner)) {
    try {
      times_ = ReadZipDirectory(path).Times;
    } catch (const EArchiveError&) {
      // libarchive reports a damaged archive itself.
    }
  }
  bool Next(TArchiveEntry& entry) override {
    if (!inner_->Next(entry)) return false;
    if (const auto it = times_.find(entry.Name); it != times_.end()) {
      entry.MTime = it->second;
      entry.HasTime = true;
    }
    return true;
  }
  size_t Read(char* buffer, size_t size) override { return inner_->Read(buffer, size); }
  int32_t ArchivePercent() override { return inner_->ArchivePercent(); }

 private:
  std::unique_ptr<TEntrySource> inner_;
  std::map<std::string, time_t> times_;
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
    const std::string last = parts->LastPart();
    return std::make_unique<TZipTimesSource>(std::make_unique<TJoinedSource>(std::move(parts), password), last);
  }
  TLibarchiveInput input;
  input.Format = FormatOf(type);
  input.Path = path;
  input.Password = password;
  if (type == atBz2) input.RawName = UncompressedName(path, {".bz2", ".bz"});
  if (type == atUUE || type == atB64) input.RawName = EncodedName(ReadHead(path, 4096));
  if (input.Format == TLibarchiveFormat::Zip)
    return std::make_unique<TZipTimesSource>(OpenLibarchiveSource(input), path);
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
  if (type == atUUE || type == atB64) input.RawName = EncodedName(bytes.substr(0, 4096));
  return OpenLibarchiveSource(input);
}

}  // namespace quaver
