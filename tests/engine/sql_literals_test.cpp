/*
 * Checks how date and time values are written as the text of SQL literals, without the surrounding
 * quotes.
 */
#include "engine/sql_literals.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

TEST(SQLLiterals, DatesUseEnglishMonthsWithoutLeadingZeros) {
  EXPECT_EQ(DateToSQLLiteral(EncodeDate(2009, 1, 5)), "5-JAN-2009");
  EXPECT_EQ(DateToSQLLiteral(EncodeDate(1999, 12, 31)), "31-DEC-1999");
  // Short years keep four digits: the server reads "45" as 1945 or 2045.
  EXPECT_EQ(DateToSQLLiteral(EncodeDate(45, 6, 1)), "1-JUN-0045");
}

TEST(SQLLiterals, TimesArePaddedWithOptionalMilliseconds) {
  const TDateTime t = EncodeTime(9, 5, 3, 7);
  EXPECT_EQ(TimeToSQLLiteral(t, false), "09:05:03");
  EXPECT_EQ(TimeToSQLLiteral(t, true), "09:05:03.007");
  // The last millisecond of a leap day: date and time are added into one value, and rounding up
  // would show 1-MAR-2020.
  EXPECT_EQ(DateTimeToSQLLiteral(EncodeDate(2020, 2, 29) + EncodeTime(23, 59, 59, 999), true),
            "29-FEB-2020 23:59:59.999");
}

}  // namespace
}  // namespace quaver
