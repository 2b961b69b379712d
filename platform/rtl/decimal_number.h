// A decimal number as a string of significant digits and a power of ten:
// the common ground of every number-to-text routine, so that rounding
// (half away from zero, as the class library rounds) happens on decimal
// digits and scaled integers are never routed through a double.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quaver {

struct DecimalNumber {
  bool Negative = false;
  std::string Digits;  // no leading or trailing zeros; empty for zero
  int Exponent = 0;    // value = 0.Digits x 10^Exponent

  bool IsZero() const { return Digits.empty(); }
  int Length() const { return static_cast<int>(Digits.size()); }
  // The digit at `index` counted from the first significant digit; '0'
  // outside the stored digits.
  char DigitAt(int index) const;
};

// A finite double with at most `precision` (1..18) significant digits. Below
// 15 digits the value is first taken at 15 digits, the precision of the
// class library's general format, so that 1.005 rounds as it reads.
DecimalNumber DecimalFromDouble(double value, int precision);
// The exact value / 10^scale.
DecimalNumber DecimalFromScaled(int64_t value, int scale);

// Keep `count` significant digits, rounding half away from zero.
void RoundToDigits(DecimalNumber& number, int count);
// Keep `decimals` digits after the decimal point.
void RoundToDecimals(DecimalNumber& number, int decimals);

// [sign] digits [separator digits] [e|E [sign] digits], at least one digit
// in the mantissa, nothing else.
bool ParseDecimal(std::string_view text, char separator, DecimalNumber& number);
// False when the value is too large for a double; tiny values become zero.
bool DecimalToDouble(const DecimalNumber& number, double& value);
// value x 10^scale rounded to an integer; false when it does not fit.
bool DecimalToScaled(DecimalNumber number, int scale, int64_t& value);

}  // namespace quaver
