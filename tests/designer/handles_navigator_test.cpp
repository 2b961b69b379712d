// Selection handles (grips, the texts they raise) and the navigator (its
// frame, scrolling the editor, the occupied area, its own buffer).
#include <gtest/gtest.h>

#include "CASE/designer/back_buffers.h"
#include "CASE/designer/case_navigator.h"
#include "engine/handle_stream64.h"
#include "tests/designer/designer_fixture.h"

namespace quaver::test {
namespace {

// Checks which grip lies under a point, that handles refuse to be streamed, and how a navigator
// and its editor drive each other. The handle tests select an object and probe the returned
// TResizer with GripAt in client pixels, where -1 means that no grip was hit. In the navigator
// tests a press moves the editor's scroll bars, and the frame follows once the windows are
// updated. The last two tests build their own windows, because they check what two navigators
// share and what is left when one side of the binding is destroyed first.
TEST_F(DesignerTest, RectangularGripsAreThreePixelsWideCornersFirst) {
  TCaseTable* table = AddTable(DocRect(100, 100, 200, 200));
  TCaseTable* tiny = AddTable(DocRect(300, 100, 304, 104));
  TResizer* handle = editor.Selection.Add(table);
  TResizer* small = editor.Selection.Add(tiny);
  // Corners are grips 1 to 4 clockwise from the top left, edge middles 5 to 8 clockwise from the
  // top. A grip reaches three pixels to each side of its point: the corner at x 100 is hit at 97
  // and missed at 96.
  struct Case {
    TResizer* resizer;
    int32_t x, y;
    int grip;
  } cases[] = {
      {handle, 97, 100, 1},  {handle, 96, 100, -1}, {handle, 100, 97, 1},  {handle, 100, 96, -1},
      {handle, 203, 103, 2}, {handle, 204, 100, -1}, {handle, 200, 200, 3}, {handle, 100, 200, 4},
      {handle, 150, 100, 5}, {handle, 153, 97, 5},  {handle, 154, 100, -1}, {handle, 200, 150, 6},
      {handle, 150, 200, 7}, {handle, 100, 150, 8}, {handle, 100, 154, -1}, {handle, 150, 150, -1},
      // Four pixels wide: the middle of the top edge is a corner first.
      {small, 302, 100, 1},  {small, 303, 102, 1},  {small, 304, 104, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(editor.GripAt(c.resizer, c.x, c.y), c.grip) << c.x << "," << c.y;
}

TEST_F(DesignerTest, LinkGripsAreItsControlPoints) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {200, 150}, {350, 50}});
  TResizer* handle = editor.Selection.Add(link);
  EXPECT_NE(dynamic_cast<TLinkResizer*>(handle), nullptr);
  // Link grips count from 0 in the order of the control points, with the same reach of three
  // pixels: y 153 still hits the point at 150, y 54 misses the one at 50.
  EXPECT_EQ(editor.GripAt(handle, 53, 47), 0);
  EXPECT_EQ(editor.GripAt(handle, 200, 153), 1);
  EXPECT_EQ(editor.GripAt(handle, 350, 54), -1);
  // Scrolled by 20, the last point at x 350 appears at 330, so GripAt must take the scroll
  // position into account.
  editor.HorzScrollBar.SetPosition(20);
  EXPECT_EQ(editor.GripAt(handle, 330, 50), 2);
}

TEST_F(DesignerTest, HandlesAreNeverSavedLoadedOrStored) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {350, 50}});
  TRectangularResizer box(a);
  TLinkResizer line(link);
  for (TResizer* resizer : std::vector<TResizer*>{&box, &line}) {
    TMemoryStream64 stream;
    try {
      resizer->SaveToStream(stream);
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Objects of this type (TResizer) cannot be saved.");
    }
    try {
      resizer->LoadFromStream(stream);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Objects of this type (TResizer) cannot be loaded.");
    }
    try {
      resizer->ExportToXML(stream, 0, 0);
      ADD_FAILURE() << "exported";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Objects of this type (TResizer) cannot be exported.");
    }
    // The refusal has to come before the first byte is written, and the attempts must not give the
    // handle a number.
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(resizer->Handle, 0);
  }
  // A handle keeps its own copy of the bounds; moving it moves the object.
  box.MoveBy(10, 5);
  EXPECT_EQ(box.GetBounds().Left, 10);
  EXPECT_EQ(a->GetBounds().Top, 5);
  box.ApplyBounds(DocRect(0, 0, 50, 60));
  EXPECT_EQ(a->GetBounds().Bottom, 60);
}

class NavigatorTest : public DesignerTest {
 protected:
  NavigatorTest() {
    navigator.SetClientSize(100, 100);
    navigator.SetCaseEditor(&editor);
  }
  // Scans the full client area; the limits of 100 must match the size set in the constructor. One
  // pixel that is not white is enough for false.
  bool AllWindowColour() {
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if (navigator.WindowSurface().Pixel(x, y) != clWhite) return false;
    return true;
  }
  TCaseNavigator navigator;
};

TEST_F(NavigatorTest, APressOutsideTheFrameScrollsTheEditor) {
  EXPECT_EQ(editor.Navigator(), &navigator);
  navigator.Update();
  // 7200 units in 100 pixels; the editor shows 600 x 400 of them.
  EXPECT_EQ(navigator.Frame, (TRect{0, 0, 8, 5}));
  navigator.MouseDown(mbLeft, ssLeft, 50, 50);
  EXPECT_TRUE(navigator.MouseCapture());
  // The press centres the frame on the pixel. Pixel 50 stands for 50 * 72 = 3600 units; half the
  // frame is 8 * 72 / 2 = 288 across and 5 * 72 / 2 = 180 down, taken from the whole-pixel frame
  // and not from the 600 x 400 view.
  EXPECT_EQ(editor.HorzScrollBar.Position(), 3600 - 288);
  EXPECT_EQ(editor.VertScrollBar.Position(), 3600 - 180);
  // The windows repaint; the frame follows the editor once.
  editor.Update();
  navigator.Update();
  EXPECT_NEAR(navigator.Frame.Left, 46, 1);
  navigator.MouseMove(ssLeft, 52, 51);
  // Two pixels to the right are 2 * 72 = 144 units; the tolerance is one navigator pixel.
  EXPECT_NEAR(editor.HorzScrollBar.Position(), 3312 + 144, 72);
  navigator.MouseUp(mbLeft, 0, 52, 51);
  EXPECT_FALSE(navigator.MouseCapture());
  // A press inside the frame only starts a drag.
  navigator.Update();
  const int32_t before = editor.HorzScrollBar.Position();
  navigator.MouseDown(mbLeft, ssLeft, navigator.Frame.Left + 1, navigator.Frame.Top + 1);
  EXPECT_EQ(editor.HorzScrollBar.Position(), before);
  navigator.MouseUp(mbLeft, 0, navigator.Frame.Left + 1, navigator.Frame.Top + 1);
}

TEST_F(NavigatorTest, AnEmptyOccupiedAreaPaintsOnlyTheBackground) {
  navigator.SetDrawOccupiedArea(true);
  navigator.Update();
  EXPECT_TRUE(AllWindowColour());
  AddTable(DocRect(100, 100, 200, 200))->Color = RGB(255, 0, 0);
  navigator.UpdateExtent();
  navigator.Update();
  EXPECT_FALSE(AllWindowColour());
  // The single table is stretched over the view. At the scale of the whole document it would end
  // before pixel 3 and leave the middle white.
  EXPECT_EQ(navigator.WindowSurface().Pixel(50, 50), RGB(255, 0, 0));
}

TEST(Navigators, TwoNavigatorsPaintIndependently) {
  TCaseEditorWindow redEditor, blueEditor;
  for (auto [editor, colour] : {std::pair{&redEditor, RGB(255, 0, 0)}, std::pair{&blueEditor, RGB(0, 0, 255)}}) {
    auto* table = new TCaseTable(editor->Document->Objects.get(), "", DocRect(0, 0, 3600, 3600));
    table->Color = colour;
    editor->Document->Objects->AddLast(table);
  }
  auto first = std::make_unique<TCaseNavigator>();
  auto second = std::make_unique<TCaseNavigator>();
  // One use is counted for each living navigator, so the count falls to 1 and then 0 as they are
  // destroyed.
  EXPECT_EQ(NavigatorBufferUses(), 2);
  first->SetCaseEditor(&redEditor);
  second->SetCaseEditor(&blueEditor);
  first->Update();
  second->Update();
  EXPECT_EQ(first->WindowSurface().Pixel(20, 20), RGB(255, 0, 0));
  EXPECT_EQ(second->WindowSurface().Pixel(20, 20), RGB(0, 0, 255));
  first.reset();
  EXPECT_EQ(NavigatorBufferUses(), 1);
  // A destroyed navigator must also take itself out of its editor, which would otherwise keep a
  // dangling pointer.
  EXPECT_EQ(redEditor.Navigator(), nullptr);
  // Forces a new painting after the first navigator is gone, to show that the second one's buffer
  // did not go with it.
  second->Invalidate();
  second->Update();
  EXPECT_EQ(second->WindowSurface().Pixel(20, 20), RGB(0, 0, 255));
  second.reset();
  EXPECT_EQ(NavigatorBufferUses(), 0);
}

TEST(Navigators, AnEditorFreedFirstUnbindsItsNavigator) {
  TCaseNavigator navigator;
  {
    // The inner scope destroys the editor while the navigator lives on; afterwards a press and an
    // update must cope with having no editor.
    TCaseEditorWindow editor;
    navigator.SetCaseEditor(&editor);
  }
  EXPECT_EQ(navigator.CaseEditor(), nullptr);
  navigator.MouseDown(mbLeft, ssLeft, 10, 10);
  EXPECT_TRUE(navigator.Update());
}

}  // namespace
}  // namespace quaver::test
