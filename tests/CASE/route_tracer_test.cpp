// The route tracer: candidate positions, the routes it finds between boxes,
// and links re-routed when the document routes them automatically.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CASE/case_editor.h"
#include "CASE/case_table.h"
#include "CASE/link.h"
#include "CASE/route_tracer.h"

namespace quaver::test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RouteCandidates, MiddleFirstThenQuartersAndAtMostAFullLevelSet) {
  struct Case {
    double margin, x1, x2;
    size_t count;
    std::vector<double> first;
  } cases[] = {
      {5, 0, 100, 15, {50, 25, 75, 12.5}},
      {5, 100, 0, 15, {50, 25, 75, 12.5}},
      {5, 0, 10, 1, {5}},
      {5, 0, 9.99, 0, {}},
      {5, 0, 20, 3, {10, 5, 15}},
      {1e-7, 0, 100, 0, {}},
      {0, 0, 100, 0, {}},
      {-5, 0, 100, 0, {}},
      // A span of a million units: a full level set, never 999,999 positions.
      {1, 0, 1e6, 65535, {500000, 250000}},
      {1e-6, 0, 100, 65535, {50}},
      {std::nan(""), 0, 100, 0, {}},
      {5, 0, kInf, 0, {}},
      {kInf, 0, 100, 0, {}},
      {5, -kInf, kInf, 0, {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = RouteCandidates(c.margin, c.x1, c.x2);
    ASSERT_EQ(got.size(), c.count) << c.margin << " " << c.x1 << " " << c.x2;
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.first[i]);
  }
}

class Tracer : public testing::Test {
 protected:
  TCaseTable* AddTable(const TDocRect& bounds) {
    auto* table = new TCaseTable(objects(), "", bounds);
    objects()->AddLast(table);
    return table;
  }
  TTableLink* AddLink(TCaseTable* from, TCaseTable* to) {
    const TDocRect a = from->GetBounds(), b = to->GetBounds();
    return new TTableLink(objects(), {{(a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2},
                                      {(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2}},
                          from, to, objects());
  }
  std::vector<TDocPoint> Trace(TCaseTable* from, TCaseTable* to, double margin = 5) {
    TDocPoint points[4];
    int count = -1;
    TraceRoute(&document(), from, to, margin, points, count, document().CurrentArea, 0, 0);
    return {points, points + count};
  }
  static std::vector<TDocPoint> Points(TLink* link) {
    std::vector<TDocPoint> result;
    for (int i = 0; i < link->PointCount(); ++i) result.push_back(link->GetPoint(i));
    return result;
  }
  TBackdropCollection* objects() { return document().Objects.get(); }
  TDocument& document() { return *editor.Document; }

  TCaseEditor editor;
};

void ExpectPoints(const std::vector<TDocPoint>& got, const std::vector<TDocPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].X, want[i].X, 1e-9) << "point " << i;
    EXPECT_NEAR(got[i].Y, want[i].Y, 1e-9) << "point " << i;
  }
}

TEST_F(Tracer, SideBySideGivesAStraightRouteAtTheSourcesMiddle) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(300, 0, 400, 100));
  ExpectPoints(Trace(a, b), {{50, 50}, {350, 50}});
  // Above each other: vertical.
  TCaseTable* c = AddTable(DocRect(20, 300, 120, 400));
  ExpectPoints(Trace(c, a), {{70, 350}, {70, 50}});
}

TEST_F(Tracer, ABlockedStraightPathGoesAroundOverTheTop) {
  TCaseTable* a = AddTable(DocRect(0, 200, 100, 300));
  TCaseTable* b = AddTable(DocRect(400, 200, 500, 300));
  AddTable(DocRect(150, 100, 250, 400));
  // No free corner, every Z-route crosses the wall: the first outer line
  // clear of it, 21 steps above the tops.
  const double line = 200 - 21 * (5 + 1e-6);
  ExpectPoints(Trace(a, b), {{50, 250}, {50, line}, {450, line}, {450, 250}});
}

TEST_F(Tracer, WhenEverythingIsBlockedTheSecondPassIgnoresObstacles) {
  document().SetSize(600, 500);
  TCaseTable* a = AddTable(DocRect(0, 200, 100, 300));
  TCaseTable* b = AddTable(DocRect(400, 200, 500, 300));
  AddTable(DocRect(150, 0, 250, 500));
  ExpectPoints(Trace(a, b), {{50, 250}, {450, 250}});
}

TEST_F(Tracer, AMarginBelowTheToleranceFindsNothing) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(300, 0, 400, 100));
  EXPECT_TRUE(Trace(a, b, 1e-7).empty());
  EXPECT_TRUE(Trace(a, b, std::nan("")).empty());
}

TEST_F(Tracer, TwoBoxesOnTopOfEachOtherOnlyGoAround) {
  TCaseTable* a = AddTable(DocRect(100, 100, 200, 200));
  TCaseTable* b = AddTable(DocRect(100, 100, 200, 200));
  // Each blocks the other's legs, so the first pass fails; the second takes
  // the first U-route, over the top.
  const double line = 100 - (5 + 1e-6);
  ExpectPoints(Trace(a, b), {{150, 150}, {150, line}, {150, line}, {150, 150}});
}

TEST_F(Tracer, ASelfLinkInTheTopLeftCornerLoopsOutOfTheRightSide) {
  TCaseTable* a = AddTable(DocRect(2, 2, 102, 102));
  const double line = 102 + 15 + 5 + 1e-6;
  ExpectPoints(Trace(a, a), {{52, 52}, {line, 52}, {line, 27}, {52, 27}});
}

TEST_F(Tracer, AMovedTablesLinksAreReroutedOrthogonallyInOneTrace) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b);
  TLink* back = AddLink(b, a);
  document().AutoRouteLinks = true;
  int begins = 0, ends = 0, moved = 0;
  editor.OnBeginTrace = [&](TOwnedObject*) { ++begins; };
  editor.OnEndTrace = [&](TOwnedObject*) { ++ends; };
  b->OnSourceLinkMoved = b->OnDestLinkMoved = [&](TLinkableObject*, TLink*) { ++moved; };
  b->MoveBy(0, 200);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(moved, 2);
  // L-routes: B's outgoing link first, out of B's top into A's right side,
  // clear of A's link still lying on y = 50; then A's link, clear of it.
  ExpectPoints(Points(back), {{350, 250}, {350, 25}, {50, 25}});
  ExpectPoints(Points(link), {{50, 50}, {325, 50}, {325, 250}});
  EXPECT_TRUE(link->IsPolyline());
  for (TLink* l : {link, back}) {
    const std::vector<TDocPoint> p = Points(l);
    for (size_t i = 1; i < p.size(); ++i)
      EXPECT_TRUE(p[i].X == p[i - 1].X || p[i].Y == p[i - 1].Y) << "segment " << i;
  }
  // A trace opened around the move is the only one.
  ASSERT_TRUE(editor.BeginTrace());
  a->MoveBy(10, 0);
  editor.EndTrace();
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
  // The change is in the undo ring.
  EXPECT_FALSE(document().UndoSnapshots().empty());
}

TEST_F(Tracer, AFailedRetraceLeavesTheLinkAsItWas) {
  document().SetSize(100, 100);
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(0, 0, 100, 100));
  TLink* link = AddLink(a, b);
  link->SetRouted(false);
  const std::vector<TDocPoint> before = Points(link);
  const TDocRect bounds = link->GetBounds();
  link->Retrace(-1);
  ExpectPoints(Points(link), before);
  EXPECT_FALSE(link->IsPolyline());
  EXPECT_TRUE(SameDocRect(link->GetBounds(), bounds));
  EXPECT_FALSE(link->HasVerticalSegmentNear(document().CurrentArea, 50, 0, 100, 5));
}

TEST_F(Tracer, ARetracedLinkIsAnObstacleForTheNext) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(300, 0, 400, 100));
  // A new link is routed: unrouted first, as a moved object does.
  TLink* first = AddLink(a, b);
  first->SetRouted(false);
  first->Retrace(-1);
  ExpectPoints(Points(first), {{50, 50}, {350, 50}});
  TLink* second = AddLink(a, b);
  second->SetRouted(false);
  second->Retrace(-1);
  // The middle is taken; the next candidate is the quarter.
  ExpectPoints(Points(second), {{50, 25}, {350, 25}});
}

}  // namespace
}  // namespace quaver::test
