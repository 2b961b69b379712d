/*
 * Checks an in-memory table through its public calls, following a row from the field definitions
 * through Open, Append or Edit, the field setters and Post or Cancel, and then through moves,
 * deletes and bookmarks. Most tests share a fixture that opens an empty two-field table, and they
 * compare the cursor (RecNo, Bof, Eof), the state and the field values after each operation. Rows
 * live only while the table is open, so what a step sees depends on the steps before it. The last
 * test fills tables from a source that can only be read forwards.
 */
#include "platform/rtl/memory_dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "tests/rtl/forward_only_dataset.h"

namespace quaver {
namespace {

// GoogleTest builds a new fixture for each test, so rows, read-only flags and cursor positions
// don't carry over from one test to another.
class MemoryDataSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The definitions have to be in place before Open, which makes the fields from them.
    ds.FieldDefs().Add("ID", ftInteger);
    ds.FieldDefs().Add("Name", ftString, 10);
    ds.Open();
  }

  // Leaves the new row posted and current, with the dataset back in browse state. The field is
  // defined as "Name" and looked up as "NAME", so each call also relies on lookup ignoring case.
  void AppendRow(int id, const std::string& name) {
    ds.Append();
    ds.FieldByName("ID").SetAsInteger(id);
    ds.FieldByName("NAME").SetAsString(name);
    ds.Post();
  }

  // The IDs from the first record to the last.
  std::vector<int> Ids() {
    // The walk uses the dataset's own cursor and leaves it on the last record with Eof set. Check
    // RecNo or current values before calling this, or move again afterwards.
    std::vector<int> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.Fields()[0].AsInteger());
    return ids;
  }

  TMemoryDataSet ds;
};

// Compares the whole message, not a part of it. FAIL() returns from this helper only, so the
// calling test goes on, and an exception of an unrelated type passes through to GoogleTest.
void ExpectDatabaseError(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    FAIL() << "no error, expected: " << message;
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), message);
  }
}

// The codes are 0 for closed, 1 for browse, 2 for edit and 3 for insert. The steps share one
// dataset, so their order matters: Delete needs the row posted by the third step, which is current
// again after the cancelled edit and insert.
TEST_F(MemoryDataSetTest, StateCodesFollowTheEditingOperations) {
  struct Step {
    std::function<void()> Action;
    int State;
  };
  const std::vector<Step> steps = {
      {[&] { ds.Append(); }, 3},
      {[&] { ds.Fields()[0].SetAsInteger(1); }, 3},
      {[&] { ds.Post(); }, 1},
      {[&] { ds.Edit(); }, 2},
      {[&] { ds.Cancel(); }, 1},
      {[&] { ds.Insert(); }, 3},
      {[&] { ds.Cancel(); }, 1},
      {[&] { ds.Delete(); }, 1},
      {[&] { ds.Close(); }, 0},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    steps[i].Action();
    EXPECT_EQ(static_cast<int>(ds.State()), steps[i].State) << "step " << i;
  }
}

TEST_F(MemoryDataSetTest, AppendInsertAndNavigation) {
  AppendRow(1, "a");
  AppendRow(3, "c");
  ds.First();
  ds.Next();  // on 3
  ds.Insert();  // goes before the current record
  ds.FieldByName("id").SetAsInteger(2);
  // The unposted record already counts at its future place. Inserting before ID 3, which was
  // record 2, makes the new one record 2, and Post doesn't move it.
  EXPECT_EQ(ds.RecNo(), 2);
  ds.Post();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ds.RecordCount(), 3);

  ds.First();
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  // Prior on the first record has nowhere to go: the record stays current and Bof stays set.
  ds.Prior();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  ds.Prior();
  EXPECT_FALSE(ds.Eof());
  EXPECT_FALSE(ds.Bof());
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "");  // the inserted row has no name
  EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
  // From record 2 the first Next reaches record 3 and the second runs past it. Eof goes up, but
  // the last record stays current and its fields can still be read.
  ds.Next();
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "c");
}

// A move leaves Bof and Eof saying where that move went, also when the one
// record stays current.
TEST_F(MemoryDataSetTest, BofAndEofTellWhereTheLastMoveWent) {
  AppendRow(1, "a");
  struct Step {
    const char* move;
    std::function<void()> run;
    bool bof, eof;
  } steps[] = {
      {"First", [&] { ds.First(); }, true, false},
      {"Next past the end", [&] { ds.Next(); }, false, true},
      {"Prior before the beginning", [&] { ds.Prior(); }, true, false},
      {"Next again", [&] { ds.Next(); }, false, true},
      {"Last", [&] { ds.Last(); }, false, true},
      {"First again", [&] { ds.First(); }, true, false},
  };
  for (const Step& step : steps) {
    // Puts the name of the move into any failure message, since the checks below are the same for
    // all the steps.
    SCOPED_TRACE(step.move);
    step.run();
    EXPECT_EQ(ds.Bof(), step.bof);
    EXPECT_EQ(ds.Eof(), step.eof);
    EXPECT_EQ(ds.RecNo(), 1);
  }
}

// Cancel brings back the values from before Edit, while Post keeps the new ones.
TEST_F(MemoryDataSetTest, EditPostAndCancel) {
  AppendRow(1, "a");
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("changed");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "a");
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("changed");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "changed");

  ds.Append();
  ds.FieldByName("ID").SetAsInteger(2);
  ds.Cancel();  // the new record goes, the old one is current again
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
}

// With no record to change, Edit starts a new one instead of raising an error, and Post makes it
// record 1.
TEST_F(MemoryDataSetTest, EditingAnEmptyDatasetStartsAnInsert) {
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.RecNo(), -1);
  ds.Edit();
  EXPECT_EQ(ds.State(), dsInsert);
  ds.FieldByName("ID").SetAsInteger(7);
  ds.Post();
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(MemoryDataSetTest, MovingPostsAChangedRecordAndDropsAnUntouchedInsert) {
  AppendRow(1, "a");
  ds.Append();
  ds.First();  // nothing was set: the insert is dropped
  EXPECT_EQ(ds.RecordCount(), 1);
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("b");
  // There is only one row, so Next can't reach another record, yet it still posts the pending
  // change.
  ds.Next();  // the change is posted
  EXPECT_EQ(ds.State(), dsBrowse);
  ds.First();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "b");
}

// Traced with IDs 1, 2, 3: deleting 2 makes 3 current, deleting 3 falls back to 1 because nothing
// follows, and deleting 1 leaves the table empty, with Bof and Eof both set, RecNo -1 and null
// fields.
TEST_F(MemoryDataSetTest, DeleteMovesToTheNextRecordOrTheNewLast) {
  for (int id = 1; id <= 3; ++id) AppendRow(id, "x");
  ds.First();
  ds.Next();
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
  ds.Delete();
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 1);
  ds.Delete();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), -1);
  EXPECT_TRUE(ds.FieldByName("ID").IsNull());
  ExpectDatabaseError([&] { ds.Delete(); }, "Cannot perform this operation on an empty dataset");
  ds.Insert();
  ds.Delete();  // deleting an insert cancels it
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(MemoryDataSetTest, FieldsByNameIgnoringCaseAndByPosition) {
  AppendRow(5, "five");
  EXPECT_EQ(ds.FieldCount(), 2);
  // Compares addresses: lookup by name and by position must give the same field object, not equal
  // copies.
  EXPECT_EQ(&ds.FieldByName("name"), &ds.Fields()[1]);
  EXPECT_EQ(ds.FindField("NaMe"), &ds.Fields()[1]);
  // FindField answers a missing name with nullptr, whereas FieldByName raises an error.
  EXPECT_EQ(ds.FindField("missing"), nullptr);
  EXPECT_EQ(ds.Fields()[1].FieldName(), "Name");
  EXPECT_EQ(ds.Fields()[1].Index(), 1);
  ExpectDatabaseError([&] { ds.FieldByName("missing"); }, "Field 'missing' not found");
  // Once the dataset has a name, it goes in front of the error message.
  ds.Name = "Orders";
  ExpectDatabaseError([&] { ds.FieldByName("x"); }, "Orders: Field 'x' not found");
  // These are the nearest positions outside the valid 0 to 1. The error is an EListError, so the
  // helper above, which catches EDatabaseError, doesn't fit.
  for (int index : {-1, 2}) {
    try {
      ds.Fields()[index];
      FAIL();
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

// Edit state, type, length and the read-only flags are checked when a value is set, but a missing
// required value is reported only by Post.
TEST_F(MemoryDataSetTest, ValuesAreCheckedAsTheyAreStored) {
  AppendRow(1, "a");
  ExpectDatabaseError([&] { ds.Fields()[0].SetAsInteger(2); }, "Dataset not in edit or insert mode");
  ds.Edit();
  ExpectDatabaseError([&] { ds.Fields()[0].SetAsString("abc"); }, "Invalid value for field 'ID'");
  // The display label replaces the field name in later messages, as the "Full name" error below
  // shows.
  ds.Fields()[1].SetDisplayLabel("Full name");
  ds.Fields()[1].SetValue(Variant(12.5));  // a number in a text field comes back as text
  EXPECT_EQ(ds.Fields()[1].Value().AsString(), "12.5");
  EXPECT_TRUE(ds.Fields()[1].Value().IsString());
  // The field is 10 long, so longer text is cut to its first 10 characters without an error.
  ds.Fields()[1].SetAsString("longer than ten");
  EXPECT_EQ(ds.Fields()[1].AsString(), "longer tha");
  ds.Fields()[0].SetAsString("");  // empty text clears a number
  EXPECT_TRUE(ds.Fields()[0].IsNull());
  ds.Fields()[0].SetValue(Variant::Null());
  ds.Fields()[0].SetRequired(true);
  ExpectDatabaseError([&] { ds.Post(); }, "Field 'ID' must have a value");
  ds.Fields()[1].SetReadOnly(true);
  ExpectDatabaseError([&] { ds.Fields()[1].SetAsString("x"); },
                      "Field 'Full name' cannot be modified");
  ds.Cancel();

  // The dataset is in browse state again here, and still the error is about read-only rather than
  // about the missing edit mode.
  ds.SetReadOnly(true);
  ExpectDatabaseError([&] { ds.Fields()[0].SetAsInteger(3); }, "Cannot modify a read-only dataset");
  ExpectDatabaseError([&] { ds.Append(); }, "Cannot modify a read-only dataset");
}

TEST_F(MemoryDataSetTest, ClosedDatasetRefusesWork) {
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 0);
  for (const auto& action : std::vector<std::function<void()>>{
           [&] { ds.First(); }, [&] { ds.Append(); }, [&] { ds.Delete(); },
           [&] { ds.RecordCount(); }}) {
    ExpectDatabaseError(action, "Cannot perform this operation on a closed dataset");
  }
  // RecNo answers -1 on a closed dataset, while RecordCount raises an error.
  EXPECT_EQ(ds.RecNo(), -1);
  ds.Open();  // the definitions stay, the rows went with the close
  EXPECT_EQ(ds.FieldCount(), 2);
  EXPECT_TRUE(ds.IsEmpty());
}

// A bookmark follows its row, not its position: ID 3 moves from record 3 to record 4 when a row
// goes in ahead of it. Deleting a row makes only that row's bookmark invalid; the other one still
// works.
TEST_F(MemoryDataSetTest, BookmarksSurviveInsertsAndDeletes) {
  for (int id = 1; id <= 3; ++id) AppendRow(id, "x");
  ds.Last();
  const TBookmark third = ds.GetBookmark();
  ds.First();
  const TBookmark first = ds.GetBookmark();
  ds.Insert();
  ds.FieldByName("ID").SetAsInteger(0);
  ds.Post();
  ds.GotoBookmark(third);
  EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 3);
  EXPECT_EQ(ds.RecNo(), 4);
  ds.GotoBookmark(first);
  ds.Delete();
  EXPECT_FALSE(ds.BookmarkValid(first));
  EXPECT_TRUE(ds.BookmarkValid(third));
  ExpectDatabaseError([&] { ds.GotoBookmark(first); }, "Record not found");
}

// Inserts and deletes here and there, back and forth, keep the order, the
// record numbers and the bookmarks a plain list of the rows gives.
TEST_F(MemoryDataSetTest, ChangesAnywhereKeepOrderRecordNumbersAndBookmarks) {
  // The plain list the dataset is compared with. Each change below is made to both, at index RecNo
  // - 1.
  std::vector<int> rows;
  for (int id = 0; id < 40; ++id) {
    AppendRow(id, "r");
    rows.push_back(id);
  }
  ds.Last();
  const TBookmark last = ds.GetBookmark();
  // A fixed seed gives the same sequence of changes in each run, so a failing step can be
  // repeated.
  unsigned seed = 7;
  for (int step = 0, next = 40; step < 300; ++step) {
    seed = seed * 1103515245u + 12345u;
    // The shift skips the low bits, which repeat after short cycles in this kind of generator.
    const int at = static_cast<int>((seed >> 8) % (rows.size() + 1));
    ds.First();
    for (int i = 0; i < at && i + 1 < static_cast<int>(rows.size()); ++i) ds.Next();
    // Deletes in about a third of the steps, but keeps at least one row and spares ID 39, whose
    // bookmark is checked at the end.
    if ((seed >> 20) % 3 == 0 && rows.size() > 1 && rows[ds.RecNo() - 1] != 39) {
      // The list is changed first because Delete can change RecNo: removing the last row makes the
      // one before it current.
      rows.erase(rows.begin() + (ds.RecNo() - 1));
      ds.Delete();
    } else {
      const int where = ds.RecNo() - 1;
      ds.Insert();
      // New IDs count up from 40, so no ID occurs twice and the search for 39 at the end has one
      // answer.
      ds.FieldByName("ID").SetAsInteger(next);
      ds.Post();
      rows.insert(rows.begin() + where, next++);
      ASSERT_EQ(ds.RecNo(), where + 1);
    }
    ASSERT_EQ(ds.Fields()[0].AsInteger(), rows[ds.RecNo() - 1]) << "step " << step;
  }
  EXPECT_EQ(Ids(), rows);
  ds.GotoBookmark(last);
  EXPECT_EQ(ds.Fields()[0].AsInteger(), 39);
  EXPECT_EQ(ds.RecNo(), static_cast<int>(std::find(rows.begin(), rows.end(), 39) - rows.begin()) + 1);
}

TEST(MemoryDataSetLoad, CopiesStructureAndRowsFromAForwardOnlyDataset) {
  TFieldDef amount = testing::Def("AMOUNT", ftBCD, 0, 6);
  amount.Precision = 18;
  testing::ForwardOnlyDataSet source(
      {testing::Def("ID", ftInteger), testing::Def("NAME", ftString, 20), amount},
      {{Variant(1), Variant("one"), Variant(int64_t{123456789012345678})},
       {Variant(2), Variant::Null(), Variant(int64_t{-1})}});
  TMemoryDataSet ds;
  // The target has no definitions and isn't open. The load takes the structure from the source,
  // opens the table and leaves the first row current.
  ds.LoadFromDataSet(source);
  ASSERT_EQ(ds.FieldCount(), 3);
  EXPECT_EQ(ds.Fields()[1].Size(), 20);
  EXPECT_EQ(ds.Fields()[2].DataType(), ftBCD);
  EXPECT_EQ(ds.Fields()[2].Scale(), 6);
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(ds.Fields()[2].AsString(), "123456789012.345678");
  ds.Next();
  EXPECT_TRUE(ds.Fields()[1].IsNull());
  EXPECT_EQ(ds.Fields()[2].AsString(), "-0.000001");

  // A second load into the open table appends, matching fields by name.
  TMemoryDataSet names;
  // Only "name" has a counterpart in the source, in other case and with another type. EXTRA stays
  // null, and the source's ID and AMOUNT are left out.
  names.FieldDefs().Add("name", ftMemo);
  names.FieldDefs().Add("EXTRA", ftInteger);
  names.LoadFromDataSet(source);
  names.LoadFromDataSet(source);
  EXPECT_EQ(names.RecordCount(), 4);
  EXPECT_EQ(names.Fields()[0].AsString(), "one");
  EXPECT_TRUE(names.Fields()[1].IsNull());
  // One load into the first table and two into the second make three.
  EXPECT_EQ(source.OpenCount, 3);  // read again from its start for each load
}

}  // namespace
}  // namespace quaver
