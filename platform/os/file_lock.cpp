#include "platform/os/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace quaver {

namespace {

// How often a waiting process tries the lock again.
constexpr useconds_t kRetryMicroseconds = 1000;

// The waiting mark: a record lock on byte 0 of the open file itself, so the
// threads of one process wait as separate processes do. Where the file
// system has no such locks, waiting goes without the mark.
void MarkWaiting(int fd, short type) {
  struct flock mark {};
  mark.l_type = type;
  mark.l_whence = SEEK_SET;
  mark.l_len = 1;
  fcntl(fd, F_OFD_SETLK, &mark);
}

bool OthersWait(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// 0 when taken, else errno.
int TryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

// The lock, tried until it is taken or the deadline passes; "" when taken.
std::string WaitForLock(int fd, int waitLimit) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitLimit, 0));
  for (;;) {
    const int error = TryLock(fd);
    if (error == 0) return "";
    if (error != EWOULDBLOCK && error != EINTR) return std::strerror(error);
    if (std::chrono::steady_clock::now() >= deadline) return "another process holds it";
    usleep(kRetryMicroseconds);
  }
}

}  // namespace

TFileLock::TFileLock(const std::string& lockFile, int waitLimit) {
  fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    failure_ = std::strerror(errno);
    return;
  }
  if (!OthersWait(fd_) && TryLock(fd_) == 0) return;
  MarkWaiting(fd_, F_RDLCK);
  failure_ = WaitForLock(fd_, waitLimit);
  MarkWaiting(fd_, F_UNLCK);
  if (failure_.empty()) return;
  close(fd_);
  fd_ = -1;
}

TFileLock::~TFileLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace quaver
