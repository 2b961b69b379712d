/*
 * Converts a double that counts days into calendar parts and text, and back again. Encoding goes
 * from year, month and day through day-number arithmetic, and the time half is then joined on with
 * the sign its day calls for. Decoding, formatting and the day of the week first pass the value
 * through ToTimeStamp, which splits it into whole days and milliseconds and raises EConvertError
 * outside the years 1 to 9999. Formatting walks a picture string with a writer that has decoded
 * the value beforehand; reading moves a cursor over the text and hands the numbers to the Try
 * encoders. Overloads without a settings argument read the shared FormatSettings at the time of
 * the call.
 */
#include "platform/rtl/date_time.h"

#include <cmath>
#include <ctime>
#include <string_view>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace quaver {

namespace {

// Day numbers (days since 1899-12-30) of the first and last valid dates.
constexpr int64_t FirstDay = -693593;
// The pair stands for 0001-01-01 and 9999-12-31. FirstDay plus DateDelta is 1, the day count
// DayOfWeek builds on.
constexpr int64_t LastDay = 2958465;

// Days since 1899-12-30 of a proleptic Gregorian date.
int64_t DaysFromCivil(int year, int month, int day) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day comes last in its year.
  int64_t y = year - (month <= 2 ? 1 : 0);
  // An era is 400 years or 146097 days, after which the calendar repeats. The shift by 399 makes
  // the division round down for negative years.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yearOfEra = y - era * 400;
  // Gives the days before the month, counted from March: 0 for March, 31 for April, 61 for May.
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 moves the origin from 0000-03-01 to 1970-01-01, and 25569 from there to 1899-12-30. For
  // 1970-01-01, era 4 and dayOfEra 135080 make 719468, so the result is 25569.
  return era * 146097 + dayOfEra - 719468 + 25569;
}

// Inverse of DaysFromCivil, with the same eras and March-based years; the constants of the two
// must change together.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  int64_t z = days - 25569 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days before dividing by 365. Day 1460 of an era is the 29 February that
  // ends its fourth year: (1460 - 1) / 365 gives year 3, where a plain division would give 4.
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February were counted with the preceding March, so they get their calendar year
  // back here.
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// A TDateTime in the calendar, split into its day number and the
// milliseconds of its day.
struct TimeStamp {
  int64_t Days = 0;
  // From 0 to 86399999, and positive for days before 1899-12-30 too.
  int MSecs = 0;
};

bool TryToTimeStamp(TDateTime value, TimeStamp& stamp) {
  // The lower bound lies a whole day below FirstDay because the fraction of a negative value runs
  // away from zero: -693593.75 is still 0001-01-01, at 18:00. Infinities and NaN must be turned
  // away before the cast to an integer below.
  if (!std::isfinite(value) || value <= FirstDay - 1 || value >= LastDay + 1) return false;
  const TDateTimeUnits units = DateTimeToUnits(value);
  stamp.Days = static_cast<int64_t>(units.Days);
  // Cut, never rounded up: 23:59:59.9999 stays in its second and its day.
  stamp.MSecs = static_cast<int>(units.Units / 10);
  // Checked again after the split, since a time within half a step of midnight on 9999-12-31
  // rounds up to the day after LastDay.
  return stamp.Days >= FirstDay && stamp.Days <= LastDay;
}

[[noreturn]] void RaiseNotADateTime(double value) {
  throw EConvertError("'" + FloatToStr(value) + "' is not a valid date and time");
}

TimeStamp ToTimeStamp(TDateTime value) {
  TimeStamp stamp;
  if (!TryToTimeStamp(value, stamp)) RaiseNotADateTime(value);
  return stamp;
}

TDateTime CombineDateTime(TDateTime date, TDateTime time) { return date >= 0 ? date + time : date - time; }

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Returns 0 for a month outside 1 to 12, so no day can be valid in it.
int DaysInAMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  // The month is tested before the day, and the date is written only when the parts are valid.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
    return false;
  date = static_cast<TDateTime>(DaysFromCivil(year, month, day));
  return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
  if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
    return false;
  // The largest sum is 86399999, which fits an int; the cast makes the division yield a fraction
  // of a day instead of 0.
  time = (((hour * 60 + min) * 60 + sec) * 1000 + msec) / static_cast<double>(MSecsPerDay);
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& value) {
  // Both halves go to locals first, so the caller's value stays as it was when either is invalid.
  TDateTime date, time;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time)) return false;
  value = CombineDateTime(date, time);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) throw EConvertError("Invalid argument to date encode");
  return date;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
  TDateTime time;
  if (!TryEncodeTime(hour, min, sec, msec, time)) throw EConvertError("Invalid argument to time encode");
  return time;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
  // C++ leaves open which argument is evaluated first, so when both halves are invalid either of
  // the two messages may be raised.
  return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

// For -1.25 the day is -1 and the distance from it 0.25, which makes 216000000 units or 06:00. A
// value that is not finite comes back with zero units, and it is left to the caller to reject it.
TDateTimeUnits DateTimeToUnits(TDateTime value) {
  TDateTimeUnits split{std::trunc(value), 0};
  if (!std::isfinite(value)) return split;
  split.Units = std::llround(std::fabs(value - split.Days) * TimeUnitsPerDay);
  if (split.Units >= TimeUnitsPerDay) {
    split.Units = 0;
    // Adding 1 is right for negative days too, as the day number itself always grows with the
    // calendar: the end of day -2 leads to day -1.
    split.Days += 1;
  }
  return split;
}

double DateTimeToInstant(TDateTime value) {
  const double day = std::trunc(value);
  return day + std::fabs(value - day);
}

// Rounding down, not toward zero, keeps the remainder positive: -0.75 splits into day -1 and 0.25,
// which combine to -1.25.
TDateTime InstantToDateTime(double instant) {
  const double day = std::floor(instant);
  return CombineDateTime(day, instant - day);
}

bool TryFloatToDateTime(double value, TDateTime& result) {
  TimeStamp stamp;
  if (!TryToTimeStamp(value, stamp)) return false;
  // The stamp serves only as the range check; the value is passed on unrounded, with its full
  // precision.
  result = value;
  return true;
}

TDateTime FloatToDateTime(double value) {
  TDateTime result;
  if (!TryFloatToDateTime(value, result)) RaiseNotADateTime(value);
  return result;
}

// Raises before the outputs are touched when the date is out of range.
void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  CivilFromDays(ToTimeStamp(date).Days, year, month, day);
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
  const int ms = ToTimeStamp(time).MSecs;
  hour = ms / 3600000;
  min = ms / 60000 % 60;
  sec = ms / 1000 % 60;
  msec = ms % 1000;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min, int& sec,
                    int& msec) {
  // Both calls split the same value in the same way, so a time that rounds up to midnight shows as
  // 00:00 together with the next day.
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, min, sec, msec);
}

namespace {

struct LocalClock {
  std::tm Parts{};
  int MSecs = 0;
};

// Date and time parts come from a single reading, so they belong to the same moment. Nanoseconds
// are cut to milliseconds, not rounded.
LocalClock ReadLocalClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  LocalClock clock;
  localtime_r(&now.tv_sec, &clock.Parts);
  clock.MSecs = static_cast<int>(now.tv_nsec / 1000000);
  return clock;
}

TDateTime ClockDate(const LocalClock& clock) {
  return EncodeDate(clock.Parts.tm_year + 1900, clock.Parts.tm_mon + 1, clock.Parts.tm_mday);
}

// A leap second (tm_sec 60) counts as the last millisecond of its minute.
TDateTime ClockTime(const LocalClock& clock) {
  // EncodeTime accepts seconds only up to 59, so a leap second passed on as it is would raise.
  bool leap = clock.Parts.tm_sec > 59;
  return EncodeTime(clock.Parts.tm_hour, clock.Parts.tm_min, leap ? 59 : clock.Parts.tm_sec,
                    leap ? 999 : clock.MSecs);
}

}  // namespace

TDateTime Now() {
  // One reading serves both halves; calling Date and Time separately could straddle midnight and
  // be a day off. The plain sum equals CombineDateTime for days from 1899-12-30 on.
  LocalClock clock = ReadLocalClock();
  return ClockDate(clock) + ClockTime(clock);
}

TDateTime Date() { return ClockDate(ReadLocalClock()); }

TDateTime Time() { return ClockTime(ReadLocalClock()); }

int DayOfWeek(TDateTime date) {
  int64_t classDay = ToTimeStamp(date).Days + DateDelta;  // 1 for 0001-01-01, a Monday
  // A Monday leaves remainder 1 and gives 2, a Sunday leaves 0 and gives 1. Day 0 has class day
  // 693594, remainder 6, hence 7 for a Saturday.
  return static_cast<int>(((classDay % 7) + 7) % 7) + 1;
}

// ---- FormatDateTime ------------------------------------------------------

namespace {

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Folds ASCII letters only, whatever the locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool StartsNoCase(std::string_view text, size_t pos, std::string_view word) {
  // Needs pos to be no greater than the text size, as the unsigned subtraction would wrap
  // otherwise.
  if (text.size() - pos < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Upper(text[pos + i]) != Upper(word[i])) return false;
  return true;
}

// Pads with zeros on the left and never cuts: 5 to two digits is "05", while 123 stays "123".
std::string Padded(int value, int digits) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

// Formats one value. The constructor decodes it, so an invalid value raises before there is
// output. The settings are held by reference and must outlive the writer, and the output is not
// cleared between calls to Write.
class DateTimeWriter {
 public:
  DateTimeWriter(TDateTime value, const TFormatSettings& settings) : settings_(settings) {
    DecodeDateTime(value, year_, month_, day_, hour_, min_, sec_, msec_);
    dayOfWeek_ = DayOfWeek(value);
  }

  std::string Write(const std::string& picture) {
    Append(picture, 0);
    return out_;
  }

 private:
  // Nested formats (c, ddddd, t, ...) go two levels deep at most, so a
  // format that names itself cannot recurse for ever.
  void Append(std::string_view picture, int level) {
    char lastToken = ' ';
    for (size_t pos = 0; pos < picture.size();) {
      char c = picture[pos];
      char token = Upper(c);
      if (token >= 'A' && token <= 'Z') {
        // An m whose preceding letter token is h means minutes. In "hh:mm" the colon is no letter
        // and leaves lastToken at H. The token is then stored as N, so a further mm is the month
        // again.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      pos = AppendToken(picture, pos, token, level);
    }
  }

  static size_t CountRun(std::string_view picture, size_t pos) {
    size_t end = pos;
    while (end < picture.size() && Upper(picture[end]) == Upper(picture[pos])) ++end;
    return end - pos;
  }

  // Writes the element at `pos`, returns the position after it.
  size_t AppendToken(std::string_view picture, size_t pos, char token, int level) {
    // The run length picks the form of most letters. Elements that return pos + 1 ignore it, so
    // "cc" writes the general form twice.
    size_t count = CountRun(picture, pos);
    switch (token) {
      case 'Y': out_ += count <= 2 ? Padded(year_ % 100, 2) : Padded(year_, 4); return pos + count;
      case 'M': AppendMonth(count); return pos + count;
      case 'D': AppendDay(count, level); return pos + count;
      case 'H': AppendHour(picture, pos + count, count); return pos + count;
      case 'N': out_ += Padded(min_, count == 1 ? 1 : 2); return pos + count;
      case 'S': out_ += Padded(sec_, count == 1 ? 1 : 2); return pos + count;
      case 'Z': out_ += Padded(msec_, count < 3 ? 1 : 3); return pos + count;
      case 'T':
        AppendNested(count == 1 ? settings_.ShortTimeFormat : settings_.LongTimeFormat, level);
        return pos + count;
      case 'C': AppendDateAndTime(level); return pos + 1;
      case 'A': return AppendAmPm(picture, pos);
      case '/': out_ += settings_.DateSeparator; return pos + 1;
      case ':': out_ += settings_.TimeSeparator; return pos + 1;
      default: break;
    }
    // Quotes come after the switch, and what is left, unknown letters included, is copied with its
    // case unchanged.
    if (IsQuote(picture[pos])) return AppendQuoted(picture, pos);
    out_ += picture[pos];
    return pos + 1;
  }

  void AppendNested(const std::string& picture, int level) {
    // The picture from the caller is level 0, so levels 1 and 2 are expanded and a nested format
    // asked for at level 2 writes nothing.
    if (level < 2) Append(picture, level + 1);
  }

  void AppendMonth(size_t count) {
    if (count <= 2)
      out_ += Padded(month_, static_cast<int>(count));
    else
      out_ += count == 3 ? settings_.ShortMonthNames[month_ - 1] : settings_.LongMonthNames[month_ - 1];
  }

  void AppendDay(size_t count, int level) {
    if (count <= 2)
      out_ += Padded(day_, static_cast<int>(count));
    else if (count == 3)
      out_ += settings_.ShortDayNames[dayOfWeek_ - 1];
    else if (count == 4)
      out_ += settings_.LongDayNames[dayOfWeek_ - 1];
    else if (count == 5)
      AppendNested(settings_.ShortDateFormat, level);
    else if (count >= 6)
      AppendNested(settings_.LongDateFormat, level);
  }

  // The 12-hour clock applies when an am/pm marker follows before the next h.
  static bool Uses12HourClock(std::string_view picture, size_t pos) {
    // Quoted text is skipped just as AppendQuoted would take it, so an h or am/pm inside a literal
    // does not decide the clock.
    char quote = 0;
    for (; pos < picture.size(); ++pos) {
      char c = picture[pos];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (IsQuote(c)) {
        quote = c;
      } else if (Upper(c) == 'H') {
        return false;
      } else if (Upper(c) == 'A' && AmPmLength(picture, pos) > 0) {
        return true;
      }
    }
    return false;
  }

  // The length also tells AppendAmPm which marker was found, so the three lengths must stay
  // distinct. 0 means the letter a is ordinary text.
  static size_t AmPmLength(std::string_view picture, size_t pos) {
    if (StartsNoCase(picture, pos, "AM/PM")) return 5;
    if (StartsNoCase(picture, pos, "A/P")) return 3;
    if (StartsNoCase(picture, pos, "AMPM")) return 4;
    return 0;
  }

  void AppendHour(std::string_view picture, size_t next, size_t count) {
    int hour = hour_;
    if (Uses12HourClock(picture, next)) {
      // Midnight and noon both become 12, and 13 becomes 1.
      hour %= 12;
      if (hour == 0) hour = 12;
    }
    out_ += Padded(hour, count == 1 ? 1 : 2);
  }

  // am/pm and a/p show the picture's own letters for the half of the day;
  // ampm shows TimeAMString or TimePMString.
  size_t AppendAmPm(std::string_view picture, size_t pos) {
    bool pm = hour_ >= 12;
    switch (AmPmLength(picture, pos)) {
      // The offset skips to the second half of the marker: 3 characters in "AM/PM", 2 in "A/P". An
      // a without a marker is copied in the default case.
      case 5: out_ += picture.substr(pos + (pm ? 3 : 0), 2); return pos + 5;
      case 3: out_ += picture[pos + (pm ? 2 : 0)]; return pos + 3;
      case 4: out_ += pm ? settings_.TimePMString : settings_.TimeAMString; return pos + 4;
      default: out_ += picture[pos]; return pos + 1;
    }
  }

  void AppendDateAndTime(int level) {
    AppendNested(settings_.ShortDateFormat, level);
    // At midnight the time and its blank are left out. Parts below a millisecond were cut in
    // decoding and do not count.
    if (hour_ != 0 || min_ != 0 || sec_ != 0 || msec_ != 0) {
      out_ += ' ';
      AppendNested(settings_.LongTimeFormat, level);
    }
  }

  size_t AppendQuoted(std::string_view picture, size_t pos) {
    size_t end = picture.find(picture[pos], pos + 1);
    // Without a closing quote the rest of the picture is literal. There is no escape: a doubled
    // quote closes one literal and opens another.
    if (end == std::string_view::npos) {
      out_ += picture.substr(pos + 1);
      return picture.size();
    }
    out_ += picture.substr(pos + 1, end - pos - 1);
    return end + 1;
  }

  const TFormatSettings& settings_;
  std::string out_;
  int year_, month_, day_, hour_, min_, sec_, msec_;
  int dayOfWeek_;
};

}  // namespace

// A value out of range raises here even if the picture has no date or time fields, because the
// writer decodes it first.
std::string FormatDateTime(const std::string& picture, TDateTime value, const TFormatSettings& settings) {
  // An empty picture means the general form, as "c".
  return DateTimeWriter(value, settings).Write(picture.empty() ? "c" : picture);
}

std::string FormatDateTime(const std::string& picture, TDateTime value) {
  return FormatDateTime(picture, value, FormatSettings);
}

std::string DateToStr(TDateTime value) { return FormatDateTime(FormatSettings.ShortDateFormat, value); }

std::string TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings.LongTimeFormat, value); }

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }

// ---- Reading dates and times ---------------------------------------------

namespace {

enum class DateOrder { MDY, DMY, YMD };

// The first y, m or d in the format decides: "dd/mm/yyyy" gives DMY. A format with none of them
// counts as MDY.
DateOrder GetDateOrder(const std::string& shortDateFormat) {
  for (char c : shortDateFormat) {
    switch (Upper(c)) {
      case 'Y': return DateOrder::YMD;
      case 'M': return DateOrder::MDY;
      case 'D': return DateOrder::DMY;
      default: break;
    }
  }
  return DateOrder::MDY;
}

// Reads from left to right with one cursor, pos_, that the Scan methods share. A failed scan may
// leave the cursor moved, so another attempt needs a new scanner. Text and settings are only
// referred to and must outlive it.
class DateTimeScanner {
 public:
  DateTimeScanner(std::string_view text, const TFormatSettings& settings) : text_(text), settings_(settings) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }

  bool ScanDate(TDateTime& date) {
    int n1, n2, n3, l1, l2, l3;
    if (!ScanNumber(n1, l1) || !ScanChar(settings_.DateSeparator) || !ScanNumber(n2, l2)) return false;
    int year, month, day, yearLength = 4;
    DateOrder order = GetDateOrder(settings_.ShortDateFormat);
    if (ScanChar(settings_.DateSeparator)) {
      if (!ScanNumber(n3, l3)) return false;
      // A first number longer than two digits can only be a year.
      if (order == DateOrder::YMD || l1 > 2) {
        year = n1, yearLength = l1, month = n2, day = n3;
      } else if (order == DateOrder::MDY) {
        year = n3, yearLength = l3, month = n1, day = n2;
      } else {
        year = n3, yearLength = l3, month = n2, day = n1;
      }
      // The count of digits decides, not the value: "24" goes through the century window, while
      // "0024" is the year 24.
      if (yearLength <= 2) year = ExpandTwoDigitYear(year);
    } else {
      // With two numbers the year is the current one, and YMD order reads them as month and day.
      year = CurrentYear();
      if (order == DateOrder::DMY)
        day = n1, month = n2;
      else
        month = n1, day = n2;
    }
    // A closing dot is optional, as in "31.12.2024.", so the result is ignored.
    ScanChar('.');
    return TryEncodeDate(year, month, day, date);
  }

  bool ScanTime(TDateTime& time) {
    // The marker may stand before the hour or after the time; the second place is tried only if
    // the first had none.
    int baseHour = ScanAmPm();
    int hour, min = 0, sec = 0, units = 0, length;
    if (!ScanNumber(hour, length)) return false;
    if (ScanChar(settings_.TimeSeparator)) {
      if (!ScanNumber(min, length)) return false;
      if (ScanChar(settings_.TimeSeparator)) {
        if (!ScanNumber(sec, length)) return false;
        if ((ScanChar(settings_.DecimalSeparator) || ScanChar('.')) && !ScanFraction(units)) return false;
      }
    }
    if (baseHour < 0) baseHour = ScanAmPm();
    if (baseHour >= 0) {
      if (hour == 0 || hour > 12) return false;
      // 12 AM becomes 0 and 12 PM becomes 12, while 1 PM becomes 13. With a marker, hours outside
      // 1 to 12 were refused above.
      hour = hour % 12 + baseHour;
    }
    if (!TryEncodeTime(hour, min, sec, units / 10, time)) return false;
    // TryEncodeTime checks the ranges but keeps milliseconds only, so the time is computed again
    // from the finer units. For "12:00:00.1234" it sees 123 ms, while the result holds all 1234
    // units.
    time = static_cast<double>(((hour * 60 + min) * 60 + sec) * int64_t{10000} + units) / TimeUnitsPerDay;
    return true;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }

  bool ScanChar(char c) {
    // Blanks are not skipped when the character sought is itself a blank, or a separator set to a
    // space could never match.
    if (c != ' ') SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool ScanWord(const std::string& word) {
    SkipBlanks();
    // An empty word would match everywhere, and an empty TimeAMString would then turn each time
    // into a morning one.
    if (word.empty() || !StartsNoCase(text_, pos_, word)) return false;
    pos_ += word.size();
    return true;
  }

  // One to four digits.
  bool ScanNumber(int& value, int& length) {
    SkipBlanks();
    size_t start = pos_;
    value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9' && pos_ - start < 4)
      value = value * 10 + (text_[pos_++] - '0');
    length = static_cast<int>(pos_ - start);
    // A fifth digit makes the scan fail instead of being left for the next one. The limit also
    // keeps the value at 9999 or less.
    bool more = pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9';
    return length > 0 && !more;
  }

  // Fractional seconds in 1/10000 s, as the server keeps them: ".5" is
  // 5000; digits past the fourth are dropped.
  bool ScanFraction(int& units) {
    size_t start = pos_;
    units = 0;
    int scale = 1000;
    // The scale goes 1000, 100, 10, 1 and then 0, so further digits are consumed but add nothing:
    // "12345" gives 1234.
    for (; pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; ++pos_, scale /= 10)
      units += (text_[pos_] - '0') * scale;
    return pos_ > start;
  }

  // 0 for AM, 12 for PM, -1 when neither is there.
  int ScanAmPm() {
    if (ScanWord(settings_.TimeAMString) || ScanWord("AM")) return 0;
    if (ScanWord(settings_.TimePMString) || ScanWord("PM")) return 12;
    return -1;
  }

  // Taken from the local clock, so the same text can give another date in another year.
  static int CurrentYear() {
    int year, month, day;
    DecodeDate(Now(), year, month, day);
    return year;
  }

  // The two-digit year falls in the window that ends
  // TwoDigitYearCenturyWindow years before the current year plus a century.
  int ExpandTwoDigitYear(int year) const {
    int window = settings_.TwoDigitYearCenturyWindow;
    int pivot = CurrentYear() - window;
    year += pivot / 100 * 100;
    // With a window of 50 in 2024 the pivot is 1974: 74 becomes 1974, while 73 gives 1973, lies
    // below the pivot and moves to 2073. A window of 0 keeps the current century.
    if (window > 0 && year < pivot) year += 100;
    return year;
  }

  std::string_view text_;
  const TFormatSettings& settings_;
  size_t pos_ = 0;
};

[[noreturn]] void RaiseNotValid(const std::string& s, const char* what) {
  throw EConvertError("'" + s + "' is not a valid " + what);
}

}  // namespace

bool TryStrToDate(const std::string& s, TDateTime& value) {
  DateTimeScanner scanner(s, FormatSettings);
  TDateTime date;
  // AtEnd allows trailing blanks but no other text left over. The caller's value is written only
  // on success.
  if (!scanner.ScanDate(date) || !scanner.AtEnd()) return false;
  value = date;
  return true;
}

bool TryStrToTime(const std::string& s, TDateTime& value) {
  DateTimeScanner scanner(s, FormatSettings);
  TDateTime time;
  if (!scanner.ScanTime(time) || !scanner.AtEnd()) return false;
  value = time;
  return true;
}

bool TryStrToDateTime(const std::string& s, TDateTime& value, const TFormatSettings& settings) {
  DateTimeScanner scanner(s, settings);
  TDateTime date, time = 0;
  // A date alone is enough and leaves the time at 0, midnight.
  if (scanner.ScanDate(date) && (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd()))) {
    value = CombineDateTime(date, time);
    return true;
  }
  // Starts again from the first character, since the first scanner has moved on. This lets a bare
  // time such as "10:20" through, with day 0 as its date.
  DateTimeScanner timeOnly(s, settings);
  if (!timeOnly.ScanTime(time) || !timeOnly.AtEnd()) return false;
  value = time;
  return true;
}

bool TryStrToDateTime(const std::string& s, TDateTime& value) {
  return TryStrToDateTime(s, value, FormatSettings);
}

TDateTime StrToDate(const std::string& s) {
  TDateTime value;
  // RaiseNotValid does not return, so the value is set whenever the return below is reached.
  if (!TryStrToDate(s, value)) RaiseNotValid(s, "date");
  return value;
}

TDateTime StrToTime(const std::string& s) {
  TDateTime value;
  if (!TryStrToTime(s, value)) RaiseNotValid(s, "time");
  return value;
}

TDateTime StrToDateTime(const std::string& s) {
  TDateTime value;
  if (!TryStrToDateTime(s, value)) RaiseNotValid(s, "date and time");
  return value;
}

// The default is handed back as it is, without a range check.
TDateTime StrToDateDef(const std::string& s, TDateTime def) {
  TDateTime value;
  return TryStrToDate(s, value) ? value : def;
}

TDateTime StrToTimeDef(const std::string& s, TDateTime def) {
  TDateTime value;
  return TryStrToTime(s, value) ? value : def;
}

TDateTime StrToDateTimeDef(const std::string& s, TDateTime def) {
  TDateTime value;
  return TryStrToDateTime(s, value) ? value : def;
}

}  // namespace quaver
