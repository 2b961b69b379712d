#include "platform/os/thread_stack.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <thread>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

TEST(ThreadStack, WorkRunsOnAStackOfTheSizeAskedOnTheCallersThread) {
  const size_t size = 16 << 20;
  size_t left = 0;
  pthread_t thread = pthread_self();
  RunOnOwnStack(size, [&] {
    left = StackLeft();
    thread = pthread_self();
  });
  EXPECT_TRUE(pthread_equal(thread, pthread_self()));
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

// Work on an own stack may need one more: each knows its own end, and the
// caller's is its own again afterwards.
TEST(ThreadStack, StacksNestAndTheCallersStackIsMeasuredAgainAfterwards) {
  const size_t before = StackLeft();
  size_t outer = 0, inner = 0, outerAgain = 0;
  RunOnOwnStack(8 << 20, [&] {
    outer = StackLeft();
    RunOnOwnStack(2 << 20, [&] {
      inner = StackLeft();
      EXPECT_THROW(RunOnOwnStack(1 << 20, [] { throw EConvertError("inner"); }), EConvertError);
    });
    outerAgain = StackLeft();
  });
  EXPECT_GT(outer, (8u << 20) - (1u << 20));
  EXPECT_GT(inner, (2u << 20) - (1u << 20));
  EXPECT_LE(inner, 2u << 20);
  EXPECT_NEAR(static_cast<double>(outerAgain), static_cast<double>(outer), 64 << 10);
  EXPECT_NEAR(static_cast<double>(StackLeft()), static_cast<double>(before), 64 << 10);
}

// A coroutine's stack, mapped before the thread that runs on it: the room on
// it cannot be told, so work that needs a reserve moves to a stack of its
// own.
struct TCoroutine {
  ucontext_t Thread{};
  ucontext_t Own{};
  size_t Left = 1;
  size_t LeftOnOwnStack = 0;
};

TCoroutine* running = nullptr;

void CoroutineBody() {
  running->Left = StackLeft();
  RunWithStackReserve(4 << 20, 16 << 20, [] { running->LeftOnOwnStack = StackLeft(); });
}

TEST(ThreadStack, OnAStackOfTheHostsOwnNothingIsCountedAndWorkMoves) {
  for (const size_t size : {size_t{16} << 10, size_t{64} << 10}) {
    void* stack = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    ASSERT_NE(stack, MAP_FAILED);
    TCoroutine coroutine;
    std::thread([&] {
      running = &coroutine;
      getcontext(&coroutine.Own);
      coroutine.Own.uc_stack.ss_sp = stack;
      coroutine.Own.uc_stack.ss_size = size;
      coroutine.Own.uc_link = &coroutine.Thread;
      makecontext(&coroutine.Own, CoroutineBody, 0);
      swapcontext(&coroutine.Thread, &coroutine.Own);
    }).join();
    munmap(stack, size);
    EXPECT_EQ(coroutine.Left, 0u) << size;
    EXPECT_GT(coroutine.LeftOnOwnStack, (16u << 20) - (1u << 20)) << size;
  }
}

}  // namespace
}  // namespace quaver
