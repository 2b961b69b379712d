/*
 * Checks the text forms of floating point, currency and scaled integer values, and the parsers
 * that read such text back. Most tests are tables of input and expected text, run with the default
 * separators unless a guard or a settings argument changes them. The cases concentrate on rounding
 * ties, the switch to exponent form, the limits of int64_t and the exact error messages. Several
 * tests pair a writer with its reader to show that no value is lost on the way.
 */
#include "platform/rtl/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// Rounding works on the decimal digits a value reads as: 1.005 is stored slightly below that
// number, yet gives 1.01. The section is chosen after rounding, so 0.2 under a picture without
// decimals takes the zero section. An empty negative section falls back to the first one with a
// minus sign, as -5 shows. In exponent pictures the digits before the point set the scale, so
// 1234.5 under 00.0E+0 becomes 12.3E+2.
TEST(FormatFloat, Pictures) {
  struct Case {
    const char* picture;
    double value;
    const char* expected;
  } cases[] = {
      {"0.00", 1234.567, "1234.57"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0", 999999.5, "1,000,000"},
      {"#,##0", 12, "12"},
      {"0.###", 1.5, "1.5"},
      {"0.###", 2, "2"},
      {"0.0##", 2, "2.0"},
      {"#.##", 0.5, ".5"},
      {"000", 7, "007"},
      {"000", 12345, "12345"},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0.00", 1.005, "1.01"},
      {"0.00", 0.125, "0.13"},
      {"0.00", 0.001, "0.00"},
      {"0.0", -0.04, "0.0"},
      {"0.0000", 0.00012, "0.0001"},
      {"0;(0);'zero'", -5, "(5)"},
      {"0;(0);'zero'", 0, "zero"},
      {"0;(0);'zero'", 0.2, "zero"},
      {"0;(0);'zero'", 7, "7"},
      {"0;;'nil'", -5, "-5"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E-00", 1234.5, "1.23E03"},
      {"0.00e-0", 0.000123, "1.23e-4"},
      {"00.0E+0", 1234.5, "12.3E+2"},
      {"0.00E+00", 0, "0.00E+00"},
      {"'$'#,##0.00", 1234.5, "$1,234.50"},
      {"\"Total: \"0", 42, "Total: 42"},
      {"0.0%", 12.34, "12.3%"},
      {"'E+'0", 5, "E+5"},
      {"", 1.5, "1.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFloat(c.picture, c.value), c.expected) << c.picture << " " << c.value;
}

// The picture is ignored for NaN and infinity, which have no digits to place.
TEST(FormatFloat, ValuesWithoutDigits) {
  EXPECT_EQ(FormatFloat("0.00", std::nan("")), "NAN");
  EXPECT_EQ(FormatFloat("0.00", -INFINITY), "-INF");
}

// Currency holds a whole number of ten-thousandths. INT64_MAX has 19 digits, more than a double
// can carry, so a detour through double would change the last ones.
TEST(FormatCurr, IsExact) {
  EXPECT_EQ(FormatCurr("#,##0.0000", Currency{INT64_MAX}), "922,337,203,685,477.5807");
  EXPECT_EQ(FormatCurr("0.00", Currency{-12345}), "-1.23");
}

// Rounding to 15 significant digits comes before the choice of form: 999999999999999.9 rounds up
// to 1E15 and only then counts as too large for plain digits. The same rounding hides the binary
// error in 0.1 + 0.2. Small values switch too: 0.0001 stays plain while 0.000015 becomes 1.5E-5.
TEST(FloatToStr, GeneralFormWith15Digits) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-1.5, "-1.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {999999999999999.9, "1E15"},
      {0.0001, "0.0001"},
      {0.000015, "1.5E-5"},
      {1e-10, "1E-10"},
      {-1e300, "-1E300"},
      {5e-324, "4.94065645841247E-324"},
      {std::nan(""), "NAN"},
      {INFINITY, "INF"},
      {-INFINITY, "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.expected;
}

// Precision limits the significant digits first, and digits then sets the decimals: 123.456 with
// precision 4 becomes 123.5 and prints as 123.50. For the exponent and general forms, digits is
// the least number of exponent digits, so 1e-5 with 2 gives 1E-05. A fixed value too large for the
// precision, such as 1e20 with 15, falls back to exponent form.
TEST(FloatToStrF, Formats) {
  struct Case {
    double value;
    TFloatFormat format;
    int precision, digits;
    const char* expected;
  } cases[] = {
      {1234.5678, ffFixed, 15, 2, "1234.57"},
      {123.456, ffFixed, 4, 2, "123.50"},
      {-0.001, ffFixed, 15, 2, "0.00"},
      {1e20, ffFixed, 15, 2, "1E20"},
      {1234.5678, ffNumber, 15, 2, "1,234.57"},
      {1234.5, ffCurrency, 15, 2, "$1,234.50"},
      {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
      {1234.5, ffExponent, 4, 2, "1.235E+03"},
      {0.000123, ffExponent, 3, 0, "1.23E-4"},
      {0, ffExponent, 3, 2, "0.00E+00"},
      {123.456, ffGeneral, 4, 0, "123.5"},
      {123456, ffGeneral, 4, 0, "1.235E5"},
      {1e-5, ffGeneral, 15, 2, "1E-05"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits), c.expected) << c.expected;
}

TEST(FloatToStrF, CurrencyPatterns) {
  FormatSettingsGuard guard;
  FormatSettings.CurrencyString = "EUR";
  // Pattern 3 puts the symbol after the amount with a space; negative pattern 8 does the same
  // behind a leading minus.
  FormatSettings.CurrencyFormat = 3;
  FormatSettings.NegCurrFormat = 8;
  EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2), "1.50 EUR");
  EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2), "-1.50 EUR");
}

// An explicit index also moves the position for later directives: after %1:s a plain %s takes
// argument 2. A star takes width or precision from the argument list ahead of the value. Integer
// precision pads with zeros and does not count the sign, so -42 with .4 gives -0042. A plain int
// is treated as 32 bits by %u and %x, so -1 prints as FFFFFFFF, while an int64_t keeps 16 hex
// digits. Surplus arguments are ignored.
TEST(Format, Conversions) {
  struct Case {
    const char* fmt;
    std::vector<FormatArg> args;
    const char* expected;
  } cases[] = {
      {"%d", {42}, "42"},
      {"%5d|", {42}, "   42|"},
      {"%-5d|", {42}, "42   |"},
      {"%.4d", {-42}, "-0042"},
      {"%d", {INT64_MIN}, "-9223372036854775808"},
      {"%d", {UINT64_MAX}, "18446744073709551615"},
      {"%u", {-1}, "4294967295"},
      {"%x", {255}, "FF"},
      {"%.4x", {255}, "00FF"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%X", {int64_t{-4294967297}}, "FFFFFFFEFFFFFFFF"},
      {"%s and %s", {"a", std::string("b")}, "a and b"},
      {"%1:s %0:s", {"a", "b"}, "b a"},
      {"%1:s %s", {"a", "b", "c"}, "b c"},
      {"%.2s|%4s|%-4s|", {"abc", "ab", "ab"}, "ab|  ab|ab  |"},
      {"%s", {'x'}, "x"},
      {"%*d", {5, 42}, "   42"},
      {"%.*s", {1048576, "abc"}, "abc"},
      {"%-*.*f|", {8, 1, 3.14159}, "3.1     |"},
      {"%f", {3.14159}, "3.14"},
      {"%.3f", {2.0}, "2.000"},
      {"%.2f", {-0.001}, "0.00"},
      {"%.0f", {2.5}, "3"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%.3e", {1234.5}, "1.23E+003"},
      {"%g", {1234.5}, "1234.5"},
      {"%g", {1e20}, "1E020"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%m", {1234.5}, "$1,234.50"},
      {"%m", {Currency{-12345}}, "($1.23)"},
      {"%.4f", {Currency{INT64_MAX}}, "922337203685477.5807"},
      {"100%% %s", {"sure"}, "100% sure"},
      {"no args", {}, "no args"},
      {"%d", {1, 2}, "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, c.args), c.expected) << c.fmt;
}

TEST(Format, InitializerList) { EXPECT_EQ(Format("%s=%d", {"n", 3}), "n=3"); }

// A wrong argument names the whole format, a missing one its directive.
TEST(Format, InvalidOrIncompatibleOrMissing) {
  const std::string wrong = "invalid or incompatible with argument";
  struct Case {
    const char* fmt;
    std::vector<FormatArg> args;
    std::string message;
  } cases[] = {
      {"%d", {"x"}, "Format '%d' " + wrong},
      {"%s", {1}, "Format '%s' " + wrong},
      {"%f", {1}, "Format '%f' " + wrong},
      {"%d", {1.5}, "Format '%d' " + wrong},
      {"abc%", {1}, "Format 'abc%' " + wrong},
      {"%z", {1}, "Format '%z' " + wrong},
      {"%*d", {"a", 1}, "Format '%*d' " + wrong},
      {"%.", {1}, "Format '%.' " + wrong},
      {"%99999999d", {1}, "Format '%99999999d' " + wrong},
      {"%1048577d", {1}, "Format '%1048577d' " + wrong},
      {"%*d", {1048577, 1}, "Format '%*d' " + wrong},
      {"%.*s", {5000000, "abc"}, "Format '%.*s' " + wrong},
      {"%*:s", {int64_t{1} << 32, "a"}, "Format '%*:s' " + wrong},
      {"%d", {}, "No argument for format '%d'"},
      {"%s %s", {"a"}, "No argument for format '%s'"},
      {"x%-8.3f!", {}, "No argument for format '%-8.3f'"},
      {"%5:s", {"a"}, "No argument for format '%5:s'"},
      {"%s %*d", {"a"}, "No argument for format '%*d'"},
      {"%*d", {5}, "No argument for format '%*d'"},
  };
  for (const Case& c : cases) {
    try {
      Format(c.fmt, c.args);
      // Reached only if Format returned instead of raising.
      ADD_FAILURE() << c.fmt;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// Surrounding blanks are allowed, and a digit is needed on just one side of the point. A value too
// small for a double, 1e-400, reads as 0 and is not an error.
TEST(StrToFloat, Accepts) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"1.5", 1.5}, {"  -2e3  ", -2000}, {"1.", 1},      {".5", 0.5},  {"+3", 3},
      {"1E-2", 0.01}, {"1e+2", 100},     {"1e-400", 0}, {"0.1", 0.1}, {"00012", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToFloat(c.text), c.expected) << c.text;
}

TEST(StrToFloat, Rejects) {
  // Several of these, such as 0x10, INF and the leading part of 1e5x, would be accepted by the C
  // library's strtod, so the grammar here is narrower. Unlike underflow, overflow as in 1e400 is
  // refused.
  for (const char* text : {"", " ", "abc", "1,5", "1e", "1.5.2", "1e400", "--1", "1 2", "0x10", ".", "INF", "1e5x"}) {
    double value = 7;
    EXPECT_FALSE(TryStrToFloat(text, value)) << text;
    EXPECT_EQ(StrToFloatDef(text, 9), 9) << text;
  }
  try {
    StrToFloat("abc");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid floating point value");
  }
}

// Uses as few digits as still read back to the same double, up to 17, where FloatToStr stops at
// 15. That is why 0.1 + 0.2 shows its trailing 4 here.
TEST(FloatToStrExact, ShortestRoundTrip) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e300, "1E300"},
      {123456789012345678.0, "1.2345678901234568E17"},
      {-2.5e-8, "-2.5E-8"},
      {0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToStrExact(c.value), c.expected) << c.expected;
  // Includes the smallest subnormal and the largest finite double, where a reader or writer that
  // loses one bit would show.
  for (double v : {0.1, 1.0 / 3, 2.0 / 3, 1e-300, 5e-324, 1.7976931348623157e308, -123.456e78, 9007199254740993.0})
    EXPECT_EQ(StrToFloat(FloatToStrExact(v)), v) << FloatToStrExact(v);
}

// The digits as the value reads, every decimal asked for, rounded half away
// from zero; no exponent at any size.
TEST(FloatToFixedExact, ShortestDigitsToTheDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  } cases[] = {
      {2.675, 2, "2.68"},
      {-0.7284314160083111, 16, "-0.7284314160083111"},
      {1e-16, 16, "0.0000000000000001"},
      {99999999999.9999, 4, "99999999999.9999"},
      {99.9999999999999, 13, "99.9999999999999"},
      {-99999999999999.999, 3, "-100000000000000.000"},
      {1e20, 4, "100000000000000000000.0000"},
      {-0.00004, 4, "0.0000"},
      {-0.00005, 4, "-0.0001"},
      {0, 2, "0.00"},
      {3.7, 0, "4"},
      {1.0 / 0.0, 2, "INF"},
  };
  // The changed copy is passed as an argument and the global stays as it is, so a comma in the
  // result proves that the argument is used. Since the thousand separator is a point here, any
  // grouping would show up as a mismatch.
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = ',';
  settings.ThousandSeparator = '.';
  for (const Case& c : cases) {
    std::string expected = c.expected;
    std::replace(expected.begin(), expected.end(), '.', ',');
    EXPECT_EQ(FloatToFixedExact(c.value, c.decimals, settings), expected) << c.expected;
  }
}

// Trailing zeros are dropped, so 15000 ten-thousandths print as 1.5. INT64_MIN has no positive
// counterpart in int64_t, so its text cannot come from simply negating it.
TEST(Currency, Text) {
  struct Case {
    int64_t value;
    const char* expected;
  } cases[] = {
      {15000, "1.5"},
      {10000, "1"},
      {0, "0"},
      {-12345, "-1.2345"},
      {1, "0.0001"},
      {INT64_MAX, "922337203685477.5807"},
      {INT64_MIN, "-922337203685477.5808"},
  };
  for (const Case& c : cases) EXPECT_EQ(CurrToStr(Currency{c.value}), c.expected) << c.expected;
  EXPECT_EQ(CurrToStrF(Currency{-12345}, ffCurrency, 2), "($1.23)");
}

TEST(Currency, Reading) {
  EXPECT_EQ(StrToCurr("1.23456").Value, 12346);
  EXPECT_EQ(StrToCurr(" -0.00005 ").Value, -1);
  EXPECT_EQ(StrToCurr("922337203685477.5807").Value, INT64_MAX);
  EXPECT_EQ(StrToCurr("-922337203685477.5808").Value, INT64_MIN);
  EXPECT_EQ(StrToCurr("1.5e3").Value, 15000000);
  EXPECT_THROW(StrToCurr("922337203685477.5808"), EConvertError);
  EXPECT_THROW(StrToCurr("x"), EConvertError);
  EXPECT_EQ(StrToCurrDef("x", Currency{5}).Value, 5);
}

TEST(Currency, FromAndToFloat) {
  EXPECT_EQ(FloatToCurr(1.5).Value, 15000);
  EXPECT_EQ(FloatToCurr(-0.00005).Value, -1);
  // 0.03125 is exact in binary, so 312.5 ten-thousandths is a true tie and goes up to 313.
  EXPECT_EQ(FloatToCurr(0.03125).Value, 313);
  EXPECT_EQ(CurrToFloat(Currency{-12345}), -1.2345);
  EXPECT_THROW(FloatToCurr(1e20), EConvertError);
  EXPECT_THROW(FloatToCurr(std::nan("")), EConvertError);
}

// The value is divided by ten to the power of scale, purely as text. A positive scale keeps its
// zeros, so 100 with scale 2 gives 1.00, and a negative one appends zeros, so 12 with -2 gives
// 1200.
TEST(ScaledIntToStr, ExactText) {
  struct Case {
    int64_t value;
    int scale;
    const char* expected;
  } cases[] = {
      {-12345, 4, "-1.2345"},
      {5, 2, "0.05"},
      {-5, 1, "-0.5"},
      {0, 2, "0.00"},
      {0, 0, "0"},
      {123, 0, "123"},
      {12, -2, "1200"},
      {INT64_MIN, 0, "-9223372036854775808"},
      {INT64_MIN, 18, "-9.223372036854775808"},
      {INT64_MAX, 18, "9.223372036854775807"},
      {1, 18, "0.000000000000000001"},
      {INT64_MIN, 19, "-0.9223372036854775808"},
      {100, 2, "1.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScaledIntToStr(c.value, c.scale), c.expected) << c.expected;
  EXPECT_THROW(ScaledIntToStr(1, 65), EConvertError);
  // The smallest int cannot be negated, so this scale must be refused before its sign is turned to
  // count zeros.
  EXPECT_THROW(ScaledIntToStr(1, std::numeric_limits<int>::min()), EConvertError);
}

TEST(DecimalSeparator, CommaEverywhere) {
  FormatSettingsGuard guard;
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  EXPECT_EQ(FloatToStr(1.5), "1,5");
  EXPECT_EQ(FloatToStr(1.5e-7), "1,5E-7");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1.234,50");
  EXPECT_EQ(Format("%.2f|%n", {3.14159, 1234.5}), "3,14|1.234,50");
  EXPECT_EQ(ScaledIntToStr(-12345, 4), "-1,2345");
  EXPECT_EQ(CurrToStr(Currency{15000}), "1,5");
  EXPECT_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_EQ(StrToCurr("1,5").Value, 15000);
  double value;
  // With a comma in force the point is not accepted as a decimal separator, nor skipped as a
  // thousand separator.
  EXPECT_FALSE(TryStrToFloat("1.5", value));
  // The writer has to use the separator in force as well, or StrToFloat would refuse its text.
  EXPECT_EQ(StrToFloat(FloatToStrExact(0.1)), 0.1);
}

}  // namespace
}  // namespace quaver
