/*
 * Converts Variants to and from 64-bit integers scaled by a power of ten. TryValueToScaled chooses
 * by type: integers and currencies go through Rescale, strings first through TryTextToScaled, and
 * the rest through TryFloatToScaled. Rescale also serves the way back, in ScaledToValue and
 * ProductValue. When a conversion returns false, the caller must not use its result.
 */
#include "platform/rtl/scaled_value.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

bool MultiplyByPowerOf10(int64_t value, int exponent, int64_t& result) {
  result = value;
  for (int i = 0; i < exponent; ++i) {
    if (__builtin_mul_overflow(result, int64_t{10}, &result)) return false;
  }
  return true;
}

bool IsDecimalPoint(char c) { return c == '.' || c == FormatSettings.DecimalSeparator; }

// value x 10 + digit, the digit carrying the sign of the number being read
// so that the most negative value fits.
bool AddDigit(int64_t& value, int64_t digit) {
  return !__builtin_mul_overflow(value, int64_t{10}, &value) &&
         !__builtin_add_overflow(value, digit, &value);
}

// Reads plain decimal text ("-12.345") exactly as a scaled integer, rounding
// half away from zero past `scale` decimals. Exponent forms are refused.
bool TryTextToScaled(const std::string& text, int scale, int64_t& result) {
  const std::string s = Trim(text);
  size_t i = 0;
  const int64_t sign = i < s.size() && s[i] == '-' ? -1 : 1;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  int64_t value = 0;
  int decimals = -1;  // -1 until the decimal point
  bool digits = false;
  bool roundAway = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (IsDecimalPoint(c) && decimals < 0) {
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (decimals >= scale) {
        // Only the first dropped digit decides the rounding: "-12.345" at scale 2 collects -1234,
        // the 5 sets roundAway, and adding the sign gives -1235.
        if (decimals == scale) roundAway = c >= '5';
        ++decimals;
      } else {
        if (!AddDigit(value, sign * (c - '0'))) return false;
        if (decimals >= 0) ++decimals;
      }
    } else {
      return false;
    }
  }
  if (!digits) return false;
  // Makes up the decimals the text did not give: "1.5" at scale 4 collects 15 with one decimal and
  // is multiplied by 10^3.
  if (!MultiplyByPowerOf10(value, scale - std::min(std::max(decimals, 0), scale), value)) {
    return false;
  }
  if (roundAway && __builtin_add_overflow(value, sign, &value)) return false;
  result = value;
  return true;
}

bool TryFloatToScaled(double value, int scale, int64_t& result) {
  if (!std::isfinite(value)) return false;
  // The 15-digit text is what the value means to a reader: 1.005 stays 1.005.
  if (TryTextToScaled(FloatToStr(value), scale, result)) return true;
  // Reached when the text has an exponent or does not fit. From 2^63 on the value is refused,
  // since converting it to int64_t would be undefined.
  const double scaled = std::round(value * std::pow(10.0, scale));
  if (std::fabs(scaled) >= 9.2233720368547758e18) return false;
  result = static_cast<int64_t>(scaled);
  return true;
}
}  // namespace

bool Rescale(int64_t value, int from, int to, int64_t& result) {
  if (to >= from) return MultiplyByPowerOf10(value, to - from, result);
  if (from - to > 18) {  // below 10^19 every int64 rounds to 0 or one unit
    constexpr int64_t half = 5000000000000000000;
    // With 19 digits dropped, half a unit is 5 x 10^18, which an int64 can still reach; with more
    // dropped it cannot, so the result is 0.
    result = from - to > 19 ? 0 : (value >= half ? 1 : (value <= -half ? -1 : 0));
    return true;
  }
  int64_t divisor = 1;
  MultiplyByPowerOf10(1, from - to, divisor);
  result = value / divisor;
  const int64_t rest = value % divisor;
  // The remainder has the sign of value, so each direction has its own test: -125 going from 2
  // decimals to 1 gives -12 with rest -5, and 5 >= 10 - 5 moves it to -13.
  if (rest > 0 && rest >= divisor - rest) ++result;
  if (rest < 0 && -rest >= divisor + rest) --result;
  return true;
}

bool TryValueToScaled(const Variant& value, int scale, int64_t& result) {
  if (value.IsInteger()) return Rescale(value.AsInt64(), 0, scale, result);
  if (value.IsCurrency()) return Rescale(value.Unscaled(), value.Scale(), scale, result);
  // A number written with an exponent is refused by the digit reader and goes on as a double.
  if (value.IsString() && TryTextToScaled(value.AsString(), scale, result)) return true;
  return TryFloatToScaled(value.AsDouble(), scale, result);
}

bool TryValueToScaledAsServer(const Variant& value, int scale, int64_t& result) {
  if (!value.IsFloat()) return TryValueToScaled(value, scale, result);
  double scaled = value.AsDouble() * std::pow(10.0, scale);
  // 1.005 at scale 2 is 100.49999999999999 here and ends as 100, where TryValueToScaled works from
  // the text and gives 101.
  scaled = std::trunc(scaled > 0 ? scaled + 0.5 : scaled - 0.5);
  // The negated comparison also refuses NaN.
  if (!(std::fabs(scaled) < 9.2233720368547758e18)) return false;
  result = static_cast<int64_t>(scaled);
  return true;
}

Variant ScaledToValue(int64_t scaled, int scale) {
  int64_t currency = 0;
  if (scale <= 4 && Rescale(scaled, scale, 4, currency)) return Currency{currency};
  return static_cast<double>(scaled) / std::pow(10.0, scale);
}

Variant ProductValue(int64_t unscaled, int scale) {
  if (scale > MaxExactScale) {
    // Dropping decimals cannot overflow, so the returned bool is not needed.
    Rescale(unscaled, scale, MaxExactScale, unscaled);
    scale = MaxExactScale;
  }
  return Variant::Scaled(unscaled, scale);
}

Variant ExactScaledValue(int64_t scaled, int scale) {
  if (scale == 0) return Variant(static_cast<long long>(scaled));
  if (scale > 0 && scale <= MaxExactScale) return Variant::Scaled(scaled, scale);
  return ScaledToValue(scaled, scale);
}

}  // namespace quaver
