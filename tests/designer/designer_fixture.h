// Helpers of the diagram editor tests: an editor on a client area with
// tables, notes, views and links placed by hand, and input as a host's
// window delivers it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CASE/case_table.h"
#include "CASE/designer/case_editor_window.h"
#include "CASE/link.h"

namespace quaver::test {

class DesignerTest : public testing::Test {
 public:
  DesignerTest() { editor.SetClientSize(600, 400); }

  TCaseTable* AddTable(const TDocRect& bounds, const std::string& name = "");
  TCaseNote* AddNote(const TDocRect& bounds, const std::string& text = "");
  TCaseView* AddView(const TDocRect& bounds, const std::string& text = "");
  TLink* AddLink(TLinkableObject* from, TLinkableObject* to, const std::vector<TDocPoint>& points,
                 bool polyline = false);
  int LinkCount();
  // A press and release at one point.
  void Click(int32_t x, int32_t y, TShiftState shift = 0);
  void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, TShiftState shift = 0);
  void Key(uint16_t key, TShiftState shift = 0);
  TDocument& document() { return *editor.Document; }

  TCaseEditorWindow editor;
};

}  // namespace quaver::test
