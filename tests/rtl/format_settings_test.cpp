/*
 * Checks the default format settings and the guard that restores the global FormatSettings when
 * its scope ends. The formatting routines read that global, so the tests confirm each restore
 * through their output as well as through the fields.
 */
#include "platform/rtl/format_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"

namespace quaver {
namespace {

TEST(FormatSettings, FixedDefaults) {
  const TFormatSettings& s = DefaultFormatSettings();
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.ThousandSeparator, ',');
  EXPECT_EQ(s.DateSeparator, '-');
  EXPECT_EQ(s.TimeSeparator, ':');
  EXPECT_EQ(s.ShortDateFormat, "yyyy/mm/dd");
  EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(s.ShortTimeFormat, "hh:nn");
  EXPECT_EQ(s.LongMonthNames[0], "January");
  EXPECT_EQ(s.ShortDayNames[0], "Sun");
  EXPECT_EQ(FormatSettings.ShortDateFormat, s.ShortDateFormat);
}

void ChangeAndFail() {
  // Stack unwinding destroys the guard, so the three changes below are undone before the caller
  // sees the exception.
  FormatSettingsGuard guard;
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  FormatSettings.LongMonthNames[0] = "Januar";
  throw std::runtime_error("failed");
}

TEST(FormatSettingsGuard, RestoresAfterAnException) {
  EXPECT_THROW(ChangeAndFail(), std::runtime_error);
  EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
  EXPECT_EQ(FormatSettings.ShortDateFormat, "yyyy/mm/dd");
  EXPECT_EQ(FormatSettings.LongMonthNames[0], "January");
  EXPECT_EQ(FloatToStr(1.5), "1.5");
}

TEST(FormatSettingsGuard, PutsGivenSettingsInForce) {
  TFormatSettings german = DefaultFormatSettings();
  german.DecimalSeparator = ',';
  german.DateSeparator = '.';
  // The slash stands for DateSeparator, so March 5 prints as 05.03.2024.
  german.ShortDateFormat = "dd/mm/yyyy";
  {
    FormatSettingsGuard outer(german);
    EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), "05.03.2024");
    {
      // Without an argument the guard keeps the settings in force, so leaving this scope brings
      // back the outer comma, not the default point.
      FormatSettingsGuard inner;
      FormatSettings.DecimalSeparator = ';';
    }
    EXPECT_EQ(FloatToStr(2.5), "2,5");
  }
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 5)), "2024-03-05");
}

}  // namespace
}  // namespace quaver
