/*
 * Paints an editor's document onto a canvas and measures tables and views for their sizes. Paint
 * clears the update area, draws the grid, passes the members to DrawObject from last to first and
 * puts the handles on top. DrawObject picks the drawing method by the object's class. The methods
 * share the canvas's pen, brush, font and clip, so each must set what it uses and give back the
 * clip it narrows. LayOutTable serves both drawing and measuring, which keeps a table's measured
 * size in step with its picture.
 */
#include "CASE/designer/diagram_painter.h"

#include <algorithm>
#include <cmath>

#include "CASE/case_table.h"
#include "CASE/link.h"
#include "CASE/shapes.h"

namespace quaver {

namespace {

constexpr TColor kLockColor = RGB(255, 0, 0);
constexpr TColor kShadowColor = RGB(128, 128, 128);  // the stock grey brush
// Text that is too long ends in an ellipsis, and DT_NOPREFIX keeps an ampersand in a name as a
// plain character.
constexpr uint32_t kLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
// The most grid lines one paint draws, whatever the spacing.
constexpr int kMaxGridLines = 100000;

// The symbols at one end of a table link.
enum TEndSymbol : uint8_t { esDot = 1, esArrow = 2, esBar = 4, esCrow = 8, esInnerCircle = 16, esOuterCircle = 32,
                            esInnerDot = 64, esDiamond = 128 };
struct TEndStyle {
  uint8_t Source, Destination;
};
// A link's end style is the row number. DrawTableLink reads Source by the source style and
// Destination by the destination style, so the two ends may use different rows. Row 0 marks only a
// source end and row 1 only a destination end.
constexpr TEndStyle kEndStyles[12] = {
    {esDot, 0},
    {0, esArrow},
    {esBar, esBar},
    {esBar | esCrow, esBar | esCrow},
    {esInnerCircle, esInnerCircle},
    {esCrow | esInnerCircle, esCrow | esInnerCircle},
    {esDiamond, esDiamond},
    {esBar | esOuterCircle, esBar | esOuterCircle},
    {esCrow | esBar | esOuterCircle, esCrow | esBar | esOuterCircle},
    {esInnerDot, esInnerDot},
    {0, 0},
    {esCrow, 0},
};

TDocPoint Add(const TDocPoint& a, const TDocPoint& b, double k = 1) { return {a.X + b.X * k, a.Y + b.Y * k}; }
TDocPoint Sub(const TDocPoint& a, const TDocPoint& b) { return {a.X - b.X, a.Y - b.Y}; }
// A vector with no length gives zero instead of a division by zero, so symbols built on it
// collapse to a point.
TDocPoint Unit(const TDocPoint& v) {
  const double length = std::hypot(v.X, v.Y);
  return length < 1e-12 ? TDocPoint{} : TDocPoint{v.X / length, v.Y / length};
}

}  // namespace

// What DrawRows needs to place a table's contents, in pixels at the current scale_. Columns is
// indexed by column and then by field, and Widths runs parallel to it.
struct TDiagramPainter::TTableLayout {
  std::string Caption;
  int32_t CaptionHeight = 0, RowHeight = 0, Margin = 0;
  bool Symbols = false;
  int SymbolColumns = 0;
  int32_t ImageSize = 0, ImageGap = 0;
  std::vector<std::vector<std::string>> Columns;
  std::vector<int32_t> Widths;
  int32_t RowsWidth() const {
    // The 3 pixels stand in for the symbol columns when there are none. DrawRows starts its text
    // by the same formula, so both must change together. Two symbol columns of 12 with gaps of 2
    // take 28 pixels.
    int32_t width = SymbolColumns * (ImageSize + ImageGap) + (SymbolColumns > 0 ? 0 : 3);
    for (int32_t w : Widths) width += w;
    return width;
  }
};

// The scale is copied here and governs lengths and fonts only; Pt asks the editor for positions
// and does not read scale_.
TDiagramPainter::TDiagramPainter(TCaseEditorWindow& editor, TCanvas& canvas)
    : editor_(editor), canvas_(canvas), document_(*editor.Document), scale_(editor.Scale) {}

int32_t TDiagramPainter::Len(double units) const { return ScaledLength(units, scale_); }
int32_t TDiagramPainter::Round(double units) const { return SaturatedTrunc(units * scale_ + 0.5); }

TPoint TDiagramPainter::Pt(const TDocPoint& p) const {
  TPoint s;
  editor_.DocumentToScreen(p.X, p.Y, s.X, s.Y);
  return s;
}

// A thin border at a small scale still gets one pixel.
int32_t TDiagramPainter::PenWidth(const TTunableObject* object) const { return std::max(1, Len(object->BorderWidth)); }

void TDiagramPainter::SelectFont(const TTunableObject* object) {
  TCanvasFont font = FontFromLogFont(object->Font.Bytes);
  font.CharSet = static_cast<uint8_t>(document_.FontCharset);
  // A small scale can bring the height to 0, as 12 at 0.05 does; DrawLinkName tests for that.
  font.Height = SaturatedTrunc(font.Height * scale_);
  font.Color = object->FontColor;
  canvas_.Font = font;
}

std::string TDiagramPainter::CutDescription(const std::string& description) const {
  // A negative limit counts as 0 and leaves no description.
  return description.substr(0, static_cast<size_t>(std::max(0, document_.MaximalDescriptionLength)));
}

std::string TDiagramPainter::Caption(const std::string& name, const std::string& description) const {
  // Bit 1 of HeaderContents asks for the name and bit 2 for the description. The colon appears
  // only between two texts that are not empty: "Orders" and "open" give "Orders: open", while an
  // empty description leaves "Orders".
  std::string caption = (document_.HeaderContents & 1) ? name : "";
  if (document_.HeaderContents & 2) {
    const std::string cut = CutDescription(description);
    caption += (!caption.empty() && !cut.empty() ? ": " : "") + cut;
  }
  return caption;
}

// ---- the whole picture ----

void TDiagramPainter::Paint(const TRect& update) {
  canvas_.SetClipRect(update);
  canvas_.Brush = {clWindow, bsSolid};
  canvas_.FillRect(update);
  DrawGrid(update);
  std::vector<TDocumentMember*> members = document_.Objects->Members();
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (auto* object = dynamic_cast<TGraphicalObject*>(*it)) DrawObject(object, update);
  DrawHandles();
  canvas_.ClearClip();
}

void TDiagramPainter::DrawGrid(const TRect& update) {
  // A spacing near zero would put line after line on the same pixel until the loop reached its
  // cap.
  if (editor_.PPGStyle == 5 || std::fabs(editor_.PPGWidth) < 1e-6 || std::fabs(editor_.PPGHeight) < 1e-6) return;
  canvas_.Pen = {static_cast<TColor>(editor_.PPGColor), 1,
                 editor_.PPGStyle >= 0 && editor_.PPGStyle <= 6 ? static_cast<TPenStyle>(editor_.PPGStyle) : psSolid,
                 pmCopy};
  // Turns thousandths of a millimetre into pixels. Each position is multiplied out before it is
  // truncated, so errors do not add up: at 96 pixels per inch a spacing of 10000 gives 37 and then
  // 75, not 74.
  const double perInch = TCanvas::PixelsPerInch / 25.4 / 1000;
  for (int k = 1; k <= kMaxGridLines; ++k) {
    int32_t x, y;
    editor_.DocumentToScreen(SaturatedTrunc(k * editor_.PPGWidth * perInch), 0, x, y);
    if (x >= update.Right) break;
    canvas_.MoveTo(x, y);
    canvas_.LineTo(x, editor_.ClientHeight());
  }
  for (int k = 1; k <= kMaxGridLines; ++k) {
    int32_t x, y;
    editor_.DocumentToScreen(0, SaturatedTrunc(k * editor_.PPGHeight * perInch), x, y);
    if (y >= update.Bottom) break;
    canvas_.MoveTo(x, y);
    canvas_.LineTo(editor_.ClientWidth(), y);
  }
}

void TDiagramPainter::DrawObject(TGraphicalObject* object, const TRect& update) {
  const TRect screen = ScreenRect(object->GetBounds());
  // A link's bounds may be flat: widen them by a pixel to test the update.
  if (IntersectRect({screen.Left - 1, screen.Top - 1, screen.Right + 1, screen.Bottom + 1}, update).IsEmpty()) return;
  if (!object->IsVisible()) return;
  // Masking the tables also hides the links, which would otherwise join objects that are not
  // drawn.
  const bool linksMasked = editor_.GetMaskTables() || editor_.GetMaskLinks();
  if (auto* shape = dynamic_cast<TBackdropShape*>(object)) {
    DrawShape(shape, dynamic_cast<TEllipse*>(object) != nullptr);
  } else if (auto* table = dynamic_cast<TCaseTable*>(object)) {
    if (!editor_.GetMaskTables()) DrawTable(table, update);
  } else if (auto* note = dynamic_cast<TCaseNote*>(object)) {
    if (!editor_.GetMaskNotes()) DrawNote(note, update);
  } else if (auto* view = dynamic_cast<TCaseView*>(object)) {
    if (!editor_.GetMaskViews()) DrawView(view, update);
  } else if (auto* link = dynamic_cast<TTableLink*>(object)) {
    if (!linksMasked) DrawTableLink(link);
  } else if (auto* general = dynamic_cast<TGeneralLink*>(object)) {
    if (!linksMasked) DrawGeneralLink(general);
  }
  // Whatever clip the object's method left, the next object starts with the whole update area.
  canvas_.SetClipRect(update);
}

// Draws the shadow inside the object's bounds and returns the smaller outline left for the object
// itself. With an offset of 4, bounds of 0, 0, 100, 60 give an outline of 0, 0, 96, 56. A caller
// must draw into the returned rectangle, and only after this call, because the rounded shadow is a
// full shape that the object has to cover.
TRect TDiagramPainter::DrawShadow(const TLinkableObject* object, TRect r, bool rounded) {
  if (!object->Shadow) return r;
  const int32_t offset = Len(4);
  const TRect outline{r.Left, r.Top, r.Right - offset, r.Bottom - offset};
  canvas_.Brush = {kShadowColor, bsSolid};
  if (rounded) {
    // No border on the shadow; the pen stays clear afterwards, so the caller sets its own before
    // drawing.
    canvas_.Pen.Style = psClear;
    canvas_.RoundRect({r.Left + offset, r.Top + offset, r.Right, r.Bottom}, Len(20), Len(20));
  } else {
    canvas_.FillRect({outline.Right, r.Top + offset, r.Right, r.Bottom});
    canvas_.FillRect({r.Left + offset, outline.Bottom, r.Right, r.Bottom});
  }
  return outline;
}

void TDiagramPainter::DrawLockMark(const TGraphicalObject* object, const TRect& r) {
  if (!object->IsLocked()) return;
  canvas_.Pen = {kLockColor, 1, psSolid, pmCopy};
  canvas_.Brush = {kLockColor, bsSolid};
  canvas_.Rectangle({r.Left + Len(5), r.Top + Len(5), r.Left + Len(10), r.Top + Len(10)});
}

// ---- tables ----

TDiagramPainter::TTableLayout TDiagramPainter::LayOutTable(TCaseTable* table) {
  TTableLayout layout;
  // The text measurements below depend on this font. It also stays selected on the canvas, and
  // DrawTable draws the caption and rows with it.
  SelectFont(table);
  layout.Caption = Caption(table->Name, table->Description);
  // "Lp" gives an empty caption the height of a normal line, so the band does not vanish. A text
  // height of 16 makes a band of 24.
  layout.CaptionHeight = SaturatedTrunc(1.5 * canvas_.TextHeight(layout.Caption.empty() ? "Lp" : layout.Caption));
  // Half of the border lies inside the outline; 3 more pixels keep the text off it.
  layout.Margin = PenWidth(table) / 2 + 3;
  layout.RowHeight = canvas_.TextHeight("Lp");
  // At scale 1 a row is at least as high as the 12-pixel symbols set below.
  if (std::fabs(scale_ - 1) < 1e-4) layout.RowHeight = std::max(layout.RowHeight, 12);
  const uint8_t rows = document_.RowContents;
  layout.Symbols = (rows & (32 | 16)) && !editor_.KeysImgList.empty();
  const TCKey* primary = table->Keys.GetPrimaryKey();
  const bool unitScale = std::fabs(scale_ - 1) < 1e-4;
  layout.ImageSize = unitScale ? 12 : layout.RowHeight - 4;
  layout.ImageGap = unitScale ? 2 : 5;
  bool anyNotNull = false;
  for (int i = 0; i < table->Fields.Count(); ++i) anyNotNull = anyNotNull || table->Fields.Items(i)->NotNull;
  // The order here is the order of the columns from left to right, and each Flag is a bit of
  // RowContents. The not-null column is left out when no field would fill it.
  struct TColumnKind {
    uint8_t Flag;
    bool Present;
  } kinds[] = {{1, true}, {64, true}, {4, true}, {8, anyNotNull}, {2, true}};
  for (const TColumnKind& kind : kinds)
    if ((rows & kind.Flag) && kind.Present) layout.Columns.emplace_back();
  for (int i = 0; i < table->Fields.Count(); ++i) {
    const TCField* field = table->Fields.Items(i);
    int symbols = 0;
    if (layout.Symbols && (rows & 32) && primary && primary->Columns.IndexOf(field->Name) >= 0) ++symbols;
    if (layout.Symbols && (rows & 16) && table->Keys.IsForeignKeyColumn(field->Name)) ++symbols;
    // The widest need of all fields is reserved, so the texts of fields with fewer symbols still
    // line up.
    layout.SymbolColumns = std::max(layout.SymbolColumns, symbols);
    size_t column = 0;
    for (const TColumnKind& kind : kinds) {
      // This must be the same test that created the columns above, or column would run out of step
      // and entries would land in the wrong list.
      if (!(rows & kind.Flag) || !kind.Present) continue;
      std::string entry;
      switch (kind.Flag) {
        case 1: entry = field->Name; break;
        case 64: entry = field->Domain; break;
        case 4:
          entry = ModelTypeText(field->FieldType, field->Size, field->SubType, field->Scale, field->Precision);
          break;
        case 8: entry = field->NotNull ? "NN" : ""; break;
        default: entry = CutDescription(field->Description); break;
      }
      // Empty entries are stored too. Every column thus has one entry per field, which lets
      // DrawRows index it by the field's number.
      layout.Columns[column++].push_back(entry);
    }
  }
  for (const std::vector<std::string>& column : layout.Columns) {
    int32_t width = 0;
    for (const std::string& entry : column) width = std::max(width, canvas_.TextWidth(entry));
    // The width of "Lp" is the gap to the next column.
    layout.Widths.push_back(width + canvas_.TextWidth("Lp"));
  }
  return layout;
}

void TDiagramPainter::DrawTable(TCaseTable* table, const TRect& update) {
  TRect r = DrawShadow(table, ScreenRect(table->GetBounds()), false);
  const int32_t penWidth = PenWidth(table);
  canvas_.Pen = {table->BorderColor, penWidth, psSolid, pmCopy};
  canvas_.Brush = {table->Color, bsSolid};
  canvas_.Rectangle(r);
  const TTableLayout layout = LayOutTable(table);
  const TRect band{r.Left, r.Top, r.Right, std::min(r.Bottom, r.Top + layout.CaptionHeight)};
  canvas_.Pen = {table->BorderColor, penWidth, psSolid, pmCopy};
  canvas_.Brush = {table->Color, bsSolid};
  canvas_.Rectangle(band);
  // Long contents must not spill over the neighbours, and intersecting with the update area keeps
  // the drawing inside what is being repainted.
  canvas_.SetClipRect(IntersectRect(r, update));
  TRect text = band;
  canvas_.DrawText(layout.Caption, text, kLine | DT_CENTER);
  // Rows of 2 pixels or less could not be read and are skipped.
  if (!document_.ShortView && layout.RowHeight > 2) DrawRows(table, layout, r);
  canvas_.SetClipRect(update);
  DrawLockMark(table, r);
}

void TDiagramPainter::DrawRows(TCaseTable* table, const TTableLayout& layout, const TRect& outline) {
  const int32_t top = std::min(outline.Bottom, outline.Top + layout.CaptionHeight) + layout.Margin;
  const int32_t left = outline.Left + layout.Margin, right = outline.Right - layout.Margin;
  const TCKey* primary = table->Keys.GetPrimaryKey();
  const uint8_t rows = document_.RowContents;
  for (int i = 0; i < table->Fields.Count(); ++i) {
    const TCField* field = table->Fields.Items(i);
    const int32_t y = top + i * layout.RowHeight;
    if (layout.Symbols) {
      std::vector<int> images;
      const int position = primary && (rows & 32) ? primary->Columns.IndexOf(field->Name) : -1;
      // The position within the primary key is also the image number, so key columns after the
      // eighth get no symbol.
      if (position >= 0 && position <= 7) images.push_back(position);
      if ((rows & 16) && table->Keys.IsForeignKeyColumn(field->Name)) images.push_back(9);
      for (size_t k = 0; k < images.size(); ++k) {
        // The foreign-key symbol takes the second column when two are reserved.
        const int column = images[k] == 9 && layout.SymbolColumns == 2 ? 1 : static_cast<int>(k);
        const int32_t x = left + column * (layout.ImageSize + layout.ImageGap);
        const TRect place{x, y + (layout.RowHeight - layout.ImageSize) / 2, x + layout.ImageSize,
                          y + (layout.RowHeight - layout.ImageSize) / 2 + layout.ImageSize};
        canvas_.Brush = {table->Color, bsSolid};
        canvas_.FillRect(place);
        // The image list may be shorter than the numbers used here; such a symbol leaves only its
        // filled place.
        if (images[k] < static_cast<int>(editor_.KeysImgList.size()))
          canvas_.StretchDraw(place, editor_.KeysImgList[images[k]]);
      }
    }
    int32_t x = left + layout.SymbolColumns * (layout.ImageSize + layout.ImageGap) + (layout.SymbolColumns > 0 ? 0 : 3);
    for (size_t c = 0; c < layout.Columns.size(); ++c) {
      // The cell runs to the table's right edge rather than to the end of its column. Columns were
      // measured to fit, so an ellipsis shows only where the table itself is too narrow.
      TRect cell{x, y, right, y + layout.RowHeight};
      canvas_.DrawText(layout.Columns[c][i], cell, kLine);
      x += layout.Widths[c];
    }
  }
  // The sum is taken in 64 bits because many rows at a large scale could overflow 32. With top at
  // 30, ten rows of 16 end at 190, so an outline ending at 150 gets the marker.
  const int64_t rowsBottom = static_cast<int64_t>(top) + static_cast<int64_t>(table->Fields.Count()) * layout.RowHeight;
  if (rowsBottom > outline.Bottom && document_.MarkClippedTables) DrawClippedMarker(outline, PenWidth(table));
}

void TDiagramPainter::DrawClippedMarker(const TRect& outline, int32_t penWidth) {
  // The inset keeps the box clear of the border. At scale 1 with a pen of 1 it is 2, so in an
  // outline ending at 100 the box spans 88 to 98.
  const int32_t inset = penWidth + SaturatedTrunc(scale_ + 0.5), side = Round(10);
  const TRect box{outline.Right - inset - side, outline.Bottom - inset - side, outline.Right - inset,
                  outline.Bottom - inset};
  canvas_.Pen = {clBlack, 1, psSolid, pmCopy};
  canvas_.Brush = {RGB(255, 255, 206), bsSolid};
  canvas_.Rectangle(box);
  canvas_.Brush = {clBlack, bsSolid};
  canvas_.Polygon({{box.Left + Round(2), box.Top + Round(4)},
                   {box.Right - Round(2), box.Top + Round(4)},
                   {(box.Left + box.Right) / 2, box.Bottom - Round(3)}});
}

// ---- views, notes and shapes ----

void TDiagramPainter::DrawView(TCaseView* view, const TRect& update) {
  TRect r = DrawShadow(view, ScreenRect(view->GetBounds()), true);
  const int32_t corner = Len(20);
  canvas_.Pen = {view->BorderColor, PenWidth(view), psSolid, pmCopy};
  canvas_.Brush = {view->Color, bsSolid};
  canvas_.RoundRect(r, corner, corner);
  SelectFont(view);
  const std::string caption = Caption(view->Name, view->Description);
  const int32_t textHeight = canvas_.TextHeight(caption.empty() ? "Lp" : caption);
  // The dividing line must not cross the rounded corners, whose radius is half of corner, so the
  // band is at least that high.
  const int32_t bandHeight = std::max(SaturatedTrunc(1.5 * textHeight), corner / 2);
  canvas_.SetClipRect(IntersectRect(r, update));
  // With no room for a band and a body, the caption takes the whole view and the text is dropped.
  if (bandHeight > r.Height()) {
    TRect all = r;
    canvas_.DrawText(caption, all, kLine | DT_CENTER);
  } else {
    const int32_t bandBottom = r.Top + bandHeight;
    canvas_.MoveTo(r.Left, bandBottom);
    canvas_.LineTo(r.Right, bandBottom);
    // Narrowed so the text keeps clear of the rounded corners.
    const double c = corner / 2.0, o = (bandHeight - textHeight) / 2.0 + textHeight - (bandHeight - c);
    int32_t narrow = 0;
    // Here c is the corner radius and o is how far the text's top lies above the corner's centre;
    // the arc at that height is this far in from the side. For a corner of 20, text of 16 and a
    // band of 24, c is 10 and o is 6, so the text moves in by 10 - 8 = 2. With o at or below 0 the
    // text starts under the curve and needs no narrowing.
    if (o > 0) narrow = SaturatedTrunc(c - std::sqrt(std::max(0.0, c * c - o * o)) + 0.5);
    TRect text{r.Left + narrow, r.Top, r.Right - narrow, bandBottom};
    canvas_.DrawText(caption, text, kLine | DT_CENTER);
    TRect body{r.Left + 2, bandBottom + 2, r.Right - 2, r.Bottom - 2};
    canvas_.DrawText(view->Text, body, DT_WORDBREAK | DT_NOPREFIX);
  }
  canvas_.SetClipRect(update);
  DrawLockMark(view, r);
}

void TDiagramPainter::DrawNote(TCaseNote* note, const TRect& update) {
  TRect r = DrawShadow(note, ScreenRect(note->GetBounds()), false);
  canvas_.Pen = {note->BorderColor, PenWidth(note), psSolid, pmCopy};
  canvas_.Brush = {note->Color, bsSolid};
  canvas_.Rectangle(r);
  SelectFont(note);
  canvas_.SetClipRect(IntersectRect(r, update));
  TRect measure{r.Left, r.Top, r.Right, r.Top};
  // DT_CALCRECT only measures. The height is needed because DT_VCENTER works for single lines
  // alone, while a note wraps.
  const int32_t height = canvas_.DrawText(note->Text, measure, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX | DT_CALCRECT);
  // Text of 30 in a note of 40 starts 5 pixels down. Taller text starts above the note and is cut
  // by the canvas clip, which still holds although DT_NOCLIP frees the text from its own
  // rectangle.
  TRect text{r.Left, r.Top + (r.Height() - height) / 2, r.Right, r.Bottom};
  canvas_.DrawText(note->Text, text, DT_WORDBREAK | DT_CENTER | DT_NOPREFIX | DT_NOCLIP);
  canvas_.SetClipRect(update);
  DrawLockMark(note, r);
}

void TDiagramPainter::DrawShape(TBackdropShape* shape, bool ellipse) {
  const int32_t penWidth = PenWidth(shape), half = penWidth / 2;
  const TRect s = ScreenRect(shape->GetBounds());
  // A pen draws centred on its line, so the shape moves in by half the width to keep the stroke
  // within its bounds.
  const TRect r{s.Left + half, s.Top + half, s.Right - half, s.Bottom - half};
  canvas_.Pen = {shape->BorderColor, penWidth, psSolid, pmCopy};
  canvas_.Brush.Style = bsClear;
  if (ellipse)
    canvas_.Ellipse(r);
  else
    canvas_.Rectangle(r);
}

// ---- links ----

std::vector<TPoint> TDiagramPainter::LinkLine(TLink* link) const {
  std::vector<TPoint> points;
  // A polyline link is drawn through its stored points, other links through the draw points they
  // supply.
  const bool polyline = link->IsPolyline();
  const int count = polyline ? link->PointCount() : link->DrawPointCount();
  for (int i = 0; i < count; ++i) points.push_back(Pt(polyline ? link->GetPoint(i) : link->GetDrawPoint(i)));
  return points;
}

void TDiagramPainter::DrawGeneralLink(TLink* link) {
  const std::vector<TPoint> points = LinkLine(link);
  canvas_.Pen = {link->BorderColor, std::max(1, Len(link->BorderWidth)), psDot, pmCopy};
  canvas_.Brush.Style = bsClear;
  canvas_.Polyline(points);
}

void TDiagramPainter::DrawTableLink(TLink* link) {
  const std::vector<TPoint> points = LinkLine(link);
  // The fallback below takes the first and last point, which an empty list does not have.
  if (points.size() < 2) return;
  canvas_.Pen = {link->BorderColor, std::max(1, Len(link->BorderWidth)), psSolid, pmCopy};
  const bool ends = link->EndsValid();
  DrawPatternedLine(points, link->LineStyle,
                    ends ? std::vector<TPoint>{Pt(link->GetSourceEnd()), Pt(link->GetDestinationEnd())}
                         : std::vector<TPoint>{points.front(), points.back()});
  DrawLinkName(link);
  // The symbols are built from the link's end points and corners, so without valid ends only the
  // line and the name are drawn.
  if (!ends) return;
  canvas_.Brush = {link->BorderColor, bsSolid};
  // A style beyond the table draws no symbol and is never used as an index.
  DrawEnd(link, true, link->SourceEndStyle < 12 ? kEndStyles[link->SourceEndStyle].Source : 0);
  DrawEnd(link, false, link->DestinationEndStyle < 12 ? kEndStyles[link->DestinationEndStyle].Destination : 0);
}

void TDiagramPainter::DrawPatternedLine(const std::vector<TPoint>& points, uint8_t style,
                                        const std::vector<TPoint>& ends) {
  if (style == 0) {
    canvas_.Polyline(points);
    return;
  }
  // Dash 10, gap 5; or dash 10, gap 5, dot 3, gap 5; in pixels.
  std::vector<std::pair<int32_t, bool>> pattern = {{Len(10), true}, {Len(5), false}};
  if (style == 2) pattern.insert(pattern.end(), {{Len(3), true}, {Len(5), false}});
  int64_t period = 0;
  // Each piece counts as at least one pixel. At small scales a piece can shrink to 0, and a period
  // of 0 would break the modulo in onAt.
  for (const auto& piece : pattern) period += std::max(1, piece.first);
  // Tells whether the pattern draws at a step. For dashes at scale 1 the period is 15: step 12
  // lies past the dash of 10, leaving 2 within the gap of 5, so it is off.
  auto onAt = [&](int64_t step) {
    int64_t s = step % period;
    for (const auto& piece : pattern) {
      if (s < std::max(1, piece.first)) return piece.second;
      s -= std::max(1, piece.first);
    }
    return false;
  };
  // Within 20 units of either end the line is drawn solid, so an end symbol does not meet a gap.
  const double whole = Len(20);
  auto nearEnd = [&](double x, double y) {
    for (const TPoint& e : ends)
      if (std::hypot(x - e.X, y - e.Y) < whole) return true;
    return false;
  };
  // Steps used up by earlier segments; carrying them on stops the pattern from starting afresh at
  // each bend.
  int64_t phase = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const TPoint a = points[i - 1], b = points[i];
    const double dx = b.X - a.X, dy = b.Y - a.Y, length = std::hypot(dx, dy);
    const int64_t steps = static_cast<int64_t>(std::ceil(length));
    auto at = [&](int64_t s) {
      // The last step may pass the segment's end, as 11 steps for a length of 10.4 do, so the
      // parameter stops at 1. Two equal points give no steps and no division.
      const double t = steps == 0 ? 0 : std::min(1.0, s / length);
      return TPoint{static_cast<int32_t>(std::lround(a.X + dx * t)), static_cast<int32_t>(std::lround(a.Y + dy * t))};
    };
    // Only the stretch inside the clip is walked; the pattern keeps its phase.
    int64_t first = 0, last = steps;
    if (!VisibleStretch(a, b, steps, first, last)) {
      phase += steps;
      continue;
    }
    // Neighbouring steps that are on are joined into one run and drawn as a single line when the
    // run ends.
    int64_t runStart = -1;
    for (int64_t s = first; s <= last; ++s) {
      const TPoint p = at(s);
      // The last step always counts as off, which closes a run still open at the end of the
      // stretch.
      const bool on = s < last && (onAt(phase + s) || nearEnd(p.X, p.Y));
      if (on && runStart < 0) runStart = s;
      if (!on && runStart >= 0) {
        const TPoint from = at(runStart);
        canvas_.MoveTo(from.X, from.Y);
        canvas_.LineTo(p.X, p.Y);
        runStart = -1;
      }
    }
    phase += steps;
  }
}

// Finds which steps of a segment can touch the clip and returns false if none can. It saves
// DrawPatternedLine from walking a link, pixel by pixel, far outside the window at high zoom.
bool TDiagramPainter::VisibleStretch(const TPoint& a, const TPoint& b, int64_t steps, int64_t& first,
                                     int64_t& last) const {
  const TRect clip = canvas_.HasClip() ? canvas_.ClipRect() : TRect{0, 0, canvas_.Width(), canvas_.Height()};
  // Clipping the segment's parameter against the widened clip rectangle.
  double t0 = 0, t1 = 1;
  const double d[2] = {static_cast<double>(b.X) - a.X, static_cast<double>(b.Y) - a.Y};
  const double from[2] = {static_cast<double>(a.X), static_cast<double>(a.Y)};
  const double low[2] = {clip.Left - 2.0, clip.Top - 2.0}, high[2] = {clip.Right + 2.0, clip.Bottom + 2.0};
  for (int axis = 0; axis < 2; ++axis) {
    // A segment parallel to this axis is inside or outside for its whole length, and dividing by
    // its zero extent would fail.
    if (std::fabs(d[axis]) < 1e-12) {
      if (from[axis] < low[axis] || from[axis] > high[axis]) return false;
      continue;
    }
    double enter = (low[axis] - from[axis]) / d[axis], leave = (high[axis] - from[axis]) / d[axis];
    if (enter > leave) std::swap(enter, leave);
    // Each axis narrows the common range; if it ends up empty the segment misses the clip.
    t0 = std::max(t0, enter);
    t1 = std::min(t1, leave);
  }
  if (t0 > t1) return false;
  // One step more on each side absorbs rounding. A level line from x 0 to 1024 with a clip from
  // 128 to 256 gives the widened edges 126 and 258, hence steps 125 to 259.
  first = std::clamp<int64_t>(static_cast<int64_t>(std::floor(t0 * steps)) - 1, 0, steps);
  last = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(t1 * steps)) + 1, 0, steps);
  return true;
}

void TDiagramPainter::DrawLinkName(TLink* link) {
  if (!link->ShowName) return;
  TDocPoint anchor;
  // A link without bends carries its name halfway between its ends. Otherwise the name sits on the
  // middle point, which is index 2 for both four and five points.
  if (link->PointCount() < 3) {
    const bool ends = link->EndsValid();
    const TDocPoint a = ends ? link->GetSourceEnd() : link->GetPoint(0);
    const TDocPoint b = ends ? link->GetDestinationEnd() : link->GetPoint(1);
    anchor = {(a.X + b.X) / 2, (a.Y + b.Y) / 2};
  } else {
    anchor = link->GetPoint(link->PointCount() / 2);
  }
  SelectFont(link);
  if (canvas_.Font.Height == 0) return;
  const TSize size = canvas_.TextExtent(link->Name);
  const TPoint p = Pt(anchor);
  // The box is centred on the anchor with a pixel to spare on each side: text of 50 x 12 gets 52 x
  // 14.
  TRect box{p.X - (size.cx + 2) / 2, p.Y - (size.cy + 2) / 2, 0, 0};
  box.Right = box.Left + size.cx + 2;
  box.Bottom = box.Top + size.cy + 2;
  canvas_.DrawText(link->Name, box, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
}

void TDiagramPainter::DrawEnd(TLink* link, bool source, uint8_t symbols) {
  if (symbols == 0) return;
  const TDocPoint e = source ? link->GetSourceEnd() : link->GetDestinationEnd();
  TDocPoint c1, c2;
  if (source)
    link->GetSourceCorners(c1, c2);
  else
    link->GetDestinationCorners(c1, c2);
  // The symbols are built around the end point e and the middle m of the two corners. The vector n
  // runs along the line through the corners, and along points from e towards m. All this is in
  // document units and reaches pixels through Pt, so symbols turn with the link and grow with the
  // scale.
  const TDocPoint m{(c1.X + c2.X) / 2, (c1.Y + c2.Y) / 2};
  const TDocPoint n = Unit(Sub(c1, c2)), along = Unit(Sub(m, e));
  const double h = TriangleHalfHeight(), w = TriangleWidth();
  const TColor line = link->BorderColor;
  auto segment = [&](const TDocPoint& a, const TDocPoint& b) {
    const TPoint pa = Pt(a), pb = Pt(b);
    canvas_.MoveTo(pa.X, pa.Y);
    canvas_.LineTo(pb.X, pb.Y);
  };
  auto circle = [&](const TDocPoint& centre, TColor fill, bool filled) {
    const TPoint c = Pt(centre);
    const int32_t r = Len(5);
    canvas_.Brush = {fill, filled ? bsSolid : bsClear};
    canvas_.Ellipse({c.X - r, c.Y - r, c.X + r, c.Y + r});
  };
  if (symbols & esBar) segment(Add(m, n, 2 * h), Add(m, n, -2 * h));
  if (symbols & esCrow) {
    // The point m reflected through e: for e at 100, 50 and m at 110, 50 it is 90, 50. The two
    // toes spread from m and are 1.5 h to either side when they pass the end.
    const TDocPoint mirror = Sub(Add(e, e), m);
    segment(m, Add(mirror, n, 3 * h));
    segment(m, Add(mirror, n, -3 * h));
  }
  // The white fill hides the lines beneath it, so this circle has to follow the crow's foot.
  if (symbols & esInnerCircle) circle(m, clWhite, true);
  // With a radius of 5 the near edge lies w from the end. The clear brush leaves the link's line
  // visible inside.
  if (symbols & esOuterCircle) circle(Add(e, along, w + 5), line, false);
  if (symbols & esDot) circle(e, line, true);
  if (symbols & esInnerDot) circle(Add(e, along, 5), line, true);
  if (symbols & esArrow) {
    canvas_.Brush = {line, bsSolid};
    canvas_.Polygon({Pt(e), Pt(c1), Pt(c2)});
  }
  if (symbols & esDiamond) {
    const TDocRect b = (source ? link->Source : link->Destination)->GetBounds();
    // The diamond follows the side of the object that the end touches, within one unit, not the
    // link's direction. Left is tested first, then top and right, and anything else counts as
    // bottom. An end at 200, 50 on the right side gives the corners 200, 50; 205, 55; 210, 50 and
    // 205, 45.
    const TDocPoint out = std::fabs(e.X - b.Left) <= 1  ? TDocPoint{-1, 0}
                          : std::fabs(e.Y - b.Top) <= 1 ? TDocPoint{0, -1}
                          : std::fabs(e.X - b.Right) <= 1 ? TDocPoint{1, 0}
                                                          : TDocPoint{0, 1};
    const TDocPoint across{-out.Y, out.X};
    canvas_.Brush = {clWhite, bsSolid};
    canvas_.Polygon({Pt(e), Pt(Add(Add(e, out, 5), across, 5)), Pt(Add(e, out, 10)), Pt(Add(Add(e, out, 5), across, -5))});
  }
}

// ---- handles ----

void TDiagramPainter::DrawHandles() {
  const int count = editor_.Selection.Count();
  if (count == 0) return;
  const bool locked = editor_.IsSelectionLocked();
  // Red shows a locked selection, black a single object and grey several.
  const TColor color = locked ? RGB(255, 0, 0) : count == 1 ? clBlack : RGB(192, 192, 192);
  auto square = [&](const TPoint& p, TColor c) {
    canvas_.Pen = {c, 1, psSolid, pmMergePenNot};
    canvas_.Brush = {c, bsSolid};
    // Handles are 7 pixels wide at every scale, centred on the point.
    canvas_.Rectangle({p.X - 3, p.Y - 3, p.X + 4, p.Y + 4});
  };
  for (TResizer* resizer : editor_.Selection.Items()) {
    if (auto* link = dynamic_cast<TLink*>(resizer->Object); link && dynamic_cast<TLinkResizer*>(resizer)) {
      // A locked selection shows plain handles even in link-point mode, without the marks for the
      // first, last and current point.
      const bool pointMode = editor_.EditMode == emEditLinkPoints && !locked;
      const int last = link->PointCount() - 1;
      for (int i = 0; i <= last; ++i) {
        const TPoint p = Pt(link->GetPoint(i));
        square(p, pointMode && i == 0 ? RGB(0, 0, 255) : pointMode && i == last ? RGB(255, 0, 0) : color);
        if (pointMode && i == editor_.CurrentPoint) {
          canvas_.Brush.Style = bsClear;
          canvas_.Rectangle({p.X - 5, p.Y - 5, p.X + 6, p.Y + 6});
        }
      }
      continue;
    }
    const TRect r = ScreenRect(resizer->GetBounds());
    // Coordinates may be saturated at the 32-bit limits, so their sum needs 64 bits.
    const int32_t midX = static_cast<int32_t>((static_cast<int64_t>(r.Left) + r.Right) / 2);
    const int32_t midY = static_cast<int32_t>((static_cast<int64_t>(r.Top) + r.Bottom) / 2);
    for (const TPoint& p : {TPoint{r.Left, r.Top}, TPoint{r.Right, r.Top}, TPoint{r.Right, r.Bottom},
                            TPoint{r.Left, r.Bottom}, TPoint{midX, r.Top}, TPoint{r.Right, midY},
                            TPoint{midX, r.Bottom}, TPoint{r.Left, midY}})
      square(p, color);
  }
}

// ---- sizes for ShortView ----

TDocPoint TDiagramPainter::MeasureObject(TLinkableObject* object) {
  // DrawShadow takes these 4 units out of the bounds, so they are added to the size.
  const double shadow = object->Shadow ? 4 : 0;
  if (auto* table = dynamic_cast<TCaseTable*>(object)) {
    // Tables are measured at scale 1.
    const double saved = scale_;
    scale_ = 1;
    TTableLayout layout = LayOutTable(table);
    // Only scale_ is restored. The canvas still holds the font selected at scale 1, which the
    // caption's width below relies on.
    scale_ = saved;
    // A table with a primary key gets room for one symbol even if no row asks for it now.
    if (!editor_.KeysImgList.empty() && table->Keys.GetPrimaryKey() && !document_.ShortView)
      layout.SymbolColumns = std::max(layout.SymbolColumns, 1);
    int32_t width = canvas_.TextWidth(layout.Caption) + 2 * layout.Margin;
    // A caption of 24, margins of 3 and five rows of 16 give 24 + 6 + 80 = 110, or 114 with a
    // shadow.
    int32_t height = layout.CaptionHeight + 2 * layout.Margin;
    if (!document_.ShortView) {
      width = std::max(width, layout.RowsWidth() + 2 * layout.Margin);
      height += layout.RowHeight * table->Fields.Count();
    }
    return {width + shadow, height + shadow};
  }
  auto* view = dynamic_cast<TCaseView*>(object);
  // Objects other than tables and views have no measured size and return zero.
  if (!view) return {};
  SelectFont(view);
  const uint8_t header = document_.HeaderContents;
  const std::string caption = (header & 3) == 3 ? view->Name + " - " + CutDescription(view->Description)
                              : (header & 1)    ? view->Name
                              : (header & 2)    ? view->Description
                                                : "?";
  const TSize size = canvas_.TextExtent(caption);
  // A view's font is scaled, so the measured pixels are divided back into document units. At scale
  // 2 a caption of 120 pixels gives 60, plus 20 units of room.
  const double width = size.cx / scale_ + 20;
  double height;
  if (document_.ShortView || view->Text.empty()) {
    height = std::max(size.cy / scale_, 20.0);
  } else {
    TRect measure{0, 0, 0, 0};
    // Without DT_WORDBREAK only the line breaks in the text count. Just the height is used, so
    // long lines do not widen the view.
    const int32_t textHeight = canvas_.DrawText(view->Text, measure, DT_NOPREFIX | DT_CALCRECT);
    height = SaturatedTrunc(1.5 * size.cy) / scale_ + 20 + textHeight / scale_;
  }
  return {width + shadow, height + shadow};
}

}  // namespace quaver
