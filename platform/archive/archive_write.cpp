#include "platform/archive/archive_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_entry_source.h"
#include "platform/archive/archive_error.h"
#include "platform/archive/archive_extract.h"
#include "platform/archive/archive_sink.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr size_t kBlock = 64 * 1024;
const char* const kManifestName = "META-INF/MANIFEST.MF";
const char* const kManifest = "Manifest-Version: 1.0\r\nCreated-By: quaver\r\n\r\n";

struct TExisting {
  TArchiveEntry Entry;
  std::string Data;
};

// A temporary file beside the archive, removed unless it took its place.
class TTempFile {
 public:
  explicit TTempFile(const std::string& arcName) {
    std::string pattern = arcName + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw EArchiveError("Cannot create archive " + arcName + ": " + std::strerror(errno));
    close(fd);
    name_ = pattern;
  }
  ~TTempFile() {
    if (!name_.empty()) std::remove(name_.c_str());
  }
  const std::string& Name() const { return name_; }
  void Keep() { name_.clear(); }

 private:
  std::string name_;
};

class TWriter {
 public:
  TWriter(const std::string& arcName, const TWriteSettings& settings, const TArchiveEvents& events)
      : arcName_(arcName), settings_(settings), events_(events) {}

  void Run(const std::vector<TArchiveItem>& items) {
    std::vector<TExisting> existing = ReadExisting(items);
    if (settings_.ReadOnly) return;
    TTempFile temp(arcName_);
    std::unique_ptr<TArchiveSink> sink = OpenSink(temp.Name());
    total_ = TotalSize(items, existing);
    for (TExisting& old : existing) PutExisting(*sink, old);
    if (!settings_.DropOnly) {
      if (settings_.Format == TArchiveFormat::Jar && !HasManifest(items, existing)) PutManifest(*sink);
      for (const TArchiveItem& item : items) PutItem(*sink, item);
    }
    sink->Finish();
    sink.reset();
    Move(temp);
  }

 private:
  std::unique_ptr<TArchiveSink> OpenSink(const std::string& path) {
    if (settings_.PartSize > 0) return OpenSplitZipSink(path, arcName_, settings_);
    if (settings_.Format == TArchiveFormat::GZip) return OpenGzipSink(path, settings_);
    return OpenLibarchiveSink(path, settings_);
  }

  // The entries of the archive already there that stay in the new one.
  std::vector<TExisting> ReadExisting(const std::vector<TArchiveItem>& items) {
    std::vector<TExisting> kept;
    if (!(settings_.KeepExisting || settings_.ReadOnly) || !std::filesystem::exists(arcName_)) return kept;
    std::set<std::string> replaced;
    for (const TArchiveItem& item : items) replaced.insert(item.StoredName);
    try {
      auto source = OpenEntrySource(arcName_, DetectArchiveFile(arcName_), settings_.Password);
      TExisting old;
      while (source->Next(old.Entry)) {
        if (events_.OnRead) events_.OnRead(old.Entry.Name);
        old.Data.clear();
        char buffer[kBlock];
        for (size_t n; (n = source->Read(buffer, sizeof buffer)) > 0;) old.Data.append(buffer, n);
        const bool dropped = replaced.count(old.Entry.Name) || MatchesFileSpec(old.Entry.Name, settings_.DropExisting);
        const bool kind = old.Entry.Kind == TEntryKind::File || old.Entry.Kind == TEntryKind::Dir;
        if (!dropped && kind) kept.push_back(old);
      }
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Existing archive cannot be read", arcName_, e.Message());
    }
    return kept;
  }

  static int64_t TotalSize(const std::vector<TArchiveItem>& items, const std::vector<TExisting>& existing) {
    int64_t total = 0;
    for (const TExisting& old : existing) total += static_cast<int64_t>(old.Data.size());
    std::error_code ignored;
    for (const TArchiveItem& item : items)
      if (!item.IsDir) total += static_cast<int64_t>(std::filesystem::file_size(item.DiskPath, ignored));
    return total;
  }

  static bool HasManifest(const std::vector<TArchiveItem>& items, const std::vector<TExisting>& existing) {
    for (const TArchiveItem& item : items)
      if (SameText(item.StoredName, kManifestName)) return true;
    for (const TExisting& old : existing)
      if (SameText(old.Entry.Name, kManifestName)) return true;
    return false;
  }

  void PutManifest(TArchiveSink& sink) {
    TSinkEntry entry;
    entry.Name = kManifestName;
    entry.Size = static_cast<int64_t>(std::strlen(kManifest));
    entry.MTime = time(nullptr);
    sink.Begin(entry);
    sink.Write(kManifest, std::strlen(kManifest));
    sink.End();
  }

  void PutExisting(TArchiveSink& sink, const TExisting& old) {
    TSinkEntry entry;
    entry.Name = old.Entry.Name;
    entry.IsDir = old.Entry.Kind == TEntryKind::Dir;
    entry.Size = static_cast<int64_t>(old.Data.size());
    entry.Mode = old.Entry.Mode;
    entry.MTime = old.Entry.MTime;
    sink.Begin(entry);
    sink.Write(old.Data.data(), old.Data.size());
    sink.End();
    done_ += entry.Size;
  }

  void PutItem(TArchiveSink& sink, const TArchiveItem& item) {
    ++count_;
    if (events_.OnBegin) events_.OnBegin(item.DiskPath, count_);
    struct stat st{};
    if (stat(item.DiskPath.c_str(), &st) != 0)
      ArchiveFailure(events_, "Cannot open file", item.DiskPath, std::strerror(errno));
    TSinkEntry entry;
    entry.Name = item.StoredName;
    entry.IsDir = item.IsDir;
    entry.Store = item.Store;
    entry.Mode = st.st_mode & 0777;
    entry.MTime = item.MTime ? item.MTime : st.st_mtime;
    if (item.IsDir) {
      sink.Begin(entry);
      sink.End();
      return;
    }
    std::FILE* file = std::fopen(item.DiskPath.c_str(), "rb");
    if (!file) ArchiveFailure(events_, "Cannot open file", item.DiskPath, std::strerror(errno));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    entry.Size = st.st_size;
    try {
      sink.Begin(entry);
      Copy(sink, file, entry.Size);
      sink.End();
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Cannot compress file", item.DiskPath, e.Message());
    }
  }

  void Copy(TArchiveSink& sink, std::FILE* file, int64_t size) {
    char buffer[kBlock];
    int64_t fileDone = 0;
    int32_t reported = -1;
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      // A file that grows while it is packed keeps the size it had.
      const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size - fileDone));
      sink.Write(buffer, take);
      fileDone += static_cast<int64_t>(take);
      done_ += static_cast<int64_t>(take);
      const int32_t byFile = Percent(fileDone, size);
      if (byFile != reported && events_.OnProgress) events_.OnProgress(reported = byFile, Percent(done_, total_));
      if (fileDone >= size) break;
    }
    if (std::ferror(file)) throw EArchiveError("Cannot read file");
    if (fileDone < size) throw EArchiveError("The file became shorter while it was packed");
    if (reported != 100 && events_.OnProgress) events_.OnProgress(100, Percent(done_, total_));
  }

  static int32_t Percent(int64_t done, int64_t total) {
    return total <= 0 ? 100 : static_cast<int32_t>(std::min<int64_t>(100, done * 100 / total));
  }

  // The archive keeps the mode of the one it replaces; a new one gets what
  // the process's umask leaves of rw-rw-rw-.
  mode_t ArchiveMode() const {
    struct stat st{};
    if (stat(arcName_.c_str(), &st) == 0) return st.st_mode & 07777;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    unsigned mask = 022;
    if (status) {
      char line[256];
      while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
      std::fclose(status);
    }
    return 0666 & ~static_cast<mode_t>(mask);
  }

  void Move(TTempFile& temp) {
    if (events_.OnTmpFileMoveBegin) events_.OnTmpFileMoveBegin(arcName_, temp.Name());
    chmod(temp.Name().c_str(), ArchiveMode());
    if (std::rename(temp.Name().c_str(), arcName_.c_str()) != 0)
      ArchiveFailure(events_, "Cannot move the temporary file", arcName_, std::strerror(errno));
    temp.Keep();
    if (events_.OnTmpFileProgress) events_.OnTmpFileProgress(100, 100);
    if (events_.OnTmpFileMoveEnd) events_.OnTmpFileMoveEnd();
  }

  const std::string& arcName_;
  const TWriteSettings& settings_;
  const TArchiveEvents& events_;
  int32_t count_ = 0;
  int64_t done_ = 0;
  int64_t total_ = 0;
};

}  // namespace

void WriteArchive(const std::string& arcName, const std::vector<TArchiveItem>& items, const TWriteSettings& settings,
                  const TArchiveEvents& events) {
  TWriter(arcName, settings, events).Run(items);
}

}  // namespace quaver
