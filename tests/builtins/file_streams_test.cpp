// A block's file streams live until it is reset: their handles die then.
#include <gtest/gtest.h>

#include <unistd.h>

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

// A change that no part of this process made (here the host truncates the
// file while the block is suspended) shows once Eof looks at the file: the
// line after it is not served from the read-ahead.
TEST(FileStreamsTest, AChangeSeenByEofDropsTheReadAhead) {
  RegisterBuiltins();
  TempDir dir;
  const std::string file = dir.File("f.txt");
  WriteFile(file, "first\nsecret\n");
  Lines rows;
  TVLMBlock block;
  block.OnSuspend = [&](TVLMBlock& sender) {
    rows.push_back(VarToStr(sender.OutputVars().front()->Value()));
    if (rows.size() == 1) ASSERT_EQ(truncate(file.c_str(), 0), 0);
  };
  block.SetText("EXECUTE VLMBLOCK RETURNS (R VARCHAR(100)) AS DECLARE VARIABLE A VARIANT; BEGIN\n"
                "A = vlmc_fs_OpenFile('" + file + "', __fmOpenRead); R = vlmc_fs_Readln(A); SUSPEND;\n"
                "IF (vlmc_fs_Eof(A)) THEN R = '<end>|' || vlmc_fs_Readln(A) || '|' || vlmc_fs_Position(A);"
                " ELSE R = 'more'; SUSPEND; END");
  block.Prepare();
  ASSERT_TRUE(block.IsPrepared());
  block.Execute();
  EXPECT_EQ(rows, (Lines{"first", "<end>||6"}));
}

}  // namespace
}  // namespace quaver::test
