#include "engine/output_values.h"

#include <cmath>

#include "engine/sql_literals.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

TDateTime DatePart(TDateTime value) { return std::trunc(value); }
TDateTime TimePart(TDateTime value) { return std::fabs(value - std::trunc(value)); }

// A time rounds within its day (23:59:59.99996 never becomes midnight); a
// timestamp carries into the next day.
TDateTimeUnits SplitStamp(TDateTime value, bool keepDay) {
  const TDateTimeUnits stamp = DateTimeToUnits(value);
  if (keepDay && stamp.Days != std::trunc(value)) return {std::trunc(value), TimeUnitsPerDay - 1};
  return stamp;
}

// The year with all four digits: the server reads "1-JAN-99" as 1999.
std::string DateLiteral(TDateTime value) {
  std::string text = DateToSQLLiteral(value);
  const size_t year = text.rfind('-') + 1;
  if (text.size() - year < 4) text.insert(year, 4 - (text.size() - year), '0');
  return text;
}

std::string Padded(const std::string& text, const TOutputColumn& column) {
  if (text.size() >= static_cast<size_t>(column.Width)) return text;
  const std::string blanks(static_cast<size_t>(column.Width) - text.size(), ' ');
  return column.RightAligned ? blanks + text : text + blanks;
}

}  // namespace

std::string TimeLiteral(int64_t units) {
  const int64_t seconds = units / 10000;
  return Format("%.2d:%.2d:%.2d.%.4d", {seconds / 3600, seconds / 60 % 60, seconds % 60, units % 10000});
}

std::string DateTimeText(TFieldType type, TDateTime value, const TOutputOptions& options) {
  const std::string& dateFormat = options.DateFormat;
  const std::string& timeFormat = options.TimeFormat;
  switch (type) {
    case ftDate:
      return dateFormat.empty() ? DateToStr(value) : FormatDateTime(dateFormat, DatePart(value));
    case ftTime:
      return timeFormat.empty() ? TimeToStr(value) : FormatDateTime(timeFormat, TimePart(value));
    default:
      if (dateFormat.empty() && timeFormat.empty()) return DateTimeToStr(value);
      return (dateFormat.empty() ? DateToStr(value) : FormatDateTime(dateFormat, DatePart(value))) + " " +
             (timeFormat.empty() ? TimeToStr(value) : FormatDateTime(timeFormat, TimePart(value)));
  }
}

std::string HexLiteral(const std::string& bytes) {
  std::string text = "X'";
  for (unsigned char c : bytes) text += IntToHex(c, 2);
  return text + "'";
}

std::string DateTimeLiteral(TFieldType type, TDateTime value) {
  if (type == ftDate) return DateLiteral(value);
  if (type == ftTime) return TimeLiteral(SplitStamp(FloatToDateTime(value), true).Units);
  const TDateTimeUnits stamp = SplitStamp(value, false);
  return DateLiteral(stamp.Days) + " " + TimeLiteral(stamp.Units);
}

std::string PictureStampText(const std::string& picture, TDateTime value) {
  const TDateTimeUnits stamp = SplitStamp(value, false);
  const double wholeSeconds = static_cast<double>(stamp.Units / 10000) / 86400.0;
  const TDateTime whole = stamp.Days < 0 ? stamp.Days - wholeSeconds : stamp.Days + wholeSeconds;
  return FormatDateTime(picture, whole) + Format(".%.4d", {stamp.Units % 10000});
}

std::string OutputLine(const std::vector<std::string>& values, const std::vector<TOutputColumn>& columns,
                       char delimiter) {
  std::string line;
  for (size_t i = 0; i < values.size() && i < columns.size(); ++i) {
    if (delimiter)
      line += (i > 0 ? std::string(1, delimiter) : "") + values[i];
    else
      line += Padded(values[i], columns[i]) + " ";
  }
  return line;
}

std::string HeaderLine(const std::vector<std::string>& names, const std::vector<TOutputColumn>& columns,
                       char delimiter) {
  std::vector<TOutputColumn> leftAligned = columns;
  for (TOutputColumn& column : leftAligned) column.RightAligned = false;
  return OutputLine(names, leftAligned, delimiter);
}

}  // namespace quaver
