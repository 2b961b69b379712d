// The undo ring: one snapshot per change, nine at most, nested changes
// joining the open one, and what a snapshot holds.
#include <gtest/gtest.h>

#include "CASE/case_editor.h"
#include "CASE/case_table.h"
#include "CASE/link.h"

namespace quaver::test {
namespace {

// The top-level records of a snapshot, each with its sub-records' tags and
// int32 values.
struct Record {
  int16_t tag;
  std::vector<std::pair<int16_t, int32_t>> fields;
  // Returns the first value stored under t, or -1 when the record has no such sub-record, so an
  // expected value other than -1 also proves that the sub-record is there.
  int32_t Field(int16_t t) const {
    for (auto [tag, value] : fields)
      if (tag == t) return value;
    return -1;
  }
};

// Reads from the start whatever the stream's position, and leaves that same snapshot stream at its
// end.
std::vector<Record> Records(TStateStream& stream) {
  std::vector<Record> records;
  stream.SetPosition(0);
  while (stream.Position() < stream.Size()) {
    Record r{ReadTag(stream), {}};
    // This int32 follows the record's tag and is read only to step past it, so that ReadRecords
    // starts at the first sub-record.
    ReadInt(stream);
    ReadRecords(stream, r.tag, [&](const TRecordHeader& h) {
      // A payload of 4 bytes is read as an int32 and one of 1 byte as a byte. Any other length is
      // noted as 0 and left unread, and the returned false says so; Field then gives 0 for it, not
      // -1.
      r.fields.push_back({h.Tag, h.Length == 4 || h.Length == 1 ? (h.Length == 4 ? ReadInt(stream) : ReadByteValue(stream)) : 0});
      return h.Length == 4 || h.Length == 1;
    });
    records.push_back(r);
  }
  return records;
}

// Googletest builds a new fixture for each test, so every test counts snapshots from its own
// editor's fresh document.
class UndoRing : public testing::Test {
 protected:
  TCaseTable* AddTable(const std::string& name) {
    auto* table = new TCaseTable(doc().Objects.get(), name, DocRect(0, 0, 10, 10));
    doc().Objects->AddLast(table);
    return table;
  }
  TDocument& doc() { return *editor.Document; }
  TCaseEditor editor;
};

TEST_F(UndoRing, TenChangesLeaveNineSnapshots) {
  int announced = 0;
  editor.OnDocStatesChanged = [&](TOwnedObject*) { ++announced; };
  TCaseTable* table = AddTable("T");  // the first change: the table is created
  // Nine moves, from (1, 0, 11, 10) to (9, 0, 19, 10), each to new bounds; with the creation that
  // makes ten changes, one more than the ring holds.
  for (int i = 1; i < 10; ++i) table->SetBounds(DocRect(i, 0, 10 + i, 10));
  const auto snapshots = doc().UndoSnapshots();
  ASSERT_EQ(snapshots.size(), 9u);
  // The event also fires for the change that pushes the oldest snapshot out, hence ten calls for
  // nine snapshots.
  EXPECT_EQ(announced, 10);
  // The creation is gone; the oldest left is the first move.
  const auto first = Records(*snapshots[0]);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0].tag, 50);
  EXPECT_EQ(first[0].Field(69), mcModified);
}

TEST_F(UndoRing, ANestedChangeJoinsTheOpenSnapshot) {
  TCaseTable* table = AddTable("T");
  // Taken after AddTable, so the creation's own snapshot is already counted.
  const size_t before = doc().UndoSnapshots().size();
  TStateStream* outer = nullptr;
  ASSERT_TRUE(doc().BeginChange(outer));
  TStateStream* inner = nullptr;
  // False means the caller joined an open change and got its stream. Only the call that returned
  // true is paired with EndChange: the single one below closes the snapshot.
  EXPECT_FALSE(doc().BeginChange(inner));
  EXPECT_EQ(inner, outer);
  table->SetBounds(DocRect(5, 5, 15, 15));
  table->MoveBy(1, 0);
  EXPECT_EQ(doc().CurrentStateStream(), outer);
  doc().EndChange();
  EXPECT_EQ(doc().CurrentStateStream(), nullptr);
  EXPECT_EQ(doc().UndoSnapshots().size(), before + 1);
}

TEST_F(UndoRing, ASnapshotHoldsBeforeImagesMarkersAndAfterImages) {
  AddTable("First");
  TCaseTable* table = AddTable("Second");
  doc().ShowLinkNames = true;
  table->SetBounds(DocRect(20, 0, 30, 10));
  const auto records = Records(*doc().UndoSnapshots().back());
  // Two pairs, each an object record followed by a 900 record: the state before the change, then
  // the state after it.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].tag, 50);
  EXPECT_EQ(records[0].Field(67), table->Handle);
  EXPECT_EQ(records[0].Field(69), mcModified);
  EXPECT_EQ(records[0].Field(68), 1);  // its list position
  EXPECT_EQ(records[1].tag, 900);
  EXPECT_EQ(records[1].Field(901), 1);  // the document was modified when the change began
  EXPECT_EQ(records[1].Field(902), 1);
  EXPECT_EQ(records[2].tag, 50);
  EXPECT_EQ(records[2].Field(69), mcModified);
  EXPECT_EQ(records[3].tag, 900);
  // The members are ready for the next change.
  EXPECT_EQ(table->Change, 0);
  EXPECT_EQ(table->ListPosition, -1);
}

TEST_F(UndoRing, LoadingRecordsNothing) {
  TCaseEditor other;
  TMemoryStream64 stream;
  AddTable("T");
  doc().SaveToStream(stream);
  // Loading reads from the current position, which saving has moved past the data.
  stream.SetPosition(0);
  ASSERT_TRUE(other.LoadModel(stream)) << other.LastLoadError;
  EXPECT_TRUE(other.Document->UndoSnapshots().empty());
  EXPECT_FALSE(other.Document->UndoDisabled);
}

TEST_F(UndoRing, DeletingATableRecordsItAndItsLinkAtTheirListPositions) {
  AddTable("A");
  TCaseTable* b = AddTable("B");
  TCaseTable* c = AddTable("C");
  auto* link = new TTableLink(doc().Objects.get(), {{5, 5}, {5, 5}}, b, c, doc().Objects.get());
  // Copied before Remove, because b and link must not be read after it.
  const int32_t tableHandle = b->Handle, linkHandle = link->Handle;
  doc().Objects->Remove(b, true);
  const auto records = Records(*doc().UndoSnapshots().back());
  // Further records may follow; only the order of the first two, table then link, is fixed here.
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].tag, 50);
  EXPECT_EQ(records[0].Field(67), tableHandle);
  EXPECT_EQ(records[0].Field(69), mcDeleted);
  EXPECT_EQ(records[0].Field(68), 1);
  EXPECT_EQ(records[1].tag, 214);
  EXPECT_EQ(records[1].Field(217), linkHandle);
  EXPECT_EQ(records[1].Field(219), mcDeleted);
  EXPECT_EQ(records[1].Field(218), 2);
  // Three tables less B leave A and C, so the link is not in the list either.
  EXPECT_EQ(doc().Objects->Count(), 2);
}

TEST_F(UndoRing, DeletingALayerFiresTheEventsWithTheLayer) {
  auto* layer = new TLayer(doc().Layers.get(), "", false);
  doc().Layers->AddLast(layer);
  EXPECT_EQ(layer->Name, "Layer1");
  std::vector<std::string> seen;
  editor.OnBeforeDeleteLayer = [&](TOwnedObject* s) { seen.push_back("before " + static_cast<TLayer*>(s)->Name); };
  // The handler reads the layer's name, so the layer must still be alive when this event fires.
  editor.OnAfterDeleteLayer = [&](TOwnedObject* s) { seen.push_back("after " + static_cast<TLayer*>(s)->Name); };
  doc().Layers->Remove(layer, true);
  EXPECT_EQ(seen, (std::vector<std::string>{"before Layer1", "after Layer1"}));
  // The one left is the layer the document had before the test added its own.
  EXPECT_EQ(doc().Layers->Count(), 1);
}

}  // namespace
}  // namespace quaver::test
