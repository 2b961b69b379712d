/*
 * Lowers the soft RLIMIT_FSIZE and ignores SIGXFSZ, so an oversized write returns an error instead
 * of ending the process; the destructor restores both.
 */
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

namespace quaver::test {

TFileSizeLimit::TFileSizeLimit(rlim_t bytes) {
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
  savedHandler_ = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved_;
  limit.rlim_cur = bytes;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

TFileSizeLimit::~TFileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &saved_);
  signal(SIGXFSZ, savedHandler_);
}

}  // namespace quaver::test
