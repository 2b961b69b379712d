/*
 * Checks conversions between calendar parts, text and TDateTime, a floating-point day count in
 * which 1899-12-30 is day 0 and the fraction is the time of day. Encoding, decoding, formatting
 * and parsing are tested against fixed tables and against each other by round trips. On negative
 * days the fraction still counts forward in time, which many cases target. Formatting and parsing
 * read the global FormatSettings, so tests that change it hold a FormatSettingsGuard.
 */
#include "platform/rtl/date_time.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

TEST(EncodeDate, DayNumbers) {
  struct Case {
    int year, month, day;
    double expected;
  } cases[] = {
      {1899, 12, 30, 0},       {1899, 12, 29, -1},     {1900, 1, 1, 2},
      {2000, 2, 29, 36585},    {2024, 3, 5, 45356},    {1800, 1, 1, -36522},
      {1600, 2, 29, -109512},  {1, 1, 1, -693593},     {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.expected) << c.year << "-" << c.month << "-" << c.day;
    int y, m, d;
    DecodeDate(c.expected, y, m, d);
    // Packing the parts as yyyymmdd compares them in one step: 2000-02-29 becomes 20000229.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
  }
}

TEST(EncodeDate, InvalidArguments) {
  int invalid[][3] = {{2001, 2, 29}, {1900, 2, 29}, {0, 1, 1},  {10000, 1, 1},
                      {2000, 13, 1}, {2000, 0, 1},  {2000, 1, 0}, {2000, 4, 31}};
  // TryEncodeDate reports a bad date through its result and EncodeDate through an exception, so
  // both run on the same rows. ADD_FAILURE does not leave the test, so the remaining rows are
  // still checked.
  for (auto& d : invalid) {
    TDateTime value;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], value));
    try {
      EncodeDate(d[0], d[1], d[2]);
      ADD_FAILURE() << d[0] << "-" << d[1] << "-" << d[2];
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), "Invalid argument to date encode");
    }
  }
  try {
    EncodeTime(24, 0, 0, 0);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Invalid argument to time encode");
  }
  // Every row breaks one part by the smallest possible step, such as minute 60 or millisecond
  // 1000. As with hour 24 above, the excess is refused, not carried into the next unit.
  for (auto& t : {std::array{0, 60, 0, 0}, std::array{0, 0, 60, 0}, std::array{0, 0, 0, 1000}, std::array{-1, 0, 0, 0}})
    EXPECT_THROW(EncodeTime(t[0], t[1], t[2], t[3]), EConvertError);
}

TEST(EncodeDate, LeapYears) {
  // Century years are leap years only when divisible by 400, so 2000 and 1600 qualify but 1900 and
  // 2100 do not.
  struct Case {
    int year;
    bool leap;
  } cases[] = {{2000, true}, {1900, false}, {2024, true}, {2023, false}, {1600, true}, {2100, false}, {4, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
    EXPECT_EQ(DaysInAMonth(c.year, 2), c.leap ? 29 : 28) << c.year;
  }
  EXPECT_EQ(DaysInAMonth(2023, 4), 30);
  EXPECT_EQ(DaysInAMonth(2023, 12), 31);
}

TEST(DecodeDate, EveryDayRoundTrips) {
  int previousDay = 0;
  // The loop covers each day from 0001-01-01 to 9999-12-31, over 3.6 million of them. ASSERT stops
  // at the first mismatch instead of reporting every later day as well.
  for (int day = -693593; day <= 2958465; ++day) {
    int y, m, d;
    DecodeDate(day, y, m, d);
    ASSERT_EQ(EncodeDate(y, m, d), day);
    // Day numbers within a month must rise by one or restart at 1, which catches a skipped or
    // repeated day that a round trip alone could miss.
    ASSERT_TRUE(d == previousDay + 1 || d == 1) << day;
    previousDay = d;
  }
}

// The ends of the years 1 to 9999: inside, every conversion works; outside,
// decoding, text and the cast raise, and arithmetic does not care.
TEST(DecodeDate, EndsOfTheCalendar) {
  // The lower end reaches below -693593: -693593.5 is noon of the first day, because the fraction
  // adds time whatever the sign, and -693594 is the first value outside. A day has 864000000
  // tenths of a millisecond, so 863999999 / 864000000 is its last tenth. The literal
  // 2958465.99999999999 is closer to 2958466 than to any other double, so it already lies past the
  // end.
  const struct {
    double Value;
    const char* Text;  // "c" with milliseconds, or the error
  } cases[] = {
      {-693593.0, "0001-01-01 00:00:00.000"},
      {-693593.5, "0001-01-01 12:00:00.000"},
      {-693593.0 - 863999999.0 / 864000000, "0001-01-01 23:59:59.999"},
      {2958465.0, "9999-12-31 00:00:00.000"},
      {2958465.0 + 863999999.0 / 864000000, "9999-12-31 23:59:59.999"},
      {-693594.0, "'-693594' is not a valid date and time"},
      {-693594.25, "'-693594.25' is not a valid date and time"},
      {2958466.0, "'2958466' is not a valid date and time"},
      {2958465.99999999999, "'2958466' is not a valid date and time"},
      {1e300, "'1E300' is not a valid date and time"},
      {-1e300, "'-1E300' is not a valid date and time"},
      {std::nan(""), "'NAN' is not a valid date and time"},
      {INFINITY, "'INF' is not a valid date and time"},
  };
  for (const auto& c : cases) {
    TDateTime cast = 0;
    const bool valid = TryFloatToDateTime(c.Value, cast);
    // Text doubles as the expected output and the expected error, so the branch taken decides what
    // it is compared with. TryFloatToDateTime must agree with that branch: true where formatting
    // works, false where it raises.
    try {
      EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.Value), c.Text) << c.Value;
      EXPECT_TRUE(valid) << c.Value;
      EXPECT_EQ(FloatToDateTime(c.Value), c.Value);
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.Text) << c.Value;
      EXPECT_FALSE(valid) << c.Value;
      int y, m, d, h, n, s, ms;
      EXPECT_THROW(DecodeDate(c.Value, y, m, d), EConvertError) << c.Value;
      EXPECT_THROW(DecodeTime(c.Value, h, n, s, ms), EConvertError) << c.Value;
      EXPECT_THROW(DayOfWeek(c.Value), EConvertError) << c.Value;
      EXPECT_THROW(DateTimeToStr(c.Value), EConvertError) << c.Value;
      EXPECT_THROW(FloatToDateTime(c.Value), EConvertError) << c.Value;
    }
  }
  EXPECT_EQ(EncodeDate(9999, 12, 31) + 1, 2958466.0);
}

// A time is cut to the millisecond, never rounded up into the next second,
// day or year, whichever way it is shown.
TEST(DecodeTime, CutsToTheMillisecond) {
  const double lastUnit = 863999999.0 / 864000000;  // 23:59:59.9999
  // In the first row 367309999 tenths of a millisecond are 36730.9999 seconds, or 10:12:10.9999.
  // Rounding would show 10:12:11; cutting gives 10:12:10.999. The rows at the end of a day would
  // even move to the next date if rounded.
  const struct {
    TDateTime Value;
    const char* Shown;  // "c", then with milliseconds
    const char* WithMs;
  } cases[] = {
      {EncodeDate(2024, 3, 5) + 367309999.0 / 864000000, "2024-03-05 10:12:10", "2024-03-05 10:12:10.999"},
      {EncodeDate(2024, 3, 5) + 367309995.0 / 864000000, "2024-03-05 10:12:10", "2024-03-05 10:12:10.999"},
      {EncodeDate(2024, 2, 29) + lastUnit, "2024-02-29 23:59:59", "2024-02-29 23:59:59.999"},
      {EncodeDate(2023, 12, 31) + lastUnit, "2023-12-31 23:59:59", "2023-12-31 23:59:59.999"},
      {EncodeDate(9999, 12, 31) + lastUnit, "9999-12-31 23:59:59", "9999-12-31 23:59:59.999"},
      {-1 - lastUnit, "1899-12-29 23:59:59", "1899-12-29 23:59:59.999"},
      {lastUnit, "1899-12-30 23:59:59", "1899-12-30 23:59:59.999"},
      // A value a hair below a millisecond, as arithmetic leaves it, is that millisecond.
      {EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 0, 1) - 1e-15, "2024-03-05 00:00:00", "2024-03-05 00:00:00.001"},
      {EncodeDate(2024, 3, 5) + EncodeTime(12, 0, 0, 0), "2024-03-05 12:00:00", "2024-03-05 12:00:00.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToStr(c.Value), c.Shown) << c.WithMs;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", c.Value), c.WithMs);
    int y, m, d, h, n, s, ms;
    DecodeDateTime(c.Value, y, m, d, h, n, s, ms);
    // Encoding the decoded parts again must show the same text, so DecodeDateTime has to cut
    // exactly as the formatter does. The weekday must not slip into the next day either.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", EncodeDateTime(y, m, d, h, n, s, ms)), c.WithMs);
    EXPECT_EQ(DayOfWeek(c.Value), DayOfWeek(EncodeDate(y, m, d))) << c.WithMs;
  }
}

TEST(DecodeTime, NegativeValuesKeepTheTimeAsAPositiveFraction) {
  int y, m, d, h, n, s, ms;
  // -1.25 is day -1 plus a quarter of a day, so 1899-12-29 06:00, not 18:00 on the day before. The
  // packed value 60000 below reads as 06:00:00.
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h * 10000 + n * 100 + s, 60000);
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(EncodeDateTime(1800, 1, 1, 18, 0, 0, 0), -36522.75);
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
}

TEST(DayOfWeek, SundayIsOne) {
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);
  // Noon of day -36522 is stored as -36522.5. The weekday needs truncation toward zero, since
  // rounding down would pick day -36523, a Tuesday instead of a Wednesday.
  EXPECT_EQ(DayOfWeek(EncodeDateTime(1800, 1, 1, 12, 0, 0, 0)), 4);
}

TEST(Now, IsToday) {
  TDateTime before = Now();
  TDateTime today = Date();
  TDateTime after = Now();
  EXPECT_LE(before, after);
  // Now is read on both sides of Date, so the test also holds when midnight passes between the
  // calls.
  EXPECT_LE(std::trunc(before), today);
  EXPECT_LE(today, std::trunc(after));
  EXPECT_GE(Time(), 0);
  EXPECT_LT(Time(), 1);
}

TEST(FormatDateTime, Pictures) {
  TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  // The meaning of "mm" depends on its surroundings: after an hour it is minutes, as in "hh:mm",
  // and otherwise the month, as in "mm-dd hh". Quoted text between them does not break that link.
  // An empty picture acts like "c". "zzz" pads milliseconds to 045 while "z" gives 45. 'It''s' is
  // two adjacent quoted runs, so no apostrophe is printed.
  struct Case {
    const char* picture;
    const char* expected;
  } cases[] = {
      {"yyyy/mm/dd", "2024-03-05"},
      {"", "2024-03-05 14:07:09"},
      {"d/m/yy", "5-3-24"},
      {"yyyy.mm.dd", "2024.03.05"},
      {"ddd, mmm d", "Tue, Mar 5"},
      {"dddd, mmmm d, yyyy", "Tuesday, March 5, 2024"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"h:n:s.z", "14:7:9.45"},
      {"hh:mm", "14:07"},
      {"hh 'h' mm", "14 h 07"},
      {"mm-dd hh", "03-05 14"},
      {"h:mm am/pm", "2:07 pm"},
      {"h:mm AM/PM", "2:07 PM"},
      {"h:mm A/P", "2:07 P"},
      {"h:mm ampm", "2:07 PM"},
      {"hh:nn", "14:07"},
      {"\"Date:\" yyyy", "Date: 2024"},
      {"'It''s' d", "Its 5"},
      {"c", "2024-03-05 14:07:09"},
      {"ddddd", "2024-03-05"},
      {"dddddd", "Tuesday, March 5, 2024"},
      {"t", "14:07"},
      {"tt", "14:07:09"},
      {"mmmm", "March"},
      {"mm", "03"},
      {"yy", "24"},
      {"x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.picture, dt), c.expected) << c.picture;
}

TEST(FormatDateTime, TwelveHourClock) {
  // Hour 0 and hour 12 both show as 12 and differ only in the marker.
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 30, 0, 0)), "12:30 am");
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(12, 0, 0, 0)), "12:00 pm");
  EXPECT_EQ(FormatDateTime("hh:nn a/p", EncodeTime(9, 5, 0, 0)), "09:05 a");
  // The marker belongs to the h before it only.
  EXPECT_EQ(FormatDateTime("hh:nn am/pm hh", EncodeTime(15, 0, 0, 0)), "03:00 pm 15");
}

TEST(FormatDateTime, DatesBefore1899AndEarlyYears) {
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd", EncodeDate(5, 1, 2)), "0005-01-02");
  // At midnight the general format leaves the time out, so a pure date prints without 00:00:00.
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(DateToStr(EncodeDateTime(2024, 3, 5, 1, 0, 0, 0)), "2024-03-05");
  EXPECT_EQ(TimeToStr(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0)), "14:07:09");
}

TEST(FormatDateTime, SelfNamingFormatsStop) {
  FormatSettingsGuard guard;
  // "c" expands to ShortDateFormat and "tt" to LongTimeFormat, so both settings now refer to
  // themselves. Unlimited expansion would never end; the test asks only that the call returns
  // without an exception, not for a certain text.
  FormatSettings.ShortDateFormat = "c";
  FormatSettings.LongTimeFormat = "tt";
  EXPECT_NO_THROW(FormatDateTime("c", EncodeDateTime(2024, 3, 5, 1, 0, 0, 0)));
}

TEST(StrToDateTime, RoundTrips) {
  // The values have whole seconds because the default text carries no milliseconds; the value with
  // 45 ms further down needs an explicit picture to survive the trip.
  TDateTime values[] = {EncodeDate(2024, 3, 5),         EncodeDateTime(2024, 3, 5, 14, 7, 9, 0),
                        EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), EncodeDateTime(1600, 2, 29, 23, 59, 59, 0),
                        EncodeDate(1, 1, 1),            EncodeDateTime(9999, 12, 31, 0, 0, 1, 0)};
  for (TDateTime v : values) {
    EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v) << DateTimeToStr(v);
    // trunc drops the fraction toward zero, which yields the date on negative days too: -1.25
    // becomes -1.
    EXPECT_EQ(StrToDate(DateToStr(v)), std::trunc(v)) << DateToStr(v);
  }
  TDateTime withMs = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  EXPECT_EQ(StrToDateTime(FormatDateTime("yyyy/mm/dd hh:nn:ss.zzz", withMs)), withMs);
}

TEST(StrToDateTime, FollowsShortDateFormat) {
  FormatSettingsGuard guard;
  // ShortDateFormat supplies the order of the parts and DateSeparator the character between them.
  // Spaces around the parts and a trailing separator are accepted. In the last row "2024-03-05" is
  // read year first although the format starts with the day.
  struct Case {
    const char* format;
    char separator;
    const char* text;
    int year, month, day;
  } cases[] = {
      {"dd/mm/yyyy", '.', "05.03.2024", 2024, 3, 5},
      {"dd/mm/yyyy", '.', "5.3.2024.", 2024, 3, 5},
      {"m/d/yyyy", '/', "3/5/2024", 2024, 3, 5},
      {"m/d/yyyy", '/', " 3 / 5 / 2024 ", 2024, 3, 5},
      {"yy/mm/dd", '-', "01-02-03", 2001, 2, 3},
      {"dd/mm/yyyy", '-', "2024-03-05", 2024, 3, 5},
  };
  for (const Case& c : cases) {
    FormatSettings.ShortDateFormat = c.format;
    FormatSettings.DateSeparator = c.separator;
    EXPECT_EQ(StrToDate(c.text), EncodeDate(c.year, c.month, c.day)) << c.text;
  }
}

TEST(StrToDate, TwoDigitYearsAndMissingYears) {
  FormatSettingsGuard guard;
  int year, month, day;
  DecodeDate(Date(), year, month, day);
  int y, m, d;
  DecodeDate(StrToDate("03-05"), y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, year * 10000 + 305);
  // The window keeps two-digit years within 50 years before this year and
  // 49 after it.
  DecodeDate(StrToDate(std::to_string((year - 50) % 100) + "-01-01"), y, m, d);
  EXPECT_EQ(y, year - 50);
  DecodeDate(StrToDate(std::to_string((year + 49) % 100) + "-01-01"), y, m, d);
  EXPECT_EQ(y, year + 49);
  // A window of 0 switches the sliding range off and places two digits in the current century.
  // Four digits are taken literally, so "0099" is the year 99.
  FormatSettings.TwoDigitYearCenturyWindow = 0;
  DecodeDate(StrToDate("99-01-01"), y, m, d);
  EXPECT_EQ(y, year / 100 * 100 + 99);
  DecodeDate(StrToDate("0099-01-01"), y, m, d);
  EXPECT_EQ(y, 99);
}

TEST(StrToTime, Forms) {
  // Digits after the seconds are a decimal fraction, not a count of milliseconds: ".5" is 500 ms
  // and ".045" is 45 ms. The AM or PM marker may stand before or after the time.
  struct Case {
    const char* text;
    int hour, min, sec, msec;
  } cases[] = {
      {"14:07", 14, 7, 0, 0},       {"14:07:09", 14, 7, 9, 0},   {"2:07 PM", 14, 7, 0, 0},
      {"PM 2:07", 14, 7, 0, 0},     {"12:00 am", 0, 0, 0, 0},    {"12:30 PM", 12, 30, 0, 0},
      {"14:07:09.5", 14, 7, 9, 500}, {"14:07:09.045", 14, 7, 9, 45}, {"7", 7, 0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToTime(c.text), EncodeTime(c.hour, c.min, c.sec, c.msec)) << c.text;
  // Without a date the result is the bare fraction, which lies on day 0.
  EXPECT_EQ(StrToDateTime("14:07"), EncodeTime(14, 7, 0, 0));
  FormatSettingsGuard guard;
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(StrToTime("14:07:09,5"), EncodeTime(14, 7, 9, 500));
  // The point is still accepted as the fraction mark when the decimal separator is a comma.
  EXPECT_EQ(StrToTime("14:07:09.5"), EncodeTime(14, 7, 9, 500));
}

TEST(StrToDateTime, Errors) {
  // Each row names its parser because the message tells whether a date, a time or both were
  // expected. The whole text must be used up, so a trailing "x" or ":" is refused, as is PM with
  // hour 13.
  struct Case {
    const char* text;
    TDateTime (*parse)(const std::string&);
    const char* message;
  } cases[] = {
      {"2024-02-30", StrToDate, "'2024-02-30' is not a valid date"},
      {"2024-03", StrToDate, "'2024-03' is not a valid date"},
      {"", StrToDate, "'' is not a valid date"},
      {"25:00", StrToTime, "'25:00' is not a valid time"},
      {"13:00 PM", StrToTime, "'13:00 PM' is not a valid time"},
      {"12:00:", StrToTime, "'12:00:' is not a valid time"},
      {"abc", StrToDateTime, "'abc' is not a valid date and time"},
      {"2024-03-05 12:00 x", StrToDateTime, "'2024-03-05 12:00 x' is not a valid date and time"},
      {"12024-03-05", StrToDateTime, "'12024-03-05' is not a valid date and time"},
  };
  for (const Case& c : cases) {
    try {
      c.parse(c.text);
      ADD_FAILURE() << c.text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // The Def variants return the given fallback instead of raising.
  EXPECT_EQ(StrToDateDef("x", 5), 5);
  EXPECT_EQ(StrToTimeDef("x", 0.5), 0.5);
  EXPECT_EQ(StrToDateTimeDef("x", 7), 7);
}

// Before 1899-12-30 the fraction counts forward from a day that counts
// backward: instants lie on one line, and come back as they went.
TEST(DateTimeTest, InstantsLieOnOneLineOnBothSidesOfDayZero) {
  // An instant is the day number plus the size of the fraction: -1.25 becomes -1 + 0.25 = -0.75,
  // and -2.75 becomes -2 + 0.75 = -1.25. From day 0 on, both forms are equal.
  const struct {
    TDateTime Value;
    double Instant;
  } cases[] = {{-1.25, -0.75}, {-1, -1}, {-2.75, -1.25}, {0, 0}, {0.25, 0.25}, {1.5, 1.5}, {-693593.5, -693592.5}};
  for (const auto& c : cases) {
    EXPECT_EQ(DateTimeToInstant(c.Value), c.Instant) << c.Value;
    EXPECT_EQ(InstantToDateTime(c.Instant), c.Value) << c.Instant;
  }
  // The middle of 1899-12-28 23:00 and 1899-12-29 01:00 is midnight.
  const double middle = (DateTimeToInstant(EncodeDateTime(1899, 12, 28, 23, 0, 0, 0)) +
                         DateTimeToInstant(EncodeDateTime(1899, 12, 29, 1, 0, 0, 0))) / 2;
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", InstantToDateTime(middle)), "1899-12-29 00:00:00.000");
}

}  // namespace
}  // namespace quaver
