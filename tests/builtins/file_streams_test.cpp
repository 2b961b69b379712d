// A block's file streams live until it is reset: their handles die then.
#include <gtest/gtest.h>

#include "platform/rtl/handle_table.h"
#include "tests/builtins/block_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

TEST(FileStreamsTest, AResetBlockClosesItsStreams) {
  RegisterBuiltins();
  TempDir dir;
  TVLMBlock block;
  int32_t handle = 0;
  block.OnSuspend = [&handle](TVLMBlock& sender) { handle = sender.OutputVars().front()->Value().AsInteger(); };
  block.SetText("EXECUTE VLMBLOCK RETURNS (F INTEGER) AS BEGIN F = vlmc_fs_OpenFile('" + dir.File("f.txt") +
                "', __fmCreate); vlmc_fs_WriteString(F, 'kept'); SUSPEND; END");
  block.Prepare();
  ASSERT_TRUE(block.IsPrepared());
  block.Execute();
  ASSERT_NE(handle, 0);
  EXPECT_TRUE(HandleTable::Instance().IsValid(handle));
  block.Reset();
  EXPECT_FALSE(HandleTable::Instance().IsValid(handle));
  EXPECT_EQ(ReadFile(dir.File("f.txt")), "kept");
  // The next run opens a new stream under a new handle.
  const int32_t first = handle;
  block.Execute();
  EXPECT_NE(handle, first);
  EXPECT_TRUE(HandleTable::Instance().IsValid(handle));
}

}  // namespace
}  // namespace quaver::test
