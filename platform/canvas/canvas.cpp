/*
 * Looks up colours, combines rectangles, decodes font records and lays out text, leaving the
 * drawing itself to the class derived from TCanvas. DrawText splits the text into lines, measures
 * them through TextExtent and hands each to TextOut, under a temporary clip unless DT_NOCLIP is
 * set. The clip lives in hasClip_ and clip_; both are set before ApplyClip runs, because it takes
 * no arguments.
 */
#include "platform/canvas/canvas.h"

#include <algorithm>
#include <cstring>

namespace quaver {

TColor ColorToRGB(TColor color) {
  // The default Windows scheme, by system colour index.
  static const TColor kScheme[] = {
      RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
      RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
      RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
      RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
      RGB(240, 240, 240)};
  const uint32_t value = static_cast<uint32_t>(color);
  // A zero top byte means a plain colour. 0x80000005 has the high bit set and index 5, so it
  // becomes RGB(255, 255, 255); an index past the table's last, 30, falls through to the low 24
  // bits.
  if ((value & 0xFF000000u) == 0) return color;
  const uint32_t index = value & 0xFFu;
  if ((value & 0x80000000u) && index < std::size(kScheme)) return kScheme[index];
  return color & 0xFFFFFF;
}

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  return r.IsEmpty() ? TRect{} : r;
}

TRect UnionRect(const TRect& a, const TRect& b) {
  // An empty rectangle must not count: joining {0, 0, 0, 0} with {50, 50, 60, 60} by edges alone
  // would stretch the result to the origin.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

bool PtInRect(const TRect& r, const TPoint& p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

TCanvasFont FontFromLogFont(const std::array<uint8_t, 60>& logFont) {
  TCanvasFont font;
  if (std::all_of(logFont.begin(), logFont.end(), [](uint8_t b) { return b == 0; })) return font;
  int32_t height = 0, weight = 0;
  std::memcpy(&height, logFont.data(), 4);
  std::memcpy(&weight, logFont.data() + 16, 4);
  if (height != 0) font.Height = height;
  if (weight != 0) font.Weight = weight;
  font.Italic = logFont[20] != 0;
  font.Underline = logFont[21] != 0;
  font.StrikeOut = logFont[22] != 0;
  font.CharSet = logFont[23];
  const char* face = reinterpret_cast<const char*>(logFont.data() + 28);
  // The face name may fill its 32 bytes with no terminator, so the length is bounded.
  const std::string name(face, strnlen(face, 32));
  if (!name.empty()) font.Name = name;
  return font;
}

void TCanvas::SetClipRect(const TRect& r) {
  hasClip_ = true;
  clip_ = r;
  ApplyClip();
}

void TCanvas::ClearClip() {
  hasClip_ = false;
  clip_ = {};
  ApplyClip();
}

std::string TCanvas::WithEllipsis(const std::string& line, int32_t width) {
  if (TextWidth(line) <= width) return line;
  // Bytes come off the end until the rest plus the dots fits; when even the dots are too wide,
  // they are still returned alone.
  std::string cut = line;
  while (!cut.empty() && TextWidth(cut + "...") > width) cut.pop_back();
  return cut + "...";
}

std::vector<std::string> TCanvas::LayOutLines(const std::string& text, int32_t width, uint32_t flags) {
  std::vector<std::string> paragraphs;
  if (flags & DT_SINGLELINE) {
    std::string line = text;
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    paragraphs.push_back(line);
  } else {
    std::string current;
    // The extra step at i == text.size() pushes the last paragraph: "a\r\nb" gives two, "a\n"
    // gives "a" and an empty one, and empty text gives one empty paragraph.
    for (size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == '\n') {
        paragraphs.push_back(current);
        current.clear();
      } else if (text[i] != '\r') {
        current += text[i];
      }
    }
  }
  std::vector<std::string> lines;
  for (const std::string& paragraph : paragraphs) {
    if (!(flags & DT_WORDBREAK) || (flags & DT_SINGLELINE)) {
      lines.push_back(paragraph);
      continue;
    }
    // Words go on a line while they fit; a word wider than the line stands alone.
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size()) {
      const size_t end = paragraph.find(' ', pos);
      const std::string word = paragraph.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      pos = end == std::string::npos ? paragraph.size() : end + 1;
      const std::string candidate = line.empty() ? word : line + " " + word;
      // At 10 pixels a character and width 60, "ab cde fg" keeps "ab cde" (60) and starts a new
      // line with "fg", since the whole would need 90.
      if (!line.empty() && TextWidth(candidate) > width) {
        lines.push_back(line);
        line = word;
      } else {
        line = candidate;
      }
    }
    lines.push_back(line);
  }
  if (flags & DT_END_ELLIPSIS)
    for (std::string& line : lines) line = WithEllipsis(line, width);
  return lines;
}

int32_t TCanvas::DrawText(const std::string& text, TRect& r, uint32_t flags) {
  const std::vector<std::string> lines = LayOutLines(text, r.Width(), flags);
  const int32_t lineHeight = TextHeight("Lp");
  const int32_t height = lineHeight * static_cast<int32_t>(lines.size());
  // Measuring returns before BeginDrawText and the clip change; any wrapping has used the width r
  // had on entry.
  if (flags & DT_CALCRECT) {
    int32_t width = 0;
    for (const std::string& line : lines) width = std::max(width, TextWidth(line));
    r.Right = r.Left + width;
    r.Bottom = r.Top + height;
    return height;
  }
  BeginDrawText(text, r, flags);
  const bool hadClip = hasClip_;
  const TRect oldClip = clip_;
  // The text may only narrow the caller's clip, so the two are intersected; the old state is put
  // back after the last line.
  if (!(flags & DT_NOCLIP)) SetClipRect(hadClip ? IntersectRect(oldClip, r) : r);
  int32_t y = r.Top;
  // With Top 10, height 30 and line height 13, y is 10 + 17 / 2 = 18. DT_BOTTOM is tested later
  // and so wins over DT_VCENTER, as DT_RIGHT does over DT_CENTER.
  if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER)) y = r.Top + (r.Height() - lineHeight) / 2;
  if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM)) y = r.Bottom - lineHeight;
  for (const std::string& line : lines) {
    int32_t x = r.Left;
    if (flags & DT_CENTER) x = r.Left + (r.Width() - TextWidth(line)) / 2;
    if (flags & DT_RIGHT) x = r.Right - TextWidth(line);
    TextOut(x, y, line);
    y += lineHeight;
  }
  if (!(flags & DT_NOCLIP)) {
    if (hadClip)
      SetClipRect(oldClip);
    else
      ClearClip();
  }
  return height;
}

}  // namespace quaver
