#include "platform/archive/archive_extract.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/archive/archive_entry_source.h"
#include "platform/archive/archive_error.h"
#include "platform/archive/safe_target.h"
#include "platform/rtl/wildcard_mask.h"

namespace quaver {
namespace {

constexpr size_t kBlock = 64 * 1024;

// Folders part with '/' only, in names and masks alike: a '\' in a name is
// one of its characters, as the file system has it. The last part of a
// mask reads as the file built-ins read theirs. A folder's name ("sub/")
// is matched without its last '/', as a file's is, whole too; an empty
// mask names nothing.
bool MatchesMask(const std::string& name, const std::string& mask) {
  if (mask.empty()) return false;
  const size_t maskSlash = mask.rfind('/');
  const bool whole = maskSlash != std::string::npos;
  const std::string pattern = mask.substr(0, maskSlash + 1) + FileSystemMask(mask.substr(maskSlash + 1));
  const bool folder = name.size() > 1 && name.ends_with('/');
  const std::string bare = folder ? name.substr(0, name.size() - 1) : name;
  if (whole) return MatchesWildcard(name, pattern, false) || (folder && MatchesWildcard(bare, pattern, false));
  const size_t slash = bare.rfind('/');
  return MatchesWildcard(slash == std::string::npos ? bare : bare.substr(slash + 1), pattern, false);
}

class TExtractor {
 public:
  TExtractor(const std::string& path, TArcType type, const TExtractSettings& settings, const TArchiveEvents& events)
      : settings_(settings), events_(events), target_(settings.TargetDir) {
    try {
      source_ = OpenEntrySource(path, type, settings.Password);
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Archive cannot be read", path, e.Message());
    }
  }

  // A run that fails gives its folders their modes on the way out all the
  // same, so that none is left wider than its entry says.
  int32_t Run() {
    try {
      UnpackAll();
    } catch (...) {
      RestoreFolderModes();
      throw;
    }
    if (const std::optional<TFolderFailure> failure = RestoreFolderModes())
      ArchiveFailure(events_, "Cannot extract file", failure->Name, failure->Why);
    return written_;
  }

 private:
  void UnpackAll() {
    TArchiveEntry entry;
    for (;;) {
      try {
        // A header that cannot be read names no entry, not the one before.
        entry = TArchiveEntry();
        if (!source_->Next(entry)) break;
        Unpack(entry);
      } catch (const EArchiveError& e) {
        ArchiveFailure(events_, "Cannot extract file", entry.Name, e.Message());
      }
    }
  }

  bool Wanted(const TArchiveEntry& entry) const {
    const bool included = settings_.FileSpec.empty() || MatchesFileSpec(entry.Name, settings_.FileSpec);
    return included && !MatchesFileSpec(entry.Name, settings_.ExcludeSpec);
  }

  TPathParts Place(const TArchiveEntry& entry) const {
    TPathParts parts = SplitEntryName(entry.Name);
    if (!settings_.UseStoredDirs) parts.erase(parts.begin(), parts.end() - 1);
    return parts;
  }

  void Unpack(const TArchiveEntry& entry) {
    if (entry.Kind == TEntryKind::Dir) {
      if (entry.Size > 0) throw EArchiveError("The archive is corrupt: the folder entry declares a size");
      if (!settings_.UseStoredDirs || NamesTarget(entry.Name)) return;
      MakeFolder(entry);
      return;
    }
    if (entry.Kind == TEntryKind::Other || !Wanted(entry)) return;
    const TPathParts parts = Place(entry);
    ++count_;
    if (events_.OnBegin) events_.OnBegin(entry.Name, count_);
    if (!settings_.Overwrite && target_.Exists(parts)) return;
    switch (entry.Kind) {
      case TEntryKind::Symlink: target_.MakeSymlink(parts, entry.LinkTarget, RestoredTime(entry)); break;
      case TEntryKind::HardLink: target_.MakeHardLink(parts, LinkedEntry(entry)); break;
      default: WriteFile(entry, parts);
    }
    ++written_;
  }

  // A folder made here is made no wider than its mode, which it takes once
  // it is filled, with its time; one that was there before keeps its own
  // unless existing files are overwritten. A folder keeps its sticky bit,
  // which is what guards a folder all may write to.
  void MakeFolder(const TArchiveEntry& entry) {
    const TPathParts parts = SplitEntryName(entry.Name);
    const mode_t mode = StoredMode(entry) | (entry.Mode & S_ISVTX);
    const bool made = target_.MakeDir(parts, settings_.RestoreFileAttr ? mode | 0700 : 0777);
    if (settings_.RestoreFileAttr && (made || settings_.Overwrite))
      folders_.push_back({parts, entry.Name, mode, RestoredTime(entry)});
  }

  // The time a link or folder takes: restored with its permissions.
  std::optional<time_t> RestoredTime(const TArchiveEntry& entry) const {
    if (!settings_.RestoreFileAttr || !settings_.KeepTimes || !entry.HasTime) return std::nullopt;
    return entry.MTime;
  }

  // Where the earlier entry a hard link names was put.
  TPathParts LinkedEntry(const TArchiveEntry& entry) const {
    if (entry.LinkTarget.empty() || entry.LinkTarget[0] == '/')
      throw EArchiveError("Link points outside the target directory: " + entry.LinkTarget);
    TArchiveEntry linked;
    linked.Name = entry.LinkTarget;
    return Place(linked);
  }

  // An entry is never written past its declared size, nor begun where its
  // declared size does not fit; the pending file goes with the error. The
  // holes of a sparse entry stay holes on disk.
  void WriteFile(const TArchiveEntry& entry, const TPathParts& parts) {
    const std::unique_ptr<TPendingFile> file = target_.CreateFile(parts, 0666);
    CheckFreeSpace(file->Fd(), entry.Sparse ? entry.DataSize : entry.Size);
    char buffer[kBlock];
    int64_t end = 0;
    int64_t done = 0;
    int32_t reported = -1;
    int64_t at = 0;
    for (size_t n; (n = source_->ReadAt(buffer, sizeof buffer, at)) > 0;) {
      if (at < 0) at = end;
      if (events_.EachTurn) events_.EachTurn();
      if (entry.Size >= 0 && at + static_cast<int64_t>(n) > entry.Size)
        throw EArchiveError("The archive is corrupt: the entry holds more data than its declared size of " +
                            std::to_string(entry.Size) + " bytes");
      if (pwrite(file->Fd(), buffer, n, at) != static_cast<ssize_t>(n))
        throw EArchiveError(std::string("Cannot write file: ") + std::strerror(errno));
      end = std::max(end, at + static_cast<int64_t>(n));
      done += static_cast<int64_t>(n);
      const int64_t whole = entry.Sparse ? entry.DataSize : entry.Size;
      const int32_t byFile = whole > 0 ? static_cast<int32_t>(std::min<int64_t>(100, done * 100 / whole)) : 0;
      if (byFile != reported) Progress(reported = byFile);
    }
    if (entry.Sparse && end < entry.Size && ftruncate(file->Fd(), entry.Size) != 0)
      throw EArchiveError(std::string("Cannot write file: ") + std::strerror(errno));
    if (entry.Size >= 0 && end < entry.Size && !entry.Sparse)
      throw EArchiveError("The archive is corrupt: the entry ends before its declared size of " +
                          std::to_string(entry.Size) + " bytes");
    if (reported != 100) Progress(100);
    if (settings_.RestoreFileAttr) RestoreMode(file->Fd(), entry);
    if (settings_.KeepTimes && entry.HasTime) {
      const timespec times[2] = {{0, UTIME_OMIT}, {entry.MTime, 0}};
      futimens(file->Fd(), times);
    }
    file->Commit();
  }

  // The permission bits stored, less the umask where the archive's tool
  // takes them so.
  static mode_t StoredMode(const TArchiveEntry& entry) {
    return entry.Mode & 0777 & (entry.Umasked ? ~ProcessUmask() : 0777);
  }

  static void RestoreMode(int fd, const TArchiveEntry& entry) { fchmod(fd, StoredMode(entry)); }

  // Folders take their modes and times once everything is in them (a
  // read-only one could take nothing), the deepest first, each of them
  // whatever befalls another; answers the first that could not.
  struct TFolderFailure {
    std::string Name;
    std::string Why;
  };
  std::optional<TFolderFailure> RestoreFolderModes() {
    std::stable_sort(folders_.begin(), folders_.end(),
                     [](const TFolder& a, const TFolder& b) { return a.Parts.size() > b.Parts.size(); });
    std::optional<TFolderFailure> failure;
    for (const TFolder& folder : folders_) {
      try {
        target_.SetDirAttributes(folder.Parts, folder.Mode, folder.MTime);
      } catch (const EArchiveError& e) {
        if (!failure) failure = TFolderFailure{folder.Name, e.Message()};
      }
    }
    folders_.clear();
    return failure;
  }

  static void CheckFreeSpace(int fd, int64_t size) {
    struct statvfs fs{};
    if (size <= 0 || fstatvfs(fd, &fs) != 0) return;
    const auto available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (static_cast<uint64_t>(size) > available)
      throw EArchiveError("Not enough free space on the target: the entry needs " + std::to_string(size) +
                          " bytes, " + std::to_string(available) + " are free");
  }

  void Progress(int32_t byFile) {
    if (events_.OnProgress) events_.OnProgress(byFile, source_->ArchivePercent());
  }

  const TExtractSettings& settings_;
  const TArchiveEvents& events_;
  TSafeTarget target_;
  std::unique_ptr<TEntrySource> source_;
  int32_t count_ = 0;
  int32_t written_ = 0;
  struct TFolder {
    TPathParts Parts;
    std::string Name;
    mode_t Mode;
    std::optional<time_t> MTime;
  };
  std::vector<TFolder> folders_;
};

}  // namespace

void ArchiveFailure(const TArchiveEvents& events, const std::string& text, const std::string& fileName,
                    const std::string& detail) {
  if (events.OnError) events.OnError(text, fileName, detail);
  throw EArchiveError(detail.empty() ? text : text + ": " + detail);
}

bool MatchesFileSpec(const std::string& name, const std::vector<std::string>& masks) {
  for (const std::string& mask : masks)
    if (MatchesMask(name, mask)) return true;
  return false;
}

int32_t ExtractArchive(const std::string& path, TArcType type, const TExtractSettings& settings,
                       const TArchiveEvents& events) {
  if (!CanExtract(type)) throw EArchiveError("Unsupported archive type");
  TExtractor extractor(path, type, settings, events);
  return extractor.Run();
}

}  // namespace quaver
