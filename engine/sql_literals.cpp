/*
 * Splits a date-time value into calendar and clock parts and joins them with fixed month names and
 * padded numbers.
 */
#include "engine/sql_literals.h"

#include <array>

#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string DateToSQLLiteral(TDateTime value) {
  static constexpr std::array<const char*, 12> months = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  // Months count from 1, the array from 0. The day is not padded, the year is: 33 gives 0033.
  return IntToStr(day) + "-" + months[month - 1] + "-" + Format("%.4d", {year});
}

std::string TimeToSQLLiteral(TDateTime value, bool withMilliseconds) {
  int hour = 0, min = 0, sec = 0, msec = 0;
  DecodeTime(value, hour, min, sec, msec);
  std::string text = Format("%.2d:%.2d:%.2d", {hour, min, sec});
  // Padding keeps the fraction's value: 7 ms must read .007, not .7.
  if (withMilliseconds) text += Format(".%.3d", {msec});
  return text;
}

std::string DateTimeToSQLLiteral(TDateTime value, bool withMilliseconds) {
  return DateToSQLLiteral(value) + " " + TimeToSQLLiteral(value, withMilliseconds);
}

}  // namespace quaver
