/*
 * Tests, compares and shifts rectangles and points in document units, treating differences under
 * 1e-6 as none, and turns doubles into message text or int32 values.
 */
#include "CASE/doc_geometry.h"

#include <cmath>
#include <limits>

#include "platform/rtl/format.h"

namespace quaver {

TDocRect DocRect(double left, double top, double right, double bottom) { return {left, top, right, bottom}; }

bool PointInDocRect(const TDocRect& rect, const TDocPoint& point) {
  // Points on an edge count as inside; a rectangle with Left greater than Right holds no point.
  return rect.Left <= point.X && point.X <= rect.Right && rect.Top <= point.Y && point.Y <= rect.Bottom;
}

void OffsetDocRect(TDocRect& rect, double dx, double dy) {
  rect.Left += dx;
  rect.Right += dx;
  rect.Top += dy;
  rect.Bottom += dy;
}

bool IsEmptyDocRect(const TDocRect& rect) {
  // One thin side is enough. Reversed edges count by their distance, so Left 10 and Right 4 is not
  // thin.
  return std::fabs(rect.Right - rect.Left) < 1e-6 || std::fabs(rect.Bottom - rect.Top) < 1e-6;
}

bool SameDocRect(const TDocRect& a, const TDocRect& b) {
  return std::fabs(a.Left - b.Left) < 1e-6 && std::fabs(a.Top - b.Top) < 1e-6 &&
         std::fabs(a.Right - b.Right) < 1e-6 && std::fabs(a.Bottom - b.Bottom) < 1e-6;
}

// NaN fails every comparison, so the negated test catches it where a plain greater-than would not.
// Exactly 1000000 is still within reach.
bool OutOfReach(double value) { return !(std::fabs(value) <= 1000000); }
bool OutOfReach(const TDocRect& r) {
  return OutOfReach(r.Left) || OutOfReach(r.Top) || OutOfReach(r.Right) || OutOfReach(r.Bottom);
}
bool OutOfReach(const TDocPoint& p) { return OutOfReach(p.X) || OutOfReach(p.Y); }

std::string CoordinatesText(const std::vector<double>& values) {
  std::string text;
  for (double value : values) text += (text.empty() ? "" : ", ") + FloatToStr(value);
  return text;
}

int32_t SaturatedTrunc(double value) {
  if (std::isnan(value)) return 0;
  // Casting a double outside the int32 range is undefined, so both limits are checked first.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace quaver
