// Date and type-text built-ins called from blocks.
#include <gtest/gtest.h>

#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

// R shows a date as its day number.
std::string DateOf(const std::string& expression) {
  // Each piece ends in its own SUSPEND, so several can be joined into one body and give one row
  // each.
  return "X = " + expression + "; R = vlmc_Format('%.2f', vlmc_Cast(X, 2)); SUSPEND;";
}

TEST(DateBuiltinsTest, EdgeCases) {
  // Years below 50 count from 2000 and 50 to 99 from 1900, so 49 is 2049, 50 is 1950 and 100 stays
  // the year 100; -1 gives 1999. That makes 8 a leap year and 7 an error. Days of the week run
  // from 1 for Sunday to 7 for Saturday. DecodeDate fills its variables but returns NULL, which is
  // why 'kept' turns into an empty row.
  const struct {
    std::string Body;
    Lines Log;
  } cases[] = {
      {DateOf("vlmc_EncodeDate(8, 2, 29)"), {"39507.00"}},
      {DateOf("vlmc_EncodeDate(7, 2, 29)"), {"ERROR Invalid argument to date encode"}},
      {DateOf("vlmc_EncodeDate(2008, 13, 1)"), {"ERROR Invalid argument to date encode"}},
      {DateOf("vlmc_EncodeDate(49, 1, 1)") + DateOf("vlmc_EncodeDate(50, 1, 1)") + DateOf("vlmc_EncodeDate(100, 1, 1)"),
       {"54424.00", "18264.00", "-657434.00"}},
      {DateOf("vlmc_EncodeDate(-1, 1, 1)"), {"36161.00"}},
      {"R = vlmc_EncodeDate(2008, 'x', 1) || 'x' || vlmc_EncodeDate(NULL, 1, 1); SUSPEND;", {""}},
      {"R = vlmc_DayOfWeek(1) || vlmc_DayOfWeek(vlmc_EncodeDate(2026, 12, 12)); SUSPEND;", {"17"}},
      {"R = vlmc_DayOfWeek(NULL); SUSPEND;", {"ERROR Invalid variant type conversion"}},
      {"R = 'kept'; R = vlmc_DecodeDate(39448.75, A, X, K) || 'x'; SUSPEND; R = A || '-' || X || '-' || K; SUSPEND;",
       {"", "2008-1-1"}},
      {"R = vlmc_DecodeDate('x', A, X, K); SUSPEND;", {"ERROR Invalid variant type conversion"}},
      {"R = vlmc_DecodeDate(1, A, X, 3); SUSPEND;", {"ERROR Day must be written as a variable"}},
      {"R = vlmc_Cast(vlmc_Now(), 2) - vlmc_Cast(vlmc_Date(), 2) - vlmc_Cast(vlmc_Time(), 2) < 0.001; SUSPEND;",
       {"True"}},
      {"R = vlmc_Cast(vlmc_Time(), 2) < 1; SUSPEND;", {"True"}},
      {"R = vlmc_IBTypeToStr(37, NULL, 40, NULL, NULL, 40, NULL, 3); SUSPEND;", {"VARCHAR(40)"}},
      {"R = vlmc_IBTypeToStr(16, 1, 8, -2, NULL, NULL, 15, 3); SUSPEND;", {"NUMERIC(15,2)"}},
      {"R = vlmc_IBTypeToStr(261, 1, 8, 0, 80, NULL, NULL, 3); SUSPEND;", {"BLOB SUB_TYPE 1 SEGMENT SIZE 80"}},
      {"R = vlmc_IBTypeToStr(23, 0, 1, 0, 0, 0, 0, 3); SUSPEND;", {"BOOLEAN"}},
      {"R = vlmc_IBTypeToStr(NULL, 0, 1, 0, 0, 0, 0, 3) || 'x' || vlmc_IBTypeToStr(37, 'x', 1, 0, 0, 0, 0, 3); SUSPEND;",
       {""}},
      {"R = vlmc_IBTriggerTypeToStr(1) || '/' || vlmc_IBTriggerTypeToStr(17) || '/' || vlmc_IBTriggerTypeToStr(8192);"
       " SUSPEND;",
       {"BEFORE INSERT/BEFORE INSERT OR UPDATE/ON CONNECT"}},
      {"R = vlmc_IBTriggerTypeToStr(NULL); SUSPEND;", {"ERROR Invalid variant type conversion"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBody(c.Body), c.Log) << c.Body;
}

// Arithmetic may leave the years 1 to 9999; making such a value text,
// decoding it or casting it to a date raises the conversion error, which TRY
// catches.
TEST(DateBuiltinsTest, EndsOfTheRange) {
  // The last valid day, 9999-12-31, has the number 2958465, so this is one past it. The sum itself
  // raises nothing.
  const std::string past = "X = vlmc_EncodeDate(9999, 12, 31) + 1; ";
  // -693593 is 0001-01-01, the first valid day; one less leaves the range at the other end.
  const std::string before = "X = vlmc_Cast(-693593, 4) - 1; ";
  const std::string pastError = "ERROR '2958466' is not a valid date and time";
  const std::string beforeError = "ERROR '-693594' is not a valid date and time";
  // The upper limit is a whole day: 0.75 after its start is still 18:00 on 9999-12-31. A value
  // outside can be cast to a number or brought back by arithmetic, so X - 1 is a date again. The
  // error names the day number, as there is no date to show. In the TRY case the fixture logs the
  // caught error too, so its row comes before the one from EXCEPT, and the block then runs on to
  // 'after'.
  const struct {
    std::string Body;
    Lines Log;
  } cases[] = {
      {"X = vlmc_EncodeDate(9999, 12, 31) + 0.75; R = X; SUSPEND; R = vlmc_DayOfWeek(X); SUSPEND;",
       {"9999-12-31 18:00:00", "6"}},
      {"X = vlmc_Cast(-693593, 4); R = X; SUSPEND; R = vlmc_DayOfWeek(X); SUSPEND;", {"0001-01-01", "2"}},
      {past + "R = vlmc_Cast(X, 2) || ' ' || vlmc_Cast(X - 1, 4); SUSPEND; R = X; SUSPEND;",
       {"2958466 9999-12-31", pastError}},
      {before + "R = vlmc_Cast(X, 2); SUSPEND; R = X || ''; SUSPEND;", {"-693594", beforeError}},
      {past + "R = vlmc_DecodeDate(X, A, K, N); SUSPEND;", {pastError}},
      {before + "R = vlmc_DayOfWeek(X); SUSPEND;", {beforeError}},
      {"R = vlmc_Cast(-693594, 4); SUSPEND;", {beforeError}},
      {"R = vlmc_Cast(2958466, 4); SUSPEND;", {pastError}},
      {"R = vlmc_Cast('1e300', 4); SUSPEND;", {"ERROR '1E300' is not a valid date and time"}},
      {past + "TRY R = X; SUSPEND; EXCEPT R = vlmc_err_Name() || ': ' || vlmc_GetLastError(); SUSPEND; END"
              " R = 'after'; SUSPEND;",
       {pastError, "EConvertError: '2958466' is not a valid date and time", "after"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBody(c.Body), c.Log) << c.Body;
}

}  // namespace
}  // namespace quaver::test
