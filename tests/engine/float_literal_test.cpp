#include "engine/float_literal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "platform/rtl/format_settings.h"

namespace quaver {
namespace {

TEST(FloatToSQLLiteral, PlainDigitsOnlyWhereTheServerReadsThemExactly) {
  const struct {
    double Value;
    bool Single;
    const char* Expected;
  } cases[] = {
      {0.1, false, "0.1"},
      {-2.5e-8, false, "-2.5E-8"},
      {1e20, false, "1E20"},
      {12345, false, "12345"},
      {0, false, "0"},
      {-0.0, false, "-0E0"},
      {-0.0, true, "-0E0"},
      // Seventeen digits are past 2^53: the server rounds them twice.
      {632e0 / 7, false, "6353292331469093*POWER(2,-46)"},
      {271e0 / 3, false, "6356643224048981*POWER(2,-46)"},
      {-(0.1 + 0.2), false, "-1351079888211149*POWER(2,-52)"},
      // A power of ten past 10^22 is itself rounded.
      {1e300, false, "1681218273811815*POWER(2,946)"},
      {1e-300, false, "6032057205060441*POWER(2,-1049)"},
      {DBL_MAX, false, "9007199254740991*POWER(2,971)"},
      {-DBL_MAX, false, "-9007199254740991*POWER(2,971)"},
      {DBL_MIN, false, "POWER(2,-1022)"},
      {std::numeric_limits<double>::denorm_min(), false, "POWER(2,-1074)"},
      // An integer below 2^63 is read as a BIGINT, converted with one rounding.
      {123456789012345678.0, false, "123456789012345680"},
      // A FLOAT's own digits, rounded to it by a cast.
      {0.1f, true, "CAST(0.1 AS FLOAT)"},
      {-1.0f / 3, true, "CAST(-0.33333334 AS FLOAT)"},
      {-1.0f / 3, false, "-0.3333333432674408"},
      {0.5f, true, "0.5"},
      {0.1f, false, "13421773*POWER(2,-27)"},
      {FLT_MAX, true, "16777215*POWER(2,104)"},
      {-FLT_MAX, true, "-16777215*POWER(2,104)"},
      {FLT_MIN, true, "POWER(2,-126)"},
      {std::numeric_limits<float>::denorm_min(), true, "POWER(2,-149)"},
      // Not a FLOAT's value: written as the double it is.
      {0.1, true, "0.1"},
      {632e0 / 7, true, "6353292331469093*POWER(2,-46)"},
      {std::numeric_limits<double>::quiet_NaN(), false, "NAN"},
      {-std::numeric_limits<double>::infinity(), false, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToSQLLiteral(c.Value, c.Single), c.Expected) << c.Expected;
}

TEST(FloatToSQLLiteral, DecimalSeparatorIsAlwaysAPoint) {
  FormatSettingsGuard settings;
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(FloatToSQLLiteral(1.5), "1.5");
  EXPECT_EQ(FloatToSQLLiteral(0.1f, true), "CAST(0.1 AS FLOAT)");
}

}  // namespace
}  // namespace quaver
