// The cairo canvas against the GDI rules the painter relies on, probed
// pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/canvas/cairo_canvas.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

constexpr TColor kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0);

TEST(CairoCanvas, RightAndBottomEdgesAreOutsideAndLinesLeaveOutTheirEnd) {
  TCairoCanvas canvas(40, 40);
  // The pen keeps its initial state, which the probes expect to be solid, black and one pixel
  // wide.
  canvas.Brush.Color = kRed;
  // Covers the pixels 10 to 19 in both directions: the outline lies on 10 and 19, the red fill on
  // 11 to 18.
  canvas.Rectangle({10, 10, 20, 20});
  canvas.MoveTo(5, 30);
  // Sets the pixels 5 to 14; 15, the end point, stays white.
  canvas.LineTo(15, 30);
  canvas.MoveTo(30, 5);
  canvas.LineTo(30, 15);
  struct Probe {
    int x, y;
    TColor color;
  } probes[] = {{10, 10, clBlack}, {19, 19, clBlack}, {19, 10, clBlack}, {20, 20, clWhite}, {20, 15, clWhite},
                {15, 20, clWhite}, {15, 15, kRed},    {11, 11, kRed},     {9, 9, clWhite},   {5, 30, clBlack},
                {14, 30, clBlack}, {15, 30, clWhite}, {30, 5, clBlack},   {30, 14, clBlack}, {30, 15, clWhite},
                {5, 31, clWhite},  {5, 29, clWhite}};
  for (const Probe& p : probes) EXPECT_EQ(canvas.Pixel(p.x, p.y), p.color) << p.x << "," << p.y;
}

TEST(CairoCanvas, AnOutlineDrawnTwiceInNotXorIsGone) {
  TCairoCanvas canvas(60, 60);
  canvas.Brush.Color = kGreen;
  canvas.Rectangle({5, 5, 50, 50});
  canvas.Ellipse({10, 10, 40, 30});
  // The whole surface is kept, so a single pixel left behind anywhere shows up at the end.
  const std::string before = canvas.PixelBytes();
  canvas.Pen.Mode = pmNotXor;
  canvas.Pen.Style = psDot;
  canvas.Brush.Style = bsClear;
  // Draws with whatever pen the canvas has at the time of the call, so both calls need the same
  // style to cancel out.
  auto gesture = [&] {
    canvas.Rectangle({8, 8, 45, 45});
    canvas.Polyline({{0, 0}, {30, 55}, {59, 20}});
    canvas.MoveTo(2, 58);
    canvas.LineTo(58, 2);
  };
  gesture();
  // Without this a gesture that drew nothing would pass the final comparison.
  EXPECT_NE(canvas.PixelBytes(), before);
  // Not-XOR with black inverts: the green fill under the outline turns magenta.
  canvas.Pen.Style = psSolid;
  // Drawn solid so that the probed pixel on its left edge cannot fall into a gap of the dotted
  // pen.
  canvas.Rectangle({20, 20, 30, 30});
  EXPECT_EQ(canvas.Pixel(20, 25), RGB(255, 0, 255));
  canvas.Rectangle({20, 20, 30, 30});
  // Back to dots before the gesture is repeated; a solid outline would also invert the gaps the
  // first one left alone.
  canvas.Pen.Style = psDot;
  gesture();
  EXPECT_EQ(canvas.PixelBytes(), before);
}

TEST(CairoCanvas, MergePenNotAndFilledShapesInNotXor) {
  TCairoCanvas canvas(30, 30);
  canvas.Pen.Mode = pmMergePenNot;
  canvas.Pen.Color = RGB(0, 0, 255);
  canvas.MoveTo(0, 10);
  canvas.LineTo(30, 10);
  // pen | ~white: the pen's colour.
  EXPECT_EQ(canvas.Pixel(3, 10), RGB(0, 0, 255));
  // A filled not-XOR rectangle changes each pixel once, the outline too.
  canvas.Pen.Mode = pmNotXor;
  canvas.Pen.Color = clBlack;
  canvas.Brush.Color = clBlack;
  const std::string before = canvas.PixelBytes();
  // Black over white gives black in this mode. A corner pixel touched by the fill and again by the
  // outline would be inverted twice and come out white.
  canvas.Rectangle({15, 15, 25, 25});
  EXPECT_EQ(canvas.Pixel(15, 15), clBlack);
  EXPECT_EQ(canvas.Pixel(20, 20), clBlack);
  canvas.Rectangle({15, 15, 25, 25});
  EXPECT_EQ(canvas.PixelBytes(), before);
}

// The raster modes look only at the pixels a shape can reach: the same
// shapes on a small and a large surface cost the same and leave the same
// pixels, and a shape outside the clip costs nothing.
TEST(CairoCanvas, RasterModesCostWhatTheShapeReaches) {
  // Both surfaces get this same sequence, with shapes that reach beyond the top left corner,
  // overlap, and use a pen three pixels wide.
  const auto draw = [](TCairoCanvas& canvas) {
    canvas.Brush.Color = kGreen;
    canvas.Rectangle({5, 5, 50, 50});
    canvas.Pen = {RGB(192, 192, 192), 1, psSolid, pmMergePenNot};
    canvas.Brush = {RGB(192, 192, 192), bsSolid};
    canvas.Rectangle({-3, -3, 4, 4});  // a grip over the corner
    canvas.Rectangle({17, 27, 24, 34});
    canvas.Pen = {clBlack, 3, psDot, pmNotXor};
    canvas.Brush.Style = bsClear;
    canvas.Ellipse({10, 12, 45, 40});
    canvas.Polyline({{3, 55}, {30, 20}, {55, 50}});
    // This clip lies outside the small surface but inside the large one. The rectangle that
    // follows is outside the clip on both and must add nothing to the count.
    canvas.SetClipRect({200, 200, 300, 300});
    canvas.Rectangle({20, 20, 30, 30});
    canvas.ClearClip();
  };
  TCairoCanvas small(60, 60), large(1500, 1500);
  draw(small);
  draw(large);
  // Rules out that the equal counts below are simply two zeros.
  EXPECT_GT(small.RasterPixels(), 0);
  EXPECT_EQ(large.RasterPixels(), small.RasterPixels());
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(large.Pixel(x, y), small.Pixel(x, y)) << x << "," << y;
  // pen | ~picture: the pen's colour over white, the pen and magenta over green.
  EXPECT_EQ(small.Pixel(0, 0), RGB(192, 192, 192));
  // The pen is C0C0C0 and the inverse of green is FF00FF; combined bit by bit with OR they give
  // FFC0FF.
  EXPECT_EQ(small.Pixel(20, 30), RGB(255, 192, 255));
}

TEST(CairoCanvas, SystemColoursTakeTheDefaultScheme) {
  TCairoCanvas canvas(10, 10);
  struct Case {
    TColor color, rgb;
  } cases[] = {{clWindow, clWhite}, {clBtnFace, RGB(240, 240, 240)}, {clWindowText, clBlack},
               {clHighlight, RGB(51, 153, 255)}, {RGB(1, 2, 3), RGB(1, 2, 3)}};
  // The colour is checked twice, as painted and as ColorToRGB returns it, so both must use the
  // same scheme. A plain RGB value passes through unchanged.
  for (const Case& c : cases) {
    canvas.Brush.Color = c.color;
    canvas.FillRect({0, 0, 10, 10});
    EXPECT_EQ(canvas.Pixel(5, 5), c.rgb) << std::hex << c.color;
    EXPECT_EQ(ColorToRGB(c.color), c.rgb);
  }
}

TEST(CairoCanvas, ClippingCopiesAndStretchedImages) {
  TCairoCanvas canvas(20, 20);
  // The clip leaves out its right and bottom edges too: of the fill from 5 to 14, the pixels 5 to
  // 9 remain.
  canvas.SetClipRect({0, 0, 10, 10});
  canvas.Brush.Color = kRed;
  canvas.FillRect({5, 5, 15, 15});
  canvas.ClearClip();
  EXPECT_EQ(canvas.Pixel(7, 7), kRed);
  EXPECT_EQ(canvas.Pixel(12, 12), clWhite);
  TCairoCanvas copy(20, 20);
  // Moves the source by 10 in both directions: the red at (7, 7) arrives at (17, 17), the white at
  // (2, 2) at (12, 12).
  copy.CopyRect({10, 10, 20, 20}, canvas, {0, 0, 10, 10});
  EXPECT_EQ(copy.Pixel(17, 17), kRed);
  EXPECT_EQ(copy.Pixel(12, 12), clWhite);
  EXPECT_EQ(copy.Pixel(2, 2), clWhite);
  // A 2 x 2 image, one transparent pixel, drawn 4 x 4.
  TCanvasImage image{2, 2, {0xFF00FF00, 0x00000000, 0xFF0000FF, 0xFFFF0000}};
  // Each image pixel becomes a block of 2 x 2 with no blending between neighbours. Image pixels
  // hold alpha, red, green and blue from the high byte down, whereas RGB() keeps red in the low
  // byte. The transparent one leaves the white underneath.
  copy.StretchDraw({0, 0, 4, 4}, image);
  EXPECT_EQ(copy.Pixel(1, 1), kGreen);
  EXPECT_EQ(copy.Pixel(3, 1), clWhite);
  EXPECT_EQ(copy.Pixel(1, 3), RGB(0, 0, 255));
  EXPECT_EQ(copy.Pixel(3, 3), kRed);
}

// UTF-8 text is drawn as its characters, other text as Windows-1252: both
// spellings of one word give the same picture.
TEST(CairoCanvas, Utf8AndWindows1252SpellingsDrawAlike) {
  const struct {
    const char* utf8;
    const char* ansi;
  } cases[] = {{"Kunden_\u00DC", "Kunden_\xDC"}, {"\u20AC \u00E9t\u00E9", "\x80 \xE9t\xE9"}};
  for (const auto& c : cases) {
    TCairoCanvas utf8(120, 24), ansi(120, 24);
    utf8.TextOut(2, 2, c.utf8);
    ansi.TextOut(2, 2, c.ansi);
    EXPECT_EQ(utf8.TextExtent(c.utf8).cx, ansi.TextExtent(c.ansi).cx) << c.utf8;
    // Counting the inked pixels as well keeps two blank pictures from passing as alike.
    int differing = 0, inked = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 120; ++x) {
        differing += utf8.Pixel(x, y) != ansi.Pixel(x, y);
        inked += utf8.Pixel(x, y) != clWhite;
      }
    EXPECT_EQ(differing, 0) << c.utf8;
    EXPECT_GT(inked, 20) << c.utf8;
  }
}

TEST(CairoCanvas, TextThroughFontconfigAndEllipsis) {
  TCairoCanvas canvas(200, 40);
  // Fontconfig may answer with another font where Arial is not installed, so the sizes are checked
  // against loose bounds.
  canvas.Font.Name = "Arial";
  const TSize size = canvas.TextExtent("Lp");
  EXPECT_GT(size.cx, 5);
  EXPECT_GE(size.cy, 11);
  // A negative height asks for a character height and not a cell height, as in GDI, so -22 must
  // give taller text than before.
  canvas.Font.Height = -22;
  EXPECT_GT(canvas.TextExtent("Lp").cy, size.cy);
  canvas.Font.Height = -11;
  canvas.Font.Color = kRed;
  TRect r{0, 0, 60, 20};
  canvas.DrawText("A caption much longer than sixty pixels", r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_VCENTER);
  // Counts pixels of pure red. None may lie outside the 60 x 20 rectangle, and there must be
  // enough of them to show that the shortened text was drawn.
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x)
      if (canvas.Pixel(x, y) == kRed) {
        ++red;
        EXPECT_LT(x, 60);
        EXPECT_LT(y, 20);
      }
  EXPECT_GT(red, 20);
}

TEST(CairoCanvas, SavesAPngAndReportsAFileThatCannotBeWritten) {
  TempDir dir;
  TCairoCanvas canvas(16, 8);
  const std::string file = dir.File("out.png");
  canvas.SavePng(file);
  std::ifstream in(file, std::ios::binary);
  // Starts as zeros, so a missing or too short file fails the comparison with the PNG signature.
  char signature[8] = {};
  in.read(signature, 8);
  EXPECT_EQ(std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8), 0);
  // The folder "missing" was not created, so the file cannot be opened and the failure must come
  // out as an exception.
  EXPECT_THROW(canvas.SavePng(dir.File("missing/out.png")), EFCreateError);
}

}  // namespace
}  // namespace quaver::test
