/*
 * Checks that TBufferedDataSet gives a forward-only source a freely movable cursor. Each test
 * wraps a small in-memory source, opens the buffer and moves over it; rows come from the source
 * once and are replayed from the buffer after that. Field properties come from the source too, but
 * the buffered set cannot be edited.
 */
#include "platform/rtl/buffered_dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "tests/rtl/forward_only_dataset.h"

namespace quaver {
namespace {

using testing::Def;

class BufferedDataSetTest : public ::testing::Test {
 protected:
  // One pass from the first record: "ID:NAME:AMOUNT" per record.
  static std::vector<std::string> ReadAll(TDataSet& ds) {
    std::vector<std::string> rows;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      rows.push_back(ds.FieldByName("id").AsString() + ":" + ds.Fields()[1].AsString() + ":" +
                     ds.Fields()[2].AsString());
    }
    return rows;
  }

  // AMOUNT has scale 2 and its rows hold the unscaled integer, so 150 reads as 1.50 and -5 as
  // -0.05. The NULLs in rows 2 and 3 show up as empty parts in ReadAll.
  testing::ForwardOnlyDataSet source{
      {Def("ID", ftInteger), Def("NAME", ftString, 10), Def("AMOUNT", ftBCD, 0, 2)},
      {{Variant(1), Variant("a"), Variant(int64_t{150})},
       {Variant(2), Variant::Null(), Variant(int64_t{-5})},
       {Variant(3), Variant("c"), Variant::Null()}}};
};

TEST_F(BufferedDataSetTest, AForwardOnlySourceReadsTwice) {
  TBufferedDataSet ds(source);
  ds.Open();
  const std::vector<std::string> expected = {"1:a:1.50", "2::-0.05", "3:c:"};
  EXPECT_EQ(ReadAll(ds), expected);
  EXPECT_EQ(ReadAll(ds), expected);
  EXPECT_EQ(source.OpenCount, 1);  // the source ran once
  EXPECT_FALSE(ds.IsUniDirectional());
}

TEST_F(BufferedDataSetTest, MovesFreelyOverTheBufferedRows) {
  TBufferedDataSet ds(source);
  ds.Open();
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Next();
  const TBookmark second = ds.GetBookmark();
  EXPECT_EQ(ds.RecordCount(), 3);  // counting reads the rest
  // Reading ahead to count must leave the cursor on its row.
  EXPECT_EQ(ds.RecNo(), 2);
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  // Last leaves the cursor on row 3 although Eof is already true, so two steps back reach row 1.
  // The third finds no earlier row and only sets Bof.
  ds.Prior();
  ds.Prior();
  EXPECT_EQ(ds.Fields()[0].AsInteger(), 1);
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  ds.GotoBookmark(second);
  EXPECT_EQ(ds.Fields()[0].AsInteger(), 2);
  EXPECT_TRUE(ds.Fields()[1].IsNull());
  EXPECT_FALSE(ds.BookmarkValid("7"));
  EXPECT_THROW(ds.GotoBookmark("x"), EDatabaseError);
}

TEST_F(BufferedDataSetTest, ExposesTheSourceFields) {
  // The source is opened first because its fields must exist before their label and visibility can
  // be changed; the buffer then picks those changes up.
  source.Open();
  source.Fields()[1].SetDisplayLabel("Name");
  source.Fields()[2].SetVisible(false);
  TBufferedDataSet ds(source);
  ds.Open();
  ASSERT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.Fields()[1].DisplayName(), "Name");
  EXPECT_EQ(ds.Fields()[1].Size(), 10);
  EXPECT_FALSE(ds.Fields()[2].Visible());
  EXPECT_EQ(ds.Fields()[2].DataType(), ftBCD);
  EXPECT_EQ(ds.Fields()[2].Scale(), 2);
  EXPECT_THROW(ds.Edit(), EDatabaseError);
}

TEST_F(BufferedDataSetTest, AnEmptySourceIsEmptyOnEveryPass) {
  testing::ForwardOnlyDataSet empty{{Def("ID", ftInteger)}, {}};
  TBufferedDataSet ds(empty);
  ds.Open();
  for (int pass = 0; pass < 2; ++pass) {
    ds.First();
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecNo(), -1);
  }
  EXPECT_EQ(ds.RecordCount(), 0);
}

}  // namespace
}  // namespace quaver
