// Geometry of the drawable objects: bounds per area, moving, visibility,
// and the curves, ends and hit test of links.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CASE/case_editor.h"
#include "CASE/case_table.h"
#include "CASE/link.h"
#include "CASE/shapes.h"

namespace quaver::test {
namespace {

// The framework builds a new fixture for each test, so each starts with its own editor and an
// empty document. What the process shares, such as the triangle width, is not reset by this.
class Geometry : public testing::Test {
 protected:
  TCaseTable* AddTable(const std::string& name, const TDocRect& bounds) {
    auto* table = new TCaseTable(objects(), name, bounds);
    objects()->AddLast(table);
    return table;
  }
  // Needs at least two points, or the constructor raises EAssertionFailed. Unlike AddTable there
  // is no AddLast here; the collection is handed to the constructor as its last argument.
  TTableLink* AddLink(TCaseTable* from, TCaseTable* to, const std::vector<TDocPoint>& points) {
    return new TTableLink(objects(), points, from, to, objects());
  }
  TBackdropCollection* objects() { return document().Objects.get(); }
  TDocument& document() { return *editor.Document; }

  TCaseEditor editor;
};

// The tolerance absorbs rounding in computed ends and corners. A NaN coordinate fails the
// comparison, so such a point equals nothing, not even itself.
bool Same(const TDocPoint& a, const TDocPoint& b) { return std::fabs(a.X - b.X) < 1e-9 && std::fabs(a.Y - b.Y) < 1e-9; }

// 41 points are 40 steps plus the starting point, so the indices run from 0 to 40. The first and
// last lie on the outer control points. With only two control points there is no curve and the
// count is 0.
TEST_F(Geometry, ThreeControlPointsGiveFortyOneCurvePoints) {
  TCaseTable* a = AddTable("A", DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable("B", DocRect(400, 0, 500, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {250, 300}, {450, 50}});
  ASSERT_EQ(link->CurvePointCount(), 41);
  EXPECT_EQ(link->DrawPointCount(), 41);
  EXPECT_TRUE(Same(link->GetDrawPoint(0), {50, 50}));
  EXPECT_TRUE(Same(link->GetDrawPoint(40), {450, 50}));
  // The curve leaves A through its bottom or right edge and enters B the same way.
  ASSERT_TRUE(link->EndsValid());
  EXPECT_TRUE(PointInDocRect(DocRect(0, 0, 100, 100), link->GetSourceEnd()));
  EXPECT_TRUE(PointInDocRect(DocRect(400, 0, 500, 100), link->GetDestinationEnd()));
}

// The line at y = 50 leaves A at x = 100 and enters B at x = 300. The triangle corners lie 17
// further along the link and 5 to either side: 100 + 17 = 117 and 300 - 17 = 283, with y at 45 and
// 55.
TEST_F(Geometry, StraightLinkEndsOnTheBordersWithTriangles) {
  TCaseTable* a = AddTable("A", DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable("B", DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {350, 50}});
  ASSERT_TRUE(link->EndsValid());
  EXPECT_TRUE(Same(link->GetSourceEnd(), {100, 50}));
  EXPECT_TRUE(Same(link->GetDestinationEnd(), {300, 50}));
  TDocPoint first, second;
  link->GetSourceCorners(first, second);
  EXPECT_TRUE(Same(first, {117, 45}));
  EXPECT_TRUE(Same(second, {117, 55}));
  link->GetDestinationCorners(first, second);
  EXPECT_TRUE(Same(first, {283, 45}));
  EXPECT_TRUE(Same(second, {283, 55}));
  // The triangle size is one for every editor of the process.
  TCaseEditor other;
  other.SetTriangleWidth(20);
  // Moving the point by one unit makes the link work out its corners with the new width, 100 + 20
  // = 120. 351 is still inside B, so it is not clamped.
  link->SetPoint(1, {351, 50});
  link->GetSourceCorners(first, second);
  // Put back before the check, because the width would otherwise carry over into later tests of
  // the same process.
  other.SetTriangleWidth(17);
  EXPECT_TRUE(Same(first, {120, 45}));
  // Both points inside the source: no valid ends.
  TLink* inside = AddLink(a, b, {{10, 10}, {20, 20}});
  // A line that never leaves the source has no crossing on its border and never reaches B.
  EXPECT_FALSE(inside->EndsValid());
}

// Each coordinate is clamped by itself: (-40, 130) becomes (0, 100) in A, and (999, -5) becomes
// (400, 0) in B. Points between the ends belong to no object and stay where they are put.
TEST_F(Geometry, EndPointsAreClampedIntoTheirObjects) {
  TCaseTable* a = AddTable("A", DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable("B", DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {200, 80}, {350, 50}});
  link->SetPoint(0, {-40, 130});
  EXPECT_TRUE(Same(link->GetPoint(0), {0, 100}));
  link->SetPoint(2, {999, -5});
  EXPECT_TRUE(Same(link->GetPoint(2), {400, 0}));
  link->SetPoint(1, {-40, 130});
  EXPECT_TRUE(Same(link->GetPoint(1), {-40, 130}));
}

// Only inner points can be deleted, since the first and last tie the link to its objects. With
// three points that leaves index 1, and its removal turns the curve into a straight link.
TEST_F(Geometry, PointIndicesOutsideTheirRangeRaiseAssertions) {
  TCaseTable* a = AddTable("A", DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable("B", DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {200, 80}, {350, 50}});
  EXPECT_THROW(link->DeletePoint(0), EAssertionFailed);
  EXPECT_THROW(link->DeletePoint(2), EAssertionFailed);
  EXPECT_THROW(link->GetPoint(3), EAssertionFailed);
  EXPECT_THROW(link->MovePoints(0, 5, 1, 1), EAssertionFailed);
  EXPECT_THROW(AddLink(a, b, {{50, 50}}), EAssertionFailed);
  link->DeletePoint(1);
  EXPECT_EQ(link->PointCount(), 2);
  EXPECT_EQ(link->CurvePointCount(), 0);
}

// The limit is exclusive: 2.9 away hits, exactly 3 misses. Only the stretch between the borders
// counts, so (20, 50) misses although it lies on the line, being still inside A.
TEST_F(Geometry, HitsWithinThreeUnitsOnly) {
  TCaseTable* a = AddTable("A", DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable("B", DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {350, 50}});
  struct Case {
    TDocPoint point;
    bool hit;
  } cases[] = {{{200, 52.9}, true}, {{200, 53}, false}, {{200, 47.1}, true}, {{20, 50}, false}, {{360, 50}, false}};
  for (const Case& c : cases) EXPECT_EQ(link->HitTest(c.point), c.hit) << c.point.X << "," << c.point.Y;
  TLink* slanted = AddLink(a, b, {{0, 0}, {300, 300}});
  // The offset (d, -d) is square to the 45-degree line and d * sqrt(2) = 2.9 long. Measured
  // straight up or down, the distance would be 4.1 and the point would miss.
  const double d = 2.9 / std::sqrt(2.0);
  EXPECT_TRUE(slanted->HitTest({150 + d, 150 - d}));
  EXPECT_FALSE(slanted->HitTest({150 + 3.01 / std::sqrt(2.0), 150 - 3.01 / std::sqrt(2.0)}));
}

// A is the source of one link and the destination of the other, so the first point of out and the
// last of in move by 10. Inner points and the ends at B stay.
TEST_F(Geometry, MovingATableDragsOnlyTheEndsOfItsLinks) {
  TCaseTable* a = AddTable("A", DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable("B", DocRect(300, 0, 400, 100));
  TLink* out = AddLink(a, b, {{50, 50}, {200, 80}, {350, 50}});
  TLink* in = AddLink(b, a, {{350, 60}, {200, 90}, {60, 60}});
  a->MoveBy(10, 0);
  EXPECT_TRUE(SameDocRect(a->GetBounds(), DocRect(10, 0, 110, 100)));
  EXPECT_TRUE(Same(out->GetPoint(0), {60, 50}));
  EXPECT_TRUE(Same(out->GetPoint(1), {200, 80}));
  EXPECT_TRUE(Same(out->GetPoint(2), {350, 50}));
  EXPECT_TRUE(Same(in->GetPoint(0), {350, 60}));
  EXPECT_TRUE(Same(in->GetPoint(2), {70, 60}));
  // Made narrower, the table pulls the link's end inside again.
  a->SetBounds(DocRect(10, 0, 40, 100));
  // The end stood at x = 60; the right border is now 40, so it is clamped there.
  EXPECT_TRUE(Same(out->GetPoint(0), {40, 50}));
}

// Writing Bounds directly goes past SetBounds. The check comes on reading: GetBounds replaces the
// whole rectangle when one side is unusable and stores the replacement, so it has to run before
// Bounds[0] is looked at.
TEST_F(Geometry, BoundsOutOfReachAreReset) {
  TCaseTable* t = AddTable("T", DocRect(0, 0, 10, 10));
  for (double bad : {2000000.0, -2000000.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    t->Bounds[0] = DocRect(bad, 0, 10, 10);
    EXPECT_TRUE(SameDocRect(t->GetBounds(), DocRect(0, 0, 100, 100))) << bad;
    EXPECT_TRUE(SameDocRect(t->Bounds[0], DocRect(0, 0, 100, 100))) << bad;
  }
}

// One bad coordinate resets both, so the sound 3 is lost as well. As with bounds, GetPoint writes
// the reset point back.
TEST_F(Geometry, LinkPointsOutOfReachAreReset) {
  TCaseTable* a = AddTable("A", DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable("B", DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {200, 80}, {350, 50}});
  link->Paths[0].Points[1] = {std::numeric_limits<double>::quiet_NaN(), 3};
  EXPECT_TRUE(Same(link->GetPoint(1), {0, 0}));
  EXPECT_TRUE(Same(link->Paths[0].Points[1], {0, 0}));
}

// Both flags are cleared first, so a set Modified could only come from the two calls below.
TEST_F(Geometry, ChangesBelowAMillionthChangeNothing) {
  TCaseTable* t = AddTable("T", DocRect(0, 0, 10, 10));
  document().ClearModified();
  t->ClearModified();
  t->SetBounds(DocRect(5e-7, 5e-7, 10 + 5e-7, 10 - 5e-7));
  t->MoveBy(0.0000005, 0);
  EXPECT_FALSE(t->Modified);
  EXPECT_TRUE(SameDocRect(t->Bounds[0], DocRect(0, 0, 10, 10)));
  // An exact comparison, since one with a tolerance could let a stored 5e-7 pass.
  EXPECT_EQ(t->Bounds[0].Left, 0);
}

// A link is on an area only while both of its objects are. The new area starts with a copy of the
// first bounds and a path of its own; from then on SetBounds changes just the current area's
// rectangle. Removal from the main area does nothing, while removing A from the second takes the
// link along and shrinks both Bounds and Paths.
TEST_F(Geometry, AreasKeepTheirOwnRectangles) {
  TCaseTable* a = AddTable("A", DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable("B", DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {350, 50}});
  auto* second = new TArea(document().Areas.get(), "Second", false);
  document().Areas->AddLast(second);
  a->AddToArea(second);
  EXPECT_FALSE(link->IsOnArea(second));  // B is not there yet
  b->AddToArea(second);
  ASSERT_TRUE(link->IsOnArea(second));
  EXPECT_TRUE(SameDocRect(a->GetBoundsOnArea(second), DocRect(0, 0, 100, 100)));
  EXPECT_EQ(link->Paths[1].Points.size(), 2u);

  document().CurrentArea = second;
  a->SetBounds(DocRect(0, 0, 10, 100));
  EXPECT_TRUE(SameDocRect(a->GetBoundsOnArea(second), DocRect(0, 0, 10, 100)));
  EXPECT_TRUE(SameDocRect(a->GetFirstBounds(), DocRect(0, 0, 100, 100)));

  TArea* main = document().Areas->GetMainArea();
  a->RemoveFromArea(main);
  link->RemoveFromArea(main);
  EXPECT_TRUE(a->IsOnArea(main));
  EXPECT_TRUE(link->IsOnArea(main));
  a->RemoveFromArea(second);
  EXPECT_FALSE(a->IsOnArea(second));
  EXPECT_FALSE(link->IsOnArea(second));
  EXPECT_EQ(a->Bounds.size(), 1u);
  EXPECT_EQ(link->Paths.size(), 1u);
}

// The layer stays hidden throughout. The table shows again because the current area is no longer
// the main one, and there membership alone decides.
TEST_F(Geometry, VisibilityFollowsLayersOnTheMainAreaAndMembershipElsewhere) {
  TCaseTable* t = AddTable("T", DocRect(0, 0, 10, 10));
  TLayer* layer = document().Layers->GetDefaultLayer();
  EXPECT_TRUE(t->IsVisible());
  layer->SetVisible(false);
  EXPECT_FALSE(t->IsVisible());
  auto* second = new TArea(document().Areas.get(), "Second", false);
  document().Areas->AddLast(second);
  t->AddToArea(second);
  document().CurrentArea = second;
  EXPECT_TRUE(t->IsVisible());
}

// With no objects the caller's values are overwritten with zeros. With two, the extent runs from
// (10.2, 5) to (110.6, 70): the width of 100.4 is given as 100, the height as 65. The sizes 0 and
// 500 both come out as 7200.
TEST_F(Geometry, DocumentExtentAndSize) {
  TDocPoint origin{5, 5};
  int32_t width = -1, height = -1;
  document().GetObjectsExtent(origin, width, height, false);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_TRUE(Same(origin, {0, 0}));
  AddTable("T", DocRect(10.2, 20, 110.6, 70));
  AddTable("U", DocRect(50, 5, 60, 30));
  document().GetObjectsExtent(origin, width, height, true);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 65);
  EXPECT_TRUE(Same(origin, {10.2, 5}));
  document().SetSize(0, 500);
  EXPECT_EQ(document().DocumentWidth, 7200);
  EXPECT_EQ(document().DocumentHeight, 7200);
}

// The tables are added in the reverse order, so the list must come sorted by name.
TEST_F(Geometry, TablesAndViewsByName) {
  AddTable("b", DocRect(0, 0, 1, 1));
  AddTable("A", DocRect(0, 0, 1, 1));
  TStringList& tables = document().GetTables();
  ASSERT_EQ(tables.Count(), 2);
  EXPECT_EQ(tables[0], "A");
  EXPECT_EQ(tables[1], "b");
}

// Tables and notes draw on one counter: the table takes 1, so the first note is already Note2.
// Asking for the next number does not use it up.
TEST_F(Geometry, NewDocumentAndDefaultNames) {
  EXPECT_EQ(document().Layers->Count(), 1);
  EXPECT_EQ(document().Layers->Layer(0)->Handle, 101);
  EXPECT_EQ(document().Areas->Area(0)->Handle, 102);
  EXPECT_EQ(document().CurrentArea, document().Areas->Area(0));
  EXPECT_EQ(NextNameNumber(), 1);
  TCaseTable* t = AddTable("", DocRect(0, 0, 1, 1));
  EXPECT_EQ(t->Name, "Table1");
  auto* note = new TCaseNote(objects(), "", DocRect(0, 0, 1, 1));
  objects()->AddLast(note);
  EXPECT_EQ(note->Text, "Note2");
  EXPECT_EQ(note->ObjectNumber, 2);
}

}  // namespace
}  // namespace quaver::test
