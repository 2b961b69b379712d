// Text layout, fonts from LOGFONTA values and the headless control, read
// back through the recording canvas.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/canvas/headless_control.h"
#include "platform/canvas/recording_canvas.h"

namespace quaver::test {
namespace {

// Collects the text of the recorded TextOut calls in the order they were made, so a laid-out text
// can be compared as one string per drawn line.
std::vector<std::string> Lines(const TRecordingCanvas& canvas) {
  std::vector<std::string> lines;
  for (const TCanvasCall& call : canvas.CallsOf("TextOut")) lines.push_back(call.Text);
  return lines;
}

TEST(RecordingCanvas, DrawTextLaysOutLinesAsTheFlagsSay) {
  // Font height 11: characters 6 pixels wide, lines 13 high.
  struct Case {
    // At 6 pixels a character, 60 pixels hold ten. The 18 characters of "a caption too long" need
    // 108, so the ellipsis case keeps seven and adds three dots. "one two three" would need 78 and
    // breaks after "two", while "three four" fills the width exactly.
    std::string text;
    int32_t width;
    uint32_t flags;
    // One entry per TextOut call. An empty text still draws one empty line, a lone word wider than
    // the rectangle stays whole, and the three dots are kept even where they need 18 pixels and
    // have 6.
    std::vector<std::string> lines;
  } cases[] = {
      {"short", 60, DT_SINGLELINE, {"short"}},
      {"a caption too long", 60, DT_SINGLELINE | DT_END_ELLIPSIS, {"a capti..."}},
      {"a caption too long", 60, DT_SINGLELINE, {"a caption too long"}},
      {"one two three four", 60, DT_WORDBREAK, {"one two", "three four"}},
      {"one\r\ntwo", 60, DT_WORDBREAK, {"one", "two"}},
      {"one\r\ntwo", 60, DT_SINGLELINE, {"one  two"}},
      {"averyveryverylongword x", 60, DT_WORDBREAK, {"averyveryverylongword", "x"}},
      {"", 60, DT_SINGLELINE, {""}},
      {"abc", 6, DT_SINGLELINE | DT_END_ELLIPSIS, {"..."}},
  };
  for (const Case& c : cases) {
    // A new canvas for each case keeps the calls of one layout out of the counts of the next.
    TRecordingCanvas canvas(200, 200);
    TRect r{0, 0, c.width, 100};
    canvas.DrawText(c.text, r, c.flags);
    EXPECT_EQ(Lines(canvas), c.lines) << c.text;
    // The request itself is recorded once as DrawText, beside the TextOut calls it leads to.
    ASSERT_EQ(canvas.CallsOf("DrawText").size(), 1u);
    // The text is clipped to its rectangle, and the clip is gone afterwards.
    EXPECT_TRUE(canvas.CallsOf("TextOut")[0].Clipped);
    EXPECT_FALSE(canvas.HasClip());
  }
}

TEST(RecordingCanvas, AlignmentAndMeasuring) {
  TRecordingCanvas canvas(200, 200);
  TRect r{10, 10, 70, 50};
  // Centring adds half the free space to the corner: 10 + (60 - 24) / 2 = 28 across and 10 + (40 -
  // 13) / 2 = 23 down, the odd pixel being dropped.
  canvas.DrawText("abcd", r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // 24 pixels wide in 60, 13 high in 40.
  EXPECT_EQ(canvas.CallsOf("TextOut")[0].Points[0], (TPoint{28, 23}));
  // The height starts at 0 because DT_CALCRECT fills it in: two lines of 13 give 26, both as the
  // result and as the new bottom. The width stays 60, since it is what the words wrap to.
  TRect measure{0, 0, 60, 0};
  EXPECT_EQ(canvas.DrawText("one two three four", measure, DT_WORDBREAK | DT_CALCRECT), 26);
  EXPECT_EQ(measure, (TRect{0, 0, 60, 26}));
  // Still the one TextOut of the centred text: measuring draws nothing.
  EXPECT_EQ(canvas.CallsOf("TextOut").size(), 1u);
  canvas.Font.Height = -20;
  EXPECT_EQ(canvas.TextExtent("ab").cx, 20);
  EXPECT_EQ(canvas.TextExtent("ab").cy, 22);
}

TEST(RecordingCanvas, CallsKeepTheirPenBrushAndFont) {
  TRecordingCanvas canvas(100, 100);
  canvas.Pen.Color = RGB(1, 2, 3);
  canvas.Pen.Style = psDot;
  canvas.Brush.Style = bsClear;
  // MoveTo makes no call of its own. Its point becomes the first one of the line, which is why two
  // calls are expected from three.
  canvas.MoveTo(1, 2);
  canvas.LineTo(3, 4);
  // Changing the pen after the line must not reach back into the recorded call, which still has to
  // show psDot below.
  canvas.Pen.Style = psSolid;
  canvas.RoundRect({0, 0, 40, 40}, 20, 20);
  ASSERT_EQ(canvas.Calls.size(), 2u);
  EXPECT_EQ(canvas.Calls[0].Points, (std::vector<TPoint>{{1, 2}, {3, 4}}));
  EXPECT_EQ(canvas.Calls[0].Pen.Style, psDot);
  EXPECT_EQ(canvas.Calls[0].Brush.Style, bsClear);
  EXPECT_EQ(canvas.Calls[1].Pen.Style, psSolid);
  EXPECT_EQ(canvas.Calls[1].A, 20);
}

TEST(CanvasFont, FromALogFontValue) {
  // The 60 bytes are laid out as a LOGFONTA: height at 0, weight at 16, the italic flag at 20,
  // underline at 21, character set at 23 and the 32-byte face name from 28.
  std::array<uint8_t, 60> bytes{};
  EXPECT_EQ(FontFromLogFont(bytes), TCanvasFont{});
  const int32_t height = -16, weight = 700;
  std::memcpy(bytes.data(), &height, 4);
  std::memcpy(bytes.data() + 16, &weight, 4);
  bytes[20] = 1;
  bytes[23] = 204;
  // Eleven characters without a terminator; the zeros already in the array end the name.
  std::memcpy(bytes.data() + 28, "Courier New", 11);
  const TCanvasFont font = FontFromLogFont(bytes);
  EXPECT_EQ(font.Height, -16);
  EXPECT_EQ(font.Weight, 700);
  EXPECT_TRUE(font.Italic);
  EXPECT_FALSE(font.Underline);
  EXPECT_EQ(font.CharSet, 204);
  EXPECT_EQ(font.Name, "Courier New");
  // A face name that fills all 32 bytes has no terminator.
  std::memset(bytes.data() + 28, 'x', 32);
  // The reader has to stop at the end of the field, as there is no zero to stop at.
  EXPECT_EQ(FontFromLogFont(bytes).Name, std::string(32, 'x'));
}

// Keeps every update rectangle it is given but fills the whole client area, so what stays
// unpainted is due to the control's clipping and not to this class.
class PaintCounter : public THeadlessControl {
 public:
  std::vector<TRect> Updates;

 protected:
  void Paint(TCanvas& window, const TRect& update) override {
    Updates.push_back(update);
    window.Brush.Color = RGB(0, 0, 255);
    window.FillRect({0, 0, ClientWidth(), ClientHeight()});
  }
};

TEST(HeadlessControl, ScrollBarsClampAndPaintingCoversOnlyTheInvalidPart) {
  PaintCounter control;
  control.SetClientSize(200, 100);
  // Setting the size leaves the whole client area invalid. The first Update paints it and the
  // second finds nothing to do.
  EXPECT_TRUE(control.Update());
  EXPECT_FALSE(control.Update());
  ASSERT_EQ(control.Updates.size(), 1u);
  EXPECT_EQ(control.Updates[0], (TRect{0, 0, 200, 100}));
  // White is laid over the blue from outside Paint, so that any blue seen later comes from the
  // next update.
  control.WindowSurface().Brush.Color = clWhite;
  control.WindowSurface().FillRect({0, 0, 200, 100});
  control.InvalidateRect({10, 10, 20, 20});
  // The two rectangles are joined into one that encloses both, then cut to the client area:
  // (10,10)-(300,300) becomes (10,10)-(200,100).
  control.InvalidateRect({150, 90, 300, 300});
  EXPECT_TRUE(control.Update());
  EXPECT_EQ(control.Updates[1], (TRect{10, 10, 200, 100}));
  EXPECT_EQ(control.WindowSurface().Pixel(5, 5), clWhite);
  EXPECT_EQ(control.WindowSurface().Pixel(15, 15), RGB(0, 0, 255));

  // The highest position is the range less the client size: 1000 - 200 = 800.
  control.HorzScrollBar.SetRange(1000);
  control.HorzScrollBar.SetPosition(900);
  EXPECT_EQ(control.HorzScrollBar.Position(), 800);
  control.HorzScrollBar.SetPosition(-5);
  EXPECT_EQ(control.HorzScrollBar.Position(), 0);
  // A range of 50 fits in the 100 pixels of height, so 0 is the one position left.
  control.VertScrollBar.SetRange(50);
  control.VertScrollBar.SetPosition(10);
  EXPECT_EQ(control.VertScrollBar.Position(), 0);
  control.HorzScrollBar.SetPosition(300);
  // Shrinking the range pulls the position along, from 300 down to 400 - 200 = 200.
  control.HorzScrollBar.SetRange(400);
  EXPECT_EQ(control.HorzScrollBar.Position(), 200);
  control.SetCapture();
  EXPECT_TRUE(control.MouseCapture());
  control.ReleaseCapture();
  EXPECT_FALSE(control.MouseCapture());
}

}  // namespace
}  // namespace quaver::test
