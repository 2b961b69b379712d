// TDateTime and its text forms. A TDateTime is a double counting days since
// 1899-12-30; the fraction is the time of day. Before that day the integral
// part still counts days and the fraction is the time as a positive part, so
// -1.25 is 1899-12-29 06:00.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/format_settings.h"

namespace quaver {

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerDay = HoursPerDay * 60;
constexpr int SecsPerDay = MinsPerDay * 60;
constexpr int MSecsPerDay = SecsPerDay * 1000;
// Days from 0001-01-01 to 1899-12-31: the class library's time-stamp day
// (one plus days since 0001-01-01) of day 0.
constexpr int DateDelta = 693594;
// The finest step of time the system keeps: the server's ten-thousandth of
// a second.
constexpr int64_t TimeUnitsPerDay = int64_t{MSecsPerDay} * 10;

// A TDateTime as its day number and the time of its day in those steps,
// rounded to the nearest step: a value from the server is exact to one, and
// arithmetic may have moved it by a hair. A time that rounds up to midnight
// starts the next day.
struct TDateTimeUnits {
  TDateTime Days = 0;
  int64_t Units = 0;
};
TDateTimeUnits DateTimeToUnits(TDateTime value);

// A TDateTime as a point on one line of days since 1899-12-30, where
// arithmetic holds (-1.25 is -0.75), and back.
double DateTimeToInstant(TDateTime value);
TDateTime InstantToDateTime(double instant);

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// Invalid parts raise EConvertError "Invalid argument to date encode" /
// "Invalid argument to time encode". Years run from 1 to 9999.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& value);
// Decoding, text forms and DayOfWeek cut the time to the millisecond, never
// round it up into the next second, day or year. A value outside the years 1
// to 9999 (or not a number) raises EConvertError
// "'<number>' is not a valid date and time"; arithmetic never checks.
bool TryFloatToDateTime(double value, TDateTime& result);
TDateTime FloatToDateTime(double value);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec);

// Local time of the system clock.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// 1 is Sunday, 7 Saturday.
int DayOfWeek(TDateTime date);

// The picture language: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy
// h hh n nn s ss z zzz t tt am/pm a/p ampm / : and quoted literals.
std::string FormatDateTime(const std::string& picture, TDateTime value);
std::string FormatDateTime(const std::string& picture, TDateTime value,
                           const TFormatSettings& settings);
std::string DateToStr(TDateTime value);      // ShortDateFormat
std::string TimeToStr(TDateTime value);      // LongTimeFormat
std::string DateTimeToStr(TDateTime value);  // "c"

// Dates are read in the order of ShortDateFormat with DateSeparator; times
// as h[:n[:s[.z]]] with an optional AM/PM. Failures raise EConvertError
// "'<text>' is not a valid date" / "... valid time" / "... valid date and time".
TDateTime StrToDate(const std::string& s);
TDateTime StrToTime(const std::string& s);
TDateTime StrToDateTime(const std::string& s);
TDateTime StrToDateDef(const std::string& s, TDateTime def);
TDateTime StrToTimeDef(const std::string& s, TDateTime def);
TDateTime StrToDateTimeDef(const std::string& s, TDateTime def);
bool TryStrToDate(const std::string& s, TDateTime& value);
bool TryStrToTime(const std::string& s, TDateTime& value);
bool TryStrToDateTime(const std::string& s, TDateTime& value);
bool TryStrToDateTime(const std::string& s, TDateTime& value, const TFormatSettings& settings);

}  // namespace quaver
