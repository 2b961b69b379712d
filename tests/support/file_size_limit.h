// A full disk without a small file system: while a TFileSizeLimit lives,
// files of the process hold at most so many bytes.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace quaver::test {

// While it lives, files of the process hold at most `bytes`: a write past
// that fails (EFBIG) as on a full disk.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes);
  ~TFileSizeLimit();
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t savedHandler_ = SIG_DFL;
};

}  // namespace quaver::test
