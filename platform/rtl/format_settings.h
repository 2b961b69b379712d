// The process-wide format settings every text conversion reads. They have
// fixed defaults, independent of the C locale, so output is the same on
// every machine; code that changes them for a while uses FormatSettingsGuard.
#pragma once

#include <array>
#include <string>

namespace quaver {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '-';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string ShortDateFormat = "yyyy/mm/dd";
  std::string LongDateFormat = "dddd, mmmm d, yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string CurrencyString = "$";
  // Positive: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  int CurrencyFormat = 0;
  // Negative: the class library's 16 patterns; 0 is "($1)".
  int NegCurrFormat = 0;
  int CurrencyDecimals = 2;
  // Index 0 is January.
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  // Index 0 is Sunday.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
  // Two-digit years fall within this many years before the current year and
  // the remaining years after it; 0 puts them in the current century.
  int TwoDigitYearCenturyWindow = 50;
};

// The settings in force for the whole process.
extern TFormatSettings FormatSettings;

// The fixed defaults above.
const TFormatSettings& DefaultFormatSettings();

// Saves FormatSettings on construction and restores all of it on
// destruction, however the scope is left.
class FormatSettingsGuard {
 public:
  FormatSettingsGuard();
  // Saves, then puts `settings` in force.
  explicit FormatSettingsGuard(const TFormatSettings& settings);
  ~FormatSettingsGuard();
  FormatSettingsGuard(const FormatSettingsGuard&) = delete;
  FormatSettingsGuard& operator=(const FormatSettingsGuard&) = delete;

 private:
  TFormatSettings saved_;
};

}  // namespace quaver
