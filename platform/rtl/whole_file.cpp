#include "platform/rtl/whole_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/file_changes.h"
#include "platform/rtl/random_text.h"

namespace quaver {
namespace {

// The file a name reaches, links followed; the name itself for a new file.
std::string RealFile(const std::string& fileName) {
  char resolved[PATH_MAX];
  return realpath(fileName.c_str(), resolved) ? std::string(resolved) : fileName;
}

// The old mode, less group's and others' access where mode gives them none.
mode_t KeptMode(mode_t old, mode_t mode) { return old & ((mode & 077) == 0 ? 07700 : 07777); }

TWholeFileResult WriteInPlace(const std::string& fileName, const std::function<int(int)>& write, mode_t mode) {
  const int fd = open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return {errno, false};
  int error = KeepFromOthers(fd, mode);
  // Emptied once its mode is right; a pipe or device (EINVAL) is not.
  if (!error && ftruncate(fd, 0) != 0 && errno != EINVAL) error = errno;
  if (!error) error = write(fd);
  if (close(fd) != 0 && !error) error = errno;
  NoteFileChange();
  return {error, true};
}

}  // namespace

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int KeepFromOthers(int fd, mode_t mode) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return errno;
  if (!S_ISREG(info.st_mode) || KeptMode(info.st_mode, mode) == (info.st_mode & 07777)) return 0;
  return fchmod(fd, KeptMode(info.st_mode, mode)) == 0 ? 0 : errno;
}

std::string TemporaryNameBeside(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
  return dir + "." + fileName.substr(dir.size()) + "." + RandomHex(4) + ".tmp";
}

TWholeFileResult ReplaceFileWhole(const std::string& fileName, std::string_view bytes, mode_t mode) {
  return ReplaceFileWhole(fileName, [bytes](int fd) { return WriteAll(fd, bytes); }, mode);
}

TWholeFileResult ReplaceFileWhole(const std::string& fileName, const std::function<int(int fd)>& write, mode_t mode) {
  const std::string target = RealFile(fileName);
  struct stat old {};
  const bool replacing = stat(target.c_str(), &old) == 0;
  // A directory fails as before; a device or pipe takes the bytes itself.
  if (replacing && !S_ISREG(old.st_mode)) return WriteInPlace(target, write, mode);
  const std::string temp = TemporaryNameBeside(target);
  // Where no new file can be made beside it, the old file stays as it is:
  // a write in place cut short by a full disk would cut it.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, replacing ? 0600 : mode);
  if (fd < 0) return {errno, false};
  int error = write(fd);
  if (replacing && !error) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Another user's file becomes this user's, as any rewrite makes it.
    }
    if (fchmod(fd, KeptMode(old.st_mode, mode)) != 0) error = errno;
  }
  if (replacing && !error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) unlink(temp.c_str());
  return {error, true};
}

TWholeFileResult CopyFileWhole(const std::string& source, const std::string& fileName) {
  // Opened without waiting (a FIFO would wait for a writer); a FIFO is no
  // file to copy, anything else is read as usual.
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (in < 0 || fstat(in, &info) != 0 || S_ISFIFO(info.st_mode) ||
      fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK) != 0) {
    const int error = in >= 0 && S_ISFIFO(info.st_mode) ? EINVAL : errno;
    if (in >= 0) close(in);
    return {error, false};
  }
  const TWholeFileResult copied = CopyFileWhole(in, fileName, info.st_mode & 07777);
  close(in);
  return copied;
}

TWholeFileResult CopyFileWhole(int source, const std::string& fileName, mode_t mode) {
  return ReplaceFileWhole(
      fileName,
      [source](int out) {
        char buffer[65536];
        for (;;) {
          const ssize_t n = read(source, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return n < 0 ? errno : 0;
          if (const int error = WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) return error;
        }
      },
      mode);
}

}  // namespace quaver
