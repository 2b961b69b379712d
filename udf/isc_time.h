// The engine's date and timestamp encoding: days since 17 November 1858 and
// ten-thousandths of a second since midnight.
#pragma once

#include <ibase.h>

#include <ctime>

namespace quaver::udf {

// Day number of the calendar date in tm (tm_year from 1900, tm_mon from 0).
ISC_DATE EncodeIscDate(const std::tm& date);

// Date and time of day of tm, to whole seconds.
ISC_TIMESTAMP EncodeIscTimestamp(const std::tm& time);

// True when the engine can show the value: years 1 to 9999, time below 24 hours.
bool IsValidIscTimestamp(const ISC_TIMESTAMP& value);

}  // namespace quaver::udf
