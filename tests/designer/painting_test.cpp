// Painting read back from the recording canvas: captions and row columns,
// ShortView sizes, the clipped-rows marker, key symbols, link ends and
// patterns, and the page grid.
#include <gtest/gtest.h>

#include <cmath>

#include "CASE/designer/diagram_painter.h"
#include "platform/canvas/recording_canvas.h"
#include "tests/designer/designer_fixture.h"

namespace quaver::test {
namespace {

// Paints a document onto a recording canvas and checks the recorded calls instead of pixels. A
// test arranges tables, links and options, calls Paint, and then picks calls by name from the
// canvas. Paint replaces the canvas each time, so the calls of two paintings do not mix and a
// reference to the earlier canvas is no longer valid. The ShortView test is the exception: it
// paints nothing and compares object bounds with text sizes measured on a cairo canvas.
class PaintingTest : public DesignerTest {
 protected:
  TRecordingCanvas& Paint() {
    canvas = std::make_unique<TRecordingCanvas>(600, 400);
    TDiagramPainter(editor, *canvas).Paint({0, 0, 600, 400});
    return *canvas;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const TCanvasCall& call : canvas->CallsOf("TextOut")) texts.push_back(call.Text);
    return texts;
  }
  TCaseTable* OrdersTable(const TDocRect& bounds) {
    TCaseTable* table = AddTable(bounds, "ORDERS");
    table->Description = "Orders of customers";
    auto field = [&](const std::string& name, int32_t type, bool notNull, const std::string& description) {
      TCField* f = table->Fields.Add();
      f->Name = name;
      f->FieldType = type;
      f->NotNull = notNull;
      f->Description = description;
      // Only ID gets a domain, so the domain column has one filled and one empty cell.
      f->Domain = name == "ID" ? "D_ID" : "";
    };
    field("ID", 8, true, "Key");
    field("CUSTOMER", 37, false, "Who ordered");
    return table;
  }
  std::unique_ptr<TRecordingCanvas> canvas;
};

TEST_F(PaintingTest, HeaderAndRowContentsChooseCaptionsAndColumns) {
  TCaseTable* table = OrdersTable(DocRect(10, 10, 400, 300));
  const std::string intType = ModelTypeText(8, 0, 0, 0, 0), charType = ModelTypeText(37, 0, 0, 0, 0);
  // In the header, bit 1 is the name and 2 the description, joined by a colon when both are set.
  // In the rows, 1 is the name, 2 the description, 4 the type, 8 the NN mark and 64 the domain.
  // The columns keep their own order whatever the bit values: domain (64) comes before type (4).
  // Empty cells are written too, as empty texts. A limit of 6 cuts "Who ordered" to "Who or".
  struct Case {
    uint8_t header, rows;
    int32_t maxDescription;
    std::vector<std::string> texts;
  } cases[] = {
      {1, 1, 50, {"ORDERS", "ID", "CUSTOMER"}},
      {3, 1, 50, {"ORDERS: Orders of customers", "ID", "CUSTOMER"}},
      {3, 2, 6, {"ORDERS: Orders", "Key", "Who or"}},
      {2, 0, 50, {"Orders of customers"}},
      {0, 8, 50, {"", "NN", ""}},
      {1, 1 | 64 | 4 | 8, 50, {"ORDERS", "ID", "D_ID", intType, "NN", "CUSTOMER", "", charType, ""}},
  };
  for (const Case& c : cases) {
    document().HeaderContents = c.header;
    document().RowContents = c.rows;
    document().MaximalDescriptionLength = c.maxDescription;
    Paint();
    EXPECT_EQ(Texts(), c.texts) << int(c.header) << " " << int(c.rows);
  }
  // Without a name the caption band keeps the height of "Lp": 13 pixels, times 1.5.
  document().HeaderContents = 0;
  Paint();
  // The band is the second rectangle. Its height of 19.5 is cut to 19, which puts the bottom at 10
  // + 19 = 29.
  const std::vector<TCanvasCall> rects = canvas->CallsOf("Rectangle");
  ASSERT_GE(rects.size(), 2u);
  EXPECT_EQ(rects[1].Rect, (TRect{10, 10, 400, 29}));
  (void)table;
}

TEST_F(PaintingTest, ColumnsAreAsWideAsTheirWidestEntryPlusLp) {
  OrdersTable(DocRect(10, 10, 400, 300));
  document().RowContents = 1 | 4;
  Paint();
  const std::vector<TCanvasCall> cells = canvas->CallsOf("DrawText");
  // Caption, then name and type per row. Margin 0 + 3, no symbols: 3 more.
  ASSERT_EQ(cells.size(), 5u);
  EXPECT_EQ(cells[1].Rect.Left, 10 + 3 + 3);
  // The type column starts behind the widest name, CUSTOMER, even in the row of ID: 16 + 48 for
  // eight characters of 6 pixels + 12 for "Lp" = 76.
  EXPECT_EQ(cells[2].Rect.Left, 16 + 8 * 6 + 2 * 6);
  // Rows start below the band (19 high) and the margin, 13 apart.
  EXPECT_EQ(cells[1].Rect.Top, 10 + 19 + 3);
  EXPECT_EQ(cells[3].Rect.Top, 32 + 13);
  EXPECT_EQ(cells[1].Flags & DT_END_ELLIPSIS, DT_END_ELLIPSIS);
}

TEST_F(PaintingTest, ClippedRowsAreMarkedWhenAsked) {
  // The table is 40 high. The band and margin take 22, so the ten rows of 13 pixels cannot fit in
  // the rest.
  TCaseTable* table = OrdersTable(DocRect(10, 10, 200, 50));
  for (int i = 0; i < 8; ++i) table->Fields.Add()->Name = "F" + std::to_string(i);
  auto markers = [&] {
    int count = 0;
    // The marker is recognised by its brush colour alone; each match adds 1.
    for (const TCanvasCall& call : canvas->CallsOf("Rectangle")) count += call.Brush.Color == RGB(255, 255, 206);
    return count;
  };
  Paint();
  EXPECT_EQ(markers(), 1);
  // The marker is 10 pixels wide and stays 2 away from the lower right corner, so it starts at
  // (188, 38). The first polygon point lies 2 right and 4 down from there, at (190, 42).
  const TCanvasCall box = canvas->CallsOf("Polygon").at(0);
  EXPECT_EQ(box.Points[0], (TPoint{200 - 2 - 10 + 2, 50 - 2 - 10 + 4}));
  document().MarkClippedTables = false;
  Paint();
  EXPECT_EQ(markers(), 0);
  // Rows that fit get no marker.
  document().MarkClippedTables = true;
  // Ten rows need 19 + 3 + 10 * 13 = 152 pixels, and the table is now 290 high.
  table->SetBounds(DocRect(10, 10, 200, 300));
  Paint();
  EXPECT_EQ(markers(), 0);
}

TEST_F(PaintingTest, KeySymbolsTakeOneOrTwoColumns) {
  TCaseTable* table = OrdersTable(DocRect(10, 10, 400, 300));
  TCKey* primary = table->Keys.Add();
  primary->KeyType = ktPrimary;
  primary->Columns.Add("ID");
  TCKey* foreign = table->Keys.Add();
  foreign->KeyType = ktForeign;
  foreign->Columns.Add("CUSTOMER");
  // Ten opaque images of one pixel stand in for the key symbols, so that there is something to
  // draw and StretchDraw is recorded.
  editor.KeysImgList.assign(10, TCanvasImage{1, 1, {0xFF000000}});
  // Bits 16 and 32 each switch on the symbols of one kind of key. No field is in both keys yet, so
  // one column at 10 + 3 = 13 serves both rows even when both bits are set.
  struct Case {
    uint8_t rows;
    std::vector<int32_t> lefts;  // of the symbols drawn, in order
  } cases[] = {{1 | 32 | 16, {13, 13}}, {1 | 32, {13}}, {1 | 16, {13}}, {1, {}}};
  for (const Case& c : cases) {
    document().RowContents = c.rows;
    Paint();
    std::vector<int32_t> lefts;
    for (const TCanvasCall& call : canvas->CallsOf("StretchDraw")) lefts.push_back(call.Rect.Left);
    EXPECT_EQ(lefts, c.lefts) << int(c.rows);
  }
  // A field in both keys: two columns, the foreign-key symbol in the second.
  foreign->Columns.Add("ID");
  document().RowContents = 1 | 32 | 16;
  Paint();
  std::vector<int32_t> lefts;
  for (const TCanvasCall& call : canvas->CallsOf("StretchDraw")) lefts.push_back(call.Rect.Left);
  // ID draws at 13 and 27. CUSTOMER is only in the foreign key, yet its symbol goes to 27 as well,
  // because the second column belongs to foreign keys in every row.
  EXPECT_EQ(lefts, (std::vector<int32_t>{13, 27, 27}));
  const TCanvasCall image = canvas->CallsOf("StretchDraw")[0];
  EXPECT_EQ(image.Rect.Width(), 12);
}

TEST_F(PaintingTest, TwelveEndStyles) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(300, 0, 400, 100));
  TLink* link = AddLink(a, b, {{50, 50}, {350, 50}});
  // The counts cover both ends of the link, which share a style: 6 lines for style 3 are three at
  // each end. Style 10 draws no symbol at all.
  struct Case {
    uint8_t style;
    size_t lines, ellipses, polygons;
  } cases[] = {{0, 0, 1, 0}, {1, 0, 0, 1}, {2, 2, 0, 0}, {3, 6, 0, 0},  {4, 0, 2, 0},  {5, 4, 2, 0},
               {6, 0, 0, 2}, {7, 2, 2, 0}, {8, 6, 2, 0}, {9, 0, 2, 0}, {10, 0, 0, 0}, {11, 2, 0, 0}};
  for (const Case& c : cases) {
    link->SourceEndStyle = link->DestinationEndStyle = c.style;
    Paint();
    EXPECT_EQ(canvas->CallsOf("LineTo").size(), c.lines) << int(c.style);
    EXPECT_EQ(canvas->CallsOf("Ellipse").size(), c.ellipses) << int(c.style);
    EXPECT_EQ(canvas->CallsOf("Polygon").size(), c.polygons) << int(c.style);
    // The link's own line is a single Polyline whatever the ends look like, which keeps it apart
    // from the LineTo calls of the symbols.
    EXPECT_EQ(canvas->CallsOf("Polyline").size(), 1u);
  }
  // The arrow: the end on B's border and the triangle's corners.
  link->SourceEndStyle = 0;
  link->DestinationEndStyle = 1;
  Paint();
  // The tip comes first, on B's left border; the base lies 17 pixels back and 5 to either side.
  // The circle below has a radius of 5 around (100, 50), where the line leaves A.
  EXPECT_EQ(canvas->CallsOf("Polygon")[0].Points, (std::vector<TPoint>{{300, 50}, {283, 45}, {283, 55}}));
  EXPECT_EQ(canvas->CallsOf("Ellipse")[0].Rect, (TRect{95, 45, 105, 55}));
}

TEST_F(PaintingTest, GeneralLinksAreDottedAndInvalidEndsGetNoSymbols) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseNote* note = AddNote(DocRect(300, 0, 400, 100), "x");
  AddLink(a, note, {{50, 50}, {350, 50}});
  Paint();
  ASSERT_EQ(canvas->CallsOf("Polyline").size(), 1u);
  EXPECT_EQ(canvas->CallsOf("Polyline")[0].Pen.Style, psDot);
  EXPECT_TRUE(canvas->CallsOf("Polygon").empty());
  TCaseTable* b = AddTable(DocRect(0, 200, 100, 300));
  // Both points lie inside A, so the line crosses no border and there is no place for a symbol.
  // The line itself is still drawn.
  TLink* inside = AddLink(a, b, {{10, 10}, {20, 20}});
  ASSERT_FALSE(inside->EndsValid());
  Paint();
  EXPECT_EQ(canvas->CallsOf("Polyline").size(), 2u);
  EXPECT_TRUE(canvas->CallsOf("Polygon").empty());
  EXPECT_TRUE(canvas->CallsOf("Ellipse").empty());
}

TEST_F(PaintingTest, ADashedLinkAtScaleTwo) {
  TCaseTable* a = AddTable(DocRect(0, 0, 100, 100));
  TCaseTable* b = AddTable(DocRect(300, 200, 400, 300));
  TLink* link = AddLink(a, b, {{50, 50}, {200, 50}, {200, 250}, {350, 250}}, true);
  link->LineStyle = 1;
  // Style 10 adds no lines of its own, so the LineTo calls counted below are dashes of the link.
  link->SourceEndStyle = link->DestinationEndStyle = 10;
  editor.SetScale(2);
  editor.UpdateScrollRanges();
  Paint();
  // The first leg on screen: y 100 from x 100 to 400; the source end at x 200.
  std::vector<std::pair<int32_t, int32_t>> runs;
  for (const TCanvasCall& call : canvas->CallsOf("LineTo"))
    if (call.Points[0].Y == 100 && call.Points[1].Y == 100) runs.push_back({call.Points[0].X, call.Points[1].X});
  // With fewer runs the checks in the loop could pass without testing a dash or a gap.
  ASSERT_GE(runs.size(), 4u);
  bool whole = false;
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto [from, to] = runs[i];
    // Around the end at x 200 one unbroken run must cover about 40 pixels to each side, from 160
    // to 240.
    whole = whole || (from <= 161 && to >= 240);
    const bool farFromEnd = from > 240 || to < 160;
    // Away from that run a dash is 20 pixels long. A run that reaches x 400 is left out, since the
    // corner may cut it short.
    if (farFromEnd && to < 400) {
      EXPECT_EQ(to - from, 20) << from;
    }
    // Gaps are 10 pixels; those next to the unbroken run are skipped, because it may swallow part
    // of them.
    if (i > 0 && (from < 160 || runs[i - 1].second > 240)) {
      EXPECT_EQ(from - runs[i - 1].second, 10) << from;
    }
  }
  EXPECT_TRUE(whole);
}

TEST_F(PaintingTest, PageGrid) {
  editor.PPGWidth = 10000;  // 10 mm: 37.8 pixels
  editor.PPGHeight = 20000;
  editor.PPGColor = RGB(0, 128, 0);
  // Multiples of 37.8 below 600 give 15 vertical lines, multiples of 75.6 below 400 give 5
  // horizontal ones.
  struct Case {
    int32_t style;
    size_t lines;
  } cases[] = {{0, 15 + 5}, {2, 20}, {5, 0}};
  for (const Case& c : cases) {
    editor.PPGStyle = c.style;
    Paint();
    const std::vector<TCanvasCall> lines = canvas->CallsOf("LineTo");
    EXPECT_EQ(lines.size(), c.lines) << c.style;
    if (!lines.empty()) {
      EXPECT_EQ(lines[0].Points[0], (TPoint{37, 0}));
      // 75.6 cut to 75: each position is worked out from the exact width. Adding up the rounded 37
      // would give 74.
      EXPECT_EQ(lines[1].Points[0].X, 75);
      EXPECT_EQ(lines[0].Pen.Style, static_cast<TPenStyle>(c.style));
      EXPECT_EQ(lines[0].Pen.Color, RGB(0, 128, 0));
    }
  }
  editor.PPGStyle = 0;
  // A zero height turns the whole grid off, including the vertical lines whose spacing is still
  // valid.
  editor.PPGHeight = 0;
  Paint();
  EXPECT_TRUE(canvas->CallsOf("LineTo").empty());
}

TEST_F(PaintingTest, ShortViewSizes) {
  TCaseTable* table = OrdersTable(DocRect(10, 10, 400, 300));
  TCaseView* view = AddView(DocRect(10, 320, 300, 390), "SELECT *\r\nFROM ORDERS");
  view->Name = "V_ORDERS";
  // Serves only to measure text, so the expected sizes follow the installed font instead of being
  // fixed numbers.
  TCairoCanvas metrics(1, 1);
  const int32_t captionWidth = metrics.TextWidth("ORDERS"), height = metrics.TextHeight("Lp");
  editor.SetShortView(true);
  TDocRect b = table->GetBounds();
  EXPECT_EQ(b.Left, 10);
  EXPECT_EQ(b.Right - b.Left, captionWidth + 6);
  EXPECT_EQ(b.Bottom - b.Top, static_cast<int32_t>(1.5 * metrics.TextHeight("ORDERS")) + 6);
  b = view->GetBounds();
  EXPECT_EQ(b.Top, 320);
  EXPECT_EQ(b.Right - b.Left, metrics.TextWidth("V_ORDERS") + 20);
  EXPECT_EQ(b.Bottom - b.Top, std::max(height, 20));
  // Leaving the short view does not bring back the old height of 290; the table is fitted to its
  // caption and two rows of at least 12 units each.
  editor.SetShortView(false);
  b = table->GetBounds();
  EXPECT_EQ(b.Bottom - b.Top,
            static_cast<int32_t>(1.5 * metrics.TextHeight("ORDERS")) + 6 + 2 * std::max(12, height));
  b = view->GetBounds();
  // The last term is for the two lines of the view's SQL text.
  EXPECT_EQ(b.Bottom - b.Top, static_cast<int32_t>(1.5 * height) + 20 + 2 * height);
  // A shadow adds 4 units.
  table->Shadow = true;
  editor.SetShortView(true);
  EXPECT_EQ(table->GetBounds().Right - table->GetBounds().Left, captionWidth + 10);
}

}  // namespace
}  // namespace quaver::test
