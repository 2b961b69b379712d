/*
 * Checks the value type behind scripts and built-ins by running small expressions on it and
 * comparing what comes out. Most of the cases are rows of one table, each pairing an expression
 * with either a value or an error text, and a single loop runs them all under the default format
 * settings. Separate tests cover what a row cannot express: changed format settings, array bounds
 * and copies, assignment between kinds, and text shared between holders. The short helpers at the
 * top build operands whose type a plain literal would not give.
 */
#include "platform/rtl/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace quaver {
namespace {

using V = Variant;
// The table copies this value into its expected results while globals are being initialized.
// Globals of one source file are set up from top to bottom, so it has to stay above the table.
const V Null = V::Null();
// Holds no value at all, which is not the same as NULL: NULL + 1 gives NULL, while unassigned + 1
// raises an error, although its text reads as "".
const V Unassigned{};
V D(TDateTime value) { return V::FromDateTime(value); }
// Takes ten-thousandths: 15000 is 1.5. Two currencies multiply as exact numbers with their
// decimals added, so 0.0001 * 0.5 expects 5000 at scale 8, no longer a currency.
V C(int64_t scaled) { return V(Currency{scaled}); }
// An exact number, the digits divided by ten to the scale: 1235 at scale 2 is 12.35. Products
// multiply digits and add scales, so 1235 * -31416 at scales 2 and 4 is -38798760 at scale 6. Sums
// first move to the larger scale: 123500 - 31416 is 92084 at scale 4. Scale 64 is the limit: -5 at
// 40 times 1 at 25 would need 65 decimals, so the digit is rounded from -0.5 to -1. Asking for
// scale 65 directly raises an error.
V S(int64_t unscaled, int scale) { return V::Scaled(unscaled, scale); }
// Wraps a comparison result so that it fits the table like any other value. The rows expect
// exactly -1, 0 or 1, so a comparison returning another negative or positive number would fail
// them.
V Cmp(int c) { return V(c); }

// Expected where a value cannot be read as the wanted type: 'abc' as a number, NULL as an integer,
// or 5e9 as a 32-bit integer. A SMALLINT is different: 70000 wraps to 70000 - 65536 = 4464 without
// an error.
const char* const kCast = "EVariantError: Invalid variant type conversion";
// Expected where the operand itself is of a kind the operation does not take, which in the table
// means unassigned or an array.
const char* const kOp = "EVariantError: Invalid variant operation";

// One row of the table. A row expects either a value or an error; leaving out the last field means
// a value.
struct Case {
  // Shown with every failure of the row, so it should tell the row apart from its neighbours.
  const char* what;
  // Kept as a function because many rows raise errors on purpose. Evaluated directly in the table,
  // they would throw during program start, before any test could catch them.
  std::function<V()> compute;
  // The type matters as much as the number: 2147483647 + 1 must come back as a 64-bit integer, and
  // a 64-bit product that overflows as a float. Rows that expect an error leave this empty, and it
  // is not read for them.
  V expected;                 // same type code, scale and an equal value
  // Compared in full with the class name, so a change of wording in a message fails the row too.
  const char* error = nullptr;  // or "Class: message"
};

// The value behaviour of the block evaluator and the built-ins.
const Case kCases[] = {
    // arithmetic: the result class follows the operands
    {"2 + 3", [] { return V(2) + V(3); }, V(5)},
    {"7 / 2", [] { return V(7) / V(2); }, V(3.5)},
    {"'10' + 5", [] { return V("10") + V(5); }, V(15.0)},
    {"'a' + 'b'", [] { return V("a") + V("b"); }, V("ab")},
    {"'3' - '1'", [] { return V("3") - V("1"); }, V(2.0)},
    {"'3' * '2'", [] { return V("3") * V("2"); }, V(6.0)},
    {"1.5 + 2", [] { return V(1.5) + V(2); }, V(3.5)},
    {"int64 + int", [] { return V(int64_t{5}) + V(1); }, V(int64_t{6})},
    {"smallint * byte", [] { return V(short{300}) * V(static_cast<unsigned char>(2)); }, V(600)},
    {"32-bit overflow goes on in 64 bits", [] { return V(2147483647) + V(1); }, V(int64_t{2147483648})},
    {"32-bit products in 64 bits", [] { return V(2147483647) * V(2147483647); }, V(int64_t{4611686014132420609})},
    {"64-bit overflow goes on in floats", [] { return V(INT64_MAX) * V(2); }, V(2.0 * 9223372036854775807.0)},
    {"True + 1", [] { return V(true) + V(1); }, V(0)},
    {"currency + integer", [] { return C(15000) + V(2); }, C(35000)},
    {"currency * currency keeps eight decimals", [] { return C(1) * C(5000); }, S(5000, 8)},
    {"currency + float is a float", [] { return C(10000) + V(0.25); }, V(1.25)},
    // exact numbers keep every digit
    {"NUMERIC(15,2) * NUMERIC(9,4)", [] { return S(1235, 2) * S(-31416, 4); }, S(-38798760, 6)},
    {"NUMERIC(15,2) + NUMERIC(9,4)", [] { return S(1235, 2) + S(-31416, 4); }, S(92084, 4)},
    {"NUMERIC - integer", [] { return S(1235, 2) - V(20); }, S(-765, 2)},
    {"integer * NUMERIC", [] { return V(3) * S(1235, 2); }, S(3705, 2)},
    {"int64 * NUMERIC", [] { return V(int64_t{9007199254740993}) * S(5, 1); }, S(45035996273704965, 1)},
    {"Boolean * NUMERIC (True is -1)", [] { return V(true) * S(5, 1); }, S(-5, 1)},
    {"-NUMERIC keeps its scale", [] { return -S(1235, 2); }, S(-1235, 2)},
    {"NUMERIC * float is a float", [] { return S(1235, 2) * V(0.00001); }, V(12.35 * 0.00001)},
    {"NUMERIC * '2' reads a float", [] { return S(1235, 2) * V("2"); }, V(24.7)},
    {"NUMERIC / NUMERIC is a float", [] { return S(1235, 2) / S(-31416, 4); }, V(12.35 / -3.1416)},
    {"a product past 18 digits goes on in floats", [] { return S(400000000000000000, 2) * S(300, 2); },
     V(4e15 * 3.0)},
    {"a product past 18 decimals keeps them", [] { return S(1, 10) * S(4, 10); }, S(4, 20)},
    {"a product past 64 decimals rounds half away from zero to 64", [] { return S(-5, 40) * S(1, 25); },
     S(-1, 64)},
    {"a product whose digits fit no 64 bits goes on in floats", [] { return S(INT64_MAX, 10) * S(2, 10); },
     V(S(INT64_MAX, 10).AsDouble() * S(2, 10).AsDouble())},
    {"a sum past 18 digits goes on in floats", [] { return S(9000000000000000000, 4) + S(9000000000000000000, 4); },
     V(900000000000000.0 + 900000000000000.0)},
    {"a scale an integer cannot take goes on in floats", [] { return V(int64_t{9000000000000000000}) + S(1, 2); },
     V(9e18 + 0.01)},
    {"date + NUMERIC", [] { return D(1.0) + S(5, 1); }, D(1.5)},
    {"NULL * NUMERIC", [] { return Null * S(5, 1); }, Null},
    {"date + 1", [] { return D(1.5) + V(1); }, D(2.5)},
    {"date - currency", [] { return D(3.0) - C(10000); }, D(2.0)},
    {"date + '1' reads the text as a number", [] { return D(3.0) + V("1"); }, D(4.0)},
    // Before 1899-12-30 a TDateTime counts its day down and its time up.
    {"1899-12-29 06:00 + 2", [] { return D(-1.25) + V(2); }, D(1.25)},
    {"1899-12-30 18:00 - 1", [] { return D(0.75) - V(1); }, D(-1.75)},
    {"1899-12-31 03:00 - 2", [] { return D(1.125) - V(2); }, D(-1.125)},
    {"days from 1899-12-29 06:00 to 1899-12-31 06:00", [] { return D(1.25) - D(-1.25); }, D(2.0)},
    {"1899-12-29 06:00 < 1899-12-29 12:00", [] { return Cmp(VarCompare(D(-1.25), D(-1.5))); }, V(-1)},
    {"NULL + 1", [] { return Null + V(1); }, Null},
    {"1 * NULL", [] { return V(1) * Null; }, Null},
    {"NULL / 0", [] { return Null / V(0); }, Null},
    {"-NULL", [] { return -Null; }, Null},
    {"-5", [] { return -V(5); }, V(-5)},
    {"-'2'", [] { return -V("2"); }, V(-2.0)},
    {"-(-2147483648)", [] { return -V(INT32_MIN); }, V(int64_t{2147483648})},
    {"unassigned + 1", [] { return Unassigned + V(1); }, {}, kOp},
    {"array + 1", [] { return VarArrayCreate(0, 1) + V(1); }, {}, kOp},
    {"'abc' + 1", [] { return V("abc") + V(1); }, {}, kCast},
    {"1 / 0", [] { return V(1) / V(0); }, {}, "EZeroDivide: Floating point division by zero"},
    {"0 / 0", [] { return V(0.0) / V(0); }, {}, "EInvalidOp: Invalid floating point operation"},
    {"1e308 * 10", [] { return V(1e308) * V(10); }, {}, "EOverflow: Floating point overflow"},
    // concatenation
    {"1 || 2", [] { return VarConcat(V(1), V(2)); }, V("12")},
    {"'abc' || NULL", [] { return VarConcat(V("abc"), Null); }, Null},
    {"1.5 || True", [] { return VarConcat(V(1.5), V(true)); }, V("1.5True")},
    {"blobs keep their zero bytes", [] { return VarConcat(V(std::string("a\0", 2)), V("b")); },
     V(std::string("a\0b", 3))},
    {"unassigned || 'x'", [] { return VarConcat(Unassigned, V("x")); }, {}, kOp},
    // comparison of the evaluator: NULL is a class of its own, ordered first
    {"NULL = NULL", [] { return Cmp(VarCompare(Null, Null)); }, V(0)},
    {"NULL < 0", [] { return Cmp(VarCompare(Null, V(0))); }, V(-1)},
    {"'' > NULL", [] { return Cmp(VarCompare(V(""), Null)); }, V(1)},
    {"'B' < 'a'", [] { return Cmp(VarCompare(V("B"), V("a"))); }, V(-1)},
    {"'ab' < 'abc'", [] { return Cmp(VarCompare(V("ab"), V("abc"))); }, V(-1)},
    {"bytes above 127 sort last", [] { return Cmp(VarCompare(V("\xE9"), V("z"))); }, V(1)},
    {"zero bytes compare", [] { return Cmp(VarCompare(V(std::string("a\0b", 3)), V(std::string("a\0c", 3)))); },
     V(-1)},
    {"10 > '9' (numbers)", [] { return Cmp(VarCompare(V(10), V("9"))); }, V(1)},
    {"'10' > 9", [] { return Cmp(VarCompare(V("10"), V(9))); }, V(1)},
    {"integers compare in 64 bits", [] { return Cmp(VarCompare(V(int64_t{4294967296}), V(0))); }, V(1)},
    {"big integer with its text", [] { return Cmp(VarCompare(V(int64_t{9007199254740993}), V("9007199254740992"))); },
     V(1)},
    {"2.5 > 2", [] { return Cmp(VarCompare(V(2.5), V(2))); }, V(1)},
    {"False < True", [] { return Cmp(VarCompare(V(false), V(true))); }, V(-1)},
    {"'true' = True", [] { return Cmp(VarCompare(V("true"), V(true))); }, V(0)},
    {"True < 0 (True is -1)", [] { return Cmp(VarCompare(V(true), V(0))); }, V(-1)},
    {"date = its text", [] { return Cmp(VarCompare(D(EncodeDate(2000, 1, 2)), V("2000-01-02"))); }, V(0)},
    {"date = its number text", [] { return Cmp(CompareValues(D(2.0), V("2"))); }, V(0)},
    {"currency compares as float", [] { return Cmp(VarCompare(C(10000), V(1.00001))); }, V(-1)},
    {"NUMERIC = integer", [] { return Cmp(VarCompare(S(300, 2), V(3))); }, V(0)},
    {"NUMERICs compare past a double's digits",
     [] { return Cmp(VarCompare(S(123456789012345679, 18), S(123456789012345678, 18))); }, V(1)},
    {"NUMERIC with int64 past a double's digits",
     [] { return Cmp(VarCompare(S(90071992547409930, 1), V(int64_t{9007199254740992}))); }, V(1)},
    {"20 decimals against 8", [] { return Cmp(VarCompare(S(4999999999995, 20), S(5, 8))); }, V(-1)},
    {"20 decimals against 0", [] { return Cmp(VarCompare(S(4, 20), V(0))); }, V(1)},
    {"64 decimals against 2", [] { return Cmp(VarCompare(S(-1, 64), S(0, 2))); }, V(-1)},
    {"the least of 40 decimals against the most integer",
     [] { return Cmp(VarCompare(V(int64_t{INT64_MAX}), S(INT64_MIN, 40))); }, V(1)},
    {"equal at 2 and 19 decimals", [] { return Cmp(VarCompare(S(-3, 2), S(-300000000000000000, 19))); }, V(0)},
    {"unassigned = 1", [] { return Cmp(VarCompare(Unassigned, V(1))); }, {}, kOp},
    {"'abc' = 1", [] { return Cmp(VarCompare(V("abc"), V(1))); }, {}, kCast},
    // comparison of the built-ins
    {"CmpVals('a', 'B')", [] { return Cmp(CompareValues(V("a"), V("B"))); }, V(1)},
    {"CmpVals(NULL, 0)", [] { return Cmp(CompareValues(Null, V(0))); }, V(-1)},
    {"CmpVals(NULL, NULL)", [] { return Cmp(CompareValues(Null, Null)); }, V(0)},
    {"CmpVals(10, '9')", [] { return Cmp(CompareValues(V(10), V("9"))); }, V(1)},
    {"CmpVals(1, True)", [] { return Cmp(CompareValues(V(1), V(true))); }, V(1)},
    {"CmpVals currency as currency", [] { return Cmp(CompareValues(C(10000), V(1.00001))); }, V(0)},
    {"CmpVals six decimals as floats", [] { return Cmp(CompareValues(S(1, 6), V(0.0))); }, V(1)},
    {"CmpVals NUMERICs exactly", [] { return Cmp(CompareValues(S(1, 6), C(0))); }, V(1)},
    {"CmpVals(unassigned, NULL)", [] { return Cmp(CompareValues(Unassigned, Null)); }, {}, kOp},
    // logic
    {"NULL AND FALSE", [] { return VarAnd(Null, V(false)); }, Null},
    {"TRUE OR NULL", [] { return VarOr(V(true), Null); }, Null},
    {"NOT NULL", [] { return VarNot(Null); }, Null},
    {"TRUE AND FALSE", [] { return VarAnd(V(true), V(false)); }, V(false)},
    {"'True' AND TRUE", [] { return VarAnd(V("True"), V(true)); }, V(true)},
    {"6 AND 3", [] { return VarAnd(V(6), V(3)); }, V(2)},
    {"6 OR 3", [] { return VarOr(V(6), V(3)); }, V(7)},
    {"2.6 AND 3", [] { return VarAnd(V(2.6), V(3)); }, V(3)},
    {"NOT 0", [] { return VarNot(V(0)); }, V(-1)},
    {"NOT TRUE", [] { return VarNot(V(true)); }, V(false)},
    {"NOT unassigned", [] { return VarNot(Unassigned); }, {}, kOp},
    // conversions
    {"True as integer", [] { return V(V(true).AsInteger()); }, V(-1)},
    {"SMALLINT of 1000", [] { return VarAsType(V(1000), varSmallint); }, V(short{1000})},
    {"SMALLINT of 70000", [] { return VarAsType(V(70000), varSmallint); }, V(short{4464})},
    {"integer of 12.7", [] { return VarAsType(V(12.7), varInteger); }, V(13)},
    {"integer of 2.5 (half to even)", [] { return VarAsType(V(2.5), varInteger); }, V(2)},
    {"integer of 3.5 (half to even)", [] { return VarAsType(V(3.5), varInteger); }, V(4)},
    {"integer of -2.5 (half to even)", [] { return VarAsType(V(-2.5), varInteger); }, V(-2)},
    {"integer of '2.5'", [] { return VarAsType(V("2.5"), varInteger); }, V(2)},
    {"integer of currency 2.5", [] { return VarAsType(C(25000), varInteger); }, V(2)},
    {"integer of 5e9", [] { return VarAsType(V(5e9), varInteger); }, {}, kCast},
    {"int64 of 5e9", [] { return VarAsType(V(5e9), varInt64); }, V(int64_t{5000000000})},
    {"integer of 'abc'", [] { return VarAsType(V("abc"), varInteger); }, {}, kCast},
    {"double of 'abc'", [] { return V(V("abc").AsDouble()); }, {}, kCast},
    {"integer of NULL", [] { return VarAsType(Null, varInteger); }, {}, kCast},
    {"text of NULL", [] { return V(Null.AsString()); }, {}, kCast},
    {"VarToStr of NULL", [] { return V(VarToStr(Null)); }, V("")},
    {"text of unassigned", [] { return V(Unassigned.AsString()); }, V("")},
    {"CHAR(3) of 'abcdef'", [] { return VarAsText(V("abcdef"), 3); }, V("abc")},
    {"text of 1.5", [] { return VarAsType(V(1.5), varString); }, V("1.5")},
    {"text of currency", [] { return V(C(15000).AsString()); }, V("1.5")},
    {"text of single 0.1", [] { return V(V(0.1f).AsString()); }, V("0.1")},
    {"text of True", [] { return V(V(true).AsString()); }, V("True")},
    {"text of a date", [] { return V(D(EncodeDate(2024, 2, 29)).AsString()); }, V("2024-02-29")},
    {"date of its text", [] { return VarAsType(V("2024-02-29 13:45:00"), varDate); },
     D(EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 0, 0))},
    {"date of a number", [] { return VarAsType(V(1.5), varDate); }, D(1.5)},
    {"date of 'abc'", [] { return VarAsType(V("abc"), varDate); }, {}, kCast},
    {"Boolean of 'false'", [] { return VarAsType(V("false"), varBoolean); }, V(false)},
    {"Boolean of '2'", [] { return VarAsType(V("2"), varBoolean); }, V(true)},
    {"Boolean of 'x'", [] { return VarAsType(V("x"), varBoolean); }, {}, kCast},
    {"currency of '1.2345'", [] { return VarAsType(V("1.2345"), varCurrency); }, C(12345)},
    {"currency of NUMERIC(15,2)", [] { return VarAsType(S(1235, 2), varCurrency); }, C(123500)},
    {"currency of six decimals rounds half away", [] { return VarAsType(S(-123450, 6), varCurrency); }, C(-1235)},
    {"currency of too many digits", [] { return VarAsType(S(INT64_MAX, 2), varCurrency); }, {}, kCast},
    {"integer of NUMERIC 2.50 (half to even)", [] { return VarAsType(S(250, 2), varInteger); }, V(2)},
    {"integer of NUMERIC -3.5 (half to even)", [] { return VarAsType(S(-35, 1), varInteger); }, V(-4)},
    {"int64 of 18 digits and 1 decimal", [] { return VarAsType(S(INT64_MIN, 1), varInt64); },
     V(int64_t{-922337203685477581})},
    {"text of NUMERIC(18,6)", [] { return V(S(-38798760, 6).AsString()); }, V("-38.79876")},
    {"text of 18 decimals", [] { return V(S(1, 18).AsString()); }, V("0.000000000000000001")},
    {"text of a whole NUMERIC", [] { return V(S(-1200, 2).AsString()); }, V("-12")},
    {"double nearest to 18 digits", [] { return V(S(123456789012345678, 18).AsDouble()); },
     V(0.123456789012345678)},
    {"double nearest to a big NUMERIC", [] { return V(S(INT64_MAX, 3).AsDouble()); }, V(9223372036854775.807)},
    {"text of 20 decimals", [] { return V(S(4, 20).AsString()); }, V("0.00000000000000000004")},
    {"double nearest to 20 decimals", [] { return V(S(4, 20).AsDouble()); }, V(4e-20)},
    {"integer of 19 decimals past a half", [] { return VarAsType(S(-6000000000000000000, 19), varInteger); }, V(-1)},
    {"integer of 19 decimals at a half (to even)", [] { return VarAsType(S(5000000000000000000, 19), varInteger); },
     V(0)},
    {"currency of 23 decimals rounds half away", [] { return VarAsType(S(6000000000000000000, 23), varCurrency); },
     C(1)},
    {"scale 65", [] { return S(1, 65); }, {}, kCast},
};

// Has to produce the same "Class: message" form as the error texts in the table.
std::string Describe(const Exception& e) { return std::string(e.ClassName()) + ": " + e.Message(); }

// A row passes when its value agrees in type, scale and content, or when its error agrees in class
// and message. Expectations let the loop go on to the next row, while the two assertions end the
// whole test, so rows after such a failure are not run.
TEST(Variant, CaseTable) {
  // Rows such as '1.5' and '2024-02-29' depend on the decimal separator and the date format, so
  // the table needs known settings.
  FormatSettingsGuard guard(DefaultFormatSettings());
  for (const Case& c : kCases) {
    // All rows fail at the same source lines; only this trace tells which one it was.
    SCOPED_TRACE(c.what);
    try {
      // Must stay inside the try block, since this call is where the expected errors are raised.
      V result = c.compute();
      // Reached only when nothing was thrown, so a row that names an error has failed here.
      ASSERT_EQ(c.error, nullptr) << "no error, result " << result;
      // Comparing values alone would not notice a wrong type, because numbers of different types
      // can be equal: 3.00 as an exact number equals the integer 3.
      EXPECT_EQ(result.VarType(), c.expected.VarType()) << result;
      // Equal exact numbers may differ in scale, as -3 at scale 2 and -300000000000000000 at scale
      // 19 do, so the scale is checked by itself.
      EXPECT_EQ(result.Scale(), c.expected.Scale()) << result;
      // For NULL and unassigned the type check has already said everything, and comparing an
      // unassigned value would raise an error of its own.
      if (!result.IsNull() && !result.IsEmpty()) {
        // Uses the evaluator's comparison, which is itself under test in the rows built with Cmp.
        // It compares exact numbers digit for digit, beyond what a double can hold.
        EXPECT_EQ(VarCompare(result, c.expected), 0) << result << " expected " << c.expected;
      }
    } catch (const Exception& e) {
      // A row that expects a value has no text to compare with, so the unexpected error is printed
      // and the test ends.
      ASSERT_NE(c.error, nullptr) << Describe(e);
      // Describe returns a std::string, so this compares characters and not pointers.
      EXPECT_EQ(Describe(e), c.error);
    }
  }
}

// Reading and writing text must both obey the current settings, so each setting is tried in both
// directions.
TEST(Variant, TextConversionsFollowFormatSettings) {
  FormatSettingsGuard guard;
  // These assignments change settings shared by the program's conversions, which is why the guard
  // is created first.
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.DateSeparator = '.';
  // The slash stands for the date separator and not for itself: with '.' set above, this format
  // reads and writes 29.02.2024.
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  EXPECT_EQ(V(1.5).AsString(), "1,5");
  // The text operand is read with the decimal comma, giving 2.5 before 1 is added.
  EXPECT_EQ((V("2,5") + V(1)).AsDouble(), 3.5);
  EXPECT_EQ(VarAsType(V("29.02.2024"), varDate).AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(D(EncodeDate(2024, 2, 29)).AsString(), "29.02.2024");
}

// Bounds are inclusive and need not start at zero. The first array runs from 1 to 3 and is reused
// for the error cases at the end, so its bounds must stay as they are.
TEST(Variant, ArraysHaveALowBoundAndDeepCopies) {
  V a = VarArrayCreate(1, 3);
  // The type code combines an array flag with the type of the elements.
  EXPECT_EQ(a.VarType(), varArray | varVariant);
  EXPECT_EQ(VarArrayLowBound(a), 1);
  EXPECT_EQ(VarArrayHighBound(a), 3);
  // New elements start out unassigned, not NULL.
  EXPECT_TRUE(a.GetElement(1).IsEmpty());
  a.SetElement(3, V("x"));
  // Writing to the copy must not reach the first array, so each side has to show its own text
  // afterwards.
  V copy = a;
  copy.SetElement(3, V("y"));
  EXPECT_EQ(a.GetElement(3).AsString(), "x");
  EXPECT_EQ(copy.GetElement(3).AsString(), "y");

  // A high bound one below the low bound is a valid array without elements. One step further, 0 to
  // -2, is refused below.
  V empty = VarArrayCreate(0, -1);
  EXPECT_EQ(VarArrayHighBound(empty), -1);
  // An array made from a list starts at 0, so three values end at index 2.
  V of = VarArrayOf({V(1), Null, V("z")});
  EXPECT_EQ(VarArrayHighBound(of), 2);
  EXPECT_TRUE(of.GetElement(1).IsNull());

  // Returns the message instead of letting the error escape. An error of another class is not
  // caught and fails the test.
  auto message = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EVariantError& e) {
      return e.Message();
    }
    // Reached when nothing was raised; the text matches none of the expected messages, so the
    // check fails visibly.
    return std::string("no error");
  };
  // Index 0 lies just below the low bound, and index 4 in the next check just above the high
  // bound.
  EXPECT_EQ(message([&] { a.GetElement(0); }), "Variant or safe array index out of bounds");
  EXPECT_EQ(message([&] { a.SetElement(4, V(1)); }), "Variant or safe array index out of bounds");
  EXPECT_EQ(message([] { VarArrayLowBound(V(5)); }), "Variant is not an array");
  EXPECT_EQ(message([] { V(5).GetElement(0); }), "Variant is not an array");
  EXPECT_EQ(message([] { VarArrayCreate(0, -2); }), "Error creating variant or safe array");
  // An array has no text form, even though its elements may.
  EXPECT_EQ(message([&] { a.AsString(); }), "Invalid variant type conversion");
}

// Every kind of value replaces every other by copy and by move, and a value
// can take an element of its own array.
TEST(Variant, AssignmentBetweenKinds) {
  // Builds a new set on each call: nine values of different kinds, giving 81 pairs of old and new
  // value in the loops below.
  const auto samples = [] {
    V array = VarArrayCreate(0, 1);
    array.SetElement(0, V("in array"));
    // Forty characters are more than the common std::string implementations keep inside the
    // object, so this text needs memory of its own.
    return std::vector<V>{Unassigned, Null, V(7), V(2.5), V(true), C(15000), S(-38798760, 6), V(std::string(40, 's')),
                          array};
  };
  for (const V& from : samples()) {
    // Taken by value because it is overwritten by the move below.
    for (V to : samples()) {
      // Made before either assignment, so copying and moving both replace the same old value.
      V copied = to;
      copied = from;
      EXPECT_EQ(copied.VarType(), from.VarType());
      // The move consumes this extra copy; the sample itself is still needed for the checks.
      V source = from;
      to = std::move(source);
      EXPECT_EQ(to.VarType(), from.VarType());
      EXPECT_EQ(copied.Scale(), from.Scale());
      EXPECT_EQ(to.Scale(), from.Scale());
      // Arrays cannot be read as text, so one element stands in for the content.
      if (from.IsArray()) {
        EXPECT_EQ(copied.GetElement(0).AsString(), "in array");
        // NULL raises an error when read as text, and for unassigned the type check is enough.
        EXPECT_EQ(to.GetElement(0).AsString(), "in array");
      } else if (!from.IsEmpty() && !from.IsNull()) {
        EXPECT_EQ(copied.AsString(), from.AsString());
        EXPECT_EQ(to.AsString(), from.AsString());
      }
    }
  }
  V nested = VarArrayCreate(0, 0);
  nested.SetElement(0, VarArrayOf({V("inner")}));
  // The new value lives inside the array being replaced. Assignment has to secure it before
  // letting go of the old content, or it would read freed memory.
  nested = nested.GetElement(0);
  EXPECT_EQ(nested.GetElement(0).AsString(), "inner");
  // GetElement gives read-only access, and moving from a const value would quietly become a copy.
  // The cast makes this a real move out of the value's own element.
  nested = std::move(const_cast<V&>(nested.GetElement(0)));
  EXPECT_EQ(nested.AsString(), "inner");
  V self("self");
  const V& alias = self;
  // Assigning a value to itself must not clear the text before it is read.
  self = alias;
  EXPECT_EQ(self.AsString(), "self");
}

// A text grows in place only while nothing else holds it; shared text seen
// through a value stays as it was when its holder makes itself a copy.
TEST(Variant, AppendedTextIsNeverSeenThroughCopies) {
  V s("ab");
  // From here on the text has two users, so the first append must leave the copy at "ab".
  V copy = s;
  s.AppendText("c");
  EXPECT_EQ(s.AsString(), "abc");
  EXPECT_EQ(copy.AsString(), "ab");
  // A second append continues from "abc", after the first one has parted the two values.
  s.AppendText("d");
  EXPECT_EQ(s.AsString(), "abcd");
  // Appending does not convert: a number is refused, although concatenation would turn it into
  // text. NULL is refused as well.
  EXPECT_THROW(V(1).AppendText("x"), EVariantError);
  EXPECT_THROW(V::Null().AppendText("x"), EVariantError);

  auto held = std::make_shared<std::string>("body");
  V shared = V::SharedText(held);
  EXPECT_EQ(shared.AsString(), "body");
  // One count is the local pointer and one the value, which shows that the text was shared and not
  // copied.
  EXPECT_EQ(held.use_count(), 2);
  // The local pointer still holds the text, so the value must move to a copy of its own before it
  // grows.
  shared.AppendText("!");
  EXPECT_EQ(*held, "body");
  EXPECT_EQ(shared.AsString(), "body!");
  // A null pointer is accepted and reads as empty text.
  EXPECT_EQ(V::SharedText(nullptr).AsString(), "");
}

}  // namespace
}  // namespace quaver
