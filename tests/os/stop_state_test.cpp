// The one stop state: a stop signal that a handler takes counts while the
// handler runs, so work marked before it knows of it before raise returns;
// work marked after it, or begun inside other work, is judged by its
// begin. The suite runs in a process of its own: it takes SIGTERM itself.
#include <gtest/gtest.h>

#include <signal.h>

#include "platform/os/shutdown_signals.h"
#include "platform/os/stop_state.h"

namespace quaver::test {
namespace {

TEST(StopStateTest, AStopCountsAsItsHandlerTakesIt) {
  struct sigaction goOn {};
  goOn.sa_handler = [](int) {};
  sigemptyset(&goOn.sa_mask);
  sigaction(SIGTERM, &goOn, nullptr);
  CountShutdownSignals();
  ReleaseShutdownSignals();
  const TStopMark before;
  EXPECT_FALSE(before.StopCame());
  EXPECT_FALSE(CurrentWorkStopCame());
  raise(SIGTERM);
  EXPECT_TRUE(before.StopCame());
  const TStopMark after;
  EXPECT_FALSE(after.StopCame());
  {
    const TCurrentWork current(before);
    EXPECT_TRUE(CurrentWorkStopCame());
    // Begun inside the work that began before the stop: part of it.
    EXPECT_TRUE(TStopMark().StopCame());
    {
      const TCurrentWork inner(after);
      EXPECT_FALSE(CurrentWorkStopCame());
      EXPECT_FALSE(TStopMark().StopCame());
    }
    EXPECT_TRUE(CurrentWorkStopCame());
  }
  EXPECT_FALSE(CurrentWorkStopCame());
  // A run stopped as a whole stops whatever work it begins.
  SetRunStopped(true);
  EXPECT_TRUE(after.StopCame());
  EXPECT_TRUE(TStopMark().StopCame());
  SetRunStopped(false);
  EXPECT_FALSE(after.StopCame());
}

}  // namespace
}  // namespace quaver::test
