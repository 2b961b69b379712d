// TDiagramPainter: draws an editor's document onto a canvas: the page grid,
// the visible tables, views, notes, shapes and links of the current area,
// and the selection handles; and measures tables and views for ShortView.
#pragma once

#include "CASE/designer/case_editor_window.h"

namespace quaver {

class TCaseTable;
class TCaseView;
class TCaseNote;
class TBackdropShape;

class TDiagramPainter {
 public:
  TDiagramPainter(TCaseEditorWindow& editor, TCanvas& canvas);
  // The update rectangle of the window, in client pixels.
  void Paint(const TRect& update);
  // The size a table or view takes in the current view, in document units.
  TDocPoint MeasureObject(TLinkableObject* object);

 private:
  struct TTableLayout;
  int32_t Len(double units) const;
  int32_t Round(double units) const;
  TPoint Pt(const TDocPoint& p) const;
  TRect ScreenRect(const TDocRect& r) const { return editor_.DocumentToScreenRect(r); }
  int32_t PenWidth(const TTunableObject* object) const;
  void SelectFont(const TTunableObject* object);
  std::string Caption(const std::string& name, const std::string& description) const;
  std::string CutDescription(const std::string& description) const;

  void DrawGrid(const TRect& update);
  void DrawObject(TGraphicalObject* object, const TRect& update);
  // The outline less the shadow strip, which is drawn here.
  TRect DrawShadow(const TLinkableObject* object, TRect r, bool rounded);
  void DrawLockMark(const TGraphicalObject* object, const TRect& r);
  void DrawTable(TCaseTable* table, const TRect& update);
  TTableLayout LayOutTable(TCaseTable* table);
  void DrawRows(TCaseTable* table, const TTableLayout& layout, const TRect& outline);
  void DrawClippedMarker(const TRect& outline, int32_t penWidth);
  void DrawView(TCaseView* view, const TRect& update);
  void DrawNote(TCaseNote* note, const TRect& update);
  void DrawShape(TBackdropShape* shape, bool ellipse);
  // The screen points a link's line runs through.
  std::vector<TPoint> LinkLine(TLink* link) const;
  void DrawTableLink(TLink* link);
  void DrawGeneralLink(TLink* link);
  void DrawPatternedLine(const std::vector<TPoint>& points, uint8_t style, const std::vector<TPoint>& ends);
  // The steps of a segment that lie within the clip, false for none.
  bool VisibleStretch(const TPoint& a, const TPoint& b, int64_t steps, int64_t& first, int64_t& last) const;
  void DrawLinkName(TLink* link);
  void DrawEnd(TLink* link, bool source, uint8_t style);
  void DrawHandles();

  TCaseEditorWindow& editor_;
  TCanvas& canvas_;
  TDocument& document_;
  double scale_;
};

}  // namespace quaver
