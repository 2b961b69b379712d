// Typed values as the server's CAST(x AS VARCHAR(n)) writes them; each
// expected text is what isql-fb showed for the same cast.
#include "block/server_text.h"

#include <gtest/gtest.h>

#include "platform/fib/isc_date_time.h"

namespace quaver {
namespace {

// 1/10000 s after midnight of the day, counted from 1858-11-17.
Variant Stamp(int days, int units) {
  // The day count may be negative while the units still run forward from midnight: -2712 with
  // 45296 seconds is 12:34:56 on 1851-06-15.
  return Variant::FromDateTime(IscTimestampToDateTime({days, static_cast<ISC_TIME>(units)}));
}

// Doubles show 16 significant digits and singles 8. 1e15 still fits and keeps a bare point, 1e16
// turns to exponent form. Width 10 leaves four digits, so 123456789.123 becomes 1.235e+08. Dates
// picks the date or the time part, and without it both are written.
TEST(ServerTextTest, ValuesReadAsTheServerCastsThem) {
  // The earliest day tested; one unit after its midnight must still show as .0001.
  constexpr int kFirstDay = -678575;  // 0001-01-01
  const struct {
    Variant Value;
    TServerType Type;
    int Width;
    const char* Expected;
  } cases[] = {
      {Variant(1.5), {}, kFloatTextWidth, "1.500000000000000"},
      {Variant(1e20), {}, kFloatTextWidth, "1.000000000000000e+20"},
      {Variant(0.1), {}, kFloatTextWidth, "0.1000000000000000"},
      {Variant(-2.5e-7), {}, kFloatTextWidth, "-2.500000000000000e-07"},
      {Variant(0.0), {}, 30, "0.000000000000000"},
      {Variant(123456.0), {}, 30, "123456.0000000000"},
      {Variant(1e15), {}, 30, "1000000000000000."},
      {Variant(1e16), {}, 30, "1.000000000000000e+16"},
      {Variant(123456789.123), {}, 10, "1.235e+08"},
      {Variant(static_cast<double>(1.5f)), {.Single = true}, 30, "1.5000000"},
      {Variant(static_cast<double>(1e-5f)), {.Single = true}, 30, "9.9999997e-06"},
      {Variant::Scaled(150, 2), {}, 0, "1.50"},
      {Variant::Scaled(-5, 2), {}, 0, "-0.05"},
      {Variant(static_cast<long long>(-9223372036854775807LL - 1)), {}, 0, "-9223372036854775808"},
      {Variant(true), {}, 0, "TRUE"},
      {Variant(false), {}, 0, "FALSE"},
      {Stamp(0, 13 * 36000000 + 14 * 600000 + 15 * 10000 + 9990), {.Dates = ftTime}, 0, "13:14:15.9990"},
      {Stamp(kFirstDay, 1), {}, 0, "0001-01-01 00:00:00.0001"},
      {Stamp(-2712, 45296 * 10000 + 7891), {}, 0, "1851-06-15 12:34:56.7891"},
      {Stamp(-2712, 45296 * 10000 + 7891), {.Dates = ftDate}, 0, "1851-06-15"},
      {Variant("as it is "), {}, 0, "as it is "},
  };
  // The expected text is printed on failure because the rows have no names.
  for (const auto& c : cases) EXPECT_EQ(ServerText(c.Value, c.Type, c.Width), c.Expected) << c.Expected;
}

}  // namespace
}  // namespace quaver
