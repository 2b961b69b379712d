// The engine's timestamp encoding that NowUTC uses.
#include <gtest/gtest.h>

#include "udf/isc_time.h"

namespace quaver::udf {
namespace {

// std::tm counts years from 1900 and months from 0, so Calendar(2000, 2, 29) holds tm_year 100 and
// tm_mon 1.
std::tm Calendar(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

TEST(IscTime, EncodesDaysSince17November1858AndTicksSinceMidnight) {
  struct Case {
    std::tm time;
    ISC_DATE date;
    ISC_TIME ticks;
  };
  // Ticks are ten-thousandths of a second: noon is 12 * 3600 * 10000 = 432000000. 1900 has no 29
  // February, so 1 March comes right after day 15078, and dates before 17 November 1858 count down
  // from zero.
  const Case cases[] = {
      {Calendar(1858, 11, 17, 12), 0, 432000000},
      {Calendar(2000, 1, 1), 51544, 0},
      {Calendar(2000, 2, 29), 51603, 0},
      {Calendar(1900, 2, 28), 15078, 0},
      {Calendar(1900, 3, 1), 15079, 0},
      {Calendar(1970, 1, 1, 0, 0, 1), 40587, 10000},
      {Calendar(2024, 2, 29, 13, 14, 15), 60369, (13 * 3600 + 14 * 60 + 15) * 10000u},
      {Calendar(1, 1, 1), -678575, 0},
      {Calendar(9999, 12, 31, 23, 59, 59), 2973483, 863990000},
  };
  for (const Case& c : cases) {
    const ISC_TIMESTAMP encoded = EncodeIscTimestamp(c.time);
    EXPECT_EQ(encoded.timestamp_date, c.date) << c.time.tm_year + 1900 << "-" << c.time.tm_mon + 1;
    EXPECT_EQ(encoded.timestamp_time, c.ticks) << c.time.tm_year + 1900 << "-" << c.time.tm_mon + 1;
  }
}

TEST(IscTime, ValidTimestampsLieBetweenYear1AndYear9999) {
  // The first and last days are valid and their outer neighbours are not; a day has 24 * 3600 *
  // 10000 = 864000000 ticks, so 863999999 is the last.
  EXPECT_TRUE(IsValidIscTimestamp({-678575, 0}));
  EXPECT_TRUE(IsValidIscTimestamp({2973483, 863999999}));
  EXPECT_FALSE(IsValidIscTimestamp({-678576, 0}));
  EXPECT_FALSE(IsValidIscTimestamp({2973484, 0}));
  EXPECT_FALSE(IsValidIscTimestamp({0, 864000000}));
}

}  // namespace
}  // namespace quaver::udf
