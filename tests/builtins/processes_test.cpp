// Waiting built-ins and the pending-work pump; the limit on a child's run.
#include <gtest/gtest.h>

#include "tests/builtins/block_fixture.h"
#include "platform/ui/message_pump.h"

namespace quaver::test {
namespace {

TEST(ProcessesTest, PauseLetsPendingWorkRunAndSleepDoesNot) {
  int runs = 0;
  const int32_t id = AddPendingWork([&runs] { ++runs; });
  EXPECT_EQ(RunBody("vlmc_Sleep(20); R = 'slept'; SUSPEND;"), Lines{"slept"});
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(RunBody("vlmc_Pause(0); R = 'none'; SUSPEND; vlmc_Pause(30); R = 'paused'; SUSPEND;"),
            (Lines{"none", "paused"}));
  RemovePendingWork(id);
  EXPECT_GE(runs, 1);
  const int before = runs;
  RunBody("vlmc_Pause(15);");
  EXPECT_EQ(runs, before);
}

// The child and what it started are killed when the block's limit passes.
TEST(ProcessesTest, ChildrenOutlivingTheLimitAreKilled) {
  RegisterBuiltins();
  TVLMBlock block;
  block.ShellTimeout = 200;
  std::string result;
  block.OnSuspend = [&result](TVLMBlock& sender) { result = VarToStr(sender.OutputVars().front()->Value()); };
  block.SetText(
      "EXECUTE VLMBLOCK RETURNS (R VARCHAR(100)) AS BEGIN\n"
      "R = vlmc_Exec('/bin/sh -c ''sleep 60 & echo started; sleep 60''', '', ''); SUSPEND; END");
  block.Prepare();
  ASSERT_TRUE(block.IsPrepared());
  block.Execute();
  EXPECT_EQ(result, "137");
}

}  // namespace
}  // namespace quaver::test
