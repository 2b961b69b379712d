#include "engine/float_literal.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"

namespace quaver {
namespace {

// The largest digits and power of ten that are exact doubles.
constexpr uint64_t kExactDigits = uint64_t{1} << 53;
constexpr int kExactPowerOfTen = 22;

// An exponent's digits; far past any double's, and without overflow.
int ExponentValue(const std::string& text, size_t at) {
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  int value = 0;
  for (; at < text.size(); ++at) value = std::min(value * 10 + (text[at] - '0'), 100000);
  return negative ? -value : value;
}

}  // namespace

double NumberTextValue(const std::string& text) {
  const char* first = text.data();
  if (!text.empty() && text[0] == '+') ++first;
  double value = 0;
  std::from_chars(first, text.data() + text.size(), value);
  return value;
}

// Its digits and power of ten are exact, so the one scaling rounds once; or
// it is an integer, which the server reads as a BIGINT and converts with one
// rounding.
bool ServerReadsExactly(const std::string& text) {
  uint64_t digits = 0;
  int scale = 0;
  bool point = false;
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    if (digits > (UINT64_MAX - 9) / 10) return false;
    digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
    if (point) ++scale;
  }
  const bool exponent = i < text.size();
  if (exponent) scale -= ExponentValue(text, i + 1);
  if (!point && !exponent) return digits <= static_cast<uint64_t>(INT64_MAX);
  return digits <= kExactDigits && std::abs(scale) <= kExactPowerOfTen;
}

namespace {

// Whether the double is a FLOAT's value.
bool HoldsSingle(double value) {
  return std::fabs(value) <= FLT_MAX && static_cast<double>(static_cast<float>(value)) == value;
}

// The fewest digits that read back to the same FLOAT, as "%G" writes them
// but never with the locale's decimal separator.
std::string SingleText(float value) {
  constexpr int FloatDigits = 9;
  char text[32];
  std::string_view written;
  for (int digits = 1; digits <= FloatDigits; ++digits) {
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr;
    written = std::string_view(text, end - text);
    float read = 0;
    std::from_chars(written.data(), written.data() + written.size(), read);
    if (read == value) break;
  }
  std::string upper(written);
  std::replace(upper.begin(), upper.end(), 'e', 'E');
  return upper;
}

std::string MantissaTimesPowerOfTwo(double value) {
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(value), &exponent);
  auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  exponent -= 53;
  const int zeros = std::countr_zero(mantissa);
  mantissa >>= zeros;
  exponent += zeros;
  std::string text = std::signbit(value) ? "-" : "";
  if (mantissa != 1) text += std::to_string(mantissa) + "*";
  return text + "POWER(2," + std::to_string(exponent) + ")";
}

}  // namespace

std::string FloatToSQLLiteral(double value, bool single) {
  if (!std::isfinite(value)) return FloatToStrExact(value);
  if (value == 0) return std::signbit(value) ? "-0E0" : "0";
  if (single && HoldsSingle(value)) {
    const std::string text = SingleText(static_cast<float>(value));
    if (ServerReadsExactly(text)) {
      // The nearest double, which the cast rounds to the nearest FLOAT.
      const double read = NumberTextValue(text);
      if (read == value) return text;
      if (std::fabs(read) <= FLT_MAX && static_cast<float>(read) == static_cast<float>(value))
        return "CAST(" + text + " AS FLOAT)";
    }
  }
  const std::string text = FloatToStrExact(value, DefaultFormatSettings());
  if (ServerReadsExactly(text)) return text;
  if (std::trunc(value) == value && std::fabs(value) < 0x1p63) return std::to_string(static_cast<int64_t>(value));
  return MantissaTimesPowerOfTwo(value);
}

}  // namespace quaver
