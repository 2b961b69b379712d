// Model files in the forms other writers and older versions left them:
// other record orders, unknown tags, missing lists, old numbers instead of
// handles, stored list positions, missing handles.
#include <gtest/gtest.h>

#include <functional>

#include "CASE/case_table.h"
#include "CASE/link.h"
#include "CASE/shapes.h"
#include "tests/CASE/model_fixtures.h"
#include "tests/support/model/model_dump.h"

namespace quaver::test {
namespace {

using Builder = ModelFileBuilder;

// A table record on area 102 and layer 101; more sub-records come from extra.
std::string Table(int32_t handle, const std::string& name, Builder::Rect bounds,
                  const std::function<void(Builder&)>& extra = {}) {
  // The callback runs while the table record is still open, so what it writes becomes part of the
  // table, and it has to close whatever it opens. Without a callback the empty function tests
  // false and is skipped.
  Builder b;
  b.Begin(50).Int(67, handle).Str(51, name).Int(74, 102).Rects(65, {bounds}).Int(75, 101);
  if (extra) extra(b);
  return b.End().Data();
}

// All points lie on area 102, so one count and one polyline flag are enough. The tag is a
// parameter because the link record exists under more than one.
std::string Link(int16_t tag, int32_t handle, int32_t from, int32_t to, const std::vector<Builder::Point>& points) {
  Builder b;
  b.Begin(tag).Int(217, handle).Int(226, from).Int(227, to).Int(228, 102).Ints(211, {static_cast<int32_t>(points.size())});
  return b.Points(210, points).Bytes(212, std::string(1, '\1')).End().Data();
}

// The link comes last and therefore stands at index 2 of the object list, after the tables with
// handles 201 and 202.
std::string TwoTablesAndLink(int16_t linkTag) {
  return Table(201, "A", {0, 0, 100, 100}) + Table(202, "B", {300, 0, 400, 100}) +
         Link(linkTag, 203, 201, 202, {{100, 50}, {300, 50}});
}

std::vector<TDocumentMember*> Objects(TDocument& d) { return d.Objects->Members(); }

// Gives null both for an index past the end and for an object of another class, so one check
// against null in a test covers a missing object and a wrong kind.
template <class T>
T* ObjectAt(TDocument& d, size_t index) {
  auto members = Objects(d);
  return index < members.size() ? dynamic_cast<T*>(members[index]) : nullptr;
}

// Returns the error text instead of the bool, so that a failed comparison with "" prints the
// reason.
std::string Load(TCaseEditor& editor, const std::string& bytes) {
  LoadBytes(editor, bytes);
  return editor.LastLoadError;
}

// The file is a function and not a string, so its bytes are built when its test runs and not while
// the table of variants is set up at program start.
struct Variant {
  const char* name;
  std::function<std::string()> file;
  std::function<void(TDocument&)> check;
};

// A fatal check inside a check function leaves that function only, which is enough to protect the
// lines after it from a null pointer. Tests are named by position, so a row inserted in the middle
// renumbers those after it.
const Variant Variants[] = {
    {"tag 200 reads as a table link", [] { return ModelWithObjects(TwoTablesAndLink(200)); },
     [](TDocument& d) {
       // Beyond the two ends, the link must have entered itself in the lists of both tables: as a
       // source link at A and as a destination link at B.
       auto* link = ObjectAt<TTableLink>(d, 2);
       ASSERT_NE(link, nullptr);
       EXPECT_EQ(link->Source->Handle, 201);
       EXPECT_EQ(link->Destination->Handle, 202);
       EXPECT_EQ(ObjectAt<TCaseTable>(d, 0)->SourceLinks.size(), 1u);
       EXPECT_EQ(ObjectAt<TCaseTable>(d, 1)->DestLinks.size(), 1u);
     }},
    {"no layers list: tables and shapes go on a new Default Layer",
     [] {
       Builder b;
       b.Begin(10).Begin(650).Area(102, "Main Subject Area", true).End().Begin(12);
       // This table names layer 101, which no list in the file defines; it is still expected on
       // the new default layer.
       b.Raw(Table(201, "A", {0, 0, 10, 10}));
       b.Begin(700).Int(712, 202).Str(701, "n").Int(717, 102).Rects(710, {{0, 0, 5, 5}}).End();
       b.Begin(850).Int(865, 203).Str(851, "V").Int(870, 102).Rects(861, {{0, 0, 5, 5}}).End();
       b.Begin(100).Int(107, 204).Int(112, 102).Rects(104, {{1, 1, 2, 2}}).End();
       return b.End().End().Data();
     },
     [](TDocument& d) {
       ASSERT_EQ(d.Layers->Count(), 1);
       TLayer* layer = d.Layers->Layer(0);
       EXPECT_EQ(layer->Name, "Default Layer");
       EXPECT_TRUE(layer->Visible && layer->IsDefault);
       // Indexes 1 and 2 are the note and the view. They name no layer and stay without one, while
       // the table and the ellipse each get the default layer.
       for (size_t i = 0; i < 4; ++i)
         EXPECT_EQ(static_cast<TGraphicalObject*>(Objects(d)[i])->Layers.size(), i == 1 || i == 2 ? 0u : 1u) << i;
     }},
    {"old numbers for layers, areas and objects; handles renumbered from 101",
     [] {
       Builder b;
       b.Begin(10).Begin(600);
       b.Begin(601).Int(603, 1).Str(602, "L1").Byte(604, 1).End();
       b.Begin(601).Int(603, 2).Str(602, "L2").Byte(604, 1).End();
       b.End().Begin(650);
       b.Begin(651).Int(653, 1).Str(652, "Main").Byte(654, 1).End();
       b.Begin(651).Int(653, 2).Str(652, "Other").End();
       b.End().Begin(12);
       // The stored handles 900 to 902 are not kept. Numbering runs over layers, areas and then
       // objects in the order read: layers 101 and 102, areas 103 and 104, table 105, note 106,
       // link 107.
       b.Begin(50).Int(67, 900).Str(51, "A").Rects(58, {{0, 0, 100, 100}}).Int(61, 7).Int(64, 2).Int(66, 1).End();
       b.Begin(700).Int(712, 901).Str(701, "n").Int(708, 8).Int(709, 1).Int(711, 1).Rects(710, {{200, 0, 300, 50}}).End();
       // The ends are given as object numbers, 7 for the table and 8 for the note, and must be
       // resolved to the objects themselves, as their handles change.
       b.Begin(200).Int(217, 902).Int(201, 7).Int(202, 8).Int(209, 1).Int(203, 2);
       b.Points(204, {{100, 20}, {200, 20}}).Byte(205, 1).Bytes(223, std::string("\3\1", 2)).End();
       return b.End().End().Data();
     },
     [](TDocument& d) {
       EXPECT_EQ(d.Layers->Layer(0)->Handle, 101);
       EXPECT_EQ(d.Layers->Layer(1)->Handle, 102);
       EXPECT_EQ(d.Areas->Area(0)->Handle, 103);
       EXPECT_EQ(d.Areas->Area(1)->Handle, 104);
       auto* table = ObjectAt<TCaseTable>(d, 0);
       ASSERT_NE(table, nullptr);
       EXPECT_EQ(table->Handle, 105);
       EXPECT_EQ(table->ObjectNumber, 7);
       ASSERT_EQ(table->Layers.size(), 1u);
       EXPECT_EQ(table->Layers[0]->Name, "L2");
       ASSERT_EQ(table->Areas.size(), 1u);
       EXPECT_EQ(table->Areas[0]->Name, "Main");
       EXPECT_TRUE(SameDocRect(table->GetFirstBounds(), DocRect(0, 0, 100, 100)));
       auto* link = ObjectAt<TTableLink>(d, 2);
       ASSERT_NE(link, nullptr);
       EXPECT_EQ(link->Handle, 107);
       EXPECT_EQ(link->Source, table);
       EXPECT_EQ(link->LineStyle, 2);
       ASSERT_EQ(link->Paths.size(), 1u);
       EXPECT_TRUE(link->Paths[0].Polyline);
       EXPECT_EQ(link->Paths[0].Points.size(), 2u);
     }},
    {"old number 0 makes the default layer and the main area",
     [] {
       Builder b;
       b.Begin(10).Begin(600);
       b.Begin(601).Int(606, 101).Int(603, 1).Str(602, "L1").End();
       // Number 0 sits on the second entry here and in the areas below, so the result cannot come
       // from the rule that falls back to the first entry.
       b.Begin(601).Int(606, 102).Int(603, 0).Str(602, "L0").End();
       b.End().Begin(650);
       b.Begin(651).Int(655, 103).Int(653, 1).Str(652, "A1").End();
       b.Begin(651).Int(655, 104).Int(653, 0).Str(652, "A0").End();
       return b.End().End().Data();
     },
     [](TDocument& d) {
       EXPECT_EQ(d.Layers->GetDefaultLayer()->Name, "L0");
       EXPECT_FALSE(d.Layers->Layer(0)->IsDefault);
       EXPECT_EQ(d.Areas->GetMainArea()->Name, "A0");
       EXPECT_EQ(d.CurrentArea->Name, "A0");
     }},
    {"no flags: the first layer is default and the first area main",
     [] {
       Builder b;
       // The fallback when no entry is marked: the last argument of each call, the default or main
       // flag, is false throughout.
       b.Begin(10).Begin(600).Layer(101, "L1", true, false).Layer(102, "L2", true, false).End();
       b.Begin(650).Area(103, "A1", false).Area(104, "A2", false).End();
       return b.End().Data();
     },
     [](TDocument& d) {
       EXPECT_TRUE(d.Layers->Layer(0)->IsDefault);
       EXPECT_FALSE(d.Layers->Layer(1)->IsDefault);
       EXPECT_TRUE(d.Areas->Area(0)->IsMain);
       EXPECT_EQ(d.CurrentArea, d.Areas->Area(0));
     }},
    {"stored list positions 2, 0, 1 give the order 0, 1, 2",
     [] {
       // The file order P2, P0, P1 must become P0, P1, P2: the object stored with place 2 is read
       // first and ends last.
       return ModelWithObjects(Table(201, "P2", {0, 0, 1, 1}, [](Builder& b) { b.Int(73, 2); }) +
                               Table(202, "P0", {0, 0, 1, 1}, [](Builder& b) { b.Int(73, 0); }) +
                               Table(203, "P1", {0, 0, 1, 1}, [](Builder& b) { b.Int(73, 1); }));
     },
     [](TDocument& d) {
       EXPECT_EQ(ObjectAt<TCaseTable>(d, 0)->Name, "P0");
       EXPECT_EQ(ObjectAt<TCaseTable>(d, 1)->Name, "P1");
       EXPECT_EQ(ObjectAt<TCaseTable>(d, 2)->Name, "P2");
     }},
    {"all stored positions 0 keep the order as read",
     [] {
       // Equal places carry no order, so sorting by them must leave X before Y.
       return ModelWithObjects(Table(201, "X", {0, 0, 1, 1}, [](Builder& b) { b.Int(73, 0); }) +
                               Table(202, "Y", {0, 0, 1, 1}, [](Builder& b) { b.Int(73, 0); }));
     },
     [](TDocument& d) {
       EXPECT_EQ(ObjectAt<TCaseTable>(d, 0)->Name, "X");
       EXPECT_EQ(ObjectAt<TCaseTable>(d, 1)->Name, "Y");
     }},
    {"shape bounds from the single-area and the per-area records",
     [] {
       Builder b;
       // The ellipse uses the single-area bounds record 103, the rectangle the per-area record
       // 154; both must end up as the bounds on area 102.
       b.Begin(100).Int(107, 201).Int(112, 102).Rects(103, {{1, 2, 3, 4}}).End();
       b.Begin(150).Int(157, 202).Int(162, 102).Rects(154, {{5, 6, 7, 8}}).End();
       return ModelWithObjects(b.Data());
     },
     [](TDocument& d) {
       EXPECT_TRUE(SameDocRect(ObjectAt<TEllipse>(d, 0)->GetFirstBounds(), DocRect(1, 2, 3, 4)));
       EXPECT_TRUE(SameDocRect(ObjectAt<TRectangle>(d, 1)->GetFirstBounds(), DocRect(5, 6, 7, 8)));
     }},
    {"a missing handle and handle 0 are replaced by fresh ones",
     [] {
       Builder b;
       // The ellipse stores handle 0 and the table below stores none at all; the two must be
       // treated alike.
       b.Begin(100).Int(107, 0).Int(112, 102).Rects(104, {{1, 2, 3, 4}}).End();
       b.Begin(50).Str(51, "T").Int(74, 102).Rects(65, {{0, 0, 1, 1}}).End();
       return ModelWithObjects(b.Data());
     },
     [](TDocument& d) {
       const int32_t a = Objects(d)[0]->Handle, b = Objects(d)[1]->Handle;
       EXPECT_NE(a, 0);
       EXPECT_NE(b, 0);
       EXPECT_NE(a, b);
       // Handles 101 and 102 belong to the layer and the area of the surrounding document, so a
       // fresh handle must not repeat them.
       for (int32_t used : {101, 102}) {
         EXPECT_NE(a, used);
         EXPECT_NE(b, used);
       }
     }},
    {"a table on no area goes on the main area; a shape does not",
     [] {
       Builder b;
       // The table names no area and has its bounds in the single-area record 58. It is expected
       // on main area 102 with those bounds, while the ellipse in the same position keeps an empty
       // area list.
       b.Begin(50).Int(67, 201).Str(51, "T").Rects(58, {{5, 5, 9, 9}}).End();
       b.Begin(100).Int(107, 202).Rects(103, {{1, 1, 2, 2}}).End();
       return ModelWithObjects(b.Data());
     },
     [](TDocument& d) {
       auto* table = ObjectAt<TCaseTable>(d, 0);
       ASSERT_EQ(table->Areas.size(), 1u);
       EXPECT_EQ(table->Areas[0]->Handle, 102);
       EXPECT_TRUE(SameDocRect(table->GetFirstBounds(), DocRect(5, 5, 9, 9)));
       EXPECT_TRUE(ObjectAt<TEllipse>(d, 1)->Areas.empty());
     }},
};

class ModelVariants : public testing::TestWithParam<Variant> {};

// A failed load is not fatal here, so the check still runs and reports what the document holds.
TEST_P(ModelVariants, Load) {
  TCaseEditor editor;
  EXPECT_EQ(Load(editor, GetParam().file()), "");
  GetParam().check(*editor.Document);
}

// The index makes the test name because GoogleTest allows only letters, digits and underscores in
// it, and the variant names contain blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Files, ModelVariants, testing::ValuesIn(Variants),
                         [](const testing::TestParamInfo<Variant>& info) { return "Case" + std::to_string(info.index); });

// The same model written in another order, or with tags no reader knows,
// reads the same.
std::string SmallModel(bool reordered, bool unknownTags) {
  Builder b;
  b.Begin(10);
  // Adds a string under a tag foreign to the place where it is called, or nothing at all, so the
  // two forms of the file differ in these records alone.
  auto unknown = [&](int16_t tag) {
    if (unknownTags) b.Str(tag, "from a later version");
  };
  auto settings = [&] { b.Pair(11, 900, 800).Int(19, 30).Str(31, "pre").Byte(28, 0); };
  // The settings go either first or last in the document record, and the generator list either
  // before or after the objects. A reader that relied on the usual order would give a different
  // dump.
  if (!reordered) settings();
  unknown(99);
  b.Begin(600).Begin(601).Int(606, 101).Str(602, "Default Layer").Byte(604, 1).Byte(605, 1);
  unknown(699);
  b.End();
  unknown(698);
  b.End();
  b.Begin(650).Begin(651).Int(655, 102);
  unknown(699);
  b.Str(652, "Main").Byte(654, 1).End().End();
  if (reordered) b.Begin(258).Begin(1100).Str(1101, "G").Str(1103, "12").End().End();
  b.Begin(12);
  // An unknown record with a child whose tag, 67, is that of a table's handle. The reader has to
  // skip the record whole, children included, and must not count it as an object.
  if (unknownTags) b.Begin(999).Int(67, 5).End();
  b.Begin(50).Int(67, 201).Str(51, "A");
  unknown(99);
  b.Int(74, 102).Rects(65, {{0, 0, 100, 100}}).Int(75, 101).Begin(250);
  // An unknown empty record among the fields must not turn into a field.
  if (unknownTags) b.Begin(399).End();
  b.Begin(300).Str(311, "ID");
  unknown(399);
  b.Int(301, 2).End().End().End();
  b.Raw(Table(202, "B", {300, 0, 400, 100}));
  b.Begin(214).Int(217, 203).Int(226, 201).Int(227, 202);
  unknown(299);
  b.Int(228, 102).Ints(211, {2}).Points(210, {{100, 50}, {300, 50}}).End();
  b.End();
  if (!reordered) b.Begin(258).Begin(1100).Str(1101, "G").Str(1103, "12").End().End();
  if (reordered) settings();
  return b.End().Data();
}

TEST(ModelVariants, OtherOrderAndUnknownTagsReadTheSame) {
  TCaseEditor plain;
  ASSERT_EQ(Load(plain, SmallModel(false, false)), "");
  const std::string expected = ModelDump(*plain.Document);
  // Makes sure that the reference dump really holds the settings; against an empty dump the
  // comparisons below could agree without proving anything.
  EXPECT_NE(expected.find("size=900x800"), std::string::npos);
  // Reordering alone, unknown tags alone, then both together, each loaded into its own editor so
  // that nothing from one load reaches the next.
  for (auto [reordered, unknown] : {std::pair{true, false}, {false, true}, {true, true}}) {
    TCaseEditor editor;
    EXPECT_EQ(Load(editor, SmallModel(reordered, unknown)), "");
    EXPECT_EQ(ModelDump(*editor.Document), expected) << reordered << unknown;
  }
}

}  // namespace
}  // namespace quaver::test
