#include "platform/archive/safe_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/archive/archive_error.h"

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

TPathParts SplitParts(const std::string& name, bool allowClimb) {
  TPathParts parts;
  std::string part;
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
    if (c == '/' || c == '\\')
      flush();
    else
      part += c;
  }
  flush();
  return parts;
}

}  // namespace

TPathParts SplitEntryName(const std::string& name) {
  std::string rest = name;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) rest.erase(0, 2);
  TPathParts parts = SplitParts(rest, false);
  if (parts.empty()) Refuse("Entry has no file name");
  return parts;
}

TPathParts ResolveLinkTarget(const TPathParts& link, const std::string& target) {
  if (target.empty() || target[0] == '/' || target[0] == '\\' ||
      (target.size() >= 2 && target[1] == ':'))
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

int TSafeTarget::OpenParent(const TPathParts& parts, bool create) {
  int dir = dup(root_);
  if (dir < 0) SystemFailure("Cannot open target directory");
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    TFd current{dir};
    if (create && mkdirat(dir, parts[i].c_str(), 0777) != 0 && errno != EEXIST)
      SystemFailure("Cannot create directory " + parts[i]);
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

void TSafeTarget::MakeDir(const TPathParts& parts) {
  TFd dir{OpenParent(parts, true)};
  if (mkdirat(dir.Fd, parts.back().c_str(), 0777) == 0) return;
  struct stat st{};
  if (errno != EEXIST || fstatat(dir.Fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode))
    SystemFailure("Cannot create directory " + parts.back());
}

int TSafeTarget::CreateFile(const TPathParts& parts, mode_t mode) {
  TFd dir{OpenParent(parts, true)};
  const int fd = openat(dir.Fd, parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == ELOOP) Refuse("Entry would write through a link: " + parts.back());
    SystemFailure("Cannot create file " + parts.back());
  }
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Refuse("Entry would overwrite something that is no file: " + parts.back());
  }
  return fd;
}

void TSafeTarget::MakeSymlink(const TPathParts& parts, const std::string& target) {
  ResolveLinkTarget(parts, target);
  TFd dir{OpenParent(parts, true)};
  unlinkat(dir.Fd, parts.back().c_str(), 0);
  if (symlinkat(target.c_str(), dir.Fd, parts.back().c_str()) != 0)
    SystemFailure("Cannot create link " + parts.back());
}

void TSafeTarget::MakeHardLink(const TPathParts& parts, const TPathParts& existing) {
  TFd from{OpenParent(existing, false)};
  if (from.Fd < 0) Refuse("Link target is not in the target directory");
  TFd dir{OpenParent(parts, true)};
  unlinkat(dir.Fd, parts.back().c_str(), 0);
  // Without AT_SYMLINK_FOLLOW a link to a link stays a link inside.
  if (linkat(from.Fd, existing.back().c_str(), dir.Fd, parts.back().c_str(), 0) != 0)
    SystemFailure("Cannot create link " + parts.back());
}

}  // namespace quaver
