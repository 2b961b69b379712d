/*
 * Converts doubles, scaled integers and text to and from a sign, a digit string and a decimal
 * exponent. The reading functions finish in Normalize, so equal values end up with the same digits
 * and exponent, and the rounding functions rely on that form. RoundToDecimals only works out a
 * digit count and hands it to RoundToDigits. DecimalToScaled rounds first and then collects the
 * integer, while DecimalToDouble goes through exponent text.
 */
#include "platform/rtl/decimal_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quaver {

namespace {

// Generous bound on exponents read from text: far past any double's range
// while keeping the arithmetic on them overflow-free.
constexpr int MaxExponent = 100000;

// Each leading zero removed lowers the exponent by one, while trailing zeros go without changing
// it: "00120" with Exponent 3 becomes "12" with Exponent 1, still 1.2.
void Normalize(DecimalNumber& number) {
  size_t first = number.Digits.find_first_not_of('0');
  if (first == std::string::npos) {
    number.Digits.clear();
  } else {
    number.Digits.erase(0, first);
    number.Exponent -= static_cast<int>(first);
    number.Digits.erase(number.Digits.find_last_not_of('0') + 1);
  }
  // Zero keeps a single form without a sign, so a negative value that rounds to zero prints no
  // minus.
  if (number.IsZero()) {
    number.Negative = false;
    number.Exponent = 0;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t ScanDigits(std::string_view text, size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos;
}

// Reads the exponent part after 'e'; pos is just past the letter.
bool ParseExponent(std::string_view text, size_t pos, int& exponent) {
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  size_t end = ScanDigits(text, pos);
  // At least one digit is required, and the digits must reach the end of the text.
  if (end == pos || end != text.size()) return false;
  exponent = 0;
  // Capping at every step keeps the next multiplication by ten within an int, however long the
  // digit run is.
  for (; pos < end; ++pos) exponent = std::min(exponent * 10 + (text[pos] - '0'), MaxExponent);
  if (negative) exponent = -exponent;
  return true;
}

}  // namespace

// 1200 is stored as "12" with Exponent 4, so indexes 2 and 3 supply its two zeros.
char DecimalNumber::DigitAt(int index) const {
  return index >= 0 && index < Length() ? Digits[index] : '0';
}

DecimalNumber DecimalFromDouble(double value, int precision) {
  DecimalNumber number;
  // NaN and the infinities come back as zero, so a caller that must tell them apart has to test
  // before calling.
  if (value == 0 || !std::isfinite(value)) return number;
  char buffer[64];
  // 17 significant digits identify a double exactly.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 16);
  std::string_view text(buffer, result.ptr - buffer);
  size_t e = text.find('e');
  // The text reads d.ddde+xx, so the point at index 1 is skipped. One is added to the exponent
  // because the value is held as 0.Digits: 1234.5 is written with e+03 and gets Exponent 4.
  number.Digits.assign(1, text[0]);
  number.Digits.append(text.substr(2, e - 2));
  number.Exponent = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  number.Negative = value < 0;
  Normalize(number);
  // 1.005 arrives as 1.0049999999999999. Rounding straight to 3 digits would give 1, but going
  // through 15 digits restores 1.005 and then gives 1.01.
  if (precision < 15) RoundToDigits(number, 15);
  RoundToDigits(number, precision);
  return number;
}

DecimalNumber DecimalFromScaled(int64_t value, int scale) {
  DecimalNumber number;
  // Negating as unsigned also works for the lowest int64_t, whose magnitude has no signed
  // counterpart.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  number.Negative = value < 0;
  number.Digits = std::to_string(magnitude);
  // 12345 at scale 4 has 5 digits and so Exponent 1, which is 1.2345.
  number.Exponent = number.Length() - scale;
  Normalize(number);
  return number;
}

void RoundToDigits(DecimalNumber& number, int count) {
  if (count >= number.Length()) return;
  // A negative count means the value is below a tenth of the last kept place, so it rounds to
  // zero. A count of 0 can still round up: 0.6 with no decimals becomes 1.
  if (count < 0) {
    number = DecimalNumber();
    return;
  }
  bool up = number.Digits[count] >= '5';
  number.Digits.resize(count);
  // Trailing nines are dropped as the carry moves left. 9.96 at 2 digits loses both nines and
  // becomes "1" with the exponent raised from 1 to 2, which is 10.
  if (up) {
    while (!number.Digits.empty() && number.Digits.back() == '9') number.Digits.pop_back();
    if (number.Digits.empty()) {
      number.Digits = "1";
      ++number.Exponent;
    } else {
      ++number.Digits.back();
    }
  }
  Normalize(number);
}

void RoundToDecimals(DecimalNumber& number, int decimals) {
  // Exponent counts the digits before the point, so 12.345 at 2 decimals keeps 2 + 2 digits and
  // becomes 12.35.
  if (!number.IsZero()) RoundToDigits(number, number.Exponent + decimals);
}

bool ParseDecimal(std::string_view text, char separator, DecimalNumber& number) {
  // A failed parse can leave `number` partly filled, so its content counts only when the result is
  // true.
  number = DecimalNumber();
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) number.Negative = text[pos++] == '-';
  size_t intEnd = ScanDigits(text, pos);
  number.Digits.assign(text.substr(pos, intEnd - pos));
  // Leading zeros are still counted here and Normalize corrects for them: "0.05" is read as "005"
  // with Exponent 1 and ends as "5" with Exponent -1.
  number.Exponent = number.Length();
  pos = intEnd;
  if (pos < text.size() && text[pos] == separator) {
    size_t fracEnd = ScanDigits(text, ++pos);
    number.Digits.append(text.substr(pos, fracEnd - pos));
    pos = fracEnd;
  }
  if (number.Digits.empty()) return false;
  int exponent = 0;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    if (!ParseExponent(text, pos + 1, exponent)) return false;
  } else if (pos != text.size()) {
    return false;
  }
  // Bounding the integer part as well keeps the sum below within an int.
  if (number.Exponent > MaxExponent) return false;
  number.Exponent += exponent;
  Normalize(number);
  return true;
}

bool DecimalToDouble(const DecimalNumber& number, double& value) {
  value = 0;
  if (number.IsZero()) return true;
  std::string text = "0." + number.Digits + "e" + std::to_string(number.Exponent);
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports the same error for too large and too small, and the sign of the exponent
  // tells which one it was.
  if (result.ec == std::errc::result_out_of_range) {
    if (number.Exponent > 0) return false;
    value = 0;
  } else if (result.ec != std::errc() || std::isinf(value)) {
    return false;
  }
  if (number.Negative) value = -value;
  return true;
}

bool DecimalToScaled(DecimalNumber number, int scale, int64_t& value) {
  // `number` is a copy, so this rounding does not reach the caller. 1.23455 at scale 4 becomes
  // 1.2346 and then 12346.
  RoundToDecimals(number, scale);
  value = 0;
  if (number.IsZero()) return true;
  int integerDigits = number.Exponent + scale;
  // The largest int64_t has 19 digits and the first stored digit is never zero, so a longer
  // integer cannot fit.
  if (integerDigits > 19) return false;
  uint64_t magnitude = 0;
  for (int i = 0; i < integerDigits; ++i) {
    uint64_t digit = number.DigitAt(i) - '0';
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  // The negative side reaches one further than the positive: 9223372036854775808 is accepted only
  // with a minus.
  uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (number.Negative ? 1 : 0);
  if (magnitude > limit) return false;
  value = number.Negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

}  // namespace quaver
