/*
 * Turns floating point, currency and scaled integer values into text and reads floats and currency
 * back, with DecimalNumber as the form in between. Text is produced in three ways: FormatDecimal
 * lays out the fixed set of formats, FormatPicture follows a picture of placeholders, and
 * Formatter expands % directives, using FormatDecimal for its float types. Rounding comes before
 * layout, because the layout helpers only copy digits and cut what does not fit. NaN and infinity
 * are answered by SpecialText before a DecimalNumber is made. Overloads without a settings
 * parameter use the shared FormatSettings.
 */
#include "platform/rtl/format.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>
#include <vector>

#include "platform/rtl/decimal_number.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Digits a double carries in the class library's general format.
constexpr int FloatPrecision = 15;
// Digits of a Currency (15 integral, 4 decimal).
constexpr int CurrencyPrecision = 19;
// Scales of scaled integers: far past the 18 of NUMERIC, short of texts
// that could exhaust memory.
constexpr int MaxScale = 64;

// "NAN", "INF", "-INF" for values that have no digits; empty otherwise.
std::string SpecialText(double value) {
  // Callers test for these before DecimalFromDouble, which would turn them into zero.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  return {};
}

std::string GroupThousands(const std::string& digits, char separator) {
  // A null separator means no grouping. Otherwise one goes in wherever a multiple of three digits
  // remains, so 1234567 is split after the 1 and after the 4.
  if (separator == '\0') return digits;
  std::string result;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) result += separator;
    result += digits[i];
  }
  return result;
}

// The digits before the decimal point ("0" when there are none).
std::string IntegerDigits(const DecimalNumber& number) {
  // Values below 1 have an exponent of zero or less, as does zero itself.
  if (number.Exponent <= 0) return "0";
  std::string digits;
  for (int i = 0; i < number.Exponent; ++i) digits += number.DigitAt(i);
  return digits;
}

std::string FractionDigits(const DecimalNumber& number, int decimals) {
  std::string digits;
  // The index may fall outside the stored digits on either side. 0.05 is "5" with Exponent -1, so
  // two decimals read indexes -1 and 0 and give "05".
  for (int i = 0; i < decimals; ++i) digits += number.DigitAt(number.Exponent + i);
  return digits;
}

// Unsigned "ddd.ddd" with exactly `decimals` digits after the point.
std::string FixedText(const DecimalNumber& number, int decimals, char thousands, char decimalSeparator) {
  std::string text = GroupThousands(IntegerDigits(number), thousands);
  // Further decimals are cut here, not rounded, so the number must already be rounded to
  // `decimals`.
  if (decimals > 0) text += decimalSeparator + FractionDigits(number, decimals);
  return text;
}

std::string ExponentDigits(int exponent, int minDigits, bool plusSign) {
  std::string digits = std::to_string(std::abs(exponent));
  // The padding counts digits only and the sign goes in front: 5 with two digits and a plus sign
  // gives "+05".
  if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, minDigits - digits.size(), '0');
  if (exponent < 0) return "-" + digits;
  return plusSign ? "+" + digits : digits;
}

// Unsigned "d.dddE..." with the stored digits only (general format).
std::string GeneralExponentText(const DecimalNumber& number, int minDigits, char decimalSeparator) {
  std::string text(1, number.DigitAt(0));
  if (number.Length() > 1) text += decimalSeparator + number.Digits.substr(1);
  // The value is held as 0.Digits but shown with one digit before the point, hence the minus one:
  // "15" with Exponent 21 reads 1.5E20.
  return text + "E" + ExponentDigits(number.IsZero() ? 0 : number.Exponent - 1, minDigits, false);
}

std::string GeneralText(const DecimalNumber& number, int precision, int digits,
                        const TFormatSettings& settings) {
  // With precision 15, 1E15 has Exponent 16 and takes the exponent form, while 1E14 is written
  // out. At the small end 0.0001 has Exponent -3 and stays fixed, and 0.00001 becomes 1E-5.
  if (number.Exponent > precision || number.Exponent < -3)
    return GeneralExponentText(number, std::clamp(digits, 0, 4), settings.DecimalSeparator);
  // Length minus Exponent is the number of stored digits after the point, so no trailing zeros
  // show: 12.5 gets one decimal and 1200 none.
  return FixedText(number, std::max(0, number.Length() - number.Exponent), '\0', settings.DecimalSeparator);
}

// Unsigned "d.ddddE+dd" with `precision` digits in all.
std::string ExponentText(const DecimalNumber& number, int precision, int digits,
                         const TFormatSettings& settings) {
  std::string text(1, number.DigitAt(0));
  // Unlike the general format this one fills up with zeros: 1.5 at precision 4 with two exponent
  // digits gives 1.500E+00.
  if (precision > 1) {
    text += settings.DecimalSeparator;
    for (int i = 1; i < precision; ++i) text += number.DigitAt(i);
  }
  return text + "E" + ExponentDigits(number.IsZero() ? 0 : number.Exponent - 1, std::clamp(digits, 0, 4), true);
}

std::string PositiveCurrency(const std::string& amount, const TFormatSettings& settings) {
  const std::string& symbol = settings.CurrencyString;
  // `amount` is unsigned and already grouped. A format value not listed puts the symbol directly
  // in front.
  switch (settings.CurrencyFormat) {
    case 1: return amount + symbol;
    case 2: return symbol + " " + amount;
    case 3: return amount + " " + symbol;
    default: return symbol + amount;
  }
}

std::string NegativeCurrency(const std::string& amount, const TFormatSettings& settings) {
  const std::string& c = settings.CurrencyString;
  // The layouts in parentheses carry no minus. The default covers 0 as well as values outside the
  // list.
  switch (settings.NegCurrFormat) {
    case 1: return "-" + c + amount;
    case 2: return c + "-" + amount;
    case 3: return c + amount + "-";
    case 4: return "(" + amount + c + ")";
    case 5: return "-" + amount + c;
    case 6: return amount + "-" + c;
    case 7: return amount + c + "-";
    case 8: return "-" + amount + " " + c;
    case 9: return "-" + c + " " + amount;
    case 10: return amount + " " + c + "-";
    case 11: return c + " " + amount + "-";
    case 12: return c + " -" + amount;
    case 13: return amount + "- " + c;
    case 14: return "(" + c + " " + amount + ")";
    case 15: return "(" + amount + " " + c + ")";
    default: return "(" + c + amount + ")";
  }
}

std::string WithSign(bool negative, const std::string& text) { return negative ? "-" + text : text; }

// The value's text in one of the five formats; `number` already holds at
// most `precision` significant digits.
std::string FormatDecimal(DecimalNumber number, TFloatFormat format, int precision, int digits,
                          const TFormatSettings& settings) {
  // `digits` is the minimum number of exponent digits for the general and exponent formats, and
  // the number of decimals for the other three.
  if (format == ffGeneral) return WithSign(number.Negative, GeneralText(number, precision, digits, settings));
  if (format == ffExponent) return WithSign(number.Negative, ExponentText(number, precision, digits, settings));
  // An integer part with more digits than `precision` falls back to exponent form, in the currency
  // format too, which then shows a plain minus and no currency symbol.
  if (number.Exponent > precision)
    return WithSign(number.Negative, GeneralExponentText(number, 0, settings.DecimalSeparator));
  digits = std::clamp(digits, 0, 18);
  // Rounding comes before the sign is looked at: -0.004 at two decimals turns into an unsigned
  // zero and prints as 0.00.
  RoundToDecimals(number, digits);
  char thousands = format == ffFixed ? '\0' : settings.ThousandSeparator;
  std::string text = FixedText(number, digits, thousands, settings.DecimalSeparator);
  if (format != ffCurrency) return WithSign(number.Negative, text);
  return number.Negative ? NegativeCurrency(text, settings) : PositiveCurrency(text, settings);
}

[[noreturn]] void RaiseInvalidFloat(const std::string& s) {
  throw EConvertError("'" + s + "' is not a valid floating point value");
}

}  // namespace

// ---- FormatFloat pictures -------------------------------------------------

namespace {

// What one section of a picture asks for.
struct PictureSection {
  // The section as written, with its quotes, since PictureWriter walks it again.
  std::string Text;
  int IntegerPlaces = 0;      // '0' and '#' before the point
  // Equals IntegerPlaces when the section has no such '0', which turns zero filling off.
  int FirstIntegerZero = -1;  // index among those of the first '0'
  int DecimalPlaces = 0;      // '0' and '#' after the point
  int MinDecimals = 0;        // up to the last '0' after the point
  bool Thousands = false;
  bool Scientific = false;
};

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Index just past the quoted literal that starts at `pos`; an unclosed
// literal runs to the end.
size_t SkipQuoted(const std::string& text, size_t pos) {
  // Only the same kind of quote closes a literal, so the other kind can stand inside it.
  size_t end = text.find(text[pos], pos + 1);
  return end == std::string::npos ? text.size() : end + 1;
}

std::string QuotedContent(const std::string& text, size_t pos, size_t end) {
  // The length test keeps a lone quote at the end of the text from counting as its own closing
  // quote.
  bool closed = end - pos >= 2 && text[end - 1] == text[pos];
  return text.substr(pos + 1, end - pos - 1 - (closed ? 1 : 0));
}

bool IsExponentAt(const std::string& text, size_t pos) {
  // An E without a sign after it is ordinary text.
  return (text[pos] == 'E' || text[pos] == 'e') && pos + 1 < text.size() &&
         (text[pos + 1] == '+' || text[pos + 1] == '-');
}

std::vector<std::string> SplitSections(const std::string& picture) {
  // Starting with one section means that even an empty picture yields one.
  std::vector<std::string> sections(1);
  for (size_t pos = 0; pos < picture.size();) {
    if (IsQuote(picture[pos])) {
      size_t end = SkipQuoted(picture, pos);
      // Quotes are kept for the later passes, and a semicolon inside them does not split.
      sections.back() += picture.substr(pos, end - pos);
      pos = end;
    } else if (picture[pos] == ';') {
      // Three sections are the most that are used, and everything from a third separator on is
      // dropped.
      if (sections.size() == 3) break;
      sections.emplace_back();
      ++pos;
    } else {
      sections.back() += picture[pos++];
    }
  }
  return sections;
}

PictureSection AnalyseSection(const std::string& text) {
  PictureSection section;
  section.Text = text;
  bool afterPoint = false;
  // The scan ends at the exponent, so the zeros after "E+" are not counted as decimal places.
  // "#,##0.0#" gives 4 integer places with the first zero at index 3, 2 decimal places, 1 required
  // decimal and grouping.
  for (size_t pos = 0; pos < text.size() && !section.Scientific;) {
    char c = text[pos];
    if (IsQuote(c)) {
      pos = SkipQuoted(text, pos);
      continue;
    }
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++section.DecimalPlaces;
        if (c == '0') section.MinDecimals = section.DecimalPlaces;
      } else {
        if (c == '0' && section.FirstIntegerZero < 0) section.FirstIntegerZero = section.IntegerPlaces;
        ++section.IntegerPlaces;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      section.Thousands = true;
    } else if (IsExponentAt(text, pos)) {
      section.Scientific = true;
    }
    ++pos;
  }
  if (section.FirstIntegerZero < 0) section.FirstIntegerZero = section.IntegerPlaces;
  return section;
}

// Writes one section for a value already rounded to what the section shows.
class PictureWriter {
 public:
  // The writer keeps references to all three arguments, which must outlive it, and serves a single
  // Write because its positions are never reset.
  PictureWriter(const PictureSection& section, const DecimalNumber& number, const TFormatSettings& settings)
      : section_(section), number_(number), settings_(settings) {
    PrepareDigits();
  }

  std::string Write(bool withSign) {
    // The minus comes before any literal text, so -5 with the picture "$0" gives "-$5".
    if (withSign) out_ += '-';
    const std::string& text = section_.Text;
    // This walk must recognise the same elements as AnalyseSection, because the placeholder counts
    // it relies on were taken there.
    for (size_t pos = 0; pos < text.size();) {
      char c = text[pos];
      if (IsQuote(c)) {
        size_t end = SkipQuoted(text, pos);
        out_ += QuotedContent(text, pos, end);
        pos = end;
      } else if (c == '0' || c == '#') {
        PutPlaceholder();
        ++pos;
      } else if (c == '.') {
        PutPoint();
        ++pos;
      } else if (c == ',') {
        // A comma prints nothing where it stands. Its presence anywhere before the exponent
        // switches grouping on for the whole integer part.
        ++pos;
      } else if (section_.Scientific && IsExponentAt(text, pos)) {
        pos = PutExponent(text, pos);
      } else {
        out_ += c;
        ++pos;
      }
    }
    // Without a point, digits that found no placeholder are still written at the end: a picture
    // holding only the literal "n=" shows 12 as "n=12".
    if (!pointDone_) PutIntegerRemainder();
    return out_;
  }

 private:
  // In scientific form the picture's integer places fix the exponent.
  void PrepareDigits() {
    // Zero leaves every field at its default, so only '0' places print and a '#' shows nothing.
    if (number_.IsZero()) return;
    int places = section_.IntegerPlaces;
    // For 1234.5, "0.00E+00" puts one digit before the point and gives 1.23E+03, while "00.0E+0"
    // puts two there and gives 12.3E+2.
    fractionOffset_ = section_.Scientific ? places : number_.Exponent;
    int integerCount = section_.Scientific ? places : std::max(0, number_.Exponent);
    for (int i = 0; i < integerCount; ++i) integer_ += number_.DigitAt(i);
    // Trailing zeros are not stored, so this counts only decimals that have to be shown, up to the
    // places available.
    fractionDigits_ = std::clamp(number_.Length() - fractionOffset_, 0, section_.DecimalPlaces);
    exponent_ = number_.Exponent - places;
  }

  // Emits one integer digit at `place` (counted from the right, 1-based).
  void PutIntegerDigit(char digit, int place) {
    out_ += digit;
    // The separator follows the digit at place 4, 7 and so on. Filled zeros are grouped too: 5
    // with "0,000" gives "0,005".
    if (section_.Thousands && settings_.ThousandSeparator != '\0' && place > 1 && (place - 1) % 3 == 0)
      out_ += settings_.ThousandSeparator;
  }

  void PutPlaceholder() {
    if (pointDone_) {
      PutFractionPlace();
      return;
    }
    int count = static_cast<int>(integer_.size());
    int index = integerPlace_++;
    int place = section_.IntegerPlaces - index;
    // The first placeholder also takes the digits that exceed the places: with the picture "0",
    // 1234 writes 123 here and the 4 just below.
    if (index == 0)
      for (int i = 0; i < count - section_.IntegerPlaces; ++i) PutIntegerDigit(integer_[i], count - i);
    // Places left of the number stay empty until the first '0' of the picture, and from there on
    // even a '#' is filled: 7 with "#000" gives "007".
    if (place <= count)
      PutIntegerDigit(integer_[count - place], place);
    else if (index >= section_.FirstIntegerZero)
      PutIntegerDigit('0', place);
  }

  // Integer digits that had no placeholder to go to (a picture like ".00").
  void PutIntegerRemainder() {
    // With at least one integer placeholder, the first of them has already written the surplus
    // digits.
    if (section_.IntegerPlaces > 0) return;
    int count = static_cast<int>(integer_.size());
    for (int i = 0; i < count; ++i) PutIntegerDigit(integer_[i], count - i);
  }

  void PutPoint() {
    // Only the first point counts, and later ones print nothing.
    if (pointDone_) return;
    PutIntegerRemainder();
    pointDone_ = true;
    // The separator appears only if a decimal follows it, so 5 with "0.##" gives "5".
    if (std::max(fractionDigits_, section_.MinDecimals) > 0) out_ += settings_.DecimalSeparator;
  }

  void PutFractionPlace() {
    int index = fractionPlace_++;
    // Real digits come first, then zeros up to the last '0' of the picture, then nothing: 1.5
    // gives "1.5" with "0.0#" and "1.50" with "0.#0".
    if (index < fractionDigits_) {
      out_ += number_.DigitAt(fractionOffset_ + index);
    } else if (index < section_.MinDecimals) {
      out_ += '0';
    }
  }

  size_t PutExponent(const std::string& text, size_t pos) {
    // The letter keeps the case used in the picture. The zeros after the sign set the minimum
    // number of exponent digits, at most 4, and all of them are skipped.
    out_ += text[pos];
    bool plus = text[pos + 1] == '+';
    pos += 2;
    int zeros = 0;
    while (pos < text.size() && text[pos] == '0') ++zeros, ++pos;
    out_ += ExponentDigits(exponent_, std::min(zeros, 4), plus);
    return pos;
  }

  const PictureSection& section_;
  const DecimalNumber& number_;
  const TFormatSettings& settings_;
  std::string out_;
  // The digits before the point, empty for zero and, outside the scientific form, for values below
  // 1.
  std::string integer_;
  // Index of the first decimal within the number's digits. It is negative for a value such as
  // 0.05, where DigitAt then supplies the leading zero.
  int fractionOffset_ = 0;
  int fractionDigits_ = 0;
  int exponent_ = 0;
  int integerPlace_ = 0;
  int fractionPlace_ = 0;
  // Set by the first point; from then on placeholders stand for decimals.
  bool pointDone_ = false;
};

// Rounds `number` to what `section` shows.
void RoundForSection(DecimalNumber& number, const PictureSection& section) {
  // Scientific form shows a fixed number of significant digits wherever the point lies, so it
  // rounds by digits, with a cap at what a double carries. The plain form rounds by decimals.
  if (section.Scientific)
    RoundToDigits(number, std::min(section.IntegerPlaces + section.DecimalPlaces, FloatPrecision));
  else
    RoundToDecimals(number, section.DecimalPlaces);
}

std::string FormatPicture(const std::string& picture, DecimalNumber number, const TFormatSettings& settings) {
  std::vector<std::string> sections = SplitSections(picture);
  // The sign is saved first because rounding to zero clears it.
  bool negative = number.Negative;
  // A missing or empty second section leaves negative values to the first one.
  bool useNegative = negative && sections.size() > 1 && !sections[1].empty();
  PictureSection section = AnalyseSection(sections[useNegative ? 1 : 0]);
  RoundForSection(number, section);
  // Zero is judged after rounding, so 0.004 with "0.00;-0.00;nil" gives "nil".
  if (number.IsZero()) {
    bool useZero = sections.size() > 2 && !sections[2].empty();
    // A negative value that became zero returns to the first section when there is no zero
    // section, and it is written without a minus.
    if (useZero || negative) section = AnalyseSection(sections[useZero ? 2 : 0]);
    return PictureWriter(section, number, settings).Write(false);
  }
  // A negative section brings its own marks, so no minus is added: -5 gives "(5)" with "0;(0)" and
  // "-5" with "0".
  return PictureWriter(section, number, settings).Write(negative && !useNegative);
}

}  // namespace

std::string FormatFloat(const std::string& picture, double value, const TFormatSettings& settings) {
  std::string special = SpecialText(value);
  if (!special.empty()) return special;
  if (picture.empty()) return FloatToStr(value, settings);
  return FormatPicture(picture, DecimalFromDouble(value, FloatPrecision), settings);
}

std::string FormatFloat(const std::string& picture, double value) {
  return FormatFloat(picture, value, FormatSettings);
}

std::string FormatCurr(const std::string& picture, Currency value) {
  if (picture.empty()) return CurrToStr(value);
  // Value counts ten-thousandths, so 12.3456 is held as 123456 and reaches the picture without
  // passing through a double.
  return FormatPicture(picture, DecimalFromScaled(value.Value, 4), FormatSettings);
}

// ---- Float and currency text ---------------------------------------------

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings) {
  std::string special = SpecialText(value);
  if (!special.empty()) return special;
  precision = std::clamp(precision, 1, 18);
  // The value is rounded to `precision` significant digits here, and the fixed, number and
  // currency formats round again to their decimals.
  return FormatDecimal(DecimalFromDouble(value, precision), format, precision, digits, settings);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings);
}

std::string FloatToStr(double value, const TFormatSettings& settings) {
  return FloatToStrF(value, ffGeneral, FloatPrecision, 0, settings);
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings); }

std::string CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return FormatDecimal(DecimalFromScaled(value.Value, 4), format, CurrencyPrecision, digits, FormatSettings);
}

// The general format drops trailing zeros, so 12.5000 reads 12.5.
std::string CurrToStr(Currency value) { return CurrToStrF(value, ffGeneral, 0); }

namespace {

// The shortest digits that read back to the same finite double.
DecimalNumber ShortestDecimal(double value) {
  char buffer[64];
  // Without a precision argument to_chars writes the fewest digits that still identify the value.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  DecimalNumber number;
  // The separator is a fixed '.' because to_chars ignores locale and settings. Its output always
  // fits ParseDecimal's grammar, so the result needs no check.
  ParseDecimal(std::string_view(buffer, result.ptr - buffer), '.', number);
  return number;
}

}  // namespace

std::string FloatToStrExact(double value, const TFormatSettings& settings) {
  std::string special = SpecialText(value);
  if (!special.empty()) return special;
  // No double needs more than 17 digits, so nothing is lost: 0.1 + 0.2 gives 0.30000000000000004,
  // where FloatToStr gives 0.3.
  return FormatDecimal(ShortestDecimal(value), ffGeneral, 17, 0, settings);
}

std::string FloatToFixedExact(double value, int decimals, const TFormatSettings& settings) {
  std::string special = SpecialText(value);
  if (!special.empty()) return special;
  DecimalNumber number = ShortestDecimal(value);
  // Rounding works on the shortest digits, so 1.005 at two decimals gives 1.01. Large values are
  // written out in full and never switch to exponent form.
  RoundToDecimals(number, decimals);
  return WithSign(number.Negative && !number.IsZero(), FixedText(number, decimals, '\0', settings.DecimalSeparator));
}

std::string FloatToStrExact(double value) { return FloatToStrExact(value, FormatSettings); }

namespace {

// value / 10^scale in fixed notation with all `scale` decimals, or without
// trailing zeros.
std::string ScaledText(int64_t value, int scale, bool trimZeros, char separator) {
  if (scale < -MaxScale || scale > MaxScale) throw EConvertError("Invalid scale " + std::to_string(scale));
  DecimalNumber number = DecimalFromScaled(value, scale);
  // 12300 at scale 4 reads 1.2300, or 1.23 when trimmed. A scale of zero or less leaves no
  // decimals.
  const int decimals = trimZeros ? std::max(0, number.Length() - number.Exponent) : std::max(scale, 0);
  return WithSign(number.Negative, FixedText(number, decimals, '\0', separator));
}

}  // namespace

std::string ScaledIntToStr(int64_t value, int scale) { return ScaledIntToStr(value, scale, FormatSettings); }

std::string ScaledIntToStr(int64_t value, int scale, const TFormatSettings& settings) {
  return ScaledText(value, scale, false, settings.DecimalSeparator);
}

std::string ScaledToStr(int64_t value, int scale) {
  return ScaledText(value, scale, true, FormatSettings.DecimalSeparator);
}

// ---- Format ----------------------------------------------------------------

namespace {

// Keeps a width or precision from asking for absurd amounts of memory.
constexpr int MaxFormatWidth = 1 << 20;

// One conversion: %[index:][-][width][.precision]type.
struct FormatSpec {
  bool LeftJustify = false;
  int Width = 0;
  // -1 means not given, which differs from an explicit 0.
  int Precision = -1;
  char Type = 0;  // upper case
};

// Reads the format text once from left to right, taking arguments as the directives need them. It
// refers to the caller's text and arguments, so both must outlive the single Run it is made for.
class Formatter {
 public:
  Formatter(const std::string& fmt, std::span<const FormatArg> args) : fmt_(fmt), args_(args) {}

  std::string Run() {
    while (pos_ < fmt_.size()) {
      char c = fmt_[pos_++];
      if (c != '%') {
        out_ += c;
      } else if (pos_ < fmt_.size() && fmt_[pos_] == '%') {
        out_ += '%';
        ++pos_;
      } else {
        // Remembered so that an error message can quote the directive from its % sign.
        directive_ = pos_ - 1;
        // The directive is parsed before its value is fetched, because a '*' or an index moves the
        // argument position: "%*d" takes the width first and then the number.
        FormatSpec item = ParseSpec();
        out_ += Pad(Convert(item, NextArg()), item);
      }
    }
    return out_;
  }

 private:
  [[noreturn]] void Fail() const {
    throw EConvertError("Format '" + fmt_ + "' invalid or incompatible with argument");
  }

  const FormatArg& NextArg() {
    if (argIndex_ >= args_.size()) throw EConvertError("No argument for format '" + Directive() + "'");
    // The position carries on from the last argument used, so after "%1:s" a plain "%s" takes
    // argument 2, counting from 0.
    return args_[argIndex_++];
  }

  // The directive being read: "%", its index, flags, width and precision,
  // and its type letter.
  std::string Directive() const {
    // Skips everything that can stand between the % and the type letter. If no type follows, the
    // rest of the text is quoted.
    const size_t type = fmt_.find_first_not_of("0123456789:-.*", directive_ + 1);
    return fmt_.substr(directive_, type == std::string::npos ? std::string::npos : type + 1 - directive_);
  }

  char Peek() const { return pos_ < fmt_.size() ? fmt_[pos_] : '\0'; }

  // A number, '*' (taken from the arguments) or nothing (-1).
  int ParseNumber() {
    if (Peek() == '*') {
      ++pos_;
      const FormatArg& arg = NextArg();
      if (arg.GetKind() != FormatArg::Kind::Integer || arg.AsInteger() > MaxFormatWidth) Fail();
      // A negative argument becomes -1, the same as no number given, and does not cause left
      // justification.
      return static_cast<int>(std::max<int64_t>(arg.AsInteger(), -1));
    }
    if (Peek() < '0' || Peek() > '9') return -1;
    int64_t value = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      value = value * 10 + (fmt_[pos_++] - '0');
      // Testing after each digit stops a long run before it can overflow.
      if (value > MaxFormatWidth) Fail();
    }
    return static_cast<int>(value);
  }

  FormatSpec ParseSpec() {
    FormatSpec item;
    // This number may be an index or a width, and only a following ':' tells. In "%2:5d" the 2
    // selects the argument and the 5 is read below as the width.
    int number = ParseNumber();
    if (Peek() == ':') {
      ++pos_;
      if (number < 0) Fail();
      argIndex_ = static_cast<size_t>(number);
      number = -1;
    }
    if (number < 0) {
      if (Peek() == '-') {
        item.LeftJustify = true;
        ++pos_;
      }
      number = ParseNumber();
    }
    item.Width = std::max(number, 0);
    if (Peek() == '.') {
      ++pos_;
      // A point without a number means precision 0, not the default.
      item.Precision = std::max(ParseNumber(), 0);
    }
    char type = Peek();
    if (type == '\0') Fail();
    ++pos_;
    item.Type = static_cast<char>(type >= 'a' && type <= 'z' ? type - 32 : type);
    return item;
  }

  std::string Convert(const FormatSpec& item, const FormatArg& arg) const {
    switch (item.Type) {
      case 'D': return IntegerText(item, arg);
      // U, X and P go through AsUnsigned, so they accept integer arguments only.
      case 'U': return ZeroPad(std::to_string(AsUnsigned(arg)), item.Precision);
      case 'X': return ZeroPad(IntToHex(static_cast<int64_t>(AsUnsigned(arg)), 1), item.Precision);
      case 'P': return IntToHex(static_cast<int64_t>(AsUnsigned(arg)), 8);
      case 'S': return StringText(item, arg);
      case 'E': case 'F': case 'G': case 'N': case 'M': return FloatText(item, arg);
      default: Fail();
    }
  }

  static std::string ZeroPad(std::string digits, int precision) {
    // Precision is a minimum here, and longer numbers are never cut.
    if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
    return digits;
  }

  std::string IntegerText(const FormatSpec& item, const FormatArg& arg) const {
    if (arg.GetKind() == FormatArg::Kind::Unsigned) return ZeroPad(std::to_string(arg.AsUnsigned()), item.Precision);
    if (arg.GetKind() != FormatArg::Kind::Integer) Fail();
    int64_t value = arg.AsInteger();
    // The magnitude is taken as unsigned so that the lowest int64_t works. The precision counts
    // digits without the minus: -5 with "%.3d" gives "-005".
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits = ZeroPad(std::to_string(magnitude), item.Precision);
    return value < 0 ? "-" + digits : digits;
  }

  // Negative integers in the 32-bit range show as 32-bit words, as an
  // Integer argument does; larger ones as 64-bit words.
  uint64_t AsUnsigned(const FormatArg& arg) const {
    if (arg.GetKind() == FormatArg::Kind::Unsigned) return arg.AsUnsigned();
    if (arg.GetKind() != FormatArg::Kind::Integer) Fail();
    int64_t value = arg.AsInteger();
    // -1 becomes 4294967295, while -2147483649 lies below the 32-bit range and keeps all 64 bits.
    if (value < 0 && value >= std::numeric_limits<int32_t>::min())
      return static_cast<uint32_t>(static_cast<int32_t>(value));
    return static_cast<uint64_t>(value);
  }

  std::string StringText(const FormatSpec& item, const FormatArg& arg) const {
    if (arg.GetKind() != FormatArg::Kind::String) Fail();
    const std::string& s = arg.AsString();
    // For strings the precision is a maximum length in bytes.
    return item.Precision >= 0 ? s.substr(0, item.Precision) : s;
  }

  std::string FloatText(const FormatSpec& item, const FormatArg& arg) const {
    DecimalNumber number;
    // For F, N and M this only decides when the exponent form takes over. The value itself is
    // still taken at 15 digits.
    int precision = 18;
    if (arg.GetKind() == FormatArg::Kind::Float) {
      std::string special = SpecialText(arg.AsFloat());
      if (!special.empty()) return special;
      int digits = item.Type == 'E' || item.Type == 'G' ? FloatDigits(item) : FloatPrecision;
      number = DecimalFromDouble(arg.AsFloat(), digits);
      if (item.Type == 'E' || item.Type == 'G') precision = digits;
    } else if (arg.GetKind() == FormatArg::Kind::Currency) {
      number = DecimalFromScaled(arg.AsCurrencyValue(), 4);
      // An amount has at most 19 digits, so the rounding below changes something only for E and G.
      precision = item.Type == 'E' || item.Type == 'G' ? FloatDigits(item) : CurrencyPrecision;
      RoundToDigits(number, precision);
    } else {
      // Integers are not converted, so an integer argument to "%f" raises an error.
      Fail();
    }
    return FormatDecimal(number, FloatFormatOf(item.Type), precision, DecimalsOf(item), FormatSettings);
  }

  // Significant digits for %e and %g.
  static int FloatDigits(const FormatSpec& item) {
    return item.Precision < 0 ? FloatPrecision : std::clamp(item.Precision, 1, 18);
  }

  static TFloatFormat FloatFormatOf(char type) {
    switch (type) {
      case 'E': return ffExponent;
      case 'F': return ffFixed;
      case 'G': return ffGeneral;
      case 'N': return ffNumber;
      default: return ffCurrency;
    }
  }

  // Decimals for %f %n %m; exponent digits for %e %g.
  static int DecimalsOf(const FormatSpec& item) {
    // E shows 1.5 as 1.50000000000000E+000, and G shows 1E20 as 1E020.
    if (item.Type == 'E' || item.Type == 'G') return 3;
    if (item.Precision >= 0) return item.Precision;
    return item.Type == 'M' ? FormatSettings.CurrencyDecimals : 2;
  }

  static std::string Pad(std::string text, const FormatSpec& item) {
    // The width is a minimum, and longer text passes through whole.
    if (item.Width <= static_cast<int>(text.size())) return text;
    std::string fill(item.Width - text.size(), ' ');
    return item.LeftJustify ? text + fill : fill + text;
  }

  const std::string& fmt_;
  std::span<const FormatArg> args_;
  size_t pos_ = 0;
  size_t directive_ = 0;  // where the directive being read starts
  size_t argIndex_ = 0;
  std::string out_;
};

}  // namespace

std::string Format(const std::string& fmt, std::span<const FormatArg> args) {
  return Formatter(fmt, args).Run();
}

std::string Format(const std::string& fmt, std::initializer_list<FormatArg> args) {
  return Format(fmt, std::span<const FormatArg>(args.begin(), args.size()));
}

// ---- Reading numbers -----------------------------------------------------

bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& settings) {
  DecimalNumber number;
  // Spaces around the number are allowed, thousand separators are not. `value` is meaningful only
  // when the result is true.
  return ParseDecimal(Trim(s), settings.DecimalSeparator, number) && DecimalToDouble(number, value);
}

bool TryStrToFloat(const std::string& s, double& value) { return TryStrToFloat(s, value, FormatSettings); }

double StrToFloat(const std::string& s) {
  double value;
  if (!TryStrToFloat(s, value)) RaiseInvalidFloat(s);
  return value;
}

double StrToFloatDef(const std::string& s, double def) {
  double value;
  // The default stands in for malformed text and also for numbers too large for a double.
  return TryStrToFloat(s, value) ? value : def;
}

bool TryStrToCurr(const std::string& s, Currency& value) {
  DecimalNumber number;
  // The text goes straight to ten-thousandths without a double in between: 0.1 is exactly 1000,
  // and 1.23455 rounds to 12346.
  return ParseDecimal(Trim(s), FormatSettings.DecimalSeparator, number) &&
         DecimalToScaled(number, 4, value.Value);
}

Currency StrToCurr(const std::string& s) {
  Currency value;
  if (!TryStrToCurr(s, value)) RaiseInvalidFloat(s);
  return value;
}

Currency StrToCurrDef(const std::string& s, Currency def) {
  Currency value;
  // Amounts beyond about 922 trillion do not fit the 64-bit count and give the default as well.
  return TryStrToCurr(s, value) ? value : def;
}

}  // namespace quaver
