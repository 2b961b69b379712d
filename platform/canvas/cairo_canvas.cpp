/*
 * Draws a canvas into an in-memory cairo image surface that starts white and is kept, with its
 * context, in TState. The line and outline shapes describe themselves as a path callback and hand
 * it to TShapeDrawer, which calls it again for each pass, since filling or stroking uses up a
 * cairo path. In copy mode cairo paints the passes itself; in the other pen modes they go through
 * a mask and the surface's pixels are rewritten directly. Text goes through UseFont, which keeps
 * the context's font and the cached widths in step with Font. Code that touches pixel memory
 * flushes the surface first and marks it dirty after writing.
 */
#include "platform/canvas/cairo_canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/windows_1252.h"

namespace quaver {

namespace {

using TPath = std::function<void(cairo_t*)>;

// The low byte of the colour is red and the third is blue, so 0x0000FF sets cairo's source to (1,
// 0, 0).
void SetSourceColor(cairo_t* cr, TColor color) {
  const TColor rgb = ColorToRGB(color);
  cairo_set_source_rgb(cr, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0);
}

// Swaps red and blue to get the 0xRRGGBB layout of an RGB24 pixel: 0x112233 becomes 0x332211.
uint32_t ToPixel(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return static_cast<uint32_t>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// Valid UTF-8 is drawn as it is, other text read as Windows-1252; cairo
// takes a C string, so NULs go.
std::string ToUtf8(const std::string& text) {
  // Text that is not valid UTF-8 would put the cairo context into an error state, and nothing
  // drawn afterwards would show.
  std::string out = IsUtf8(text) ? text : AnsiToUtf8(text);
  out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
  return out;
}

// The fontconfig family standing in for a Windows face.
const char* Family(const std::string& face) {
  std::string lower;
  // The cast matters for bytes above 127: tolower on a negative char is undefined.
  for (char c : face) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("courier") != std::string::npos || lower.find("mono") != std::string::npos ||
      lower.find("console") != std::string::npos)
    return "DejaVu Sans Mono";
  // "serif" counts only at the start of the name, so "Microsoft Sans Serif" falls through to the
  // sans family.
  if (lower.find("times") != std::string::npos || lower.find("serif") == 0 || lower.find("georgia") != std::string::npos)
    return "DejaVu Serif";
  return "DejaVu Sans";
}

// The arrays alternate drawn and skipped lengths, and the count passed must match each array. The
// dash stays set in the context from one shape to the next, so the default case has to switch it
// off explicitly with a count of 0.
void PenDash(cairo_t* cr, TPenStyle style) {
  static const double kDash[] = {18, 6}, kDot[] = {3, 3}, kDashDot[] = {9, 6, 3, 6}, kDashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case psDash: cairo_set_dash(cr, kDash, 2, 0); break;
    case psDot: cairo_set_dash(cr, kDot, 2, 0); break;
    case psDashDot: cairo_set_dash(cr, kDashDot, 4, 0); break;
    case psDashDotDot: cairo_set_dash(cr, kDashDotDot, 6, 0); break;
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
  }
}

// An ellipse path inside a box, by scaling a unit circle.
void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to) {
  // Scaling by zero would give a matrix that cannot be inverted and break the context. A line to
  // the centre instead gives RoundRect a square corner when both radii are 0, as the centre is
  // then the corner itself.
  if (rx <= 0 || ry <= 0) {
    cairo_line_to(cr, cx, cy);
    return;
  }
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, from, to);
  // The path keeps its shape after the restore, while the scale is gone, so a later stroke has an
  // even pen width rather than one stretched with the ellipse.
  cairo_restore(cr);
}

}  // namespace

// Owns the surface and its context; both are released in the canvas's destructor.
struct TCairoCanvas::TState {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Whole pixels, measured by UseFont for the selected font.
  double ascent = 0, lineHeight = 0;
  TCanvasFont selected;
  // False until the first selection, so that a Font equal to the default value of selected is
  // still given to cairo.
  bool fontSelected = false;
  // Text widths in the selected font: tables measure the same texts on
  // every paint.
  std::unordered_map<std::string, int32_t> widths;
  // Running total of the mask areas that the raster modes have processed; copy mode adds nothing.
  int64_t rasterPixels = 0;
};

// A width or height below 1 is raised to 1, so the surface has at least one pixel. Antialiasing is
// off for shapes and text, so a pixel is either painted in full or left alone.
TCairoCanvas::TCairoCanvas(int32_t width, int32_t height) : state_(std::make_unique<TState>()) {
  state_->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(1, width), std::max(1, height));
  state_->cr = cairo_create(state_->surface);
  cairo_set_antialias(state_->cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(state_->cr, 1, 1, 1);
  cairo_paint(state_->cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
  cairo_set_font_options(state_->cr, options);
  // The context has taken its own copy of the options, so they can go at once.
  cairo_font_options_destroy(options);
}

TCairoCanvas::~TCairoCanvas() {
  cairo_destroy(state_->cr);
  cairo_surface_destroy(state_->surface);
}

int32_t TCairoCanvas::Width() const { return cairo_image_surface_get_width(state_->surface); }
int32_t TCairoCanvas::Height() const { return cairo_image_surface_get_height(state_->surface); }
int64_t TCairoCanvas::RasterPixels() const { return state_->rasterPixels; }

// cairo_clip can only narrow the clip in force, so the old one is reset first. A negative width or
// height becomes 0, which hides everything; cairo would otherwise take it as a rectangle extending
// the other way.
void TCairoCanvas::ApplyClip() {
  cairo_reset_clip(state_->cr);
  if (!HasClip()) return;
  const TRect& r = ClipRect();
  cairo_rectangle(state_->cr, r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  cairo_clip(state_->cr);
}

namespace {

// Draws a shape: the brush over its inside, the pen along its outline, in
// the pen's mode. The raster modes draw into a mask first and then change
// each covered pixel once.
class TShapeDrawer {
 public:
  TShapeDrawer(cairo_surface_t* surface, cairo_t* cr, const TCanvas& canvas, int64_t& rasterPixels)
      : surface_(surface), cr_(cr), canvas_(canvas), rasterPixels_(rasterPixels) {}

  // The brush goes first so that the pen lies over it. Only bsSolid fills, and callers pass fill
  // as false for open lines. In the raster modes the fill pass leaves out the outline, so no pixel
  // is combined with both colours.
  void Draw(const TPath& path, bool fill) {
    const bool stroke = canvas_.Pen.Style != psClear;
    const bool filled = fill && canvas_.Brush.Style == bsSolid;
    if (canvas_.Pen.Mode == pmCopy) {
      if (filled) {
        path(cr_);
        SetSourceColor(cr_, canvas_.Brush.Color);
        cairo_fill(cr_);
      }
      if (stroke) {
        path(cr_);
        Stroke(cr_);
      }
      return;
    }
    if (filled) Raster(path, true, stroke, canvas_.Brush.Color);
    if (stroke) Raster(path, false, false, canvas_.Pen.Color);
  }

 private:
  // Sets the geometry of the stroke without its colour. Reach, the hole cut in the fill mask and
  // the real stroke share it, so they agree on the pixels covered. A pen width of 0 counts as 1.
  void StrokeShape(cairo_t* cr) {
    cairo_set_line_width(cr, std::max(1, canvas_.Pen.Width));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    PenDash(cr, canvas_.Pen.Style);
  }

  void Stroke(cairo_t* cr) {
    StrokeShape(cr);
    SetSourceColor(cr, canvas_.Pen.Color);
    cairo_stroke(cr);
  }

  // The pixels a shape can reach: its extents on the surface, a pixel more
  // on every side, within the clip.
  TRect Reach(const TPath& path, bool fill) {
    double x1, y1, x2, y2;
    cairo_save(cr_);
    path(cr_);
    if (fill) {
      // These extents ignore cairo's clip, which is why the clip rectangle is intersected
      // separately below.
      cairo_fill_extents(cr_, &x1, &y1, &x2, &y2);
    } else {
      StrokeShape(cr_);
      cairo_stroke_extents(cr_, &x1, &y1, &x2, &y2);
    }
    // cairo_restore brings back the line settings but not the path, which would otherwise join the
    // next shape.
    cairo_new_path(cr_);
    cairo_restore(cr_);
    const int width = cairo_image_surface_get_width(surface_), height = cairo_image_surface_get_height(surface_);
    // Clamped while still a double, since converting a value beyond int32_t is undefined. A shape
    // from x 10.5 to 20.5 reaches from 9 to 22; one wholly left of the surface gets 0 for both
    // edges and so comes out empty.
    const auto pixel = [](double v, int limit) { return static_cast<int32_t>(std::clamp(v, 0.0, double(limit))); };
    TRect reach{pixel(std::floor(x1) - 1, width), pixel(std::floor(y1) - 1, height), pixel(std::ceil(x2) + 1, width),
                pixel(std::ceil(y2) + 1, height)};
    if (canvas_.HasClip()) reach = IntersectRect(reach, canvas_.ClipRect());
    return reach;
  }

  // The mask covers only what the shape can reach, so the cost follows the
  // shape and not the surface.
  void Raster(const TPath& path, bool fill, bool outlineToo, TColor color) {
    const TRect reach = Reach(path, fill);
    if (reach.IsEmpty()) return;
    rasterPixels_ += static_cast<int64_t>(reach.Width()) * reach.Height();
    // A new A8 surface starts fully transparent, so pixels the shape misses stay at 0.
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, reach.Width(), reach.Height());
    cairo_t* m = cairo_create(mask);
    cairo_set_antialias(m, CAIRO_ANTIALIAS_NONE);
    // Moves the surface pixel at reach's top left corner to (0, 0) in the mask, so the path can
    // use its usual coordinates.
    cairo_translate(m, -reach.Left, -reach.Top);
    path(m);
    if (fill) {
      cairo_set_source_rgba(m, 0, 0, 0, 1);
      cairo_fill(m);
      // The outline's pixels belong to the pen alone.
      if (outlineToo) {
        // With the default operator a transparent source changes nothing; SOURCE overwrites the
        // mask with 0 and so cuts the outline out.
        cairo_set_operator(m, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(m, 0, 0, 0, 0);
        path(m);
        StrokeShape(m);
        cairo_stroke(m);
      }
    } else {
      // The pen's colour does not matter here: an A8 mask keeps only the alpha, which is opaque.
      Stroke(m);
    }
    cairo_destroy(m);
    cairo_surface_flush(mask);
    // Drawing that cairo still holds back must reach memory before the pixels are read and changed
    // directly.
    cairo_surface_flush(surface_);
    const uint32_t pen = ToPixel(color);
    const int maskStride = cairo_image_surface_get_stride(mask), stride = cairo_image_surface_get_stride(surface_);
    const unsigned char* maskData = cairo_image_surface_get_data(mask);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    for (int y = reach.Top; y < reach.Bottom; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      const unsigned char* maskRow = maskData + static_cast<size_t>(y - reach.Top) * maskStride;
      for (int x = reach.Left; x < reach.Right; ++x) {
        if (maskRow[x - reach.Left] < 128) continue;
        const uint32_t d = row[x] & 0xFFFFFF;
        // With pmNotXor a black pen turns white (FFFFFF) into 0, and a second pass turns it back,
        // so drawing a shape twice removes it. The other branch gives the pen or the inverted
        // pixel: black inverts what is there, white gives white.
        row[x] = (canvas_.Pen.Mode == pmNotXor ? ~(pen ^ d) : (pen | ~d)) & 0xFFFFFF;
      }
    }
    // Tells cairo that the pixels changed behind its back, so that it does not go on using older
    // contents.
    cairo_surface_mark_dirty(surface_);
    cairo_surface_destroy(mask);
  }

  cairo_surface_t* surface_;
  cairo_t* cr_;
  const TCanvas& canvas_;
  // Refers to the counter in the canvas's TState, so the total outlives the drawer, which is made
  // anew for each shape.
  int64_t& rasterPixels_;
};

// An odd pen is centred on pixel centres and an even one on pixel edges, so that it covers whole
// pixels: widths 0, 1 and 3 give 0.5, width 2 gives 0.
double Offset(const TPen& pen) { return std::max(1, pen.Width) % 2 ? 0.5 : 0; }

}  // namespace

// PenPos moves even when nothing is drawn. The early return for a line without length also keeps
// the division by length below from dividing by zero.
void TCairoCanvas::LineTo(int32_t x, int32_t y) {
  const TPoint from = PenPos;
  PenPos = {x, y};
  if (from == PenPos) return;
  const double o = Offset(Pen);
  // Shortened by half a pixel so the end pixel stays out.
  const double dx = x - from.X, dy = y - from.Y, length = std::hypot(dx, dy);
  // From (0, 0) to (10, 0) with a pen of width 1, ex is 9.5 and the stroke ends at 10.0, short of
  // pixel 10's centre at 10.5.
  const double ex = x - dx / length * 0.5, ey = y - dy / length * 0.5;
  TShapeDrawer(state_->surface, state_->cr, *this, state_->rasterPixels).Draw(
      [&](cairo_t* cr) {
        cairo_move_to(cr, from.X + o, from.Y + o);
        cairo_line_to(cr, ex + o, ey + o);
      },
      false);
}

void TCairoCanvas::Polyline(const std::vector<TPoint>& points) { PolyShape(points, false); }
void TCairoCanvas::Polygon(const std::vector<TPoint>& points) { PolyShape(points, true); }

// Fewer than two points draw nothing. Only a closed shape is filled, and by the even-odd rule, so
// areas that its outline encloses twice stay open.
void TCairoCanvas::PolyShape(const std::vector<TPoint>& points, bool closed) {
  if (points.size() < 2) return;
  const double o = Offset(Pen);
  TShapeDrawer(state_->surface, state_->cr, *this, state_->rasterPixels).Draw(
      [&](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_move_to(cr, points[0].X + o, points[0].Y + o);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].X + o, points[i].Y + o);
        if (closed) cairo_close_path(cr);
      },
      closed);
}

// The right and bottom edges of r are exclusive, hence the 1 taken off: for 0 to 10 and a pen of
// width 1 the path runs from 0.5 to 9.5, and the outline covers columns 0 and 9.
void TCairoCanvas::Rectangle(const TRect& r) {
  if (r.IsEmpty()) return;
  const double o = Offset(Pen);
  TShapeDrawer(state_->surface, state_->cr, *this, state_->rasterPixels).Draw(
      [&](cairo_t* cr) { cairo_rectangle(cr, r.Left + o, r.Top + o, r.Width() - 1, r.Height() - 1); }, true);
}

void TCairoCanvas::RoundRect(const TRect& r, int32_t cornerWidth, int32_t cornerHeight) {
  if (r.IsEmpty()) return;
  const double o = Offset(Pen);
  const double left = r.Left + o, top = r.Top + o, right = r.Right - 1 + o, bottom = r.Bottom - 1 + o;
  // The corner sizes are full ellipse diameters, capped at the rectangle's own size: a corner of
  // 50 in a width of 20 gives a radius of 10.
  const double rx = std::min<double>(cornerWidth, r.Width()) / 2, ry = std::min<double>(cornerHeight, r.Height()) / 2;
  TShapeDrawer(state_->surface, state_->cr, *this, state_->rasterPixels).Draw(
      [&](cairo_t* cr) {
        cairo_new_path(cr);
        // The quarter arcs run clockwise from the top right, as y grows downwards. cairo_arc joins
        // each one to the last point with a straight line, which draws the sides.
        EllipsePath(cr, right - rx, top + ry, rx, ry, -M_PI / 2, 0);
        EllipsePath(cr, right - rx, bottom - ry, rx, ry, 0, M_PI / 2);
        EllipsePath(cr, left + rx, bottom - ry, rx, ry, M_PI / 2, M_PI);
        EllipsePath(cr, left + rx, top + ry, rx, ry, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
      },
      true);
}

void TCairoCanvas::Ellipse(const TRect& r) {
  if (r.IsEmpty()) return;
  const double o = Offset(Pen);
  // The diameters are one less than the size because the far edges are exclusive: a width of 11
  // from 0 gives a radius of 5 and, with a pen of width 1, spans 0.5 to 10.5.
  const double rx = (r.Width() - 1) / 2.0, ry = (r.Height() - 1) / 2.0;
  TShapeDrawer(state_->surface, state_->cr, *this, state_->rasterPixels).Draw(
      [&](cairo_t* cr) {
        cairo_new_path(cr);
        EllipsePath(cr, r.Left + o + rx, r.Top + o + ry, rx, ry, 0, 2 * M_PI);
        cairo_close_path(cr);
      },
      true);
}

// Covers the rectangle edge to edge, without the pen's offset and whatever the pen's mode. Any
// brush style but bsClear paints solid here.
void TCairoCanvas::FillRect(const TRect& r) {
  if (r.IsEmpty() || Brush.Style == bsClear) return;
  cairo_rectangle(state_->cr, r.Left, r.Top, r.Width(), r.Height());
  SetSourceColor(state_->cr, Brush.Color);
  cairo_fill(state_->cr);
}

namespace {

void SelectFont(cairo_t* cr, const TCanvasFont& font, double& ascent, double& lineHeight) {
  cairo_select_font_face(cr, Family(font.Name), font.Italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                         font.Weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  // A negative height is the character height, a positive one the cell's.
  const double height = font.Height;
  // A height of -16 gives size 16, 0 gives 11, and a cell height of 20 gives 16, leaving the rest
  // of the cell to the line's spacing.
  const double size = height < 0 ? -height : height == 0 ? 11 : height * 0.8;
  cairo_set_font_size(cr, std::min(size, 4000.0));
  cairo_font_extents_t extents;
  cairo_font_extents(cr, &extents);
  // Both parts are rounded up separately, so an ascent of 14.2 and a descent of 3.1 give a line of
  // 15 + 4 = 19 pixels.
  ascent = std::ceil(extents.ascent);
  lineHeight = ascent + std::ceil(extents.descent);
}

}  // namespace

// Must run before text is measured or drawn. The cached widths hold for one font only, so a change
// of font drops them.
void TCairoCanvas::UseFont() {
  if (state_->fontSelected && state_->selected == Font) return;
  SelectFont(state_->cr, Font, state_->ascent, state_->lineHeight);
  state_->selected = Font;
  state_->fontSelected = true;
  state_->widths.clear();
}

// The height is that of the font's line, whatever the text. The width is the advance rather than
// the inked extent, so spaces at the end count.
TSize TCairoCanvas::TextExtent(const std::string& text) {
  UseFont();
  const int32_t height = static_cast<int32_t>(state_->lineHeight);
  if (auto it = state_->widths.find(text); it != state_->widths.end()) return {it->second, height};
  cairo_text_extents_t extents;
  cairo_text_extents(state_->cr, ToUtf8(text).c_str(), &extents);
  const int32_t width = static_cast<int32_t>(std::lround(extents.x_advance));
  // Keeps the cache from growing without limit when the texts keep changing; it starts afresh
  // rather than choosing entries to drop.
  if (state_->widths.size() > 20000) state_->widths.clear();
  state_->widths.emplace(text, width);
  return {width, height};
}

void TCairoCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  UseFont();
  cairo_t* cr = state_->cr;
  SetSourceColor(cr, Font.Color);
  // y is the top of the line, whereas cairo places text by its baseline, one ascent lower.
  cairo_move_to(cr, x, y + state_->ascent);
  cairo_show_text(cr, ToUtf8(text).c_str());
  cairo_new_path(cr);
  if (Font.Underline || Font.StrikeOut) {
    const TSize size = TextExtent(text);
    // The ascent is a whole number, so the underline sits on a pixel centre and fills one row:
    // with y 0 and ascent 12 it lies at 13.5.
    const double lineY = Font.Underline ? y + state_->ascent + 1.5 : y + state_->ascent * 0.65 + 0.5;
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x, lineY);
    cairo_line_to(cr, x + size.cx, lineY);
    cairo_stroke(cr);
  }
}

// Does nothing when the source is another kind of canvas. The save and restore keep the clip,
// scale and operator set here from affecting later drawing.
void TCairoCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  auto* from = dynamic_cast<TCairoCanvas*>(&source);
  if (!from || dest.IsEmpty() || sourceRect.IsEmpty()) return;
  cairo_surface_flush(from->state_->surface);
  cairo_t* cr = state_->cr;
  cairo_save(cr);
  cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
  // Needed because cairo_paint covers all of the clip, and SOURCE would also clear the pixels
  // beyond the copied picture. It narrows the canvas's own clip and does not replace it.
  cairo_clip(cr);
  cairo_translate(cr, dest.Left, dest.Top);
  cairo_scale(cr, static_cast<double>(dest.Width()) / sourceRect.Width(),
              static_cast<double>(dest.Height()) / sourceRect.Height());
  // The offset is in source pixels, as the scale is already in force, and puts the corner of
  // sourceRect on the corner of dest.
  cairo_set_source_surface(cr, from->state_->surface, -sourceRect.Left, -sourceRect.Top);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
}

void TCairoCanvas::StretchDraw(const TRect& dest, const TCanvasImage& image) {
  if (dest.IsEmpty() || image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() < static_cast<size_t>(image.Width) * image.Height)
    return;
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.Width, image.Height);
  unsigned char* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      const uint32_t p = image.Pixels[static_cast<size_t>(y) * image.Width + x];
      const uint32_t a = p >> 24;
      // ARGB32 holds colours already multiplied by their alpha, while the image's are not: a
      // channel of 200 with alpha 128 is stored as 100.
      auto channel = [&](int shift) { return ((p >> shift) & 0xFF) * a / 255; };
      reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride)[x] =
          (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
  cairo_surface_mark_dirty(picture);
  cairo_t* cr = state_->cr;
  cairo_save(cr);
  cairo_rectangle(cr, dest.Left, dest.Top, dest.Width(), dest.Height());
  cairo_clip(cr);
  cairo_translate(cr, dest.Left, dest.Top);
  cairo_scale(cr, static_cast<double>(dest.Width()) / image.Width, static_cast<double>(dest.Height()) / image.Height);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  // The default operator blends by alpha, so what was drawn before shows through the transparent
  // parts.
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(picture);
}

// A position outside the surface gives 0, which is also the value of black.
TColor TCairoCanvas::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  cairo_surface_flush(state_->surface);
  const unsigned char* data = cairo_image_surface_get_data(state_->surface);
  const uint32_t p =
      reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(state_->surface))[x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Gives three bytes a pixel, row by row from the top, without the padding at the end of the
// surface's rows. On a little-endian machine the order is blue, green, red.
std::string TCairoCanvas::PixelBytes() const {
  cairo_surface_flush(state_->surface);
  const unsigned char* data = cairo_image_surface_get_data(state_->surface);
  const int stride = cairo_image_surface_get_stride(state_->surface);
  std::string bytes;
  for (int y = 0; y < Height(); ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < Width(); ++x) {
      // The top byte of an RGB24 pixel is unused and its value is not defined, so it is masked
      // off.
      const uint32_t p = row[x] & 0xFFFFFF;
      bytes.append(reinterpret_cast<const char*>(&p), 3);
    }
  }
  return bytes;
}

std::unique_ptr<TCairoCanvas> TCairoCanvas::LoadPng(const std::string& fileName) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(fileName.c_str());
  // On failure cairo returns a surface in an error state rather than null, and that one has to be
  // destroyed too.
  const cairo_status_t status = cairo_surface_status(png);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    throw EFOpenError("Cannot open file \"" + fileName + "\". " + cairo_status_to_string(status));
  }
  auto canvas = std::make_unique<TCairoCanvas>(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
  cairo_set_source_surface(canvas->state_->cr, png, 0, 0);
  // Painted over the new canvas's white, so transparent parts of the picture come out white.
  cairo_paint(canvas->state_->cr);
  cairo_new_path(canvas->state_->cr);
  cairo_surface_destroy(png);
  return canvas;
}

void TCairoCanvas::SavePng(const std::string& fileName) const {
  cairo_surface_flush(state_->surface);
  const cairo_status_t status = cairo_surface_write_to_png(state_->surface, fileName.c_str());
  if (status != CAIRO_STATUS_SUCCESS)
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + cairo_status_to_string(status));
}

}  // namespace quaver
