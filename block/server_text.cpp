/*
 * Writes a typed value as the text the server's own cast would give. ServerText chooses the form
 * by what the value holds; the type passed in only settles which date-time parts are written and
 * how many digits a float starts with. The width limits floating values alone.
 */
#include "block/server_text.h"

#include <algorithm>
#include <cstdio>

#include "engine/output_values.h"
#include "platform/fib/isc_date_time.h"
#include "platform/rtl/format.h"

namespace quaver {
namespace {

// value / 10^scale with every decimal of the scale.
std::string ScaledText(int64_t value, int scale) {
  const bool negative = value < 0;
  // Negating as unsigned keeps the lowest int64_t in range, where -value would overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  const auto decimals = static_cast<size_t>(std::max(scale, 0));
  if (decimals > 0) {
    // Zeros in front leave one digit before the point: 5 at scale 2 becomes 005, then 0.05.
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, ".");
  }
  return negative ? "-" + digits : digits;
}

// "% #.*g" with the most significant digits that fit width, the blank for
// a sign counted and then dropped.
std::string FloatText(double value, bool single, int width) {
  if (width < 1 || width > kFloatTextWidth) width = kFloatTextWidth;
  char text[64];
  int precision = single ? 8 : 16;
  int written = std::snprintf(text, sizeof text, "% #.*g", precision, value);
  // A first cut can push %g into exponent form, which adds characters, so a second may follow:
  // 1234567890.5 at width 8 drops from 16 digits to 6 (1.23457e+09), then to 2 (1.2e+09).
  // Precision stops at 2, so a very small width can still be exceeded.
  for (int round = 0; round < 2 && written > width && precision > 2; ++round) {
    precision = std::max(2, precision - (written - width));
    written = std::snprintf(text, sizeof text, "% #.*g", precision, value);
  }
  return text[0] == ' ' ? std::string(text + 1) : std::string(text);
}

}  // namespace

std::string ServerDateTimeText(TFieldType dates, TDateTime value) {
  // Date and time parts both come from this one stamp, so they belong to the same instant.
  const ISC_TIMESTAMP stamp = DateTimeToIscTimestamp(value);
  int year = 0, month = 0, day = 0;
  DecodeDate(IscDateToDateTime(stamp.timestamp_date), year, month, day);
  const std::string date = Format("%.4d-%.2d-%.2d", {year, month, day});
  if (dates == ftDate) return date;
  const std::string time = TimeLiteral(stamp.timestamp_time);
  return dates == ftTime ? time : date + " " + time;
}

std::string ServerText(const Variant& value, const TServerType& type, int width) {
  if (value.IsBoolean()) return value.AsBoolean() ? "TRUE" : "FALSE";
  if (value.IsDate()) return ServerDateTimeText(type.Dates, value.AsDateTime());
  if (value.IsCurrency() || value.IsInteger()) return ScaledText(value.Unscaled(), value.Scale());
  if (value.IsFloat()) return FloatText(value.AsDouble(), type.Single, width);
  return value.AsString();
}

}  // namespace quaver
