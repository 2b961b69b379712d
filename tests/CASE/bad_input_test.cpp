// Damaged model files: the loader never raises, keeps what it read, and
// says what was wrong.
#include <gtest/gtest.h>

#include "CASE/case_table.h"
#include "CASE/link.h"
#include "tests/CASE/model_fixtures.h"
#include "tests/support/model/model_dump.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

using Builder = ModelFileBuilder;

// Every load goes through here from byte 0, so the offsets in the expected messages count from the
// start of bytes. An empty string writes nothing and loads as an empty stream, which the cut at
// offset 0 relies on. False means that something was reported, not that nothing was loaded.
bool LoadMemory(TCaseEditor& editor, const std::string& bytes) {
  TMemoryStream64 stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  return editor.LoadModel(stream);
}

// The faulty fields go inside the still open record 50, after its three sound ones. Each faulty
// record thus starts at the same offset, which the expected messages quote.
std::string TableWith(const std::function<void(Builder&)>& fields) {
  Builder b;
  b.Begin(50).Int(67, 201).Int(74, 102).Rects(65, {{0, 0, 100, 100}});
  fields(b);
  return ModelWithObjects(b.End().Data());
}

// Null both for an empty document and for a first member of another type, so callers can tell a
// dropped table from a kept one.
TCaseTable* FirstTable(TCaseEditor& editor) {
  auto members = editor.Document->Objects->Members();
  return members.empty() ? nullptr : dynamic_cast<TCaseTable*>(members[0]);
}

TEST(BadModelFiles, MissingFileKeepsTheEmptyDocument) {
  TempDir dir;
  TCaseEditor editor;
  EXPECT_FALSE(editor.LoadFromFile(dir.File("absent.dm")));
  EXPECT_NE(editor.LastLoadError.find("Cannot open file"), std::string::npos) << editor.LastLoadError;
  // The temporary editor lives until its dump is made, so the comparison is with a document no
  // load has touched.
  EXPECT_EQ(ModelDump(*editor.Document), ModelDump(*TCaseEditor().Document));
}

TEST(BadModelFiles, FileNotStartingWithTheDocumentTagLeavesTheDocumentAlone) {
  TCaseEditor editor;
  ASSERT_TRUE(LoadBytes(editor, FullModel()));
  const std::string before = ModelDump(*editor.Document);
  std::string notModel = FullModel();
  // Only the first byte differs from a model that loads. The refusal has to come before the
  // current document is given up, hence the dump taken beforehand.
  notModel[0] = 11;
  EXPECT_FALSE(LoadBytes(editor, notModel));
  EXPECT_NE(editor.LastLoadError.find("is not a model file"), std::string::npos) << editor.LastLoadError;
  EXPECT_EQ(ModelDump(*editor.Document), before);
}

// A new editor for each cut keeps one load from hiding what the next one lost. A longer cut may
// never yield fewer objects than a shorter one, and the longest, one byte short of the whole, must
// yield all 8.
TEST(BadModelFiles, CutAtEveryOffsetKeepsWhatPrecedesAndNamesTheOffset) {
  const std::string full = FullModel();
  size_t previousObjects = 0;
  for (size_t cut = 0; cut < full.size(); ++cut) {
    TCaseEditor editor;
    EXPECT_FALSE(LoadMemory(editor, full.substr(0, cut)));
    const std::string& error = editor.LastLoadError;
    EXPECT_EQ(error.rfind("Read error at byte " + std::to_string(cut), 0), 0u) << cut << ": " << error;
    const size_t objects = static_cast<size_t>(editor.Document->Objects->Count());
    EXPECT_GE(objects, previousObjects) << cut;
    previousObjects = objects;
    // The document width is read within the first 101 bytes, so every later cut must still have
    // it.
    if (cut > 100) {
      EXPECT_EQ(editor.Document->DocumentWidth, 8000) << cut;
    }
  }
  EXPECT_EQ(previousObjects, 8u);
}

// The last 40 bytes hold neither objects nor domains, so all 8 and 3 survive. A broken load is
// also expected to leave undo disabled.
TEST(BadModelFiles, LoadFromFileKeepsWhatWasReadBeforeABreak) {
  const std::string full = FullModel();
  TCaseEditor editor;
  EXPECT_FALSE(LoadBytes(editor, full.substr(0, full.size() - 40)));
  EXPECT_EQ(editor.Document->Objects->Count(), 8);
  EXPECT_EQ(editor.Document->Domains.Count(), 3);
  EXPECT_TRUE(editor.Document->UndoDisabled);
}

struct LengthCase {
  const char* name;
  std::function<void(Builder&)> fields;
  const char* message;  // the start of the load error
  bool tableKept;
};

// A record is a two-byte tag, a four-byte length and its data. The faulty one starts at byte 397,
// so a bad length is reported at 399 and bad data at 403. Adding a field in TableWith, or anything
// before the table, shifts these numbers. A length that is negative, too short or beyond the file
// loses the table; one that merely disagrees with the expected size is reported and reading goes
// on.
const LengthCase LengthCases[] = {
    {"negative string length", [](Builder& b) { b.Length(-5).Str(51, "X"); }, "Read error at byte 399 in record 51: negative length -5", false},
    {"string longer than the file", [](Builder& b) { b.Length(0x7FFFFFF0).Str(51, "X"); }, "Read error at byte", false},
    {"unknown record longer than the file", [](Builder& b) { b.Length(1 << 30).Str(98, "X"); }, "Read error at byte", false},
    {"unknown record with negative length", [](Builder& b) { b.Length(-6).Str(98, "X"); }, "Read error at byte 399 in record 98: negative length -6", false},
    {"int32 record of two bytes", [](Builder& b) { b.Length(2).Int(59, 3); }, "Read error at byte 403 in record 59: length 2 is shorter than 4", false},
    {"int32 record of six bytes", [](Builder& b) { b.Raw(std::string("\x3b\0\x06\0\0\0\x05\0\0\0\x07\0", 12)).Str(51, "T"); },
     "Record 59 at byte 403 holds 6 bytes where 4 were expected", true},
    {"font of 40 bytes", [](Builder& b) { b.Bytes(54, std::string(40, 'f')).Str(51, "T"); },
     "Record 54 at byte 403 holds 40 bytes where 60 were expected", true},
    {"bounds of three areas on one", [](Builder& b) { b.Rects(65, {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}}).Str(51, "T"); },
     "Record 65 at byte 403 holds 96 bytes of bounds for 1 areas", true},
};

TEST(BadModelFiles, WrongLengthsGiveTheirMessages) {
  for (const LengthCase& c : LengthCases) {
    const std::string bytes = TableWith(c.fields);
    TCaseEditor editor;
    EXPECT_FALSE(LoadMemory(editor, bytes)) << c.name;
    // rfind with position 0 tests for a prefix, so a case can give just the part of the message
    // that is fixed.
    EXPECT_EQ(editor.LastLoadError.rfind(c.message, 0), 0u) << c.name << ": " << editor.LastLoadError;
    EXPECT_EQ(FirstTable(editor) != nullptr, c.tableKept) << c.name;
    if (c.tableKept) {
      // The name is written after the faulty record, so reading it correctly shows that the loader
      // found the start of the next record.
      EXPECT_EQ(FirstTable(editor)->Name, "T") << c.name;
    }
  }
}

TEST(BadModelFiles, SurplusBytesOfAScalarAreSkipped) {
  Builder b;
  b.Begin(50).Int(67, 201).Int(74, 102).Rects(65, {{0, 0, 100, 100}});
  // Record 59 claims 6 bytes: the value 5 in four bytes, then two surplus ones. Were the surplus
  // not skipped, it would be taken for the next tag and the name lost. The explicit 12 is needed
  // because the literal contains NULs.
  b.Raw(std::string("\x3b\0\x06\0\0\0\x05\0\0\0\x07\0", 12)).Str(51, "T");
  TCaseEditor editor;
  EXPECT_FALSE(LoadMemory(editor, ModelWithObjects(b.End().Data())));
  ASSERT_NE(FirstTable(editor), nullptr);
  EXPECT_EQ(FirstTable(editor)->BorderWidth, 5);
}

// Table 201 exists but 999 does not. Dropping the link must also take it out of the table's
// SourceLinks, and the saved result must load without any message.
TEST(BadModelFiles, DanglingLinkIsDropped) {
  Builder b;
  b.Begin(50).Int(67, 201).Str(51, "A").Int(74, 102).Rects(65, {{0, 0, 100, 100}}).End();
  b.Begin(214).Int(217, 300).Int(226, 201).Int(227, 999).Int(228, 102).Ints(211, {2});
  b.Points(210, {{50, 50}, {500, 50}}).End();
  TCaseEditor editor;
  EXPECT_FALSE(LoadMemory(editor, ModelWithObjects(b.Data())));
  EXPECT_EQ(editor.LastLoadError, "Link 300 dropped: its source or destination matches no object");
  EXPECT_EQ(editor.Document->Objects->Count(), 1);
  EXPECT_TRUE(FirstTable(editor)->SourceLinks.empty());
  // What is left saves and loads again.
  TCaseEditor again;
  EXPECT_TRUE(LoadMemory(again, SaveDocument(*editor.Document))) << again.LastLoadError;
}

// The centre of A is (50, 50) and that of B is ((300 + 400) / 2, (0 + 50) / 2) = (350, 25). The
// link is repaired, not dropped, yet the load still returns false because the repair is reported.
TEST(BadModelFiles, OnePointLinkRunsBetweenTheCentres) {
  Builder b;
  b.Begin(50).Int(67, 201).Str(51, "A").Int(74, 102).Rects(65, {{0, 0, 100, 100}}).End();
  b.Begin(50).Int(67, 202).Str(51, "B").Int(74, 102).Rects(65, {{300, 0, 400, 50}}).End();
  b.Begin(214).Int(217, 203).Int(226, 201).Int(227, 202).Int(228, 102).Ints(211, {1}).Points(210, {{50, 50}}).End();
  TCaseEditor editor;
  EXPECT_FALSE(LoadMemory(editor, ModelWithObjects(b.Data())));
  EXPECT_EQ(editor.LastLoadError, "Link 203 has fewer than 2 points on area 102; it runs between its objects' centres");
  auto* link = dynamic_cast<TLink*>(editor.Document->Objects->Members()[2]);
  ASSERT_NE(link, nullptr);
  ASSERT_EQ(link->PointCount(), 2);
  EXPECT_EQ(link->GetPoint(0).X, 50);
  EXPECT_EQ(link->GetPoint(0).Y, 50);
  EXPECT_EQ(link->GetPoint(1).X, 350);
  EXPECT_EQ(link->GetPoint(1).Y, 25);
  EXPECT_TRUE(link->EndsValid());
}

// Record 211 claims 2147483647 points where record 210 holds three. The link must end up with the
// three that are there.
TEST(BadModelFiles, AbsurdCountsAreBoundedByTheFile) {
  Builder b;
  b.Begin(50).Int(67, 201).Str(51, "A").Int(74, 102).Rects(65, {{0, 0, 100, 100}}).End();
  b.Begin(214).Int(217, 203).Int(226, 201).Int(227, 201).Int(228, 102).Ints(211, {0x7FFFFFFF});
  b.Points(210, {{10, 10}, {20, 20}, {30, 30}}).End();
  TCaseEditor editor;
  LoadMemory(editor, ModelWithObjects(b.Data()));
  auto* link = dynamic_cast<TLink*>(editor.Document->Objects->Members()[1]);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->PointCount(), 3);
}

// The table carries no record 67, so its handle has to come from the loader. Counting on from -1
// gives 0, the one value a handle must not have. The load returns true: counters at their limit
// are no error.
TEST(BadModelFiles, CountersAtTheirLimitWrapAndHandlesStayNonZero) {
  Builder b;
  b.Begin(10).Int(13, 0x7FFFFFFF).Int(21, -1).Begin(600).Begin(601).Str(602, "L").End().End();
  b.Begin(12).Begin(50).Str(51, "T").End().End();
  TCaseEditor editor;
  EXPECT_TRUE(LoadMemory(editor, b.End().Data())) << editor.LastLoadError;
  for (TDocumentMember* member : editor.Document->Objects->Members()) EXPECT_NE(member->Handle, 0);
  for (TDocumentMember* member : editor.Document->Layers->Members()) EXPECT_NE(member->Handle, 0);
  TCaseEditor again;
  EXPECT_TRUE(LoadMemory(again, SaveDocument(*editor.Document))) << again.LastLoadError;
}


}  // namespace
}  // namespace quaver::test
