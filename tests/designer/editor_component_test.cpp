// The editor component: zoom, scroll ranges and steps, the wheel and the
// scrolling keys, coordinates, the shared triangle size, the mask setters
// and the shared back buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "CASE/designer/back_buffers.h"
#include "tests/designer/designer_fixture.h"

namespace quaver::test {
namespace {

// Scales between two steps go to the neighbour in the direction asked: 0.3 becomes 0.5 or 0.25. At
// the ends, 16 and 0.1, the scale stays put.
TEST(EditorZoom, StepsOfTheZoomTable) {
  struct Case {
    double from;
    bool in;
    double to;
  } cases[] = {{16, true, 16},    {0.3, true, 0.5}, {0.3, false, 0.25}, {0.1, false, 0.1}, {1, true, 1.5},
               {1, false, 0.75},  {15.5, true, 16}, {0.2, false, 0.1},  {1.5, true, 2},    {10, false, 9}};
  for (const Case& c : cases) {
    TCaseEditorWindow editor;
    editor.SetScale(c.from);
    if (c.in)
      editor.ZoomIn();
    else
      editor.ZoomOut();
    EXPECT_DOUBLE_EQ(editor.Scale, c.to) << c.from << (c.in ? " in" : " out");
  }
}

TEST(EditorZoom, SetScaleIgnoresNearValuesAndRefusesNonsense) {
  TCaseEditorWindow editor;
  int fired = 0;
  editor.OnScaleChanged = [&](TOwnedObject*) { ++fired; };
  // A change this small counts as none, so the event does not fire. Zero, negative, NaN and
  // infinite scales are refused in the same silent way.
  editor.SetScale(1 + 5e-7);
  for (double bad : {0.0, -2.0, std::nan(""), HUGE_VAL}) editor.SetScale(bad);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(editor.Scale, 1);
  editor.SetScale(2);
  EXPECT_EQ(fired, 1);
  // SetScale itself leaves the ranges alone.
  EXPECT_EQ(editor.HorzScrollBar.Range(), 7199);
}

TEST(EditorScrolling, RangesAndStepsFollowTheScale) {
  struct Case {
    double scale;
    // The range is 7200 times the scale, less one: 7200 x 1.5 - 1 = 10799. The steps follow the
    // scale too but stay at 1 for small ones, and at 1.5 they differ: 1 across, 2 down.
    int32_t range, horzStep, vertStep;
  } cases[] = {{1, 7199, 1, 1}, {1.5, 10799, 1, 2}, {0.5, 3599, 1, 1}, {0.25, 1799, 1, 1}, {3, 21599, 3, 3}};
  for (const Case& c : cases) {
    TCaseEditorWindow editor;
    editor.SetScale(c.scale);
    editor.UpdateScrollRanges();
    EXPECT_EQ(editor.HorzScrollBar.Range(), c.range) << c.scale;
    EXPECT_EQ(editor.VertScrollBar.Range(), c.range) << c.scale;
    EXPECT_EQ(editor.HorzScrollBar.Increment, c.horzStep) << c.scale;
    EXPECT_EQ(editor.VertScrollBar.Increment, c.vertStep) << c.scale;
    EXPECT_TRUE(editor.HorzScrollBar.Visible);
  }
}

TEST(EditorScrolling, ConversionsSaturateAtTheIntegerRange) {
  TCaseEditorWindow editor;
  editor.SetDocumentWidth(2000000000);
  editor.SetScale(16);
  editor.UpdateScrollRanges();
  // 2,000,000,000 x 16 does not fit in 32 bits, so the length stops at INT32_MAX and the range is
  // one less.
  EXPECT_EQ(editor.HorzScrollBar.Range(), INT32_MAX - 1);
  int32_t x, y;
  editor.DocumentToScreen(1e12, -1e12, x, y);
  EXPECT_EQ(x, INT32_MAX);
  EXPECT_EQ(y, INT32_MIN);
  editor.DocumentToScreen(std::nan(""), 10, x, y);
  // NaN becomes 0, while the other coordinate is still converted: 10 x 16 = 160.
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 160);
  EXPECT_EQ(ScaledLength(1e300, 16), INT32_MAX);
}

TEST_F(DesignerTest, CoordinatesGoThroughScaleAndScrollPositions) {
  editor.SetScale(2);
  editor.UpdateScrollRanges();
  editor.HorzScrollBar.SetPosition(100);
  editor.VertScrollBar.SetPosition(50);
  double dx, dy;
  editor.ScreenToDocument(10, 20, dx, dy);
  // Screen to document adds the scroll position and divides by the scale: (10 + 100) / 2 = 55 and
  // (20 + 50) / 2 = 35.
  EXPECT_DOUBLE_EQ(dx, 55);
  EXPECT_DOUBLE_EQ(dy, 35);
  int32_t x, y;
  editor.DocumentToScreen(55.3, 35, x, y);
  // The way back rounds to the nearest pixel: 55.3 x 2 - 100 = 10.6 gives 11.
  EXPECT_EQ(x, 11);
  EXPECT_EQ(y, 20);
  editor.ScrollToPoint(1000, 500);
  // The point goes to the top left corner, at 1000 x 2 = 2000.
  EXPECT_EQ(editor.HorzScrollBar.Position(), 2000);
  EXPECT_EQ(editor.VertScrollBar.Position(), 1000);
  editor.CenterOnPoint(1000, 500);
  // Half the client area is taken off: 2000 - 600 / 2 = 1700 across and 1000 - 400 / 2 = 800 down.
  EXPECT_EQ(editor.HorzScrollBar.Position(), 1700);
  EXPECT_EQ(editor.VertScrollBar.Position(), 800);
}

TEST_F(DesignerTest, WheelZoomsWithCtrlAndScrollsOtherwise) {
  struct Case {
    TShiftState shift;
    // A notch is 120 and scrolls by 5, so -240 goes from 100 to 110. With Ctrl a positive delta
    // zooms out. A delta of 60 is less than a notch and does nothing.
    int32_t delta;
    double scale;
    int32_t horz, vert;
  } cases[] = {
      {ssCtrl, 120, 0.75, 100, 100}, {ssCtrl, -120, 1.5, 100, 100}, {ssCtrl, 60, 1.5, 100, 100},
      {0, 120, 1, 100, 95},          {0, -240, 1, 100, 110},       {0, 60, 1, 100, 100},
      {ssShift, -120, 1, 105, 100},  {ssShift, 360, 1, 85, 100},
  };
  for (const Case& c : cases) {
    // A new editor for each case, so that a zoom does not carry over into the next.
    TCaseEditorWindow e;
    e.SetClientSize(600, 400);
    e.HorzScrollBar.SetPosition(100);
    e.VertScrollBar.SetPosition(100);
    e.MouseWheel(c.shift, c.delta, 10, 10);
    EXPECT_DOUBLE_EQ(e.Scale, c.scale) << c.shift << " " << c.delta;
    EXPECT_EQ(e.HorzScrollBar.Position(), c.horz) << c.shift << " " << c.delta;
    EXPECT_EQ(e.VertScrollBar.Position(), c.vert) << c.shift << " " << c.delta;
  }
}

TEST_F(DesignerTest, ScrollingKeys) {
  struct Case {
    uint16_t key;
    // Page keys scroll by the client height of 400, Home and End sideways by the client width of
    // 600. Nothing is selected, and the arrows scroll by one.
    int32_t horz, vert;
  } cases[] = {{VK_NEXT, 1000, 1400}, {VK_PRIOR, 1000, 600}, {VK_HOME, 400, 1000}, {VK_END, 1600, 1000},
               {VK_LEFT, 999, 1000},  {VK_RIGHT, 1001, 1000}, {VK_UP, 1000, 999},  {VK_DOWN, 1000, 1001}};
  for (const Case& c : cases) {
    editor.HorzScrollBar.SetPosition(1000);
    editor.VertScrollBar.SetPosition(1000);
    Key(c.key);
    EXPECT_EQ(editor.HorzScrollBar.Position(), c.horz) << c.key;
    EXPECT_EQ(editor.VertScrollBar.Position(), c.vert) << c.key;
  }
}

TEST(EditorComponent, TriangleWidthIsSharedByEveryEditor) {
  TCaseEditorWindow first, second;
  first.SetTriangleWidth(30);
  first.SetTriangleHalfHeight(8);
  EXPECT_EQ(second.GetTriangleWidth(), 30);
  EXPECT_EQ(second.GetTriangleHalfHeight(), 8);
  second.SetTriangleWidth(17);
  second.SetTriangleHalfHeight(5);
  // The sharing works both ways: a value set through the second editor is read from the first.
  EXPECT_EQ(first.GetTriangleWidth(), 17);
}

TEST_F(DesignerTest, MaskSettersDropHandlesAndTellTheHost) {
  TCaseTable* table = AddTable(DocRect(10, 10, 100, 100));
  TCaseTable* other = AddTable(DocRect(300, 10, 400, 100));
  TCaseNote* note = AddNote(DocRect(10, 200, 100, 300));
  TCaseView* view = AddView(DocRect(300, 200, 400, 300));
  TLink* link = AddLink(table, other, {{55, 55}, {350, 55}});
  int changes = 0;
  editor.OnSelectionChanged = [&](TOwnedObject*) { ++changes; };
  auto selectAll = [&] {
    editor.ClearSelection();
    for (TGraphicalObject* object : std::vector<TGraphicalObject*>{table, note, view, link}) editor.Selection.Add(object);
    // Building the selection may itself report changes, so the count starts over once it is
    // complete.
    changes = 0;
  };
  struct Case {
    void (TCaseEditorWindow::*setter)(bool);
    // The link is in none of these lists: hiding notes, views or tables drops its handle along
    // with those of the kind named.
    std::vector<TGraphicalObject*> kept;
  } cases[] = {{&TCaseEditorWindow::SetMaskNotes, {table, view}},
               {&TCaseEditorWindow::SetMaskViews, {table, note}},
               {&TCaseEditorWindow::SetMaskTables, {note, view}},
               {&TCaseEditorWindow::SetMaskLinks, {table, note, view}}};
  for (const Case& c : cases) {
    selectAll();
    (editor.*c.setter)(true);
    // One report for each setter call, even where two handles go.
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(editor.Selection.Count(), static_cast<int>(c.kept.size()));
    for (TGraphicalObject* object : c.kept) EXPECT_NE(editor.Selection.FindByObject(object), nullptr);
    // Set again, or back to false: nothing more is dropped.
    selectAll();
    (editor.*c.setter)(true);
    (editor.*c.setter)(false);
    // A setter given the value it already has leaves the new selection alone, and showing a kind
    // again has nothing to drop.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(editor.Selection.Count(), 4);
  }
}

TEST(BackBuffers, TheFirstEditorMakesTheSharedOneAndTheLastFreesIt) {
  // Needs a process without a living editor, as the counts below start from zero.
  ASSERT_EQ(BackBufferUses(), 0);
  EXPECT_EQ(EditorBackBuffer(10, 10), nullptr);
  // Held by pointer so that the test decides when each editor dies.
  auto first = std::make_unique<TCaseEditorWindow>();
  auto second = std::make_unique<TCaseEditorWindow>();
  EXPECT_EQ(BackBufferUses(), 2);
  first->SetClientSize(300, 200);
  second->SetClientSize(500, 100);
  first->Update();
  second->Update();
  // At least as large as every client area painted.
  TCairoCanvas* buffer = EditorBackBuffer(1, 1);
  ASSERT_NE(buffer, nullptr);
  EXPECT_GE(buffer->Width(), 500);
  // 500 comes from the second editor and 200 from the first, so the buffer has to cover both
  // areas, not just the one painted last.
  EXPECT_GE(buffer->Height(), 200);
  first.reset();
  EXPECT_EQ(BackBufferUses(), 1);
  // The buffer outlives the editor that came first, since the second still uses it.
  EXPECT_NE(EditorBackBuffer(1, 1), nullptr);
  second.reset();
  EXPECT_EQ(BackBufferUses(), 0);
  EXPECT_EQ(EditorBackBuffer(1, 1), nullptr);
}

}  // namespace
}  // namespace quaver::test
