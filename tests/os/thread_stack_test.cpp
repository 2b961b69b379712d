#include "platform/os/thread_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

TEST(ThreadStack, WorkRunsOnAStackOfTheSizeAsked) {
  const size_t size = 16 << 20;
  size_t left = 0;
  pthread_t thread = pthread_self();
  RunOnOwnStack(size, [&] {
    left = StackLeft();
    thread = pthread_self();
  });
  EXPECT_FALSE(pthread_equal(thread, pthread_self()));
  EXPECT_GT(left, size - (1 << 20));
  EXPECT_LE(left, size);
  // Deeper frames leave less.
  const size_t here = StackLeft();
  size_t deeper = 0;
  [&] {
    volatile char frame[4096];
    frame[0] = 0;
    deeper = StackLeft() + frame[0];
  }();
  EXPECT_GT(here, 0u);
  EXPECT_LT(deeper, here);
}

TEST(ThreadStack, AFailureOfTheWorkIsRaisedAgainInTheCaller) {
  EXPECT_THROW(RunOnOwnStack(1 << 20, [] { throw EConvertError("not a number"); }), EConvertError);
}

}  // namespace
}  // namespace quaver
