// Editing through synthetic input: one table of event scripts with the
// selection, geometry and mode they leave, and the keyboard, panning,
// locking and deleting cases beside it.
#include <gtest/gtest.h>

#include <functional>

#include "CASE/shapes.h"
#include "tests/designer/designer_fixture.h"

namespace quaver::test {
namespace {

enum TEventKind { evDown, evMove, evUp, evKey };
struct TEvent {
  TEventKind Kind;
  // For evKey, X carries the key code and Y is not used.
  int32_t X = 0, Y = 0;
  TShiftState Shift = 0;
};

class EditingTest : public DesignerTest {
 public:
  // The tables belong to the document, so after editor.Clear() this must run again before t1 or t2
  // is used.
  void SetUp() override {
    t1 = AddTable(DocRect(100, 100, 200, 200), "T1");
    t2 = AddTable(DocRect(300, 100, 400, 200), "T2");
  }
  void Run(const std::vector<TEvent>& events) {
    for (const TEvent& e : events) {
      switch (e.Kind) {
        // The left button counts as held during presses and moves, so ssLeft is added here; on the
        // release it is already up and only the script's own shift state is passed.
        case evDown: editor.MouseDown(mbLeft, e.Shift | ssLeft, e.X, e.Y); break;
        case evMove: editor.MouseMove(e.Shift | ssLeft, e.X, e.Y); break;
        case evUp: editor.MouseUp(mbLeft, e.Shift, e.X, e.Y); break;
        case evKey: Key(static_cast<uint16_t>(e.X), e.Shift); break;
      }
    }
  }
  std::vector<TDocPoint> Points(TLink* link) {
    std::vector<TDocPoint> result;
    for (int i = 0; i < link->PointCount(); ++i) result.push_back(link->GetPoint(i));
    return result;
  }
  TCaseTable *t1 = nullptr, *t2 = nullptr;
};

// Each case runs setup, then the events through Run, then check. The tables start again at (100,
// 100) and (300, 100) each time, which the numbers below rely on.
TEST_F(EditingTest, EventScripts) {
  struct Case {
    const char* name;
    // The functions take the fixture and look up t1 and t2 when called. The tables are replaced
    // for each case, so pointers captured while this array is built would be stale.
    std::function<void(EditingTest&)> setup;
    std::vector<TEvent> events;
    std::function<void(EditingTest&)> check;
  } cases[] = {
      {"shift-click on a selected table deselects it and moves nothing",
       [](EditingTest& t) { t.Click(150, 150); },
       {{evDown, 150, 150, ssShift}, {evMove, 170, 150, ssShift}, {evUp, 170, 150, ssShift}},
       [](EditingTest& t) {
         // The press took the table out of the selection, so the 20 pixel move that follows has
         // nothing to carry.
         EXPECT_EQ(t.editor.Selection.Count(), 0);
         EXPECT_EQ(t.t1->GetBounds().Left, 100);
         EXPECT_EQ(t.editor.EditMode, emSelect);
       }},
      {"a lone link is selected without a move",
       [](EditingTest& t) { t.AddLink(t.t1, t.t2, {{150, 150}, {350, 150}}); },
       {{evDown, 250, 150}, {evMove, 260, 160}, {evUp, 260, 160}},
       [](EditingTest& t) {
         ASSERT_EQ(t.editor.Selection.Count(), 1);
         // A link's handle is a TLinkResizer; the 10 pixel move neither shifts the tables nor
         // leaves a dragging mode behind.
         EXPECT_NE(dynamic_cast<TLinkResizer*>(t.editor.Selection[0]), nullptr);
         EXPECT_EQ(t.t1->GetBounds().Left, 100);
         EXPECT_EQ(t.editor.EditMode, emSelect);
       }},
      {"a link shift-clicked beside a selected table moves with it",
       [](EditingTest& t) {
         t.AddLink(t.t1, t.t2, {{150, 150}, {350, 150}});
         t.Click(150, 150);
       },
       {{evDown, 250, 150, ssShift}, {evMove, 255, 150, ssShift}, {evUp, 260, 150, ssShift}},
       [](EditingTest& t) {
         EXPECT_EQ(t.editor.Selection.Count(), 2);
         // The press at 250 and the release at 260 move the selected table by 10. The other table
         // is only the link's far end, not selected, and stays at 300.
         EXPECT_EQ(t.t1->GetBounds().Left, 110);
         EXPECT_EQ(t.t2->GetBounds().Left, 300);
       }},
      {"a press and release on one table without a bend makes no link",
       [](EditingTest& t) { t.editor.SetEditMode(emNewLink); },
       {{evDown, 150, 150}, {evMove, 160, 160}, {evUp, 150, 150}},
       [](EditingTest& t) {
         // The release lies on the table where the press was, with no bend between, so the gesture
         // is dropped and the editor returns to selecting.
         EXPECT_EQ(t.LinkCount(), 0);
         EXPECT_EQ(t.editor.EditMode, emSelect);
         EXPECT_FALSE(t.editor.MouseCapture());
       }},
      {"one bend point makes a self-link of three points",
       [](EditingTest& t) { t.editor.SetEditMode(emNewLink); },
       {{evDown, 150, 150}, {evUp, 150, 300}, {evMove, 160, 250}, {evUp, 150, 150}},
       [](EditingTest& t) {
         // The release at (150, 300) hits no table and so sets a bend instead of ending the link;
         // the release back on the table ends it. Start, bend and end make three points.
         ASSERT_EQ(t.LinkCount(), 1);
         TLink* link = dynamic_cast<TLink*>(t.document().Objects->Members().back());
         EXPECT_EQ(link->Source, t.t1);
         EXPECT_EQ(link->Destination, t.t1);
         EXPECT_EQ(link->PointCount(), 3);
         EXPECT_NE(dynamic_cast<TTableLink*>(link), nullptr);
         EXPECT_EQ(t.editor.EditMode, emSelect);
       }},
      {"a drag past the document's left edge stops at 0",
       [](EditingTest& t) { t.t1->SetBounds(DocRect(20, 100, 120, 200)); },
       {{evDown, 50, 150}, {evMove, 20, 150}, {evUp, -10, 150}},
       [](EditingTest& t) {
         // The drag asks for 60 to the left, which would put the edge at -40. The move is cut to
         // 20, so the table keeps its width of 100.
         EXPECT_EQ(t.t1->GetBounds().Left, 0);
         EXPECT_EQ(t.t1->GetBounds().Right, 100);
         EXPECT_EQ(t.editor.EditMode, emSelect);
       }},
      {"grip 3 dragged left of the left edge leaves 18 units",
       [](EditingTest& t) { t.Click(150, 150); },
       {{evDown, 200, 200}, {evMove, 60, 240}, {evMove, 50, 250}, {evUp, 50, 250}},
       [](EditingTest& t) {
         const TDocRect b = t.t1->GetBounds();
         EXPECT_EQ(b.Left, 100);
         // The right edge is held at 100 + 18 = 118 although the mouse went to 50. The bottom edge
         // has room and follows to 250.
         EXPECT_EQ(b.Right, 118);
         EXPECT_EQ(b.Bottom, 250);
         // The handle must follow the table, or its grips would be drawn and hit at the old size.
         EXPECT_EQ(t.editor.Selection[0]->GetBounds().Right, 118);
       }},
      {"a rubber band over a selected and an unselected table swaps them",
       [](EditingTest& t) { t.Click(150, 150); },
       {{evDown, 50, 50, ssShift}, {evMove, 300, 300, ssShift}, {evUp, 450, 250, ssShift}},
       [](EditingTest& t) {
         // The band from (50, 50) to (450, 250) takes in both tables. With Shift it toggles each:
         // the first leaves the selection and the second joins it.
         ASSERT_EQ(t.editor.Selection.Count(), 1);
         EXPECT_EQ(t.editor.Selection[0]->Object, t.t2);
         EXPECT_EQ(t.editor.EditMode, emSelect);
       }},
      {"Delete with the first link point current deletes nothing",
       [](EditingTest& t) {
         TLink* link = t.AddLink(t.t1, t.t2, {{150, 150}, {250, 300}, {350, 150}});
         t.editor.Selection.Add(link);
         t.editor.SetEditMode(emEditLinkPoints);
       },
       {{evKey, VK_DELETE}},
       [](EditingTest& t) {
         auto* link = dynamic_cast<TLink*>(t.editor.Selection[0]->Object);
         // The first point is an end of the link and cannot be deleted; the inner point chosen
         // next can.
         EXPECT_EQ(link->PointCount(), 3);
         t.editor.CurrentPoint = 1;
         t.Key(VK_DELETE);
         EXPECT_EQ(link->PointCount(), 2);
       }},
      {"both tables moved carry a four-point link's inner points",
       [](EditingTest& t) {
         t.AddLink(t.t1, t.t2, {{150, 150}, {250, 120}, {250, 180}, {350, 150}});
         t.Click(150, 150);
         t.Click(350, 150, ssShift);
       },
       {{evDown, 150, 150}, {evMove, 150, 170}, {evUp, 150, 200}},
       [](EditingTest& t) {
         TLink* link = dynamic_cast<TLink*>(t.document().Objects->Members().back());
         // Both ends move down by 50, so the inner points go with them: 120 to 170 and 180 to 230.
         EXPECT_EQ(link->GetPoint(1).Y, 170);
         EXPECT_EQ(link->GetPoint(2).Y, 230);
         // One table alone leaves them.
         t.Click(500, 350);
         t.Drag(150, 250, 160, 250);
         EXPECT_EQ(t.t1->GetBounds().Left, 110);
         EXPECT_EQ(link->GetPoint(1).X, 250);
         // With one table moved by 10, the end attached to it follows from 150 to 160 while the
         // inner point stays at 250.
         EXPECT_EQ(link->GetPoint(0).X, 160);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    // Clearing comes before SetUp, which adds the two tables to the emptied document.
    editor.Clear();
    SetUp();
    c.setup(*this);
    Run(c.events);
    c.check(*this);
    // Checked after each script: a gesture that kept the mouse would swallow the input that
    // follows it.
    EXPECT_FALSE(editor.MouseCapture());
  }
}

// A gesture of several events must leave exactly one snapshot, so that one undo takes back the
// whole of it. Drag, for instance, sends two moves before its release.
TEST_F(EditingTest, EveryChangeLeavesItsSnapshot) {
  struct Case {
    const char* name;
    std::function<void(EditingTest&)> action;
  } cases[] = {
      {"move", [](EditingTest& t) { t.Drag(150, 150, 170, 160); }},
      {"resize", [](EditingTest& t) {
         t.Click(150, 150);
         t.Drag(200, 200, 250, 260);
       }},
      {"new table", [](EditingTest& t) {
         t.editor.SetEditMode(emNewTable);
         t.Click(500, 300);
       }},
      {"new ellipse", [](EditingTest& t) {
         t.editor.SetEditMode(emNewEllipse);
         t.Click(500, 300);
       }},
      {"new link", [](EditingTest& t) {
         t.editor.SetEditMode(emNewLink);
         t.Drag(150, 150, 350, 150);
       }},
      {"delete", [](EditingTest& t) {
         t.Click(150, 150);
         t.Key(VK_DELETE);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editor.Clear();
    SetUp();
    // Runs after SetUp, so that placing the tables is not counted in the number taken next.
    document().ResetUndo();
    const size_t before = document().UndoSnapshots().size();
    c.action(*this);
    // Exactly one more: the selecting click before a resize or a delete must not add a snapshot of
    // its own.
    EXPECT_EQ(document().UndoSnapshots().size(), before + 1);
  }
}

TEST_F(EditingTest, NewObjectsAreCentredOnThePressAndTakeTheirDefaults) {
  editor.SetEditMode(emNewNote);
  int added = 0;
  editor.OnAfterAddObject = [&](TOwnedObject*) { ++added; };
  Click(500, 300);
  // New shapes go to the front of the members, before both tables, while the tests find new links
  // at the back.
  auto* note = dynamic_cast<TCaseNote*>(document().Objects->Members().front());
  ASSERT_NE(note, nullptr);
  // The note is 100 x 100 around the press at (500, 300): left 500 - 50 = 450, bottom 300 + 50 =
  // 350.
  EXPECT_EQ(note->GetBounds().Left, 450);
  EXPECT_EQ(note->GetBounds().Bottom, 350);
  EXPECT_TRUE(note->Shadow);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(editor.EditMode, emSelect);
  // With this set the editor stays in its drawing mode after placing an object, so several can be
  // placed in a row.
  editor.NoAutoSelect = true;
  editor.SetEditMode(emNewRectangle);
  Click(500, 100);
  EXPECT_NE(dynamic_cast<TRectangle*>(document().Objects->Members().front()), nullptr);
  EXPECT_EQ(editor.EditMode, emNewRectangle);
}

TEST_F(EditingTest, AutoRoutedLinksAreDrawnAsRoutes) {
  document().AutoRouteLinks = true;
  int traces = 0;
  editor.OnBeginTrace = [&](TOwnedObject*) { ++traces; };
  editor.SetEditMode(emNewLink);
  Drag(150, 150, 350, 150);
  ASSERT_EQ(LinkCount(), 1);
  TLink* link = dynamic_cast<TLink*>(document().Objects->Members().back());
  EXPECT_TRUE(link->IsPolyline());
  // Both tables lie at the same height, so the route is one level stretch without corners, yet it
  // still counts as a polyline.
  ASSERT_EQ(Points(link).size(), 2u);
  EXPECT_EQ(link->GetPoint(0).Y, link->GetPoint(1).Y);
  EXPECT_EQ(traces, 1);
}

TEST_F(EditingTest, SpacePansAndGivesTheModeBack) {
  // A drawing mode is chosen first so that the release of the space bar has something other than
  // emSelect to restore.
  editor.SetEditMode(emNewTable);
  editor.HorzScrollBar.SetPosition(100);
  editor.VertScrollBar.SetPosition(100);
  uint16_t space = VK_SPACE;
  editor.KeyDown(space, 0);
  EXPECT_EQ(editor.EditMode, emPan);
  EXPECT_EQ(editor.Cursor, editor.PanCursor);
  editor.MouseDown(mbLeft, ssLeft, 300, 200);
  EXPECT_EQ(editor.EditMode, emPanning);
  editor.MouseMove(ssLeft, 280, 190);
  // The document follows the mouse: 20 pixels to the left scroll from 100 to 120, and 10 upwards
  // scroll from 100 to 110.
  EXPECT_EQ(editor.HorzScrollBar.Position(), 120);
  EXPECT_EQ(editor.VertScrollBar.Position(), 110);
  editor.MouseUp(mbLeft, 0, 280, 190);
  // Space is still down, so the release ends the panning but not the pan mode.
  EXPECT_EQ(editor.EditMode, emPan);
  editor.KeyUp(space, 0);
  EXPECT_EQ(editor.EditMode, emNewTable);
  EXPECT_EQ(editor.Cursor, "crDefault");
  // Still the two tables: the press during the pan did not place one, although emNewTable was the
  // mode underneath.
  EXPECT_EQ(document().Objects->Count(), 2);
}

// Ctrl moves the table by one unit; Shift moves its right or bottom edge. The cases build on each
// other, each starting from the bounds the one before it left, so their order matters.
TEST_F(EditingTest, CtrlArrowsMoveAndShiftArrowsResize) {
  Click(150, 150);
  struct Case {
    uint16_t key;
    TShiftState shift;
    TDocRect bounds;
  } cases[] = {{VK_RIGHT, ssCtrl, DocRect(101, 100, 201, 200)}, {VK_UP, ssCtrl, DocRect(101, 99, 201, 199)},
               {VK_DOWN, ssShift, DocRect(101, 99, 201, 200)},  {VK_LEFT, ssShift, DocRect(101, 99, 200, 200)}};
  for (const Case& c : cases) {
    Key(c.key, c.shift);
    EXPECT_TRUE(SameDocRect(t1->GetBounds(), c.bounds)) << c.key << " " << c.shift;
  }
  // Never below 18 units.
  t1->SetBounds(DocRect(100, 100, 118, 118));
  Key(VK_LEFT, ssShift);
  EXPECT_EQ(t1->GetBounds().Right, 118);
}

// A selection wider than the document cannot move right or left: each
// move keeps it where it is in that direction and never turns round; the
// other direction moves as asked.
TEST_F(EditingTest, ASelectionWiderThanTheDocumentNeverMovesBackwards) {
  struct Case {
    const char* what;
    std::function<void(EditingTest&)> move;
    // Where t1 ends up. A move of -150 stops after 100, at 0, and the drag by (30, 20) keeps left
    // at 100 while top goes to 120.
    double left, top;
  } cases[] = {
      {"keyboard move right and down", [](EditingTest& t) { t.editor.MoveSelectionBy(7, 3); }, 100, 103},
      {"keyboard move left", [](EditingTest& t) { t.editor.MoveSelectionBy(-5, 0); }, 95, 100},
      {"keyboard move left past the edge", [](EditingTest& t) { t.editor.MoveSelectionBy(-150, 0); }, 0, 100},
      {"Ctrl+Right", [](EditingTest& t) { t.Key(VK_RIGHT, ssCtrl); }, 100, 100},
      {"a drag right and down", [](EditingTest& t) { t.Drag(150, 150, 180, 170); }, 100, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case moved the tables, so both are put back and selected anew.
    t1->SetBounds(DocRect(100, 100, 200, 200));
    t2->SetBounds(DocRect(300, 100, 400, 200));
    // The selection runs from 100 to 400, past the right edge of a document
    // 350 units wide.
    document().SetSize(350, 1000);
    editor.ClearSelection();
    Click(150, 150);
    Click(350, 150, ssShift);
    ASSERT_EQ(editor.Selection.Count(), 2);
    c.move(*this);
    EXPECT_EQ(t1->GetBounds().Left, c.left);
    EXPECT_EQ(t1->GetBounds().Top, c.top);
    // The second table stays 200 to the right of the first: the whole selection moves by one
    // shared amount.
    EXPECT_EQ(t2->GetBounds().Left, c.left + 200);
    EXPECT_EQ(t2->GetBounds().Top, c.top);
  }
}

// A locked table can still be selected, so dragging, Ctrl+arrow and Shift+arrow are each tried on
// a real selection. The last drag starts at the bottom right corner, where an unlocked table would
// be resized.
TEST_F(EditingTest, ALockedSelectionDoesNotMove) {
  t1->Locked = true;
  Click(150, 150);
  ASSERT_EQ(editor.Selection.Count(), 1);
  Drag(150, 150, 250, 250);
  Key(VK_RIGHT, ssCtrl);
  Key(VK_DOWN, ssShift);
  EXPECT_TRUE(SameDocRect(t1->GetBounds(), DocRect(100, 100, 200, 200)));
  // No grips either.
  Drag(200, 200, 260, 260);
  EXPECT_TRUE(SameDocRect(t1->GetBounds(), DocRect(100, 100, 200, 200)));
}

TEST_F(EditingTest, DeletingALinkWithItsObjectFreesItOnce) {
  TLink* link = AddLink(t1, t2, {{150, 150}, {350, 150}});
  // The table first: the link goes with it, and its handle before it.
  editor.Selection.Add(t1);
  // Deleting the table removes this link as well, so DeleteSelection must not reach for the link
  // again when its turn comes.
  editor.Selection.Add(link);
  editor.Selection.Add(t2);
  editor.DeleteSelection();
  EXPECT_EQ(document().Objects->Count(), 0);
  EXPECT_EQ(editor.Selection.Count(), 0);
  // Painting walks the selection and the objects, so a pointer left to a deleted one would be used
  // here.
  editor.Update();
}

TEST_F(EditingTest, RemovingAnObjectDropsItsHandleAndItsLinksHandles) {
  TCaseTable* t3 = AddTable(DocRect(100, 300, 200, 400));
  TLink* link = AddLink(t1, t2, {{150, 150}, {350, 150}});
  editor.Selection.Add(link);
  editor.Selection.Add(t1);
  editor.Selection.Add(t3);
  // The link hangs on t1 and is removed with it. Both handles must go, which leaves t3 alone in
  // the selection.
  document().Objects->Remove(t1, true);
  ASSERT_EQ(editor.Selection.Count(), 1);
  EXPECT_EQ(editor.Selection[0]->Object, t3);
  editor.Update();
  // A cleared document takes the selection with it.
  editor.Clear();
  EXPECT_EQ(editor.Selection.Count(), 0);
  editor.Update();
}

TEST_F(EditingTest, LinkPointModeWithoutOneSelectedLinkDoesNothing) {
  Click(150, 150);
  editor.SetEditMode(emEditLinkPoints);
  // The press is at the table's bottom right corner, which in emSelect would start a resize. With
  // a table selected instead of a link, neither the drag nor Delete may change anything.
  editor.MouseDown(mbLeft, ssLeft, 200, 200);
  editor.MouseMove(ssLeft, 250, 250);
  editor.MouseUp(mbLeft, 0, 250, 250);
  EXPECT_TRUE(SameDocRect(t1->GetBounds(), DocRect(100, 100, 200, 200)));
  Key(VK_DELETE);
  EXPECT_EQ(document().Objects->Count(), 2);
}

TEST_F(EditingTest, AGestureOutlineDrawnTwiceLeavesTheWindowAsItWas) {
  editor.Update();
  // Taken after an Update, so that the bytes compared are those of a finished painting.
  const std::string before = editor.WindowSurface().PixelBytes();
  editor.MouseDown(mbLeft, ssLeft, 450, 300);
  editor.MouseMove(ssLeft, 500, 350);
  EXPECT_NE(editor.WindowSurface().PixelBytes(), before);
  editor.MouseMove(ssLeft, 550, 390);
  editor.MouseUp(mbLeft, 0, 550, 390);
  // Each step must erase the outline drawn before it, down to the last byte. The band from (450,
  // 300) to (550, 390) touches neither table; selecting one would add grips and change the window.
  EXPECT_EQ(editor.WindowSurface().PixelBytes(), before);
}

}  // namespace
}  // namespace quaver::test
