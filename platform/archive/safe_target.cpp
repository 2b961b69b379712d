/*
 * Places the directories, files and links of an archive under one root directory that is held
 * open. A stored name first becomes parts without "..", and OpenParent walks them from the root,
 * one openat at a time, to the directory holding the last part, on which the operations then act.
 * Files go through TPendingFile and appear under their name only at Commit. A symbolic link's
 * target is checked by its text alone, then by walking it through what is on disk.
 */
#include "platform/archive/safe_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/archive/archive_error.h"
#include "platform/rtl/random_text.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

[[noreturn]] void Refuse(const std::string& why) { throw EArchiveError(why); }

[[noreturn]] void SystemFailure(const std::string& what) {
  throw EArchiveError(what + ": " + std::strerror(errno));
}

struct TFd {
  int Fd;
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
};

// Times for futimens and utimensat: the access time left as it is.
std::array<timespec, 2> ModifiedAt(time_t mtime) { return {timespec{0, UTIME_OMIT}, timespec{mtime, 0}}; }

// More links than this in one chain is a loop.
constexpr int kMaxLinkHops = 40;

// Empty text counts as absolute too, and so does text with ':' second, such as "C:x", so links
// reading like that are refused.
bool IsAbsolute(const std::string& target) {
  return target.empty() || target[0] == '/' || (target.size() >= 2 && target[1] == ':');
}

// The text of the link at name in dir, or nothing when it is no link.
std::optional<std::string> ReadLink(int dir, const std::string& name) {
  struct stat st{};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
  const ssize_t n = readlinkat(dir, name.c_str(), text.data(), text.size());
  if (n < 0) SystemFailure("Cannot read link " + name);
  text.resize(static_cast<size_t>(n));
  return text;
}

// Parts at '/' only, as the file system reads them: a '\\' is one of a
// part's characters.
TPathParts SplitParts(const std::string& name, bool allowClimb) {
  TPathParts parts;
  std::string part;
  // Ends a part, at each '/' and once more after the last character. Empty parts and "." are
  // dropped, so "a//./b/" gives a, b.
  auto flush = [&] {
    if (part == "..") {
      if (!allowClimb) Refuse("Entry name leads outside the target directory");
      parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : name) {
    if (c == '/')
      flush();
    else
      part += c;
  }
  flush();
  return parts;
}

}  // namespace

namespace {

TPathParts SplitWithoutDrive(const std::string& name) {
  std::string rest = name;
  // Only a letter before the ':' is a drive: "C:/a" gives a, while "1:/a" keeps "1:" as its first
  // part.
  if (rest.size() >= 2 && rest[1] == ':' && IsAsciiLetter(rest[0])) rest.erase(0, 2);
  return SplitParts(rest, false);
}

}  // namespace

// The result has at least one part, which TSafeTarget relies on when it takes the last one.
TPathParts SplitEntryName(const std::string& name) {
  TPathParts parts = SplitWithoutDrive(name);
  if (parts.empty()) Refuse("Entry has no file name");
  return parts;
}

bool NamesTarget(const std::string& name) { return !name.empty() && SplitWithoutDrive(name).empty(); }

// Works on the text alone, without looking at the disk. For the link a/b/l, the target "../c"
// starts from a, b, drops b and gives a, c; "../../../c" is refused at its third "..", with
// nothing left to drop.
TPathParts ResolveLinkTarget(const TPathParts& link, const std::string& target) {
  if (IsAbsolute(target))
    Refuse("Link points outside the target directory: " + target);
  TPathParts resolved(link.begin(), link.end() - 1);
  for (const std::string& part : SplitParts(target, true)) {
    if (part != "..") {
      resolved.push_back(part);
      continue;
    }
    if (resolved.empty()) Refuse("Link points outside the target directory: " + target);
    resolved.pop_back();
  }
  return resolved;
}

TSafeTarget::TSafeTarget(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::create_directories(dir.empty() ? "." : dir, ignored);
  root_ = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_ < 0) SystemFailure("Cannot open target directory " + dir);
}

TSafeTarget::~TSafeTarget() {
  if (root_ >= 0) close(root_);
}

// Opens each directory relative to the one before, so for a/b/c the descriptor of b comes back.
// The walk starts from a duplicate of root_, so the caller has a descriptor of its own to close
// even when parts has one name and the loop never runs.
int TSafeTarget::OpenParent(const TPathParts& parts, bool create) {
  int dir = dup(root_);
  if (dir < 0) SystemFailure("Cannot open target directory");
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    TFd current{dir};
    if (create && mkdirat(dir, parts[i].c_str(), 0777) == 0)
      made_.insert(TPathParts(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1));
    else if (create && errno != EEXIST)
      SystemFailure("Cannot create directory " + parts[i]);
    // What mkdirat found in place may be a link or a file; O_NOFOLLOW and O_DIRECTORY make the
    // open fail on those.
    dir = openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
      if (errno == ELOOP || errno == ENOTDIR) Refuse("Entry path goes through a link or a file: " + parts[i]);
      if (!create && errno == ENOENT) return -1;
      SystemFailure("Cannot open directory " + parts[i]);
    }
  }
  return dir;
}

bool TSafeTarget::Exists(const TPathParts& parts) {
  TFd dir{OpenParent(parts, false)};
  if (dir.Fd < 0) return false;
  struct stat st{};
  return fstatat(dir.Fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TSafeTarget::MakeDir(const TPathParts& parts, mode_t mode) {
  TFd dir{OpenParent(parts, true)};
  if (mkdirat(dir.Fd, parts.back().c_str(), mode) == 0) {
    made_.insert(parts);
    return true;
  }
  struct stat st{};
  // errno has to be tested first, as fstatat may change it. A directory already there is accepted,
  // a link to one is not.
  if (errno != EEXIST || fstatat(dir.Fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode))
    SystemFailure("Cannot create directory " + parts.back());
  return made_.contains(parts);
}

// To keep mtime, this has to come after the directory's entries are made, since adding a name
// changes its time. The umask does not cut the mode given to fchmod, as it does for mkdirat.
void TSafeTarget::SetDirAttributes(const TPathParts& parts, mode_t mode, std::optional<time_t> mtime) {
  TFd parent{OpenParent(parts, false)};
  TFd dir{openat(parent.Fd, parts.back().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (dir.Fd < 0 || fchmod(dir.Fd, mode) != 0) SystemFailure("Cannot set the permissions of directory " + parts.back());
  if (mtime && futimens(dir.Fd, ModifiedAt(*mtime).data()) != 0)
    SystemFailure("Cannot set the time of directory " + parts.back());
}

// umask() can only read the mask by replacing it, which other threads would notice, so the value
// comes from /proc.
mode_t ProcessUmask() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  unsigned mask = 022;
  if (status) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
  }
  return static_cast<mode_t>(mask);
}

// Takes over dir only once construction has succeeded: when it raises, no destructor runs and dir
// is still the caller's to close. A regular file under the name passes the checks and stays as it
// is until Commit.
TPendingFile::TPendingFile(int dir, std::string name, mode_t mode) : dir_(dir), name_(std::move(name)) {
  struct stat st{};
  if (fstatat(dir_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) Refuse("Entry would write through a link: " + name_);
    if (!S_ISREG(st.st_mode)) Refuse("Entry would overwrite something that is no file: " + name_);
  }
  temp_ = "." + RandomHex(8) + ".part";
  fd_ = openat(dir_, temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd_ < 0) SystemFailure("Cannot create file " + name_);
}

TPendingFile::~TPendingFile() {
  if (fd_ >= 0) close(fd_);
  if (!placed_) unlinkat(dir_, temp_.c_str(), 0);
  close(dir_);
}

// fd_ is -1 before the result of close is known, so the destructor does not close it again. If
// either step fails, placed_ stays false and the destructor removes the temporary file.
void TPendingFile::Commit() {
  // A close the system refuses may have lost what was written.
  if (close(std::exchange(fd_, -1)) != 0) SystemFailure("Cannot write file " + name_);
  // Renaming replaces a link that appeared meanwhile, never writes through it.
  if (renameat(dir_, temp_.c_str(), dir_, name_.c_str()) != 0) SystemFailure("Cannot create file " + name_);
  placed_ = true;
}

std::unique_ptr<TPendingFile> TSafeTarget::CreateFile(const TPathParts& parts, mode_t mode) {
  TFd dir{OpenParent(parts, true)};
  auto file = std::make_unique<TPendingFile>(dir.Fd, parts.back(), mode);
  dir.Fd = -1;  // the pending file owns it now
  return file;
}

// Resolves the text step by step, replacing links as it meets them. From a, with a/l linking to
// "../b", the text "l/x" pushes l, finds the link, drops l again, follows "../b" to b and ends at
// b, x.
TSafeTarget::TWalk TSafeTarget::Follow(TWalk at, const std::string& text, const std::string& link, int& hops) {
  if (IsAbsolute(text)) Refuse("Link points outside the target directory: " + link);
  for (const std::string& step : SplitParts(text, true)) {
    if (step == "..") {
      // What is put there later could be a link, and ".." would then lead elsewhere.
      if (!at.IsDir) Refuse("Link goes up from a part that is missing or no directory: " + link);
      if (at.Parts.empty()) Refuse("Link points outside the target directory: " + link);
      at.Parts.pop_back();
      continue;
    }
    at.Parts.push_back(step);
    if (!at.IsDir) continue;
    TFd dir{OpenParent(at.Parts, false)};
    struct stat st{};
    at.IsDir = dir.Fd >= 0 && fstatat(dir.Fd, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    if (const std::optional<std::string> next = dir.Fd >= 0 ? ReadLink(dir.Fd, step) : std::nullopt) {
      // The nested calls share hops, so a link leading back to itself ends here at the 41st link
      // instead of recursing on.
      if (++hops > kMaxLinkHops) Refuse("Link leads through too many links: " + link);
      at.Parts.pop_back();
      at.IsDir = true;
      at = Follow(std::move(at), *next, link, hops);
    }
  }
  return at;
}

// The walk takes the directory that will hold the link as existing, so callers open it with
// OpenParent first. Only the raising matters; the end point is dropped.
void TSafeTarget::CheckLink(const TPathParts& parts, const std::string& target) {
  int hops = 0;
  Follow(TWalk{TPathParts(parts.begin(), parts.end() - 1)}, target, target, hops);
}

void TSafeTarget::ClearForLink(int dir, const std::string& name, const std::string& target) {
  const std::optional<std::string> old = ReadLink(dir, name);
  if (old && *old != target) Refuse("Entry would replace a link: " + name);
  // A failure is not reported here: a missing name is fine, and one still in place, such as a
  // directory, makes the caller's link call fail.
  unlinkat(dir, name.c_str(), 0);
}

void TSafeTarget::MakeSymlink(const TPathParts& parts, const std::string& target, std::optional<time_t> mtime) {
  // The link made would stop at the NUL, short of the text checked.
  if (target.find('\0') != std::string::npos) Refuse("Link target holds a NUL byte");
  // Refuses a target that climbs out by its text before any parent directory is made.
  ResolveLinkTarget(parts, target);
  TFd dir{OpenParent(parts, true)};
  CheckLink(parts, target);
  ClearForLink(dir.Fd, parts.back(), target);
  if (symlinkat(target.c_str(), dir.Fd, parts.back().c_str()) != 0)
    SystemFailure("Cannot create link " + parts.back());
  if (mtime && utimensat(dir.Fd, parts.back().c_str(), ModifiedAt(*mtime).data(), AT_SYMLINK_NOFOLLOW) != 0)
    SystemFailure("Cannot set the time of link " + parts.back());
}

void TSafeTarget::MakeHardLink(const TPathParts& parts, const TPathParts& existing) {
  TFd from{OpenParent(existing, false)};
  if (from.Fd < 0) Refuse("Link target is not in the target directory");
  TFd dir{OpenParent(parts, true)};
  // A hard link to a link is a second link with the same text, read from
  // its new place.
  const std::optional<std::string> text = ReadLink(from.Fd, existing.back());
  if (text) CheckLink(parts, *text);
  ClearForLink(dir.Fd, parts.back(), text.value_or(""));
  // Without AT_SYMLINK_FOLLOW a link to a link stays a link inside.
  if (linkat(from.Fd, existing.back().c_str(), dir.Fd, parts.back().c_str(), 0) != 0)
    SystemFailure("Cannot create link " + parts.back());
}

}  // namespace quaver
