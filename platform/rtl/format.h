// Number text and Format: the class library's formatting routines, reading
// the process-wide FormatSettings (never the C locale).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>

#include "platform/rtl/currency.h"
#include "platform/rtl/format_settings.h"

namespace quaver {

// One argument of Format: an integer, a floating-point value, a currency
// or a string (a char is a one-character string).
class FormatArg {
 public:
  enum class Kind { Integer, Unsigned, Float, Currency, String };

  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
  FormatArg(T value) {
    if constexpr (std::is_unsigned_v<T>) {
      kind_ = Kind::Unsigned;
      unsigned_ = value;
    } else {
      kind_ = Kind::Integer;
      integer_ = value;
    }
  }
  FormatArg(bool) = delete;
  FormatArg(double value) : kind_(Kind::Float), float_(value) {}
  FormatArg(quaver::Currency value) : kind_(Kind::Currency), integer_(value.Value) {}
  FormatArg(char value) : kind_(Kind::String), string_(1, value) {}
  FormatArg(const char* value) : kind_(Kind::String), string_(value ? value : "") {}
  FormatArg(std::string value) : kind_(Kind::String), string_(std::move(value)) {}

  Kind GetKind() const { return kind_; }
  int64_t AsInteger() const { return integer_; }
  uint64_t AsUnsigned() const { return unsigned_; }
  double AsFloat() const { return float_; }
  int64_t AsCurrencyValue() const { return integer_; }
  const std::string& AsString() const { return string_; }

 private:
  Kind kind_;
  int64_t integer_ = 0;
  uint64_t unsigned_ = 0;
  double float_ = 0;
  std::string string_;
};

// %[index:][-][width][.precision]type with d u x e f g n m p s and %%; '*'
// takes an index, width or precision from the arguments. d u x p take
// integers (u and x show a negative value within 32 bits as a 32-bit word,
// as for an Integer), e f g n m floating-point values or currency, s
// strings. A wrong argument type raises EConvertError "Format '<fmt>'
// invalid or incompatible with argument", a directive without an argument
// "No argument for format '<directive>'".
std::string Format(const std::string& fmt, std::initializer_list<FormatArg> args);
std::string Format(const std::string& fmt, std::span<const FormatArg> args);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Pictures: "pos;neg;zero" sections of 0 # . , E+ E- e+ e- and literals in
// quotes; rounds half away from zero.
std::string FormatFloat(const std::string& picture, double value);
std::string FormatFloat(const std::string& picture, double value, const TFormatSettings& settings);
std::string FormatCurr(const std::string& picture, Currency value);
// General form with 15 significant digits: "0.1", "1E15", "1.5E-5", "NAN", "INF".
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings);
// Up to four decimals without trailing zeros.
std::string CurrToStr(Currency value);
std::string CurrToStrF(Currency value, TFloatFormat format, int digits);
// Shortest text (at most 17 significant digits) that StrToFloat reads back
// to the same double; uses the DecimalSeparator like StrToFloat.
std::string FloatToStrExact(double value);
std::string FloatToStrExact(double value, const TFormatSettings& settings);
// Those shortest digits rounded half away from zero to `decimals` (0 or
// more) digits after the point, with exactly that many; no exponent, no
// thousands separators; "NAN", "INF" and "-INF" as FloatToStr writes them.
std::string FloatToFixedExact(double value, int decimals, const TFormatSettings& settings);
// The exact text of a scaled integer: value / 10^scale with the
// DecimalSeparator and `scale` decimals (a negative scale appends zeros).
// Scales beyond +-64 raise EConvertError.
std::string ScaledIntToStr(int64_t value, int scale);
std::string ScaledIntToStr(int64_t value, int scale, const TFormatSettings& settings);
// The same without trailing zeros after the point: the shortest exact text,
// which for four decimals is CurrToStr's.
std::string ScaledToStr(int64_t value, int scale);

// Reading: blanks around the number, DecimalSeparator, exponents. Failures
// raise EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(const std::string& s);
double StrToFloatDef(const std::string& s, double def);
bool TryStrToFloat(const std::string& s, double& value);
bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& settings);
Currency StrToCurr(const std::string& s);
Currency StrToCurrDef(const std::string& s, Currency def);
bool TryStrToCurr(const std::string& s, Currency& value);

}  // namespace quaver
