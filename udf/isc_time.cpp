/*
 * Turns broken-down calendar time into the engine's day and tick numbers with integer arithmetic,
 * and range-checks such values.
 */
#include "udf/isc_time.h"

#include <cstdint>

namespace quaver::udf {

namespace {

constexpr ISC_TIME kTicksPerSecond = 10000;
constexpr ISC_TIME kTicksPerDay = 86400 * kTicksPerSecond;

// Day numbers of 1 January 0001 and 31 December 9999.
constexpr ISC_DATE kFirstDate = -678575;
constexpr ISC_DATE kLastDate = 2973483;

}  // namespace

ISC_DATE EncodeIscDate(const std::tm& date) {
  int64_t year = int64_t{date.tm_year} + 1900;
  int64_t month = int64_t{date.tm_mon} + 1;
  // Count from March so that the leap day ends the year.
  if (month > 2) {
    month -= 3;
  } else {
    // January and February count as months 10 and 11 of the year before.
    month += 9;
    year -= 1;
  }
  const int64_t century = year / 100;
  const int64_t year_of_century = year % 100;
  // The truncating divisions place the leap days and uneven month lengths: 17 November 1858, month
  // 8 here, gives 657436 + 21184 + 245 + 17 - 678882 = 0.
  return static_cast<ISC_DATE>((146097 * century) / 4 + (1461 * year_of_century) / 4 +
                               (153 * month + 2) / 5 + date.tm_mday - 678882);
}

ISC_TIMESTAMP EncodeIscTimestamp(const std::tm& time) {
  const auto seconds = static_cast<ISC_TIME>(time.tm_hour * 3600 + time.tm_min * 60 + time.tm_sec);
  return {EncodeIscDate(time), seconds * kTicksPerSecond};
}

bool IsValidIscTimestamp(const ISC_TIMESTAMP& value) {
  return value.timestamp_date >= kFirstDate && value.timestamp_date <= kLastDate &&
         value.timestamp_time < kTicksPerDay;
}

}  // namespace quaver::udf
