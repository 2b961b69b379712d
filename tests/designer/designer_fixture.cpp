/*
 * Places objects straight into the editor's document and turns short calls into the mouse and key
 * events a window would send. Objects added here bypass the editor's own creation modes, so a test
 * can set up a diagram without relying on the gestures it checks. Input goes through the editor's
 * handlers in window coordinates, while bounds and link points are in document units; the two
 * agree at scale 1 with no scrolling.
 */
#include <gtest/gtest.h>

#include "tests/designer/designer_fixture.h"

namespace quaver::test {

TCaseTable* DesignerTest::AddTable(const TDocRect& bounds, const std::string& name) {
  auto* table = new TCaseTable(document().Objects.get(), name, bounds);
  document().Objects->AddLast(table);
  return table;
}

TCaseNote* DesignerTest::AddNote(const TDocRect& bounds, const std::string& text) {
  auto* note = new TCaseNote(document().Objects.get(), text, bounds);
  note->Color = RGB(255, 255, 225);
  document().Objects->AddLast(note);
  return note;
}

TCaseView* DesignerTest::AddView(const TDocRect& bounds, const std::string& text) {
  auto* view = new TCaseView(document().Objects.get(), text, "", bounds);
  view->Color = RGB(207, 230, 250);
  document().Objects->AddLast(view);
  return view;
}

TLink* DesignerTest::AddLink(TLinkableObject* from, TLinkableObject* to, const std::vector<TDocPoint>& points,
                             bool polyline) {
  TBackdropCollection* objects = document().Objects.get();
  // Two tables get a TTableLink, any other pair a TGeneralLink. The link is handed the collection
  // and needs no AddLast here.
  TLink* link = dynamic_cast<TCaseTable*>(from) && dynamic_cast<TCaseTable*>(to)
                    ? static_cast<TLink*>(new TTableLink(objects, points, from, to, objects))
                    : new TGeneralLink(objects, points, from, to, objects);
  if (polyline) {
    link->Paths[0].Polyline = true;
    // The path was built before the flag was set, so it is rebuilt.
    link->RebuildPath(0);
  }
  return link;
}

int DesignerTest::LinkCount() {
  int count = 0;
  for (TDocumentMember* member : document().Objects->Members()) count += dynamic_cast<TLink*>(member) != nullptr;
  return count;
}

void DesignerTest::Click(int32_t x, int32_t y, TShiftState shift) {
  editor.MouseDown(mbLeft, shift, x, y);
  editor.MouseUp(mbLeft, shift, x, y);
}

void DesignerTest::Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, TShiftState shift) {
  editor.MouseDown(mbLeft, shift, x0, y0);
  // A halfway move precedes the last one, so gestures see more than one step.
  editor.MouseMove(shift, (x0 + x1) / 2, (y0 + y1) / 2);
  editor.MouseMove(shift, x1, y1);
  editor.MouseUp(mbLeft, shift, x1, y1);
}

void DesignerTest::Key(uint16_t key, TShiftState shift) {
  editor.KeyDown(key, shift);
  editor.KeyUp(key, shift);
}

}  // namespace quaver::test
