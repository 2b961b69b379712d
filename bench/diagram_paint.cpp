// Painting a 2,000-table diagram at scale 1 through TCairoCanvas, tile by
// tile as a window scrolled over it would, against the same primitives
// (recorded once) issued to cairo directly. Prints both times and their
// ratio; the goal is at most 1.5. The table count can be given.
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CASE/case_table.h"
#include "CASE/designer/case_editor_window.h"
#include "CASE/designer/diagram_painter.h"
#include "CASE/link.h"
#include "platform/canvas/recording_canvas.h"

namespace {

using namespace quaver;
using Clock = std::chrono::steady_clock;

// With 50 tables to a row, the default 2,000 tables make 40 rows, so the diagram is many tiles
// wide and high.
constexpr int kTileWidth = 1600, kTileHeight = 1200, kColumns = 50;

void BuildDiagram(TDocument& document, int tables) {
  TBackdropCollection* objects = document.Objects.get();
  std::vector<TCaseTable*> made;
  for (int t = 0; t < tables; ++t) {
    // Tables fill a grid row by row. Table 51 is in column 1 of row 1, at x 280 and y 240; being
    // 200 by 160 in a cell of 260 by 220, it leaves a gap of 60 both ways.
    const double x = 20 + (t % kColumns) * 260.0, y = 20 + (t / kColumns) * 220.0;
    auto* table = new TCaseTable(objects, "T" + std::to_string(t), DocRect(x, y, x + 200, y + 160));
    table->Color = RGB(230, 240, 255);
    table->Shadow = t % 3 == 0;
    for (int f = 0; f < 8; ++f) {
      TCField* field = table->Fields.Add();
      field->Name = "FIELD_" + std::to_string(f);
      field->FieldType = f % 2 ? 37 : 8;
      field->Size = 40;
      field->NotNull = f == 0;
    }
    objects->AddLast(table);
    made.push_back(table);
  }
  // Each table is linked to the one before it, centre to centre. Where a row wraps, as from table
  // 49 to table 50, the link runs back across the whole width and so crosses many tiles.
  for (int t = 1; t < tables; ++t) {
    const TDocRect a = made[t - 1]->GetBounds(), b = made[t]->GetBounds();
    new TTableLink(objects, {{(a.Left + a.Right) / 2, (a.Top + a.Bottom) / 2}, {(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2}},
                   made[t - 1], made[t], objects);
  }
  // The row count is rounded up, so a partly filled last row still gets its height: 2,000 tables
  // give 40 rows and 2,001 give 41.
  document.SetSize(20 + kColumns * 260, 20 + ((tables + kColumns - 1) / kColumns) * 220);
}

void SetColor(cairo_t* cr, TColor color) {
  // The lowest byte is taken as red and the third as blue, each scaled to cairo's range of 0 to 1.
  const TColor rgb = ColorToRGB(color);
  cairo_set_source_rgb(cr, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0);
}

// The recorded calls of one tile, issued to cairo directly.
void Replay(cairo_t* cr, const std::vector<TCanvasCall>& calls) {
  for (const TCanvasCall& c : calls) {
    // cairo_clip intersects with the clip already set, so without this reset each call would be
    // cut by the clips of those before it.
    cairo_reset_clip(cr);
    if (c.Clipped) {
      cairo_rectangle(cr, c.Clip.Left, c.Clip.Top, c.Clip.Width(), c.Clip.Height());
      cairo_clip(cr);
    }
    // Cairo strokes nothing at width 0, hence the minimum of 1.
    cairo_set_line_width(cr, std::max(1, c.Pen.Width));
    if (c.Op == "FillRect") {
      cairo_rectangle(cr, c.Rect.Left, c.Rect.Top, c.Rect.Width(), c.Rect.Height());
      SetColor(cr, c.Brush.Color);
      cairo_fill(cr);
    } else if (c.Op == "Rectangle") {
      cairo_rectangle(cr, c.Rect.Left, c.Rect.Top, c.Rect.Width(), c.Rect.Height());
      SetColor(cr, c.Brush.Color);
      cairo_fill(cr);
      // Cairo centres a stroke on its path. The half pixel puts a line of width 1 on whole pixels,
      // and the size less 1 keeps it inside: a left edge of 10 and a width of 200 cover pixels 10
      // to 209.
      cairo_rectangle(cr, c.Rect.Left + 0.5, c.Rect.Top + 0.5, c.Rect.Width() - 1, c.Rect.Height() - 1);
      SetColor(cr, c.Pen.Color);
      cairo_stroke(cr);
    } else if (c.Op == "LineTo" || c.Op == "Polyline" || c.Op == "Polygon") {
      // The first point is read unconditionally, so a recorded call of these kinds must carry at
      // least one.
      cairo_move_to(cr, c.Points[0].X + 0.5, c.Points[0].Y + 0.5);
      for (size_t i = 1; i < c.Points.size(); ++i) cairo_line_to(cr, c.Points[i].X + 0.5, c.Points[i].Y + 0.5);
      if (c.Op == "Polygon") {
        cairo_close_path(cr);
        SetColor(cr, c.Brush.Color);
        // The path is preserved because the stroke below draws the outline from it.
        cairo_fill_preserve(cr);
      }
      SetColor(cr, c.Pen.Color);
      cairo_stroke(cr);
    } else if (c.Op == "TextOut") {
      cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, std::abs(c.Font.Height));
      SetColor(cr, c.Font.Color);
      // Cairo places text by its baseline, so the recorded point is moved down, by the same 11
      // pixels at every font height.
      cairo_move_to(cr, c.Points[0].X, c.Points[0].Y + 11);
      cairo_show_text(cr, c.Text.c_str());
    } else if (c.Op == "Ellipse") {
      cairo_arc(cr, (c.Rect.Left + c.Rect.Right) / 2.0, (c.Rect.Top + c.Rect.Bottom) / 2.0, c.Rect.Width() / 2.0, 0,
                2 * M_PI);
      SetColor(cr, c.Pen.Color);
      cairo_stroke(cr);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int tables = argc > 1 ? std::atoi(argv[1]) : 2000;
  TCaseEditorWindow editor;
  // The window's client area matches a tile, so one scroll position shows exactly one tile.
  editor.SetClientSize(kTileWidth, kTileHeight);
  BuildDiagram(*editor.Document, tables);
  editor.UpdateScrollRanges();
  const int32_t width = editor.Document->DocumentWidth, height = editor.Document->DocumentHeight;
  struct Tile {
    int32_t x, y;
    std::vector<TCanvasCall> calls;
  };
  std::vector<Tile> tiles;
  // Origins step by whole tiles, so the last column and row can reach past the document's edge.
  for (int32_t y = 0; y < height; y += kTileHeight)
    for (int32_t x = 0; x < width; x += kTileWidth) tiles.push_back({x, y, {}});

  // One canvas serves all tiles and is created before the clock starts, so its creation is not
  // timed.
  TCairoCanvas canvas(kTileWidth, kTileHeight);
  const auto start = Clock::now();
  for (Tile& tile : tiles) {
    editor.HorzScrollBar.SetPosition(tile.x);
    editor.VertScrollBar.SetPosition(tile.y);
    TDiagramPainter(editor, canvas).Paint({0, 0, kTileWidth, kTileHeight});
  }
  const double ours = std::chrono::duration<double>(Clock::now() - start).count();

  // The same scroll positions are painted again, untimed, to collect the primitives that the
  // direct pass replays.
  for (Tile& tile : tiles) {
    editor.HorzScrollBar.SetPosition(tile.x);
    editor.VertScrollBar.SetPosition(tile.y);
    TRecordingCanvas recording(kTileWidth, kTileHeight);
    TDiagramPainter(editor, recording).Paint({0, 0, kTileWidth, kTileHeight});
    tile.calls = std::move(recording.Calls);
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kTileWidth, kTileHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const auto peerStart = Clock::now();
  for (const Tile& tile : tiles) Replay(cr, tile.calls);
  // The flush completes any pending drawing before the clock is read.
  cairo_surface_flush(surface);
  const double peer = std::chrono::duration<double>(Clock::now() - peerStart).count();
  cairo_destroy(cr);
  cairo_surface_destroy(surface);

  size_t calls = 0;
  for (const Tile& tile : tiles) calls += tile.calls.size();
  std::printf("diagram_paint: %d tables, %zu tiles, %zu primitives\n", tables, tiles.size(), calls);
  // The first time includes the painter's own work of walking the diagram, the second only the
  // replayed calls; 0.45 s against 0.30 s would print 1.50.
  std::printf("  TCairoCanvas   %.3f s\n  cairo directly %.3f s\n  ratio %.2f (goal <= 1.5)\n", ours, peer,
              ours / peer);
  return 0;
}
