// The cursor workers of a block on a real embedded database: a handle is
// good only for the block that opened the cursor, and only while it lives.
#include <gtest/gtest.h>

#include "block/block_error.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class BlockCursorsTest : public FbFixture {
 protected:
  BlockCursorsTest() {
    ExecSQL("CREATE TABLE T (ID INTEGER, NAME VARCHAR(10))");
    ExecSQL("INSERT INTO T VALUES (1, 'one')");
    for (TVLMBlock* block : {&Mine, &Theirs}) {
      block->SetText("EXECUTE VLMBLOCK AS BEGIN END");
      block->Prepare();
      block->DefaultConnection()->Database = &Database;
      block->DefaultConnection()->Transaction = &Transaction;
    }
  }

  static std::string Refusal(const std::function<void()>& work) {
    try {
      work();
    } catch (const EVLMBlockError& e) {
      return e.Message();
    }
    return "no error";
  }

  TVLMBlock Mine;
  TVLMBlock Theirs;
};

TEST_F(BlockCursorsTest, AHandleServesOnlyTheBlockThatOpenedIt) {
  const Variant cursor = Mine.OpenCursor(Variant::Null(), "SELECT ID, NAME FROM T");
  ASSERT_NE(cursor.AsInteger(), 0);
  EXPECT_EQ(Mine.CursorFieldCount(cursor), 2);
  const std::string wrong = "Wrong value specified as SQL cursor";
  EXPECT_EQ(Refusal([&] { Theirs.CursorEof(cursor); }), wrong);
  EXPECT_EQ(Refusal([&] { Theirs.CloseCursor(cursor); }), wrong);
  // A connection's handle is no cursor.
  EXPECT_EQ(Refusal([&] { Mine.CursorNext(Variant(Mine.DefaultConnection()->Handle())); }), wrong);
  EXPECT_EQ(Mine.CursorFieldValue(cursor, Variant("NAME")).AsString(), "one");
  // Reset keeps the cursors; a new text frees them.
  Mine.Reset();
  EXPECT_FALSE(Mine.CursorEof(cursor));
  EXPECT_EQ(Mine.CloseCursor(cursor), 0);
  EXPECT_EQ(Refusal([&] { Mine.CloseCursor(cursor); }), wrong);
  Mine.DefaultConnection()->Database = &Database;
  Mine.DefaultConnection()->Transaction = &Transaction;
  const Variant again = Mine.OpenCursor(Variant::Null(), "SELECT ID FROM T");
  Mine.SetText("EXECUTE VLMBLOCK AS BEGIN END");
  Mine.Prepare();
  EXPECT_EQ(Refusal([&] { Mine.CursorEof(again); }), wrong);
}

// A cursor may run on any connection of the block, named by its handle.
TEST_F(BlockCursorsTest, OpenCursorTakesAConnectionHandle) {
  TVar values;
  const Variant cursor = Mine.OpenCursor(Variant(Mine.DefaultConnection()->Handle()), "SELECT NAME, ID FROM T");
  EXPECT_EQ(Mine.CursorFetch(cursor, &values, Variant::Null(), Variant(1)), 1);
  EXPECT_EQ(values.GetItem(Variant("NAME")).AsString(), "one");
  EXPECT_EQ(Refusal([&] { Mine.OpenCursor(Variant(Theirs.DefaultConnection()->Handle()), "SELECT 1 FROM T"); }),
            "Wrong value specified as connection");
}

}  // namespace
}  // namespace quaver::test
