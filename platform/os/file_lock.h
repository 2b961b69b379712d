// TFileLock: the exclusive lock a process holds on a lock file while it
// changes what the lock guards. The lock is flock(2) on the whole file, so
// other programs take it the same way. A process that finds it held waits
// its turn: it marks itself waiting with a shared record lock on the file's
// first byte, and a newcomer that sees such a mark waits as well instead of
// taking the lock the moment it comes free. A process that changes the
// guarded file over and over thus cannot keep the others out.
#pragma once

#include <string>

namespace quaver {

class TFileLock {
 public:
  // Creates the lock file (0600) when missing; waits at most waitLimit
  // milliseconds for another holder.
  TFileLock(const std::string& lockFile, int waitLimit);
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  // Why the lock was not taken: the system's reason, or "another process
  // holds it" when the wait ran out.
  const std::string& Failure() const { return failure_; }

 private:
  int fd_ = -1;
  std::string failure_;
};

}  // namespace quaver
