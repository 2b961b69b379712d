// Array, record, comparison and cast built-ins called from blocks.
#include <gtest/gtest.h>

#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

// Each body runs as a block in which SUSPEND logs the current R as one line, and ListA adds a line
// such as "0:[a]" for each item. Several results are often joined into one line: "224" is three
// SetLength calls, where -1 and 'x' leave the length at 2 and the last sets 4.
TEST(ArrayBuiltinsTest, EdgeCases) {
  // CmpRecords gives the index of the first difference, -1 for equal arrays and NULL for unequal
  // lengths. "1-110" reads as 1, -1, 1, 0: NULL sorts below 0 and equals NULL, and the number 10
  // is above '9'. Casts to integer round halves to even, so 2.5 gives 2 and 3.5 gives 4.
  const struct {
    std::string Body;
    // An empty line stands for NULL where the body appends 'x': NULL joined with text stays NULL,
    // while an empty string would have logged "x".
    Lines Log;
  } cases[] = {
      {"R = vlmc_High(A); SUSPEND; A = 5; R = vlmc_High(A); SUSPEND; A = vlmc_Array(1, 2, 3); R = vlmc_High(A); SUSPEND;",
       {"0", "0", "2"}},
      {"A = vlmc_Array('a', 'b'); R = vlmc_SetLength(A, -1) || vlmc_SetLength(A, 'x') || vlmc_SetLength(A, 4);"
       " SUSPEND; R = vlmc_SetLength(A, 1); SUSPEND;" + std::string(ListA),
       {"224", "1", "0:[a]"}},
      {"A = vlmc_Array('a', 'b', 'c'); R = vlmc_ShiftRecord(A, 1); SUSPEND;" + std::string(ListA),
       {"1", "0:[c]", "1:[a]", "2:[b]"}},
      {"A = vlmc_Array('a', 'b', 'c'); R = vlmc_ShiftRecord(A, -1); SUSPEND;" + std::string(ListA),
       {"-1", "0:[b]", "1:[c]", "2:[a]"}},
      {"R = vlmc_ShiftRecord('x', 'not a number'); SUSPEND;", {"0"}},
      {"A = vlmc_Array(1, 2, 3); X = vlmc_Array(1, 2, 4); R = vlmc_CmpRecords(A, X); SUSPEND;"
       " X = vlmc_Array(1, 2, 3); R = vlmc_CmpRecords(A, X); SUSPEND;"
       " X = vlmc_Array(1, 2, 3, 4); R = vlmc_CmpRecords(A, X) || 'x'; SUSPEND;",
       {"2", "-1", ""}},
      {"A = vlmc_Array(1, 'b'); X = vlmc_Array(1, 'a'); R = vlmc_CmpRecords2(A, X); SUSPEND;"
       " A = vlmc_Array(NULL, 'x'); X = vlmc_Array(0, 'x'); R = vlmc_CmpRecords2(A, X); SUSPEND;"
       " A = vlmc_Array('q', 'x'); R = vlmc_CmpRecords2(A, X) || 'x'; SUSPEND;",
       {"1", "-1", ""}},
      {"R = vlmc_CmpVals('a', 'B') || vlmc_CmpVals(NULL, 0) || vlmc_CmpVals(vlmc_Length('0123456789'), '9')"
       " || vlmc_CmpVals(NULL, NULL); SUSPEND;",
       {"1-110"}},
      {"R = vlmc_CmpVals('abc', 'ab') || vlmc_CmpVals('x', 1) || 'x'; SUSPEND;", {""}},
      {"A = vlmc_Array(5, 6, 5); R = vlmc_IndexOfValue(A, 5) || vlmc_IndexOfValue(A, 6); SUSPEND;"
       " R = vlmc_IndexOfValue(A, 7) || 'x'; SUSPEND; X = 'v'; R = vlmc_IndexOfValue(X, 'v'); SUSPEND;",
       {"01", "", "0"}},
      {"X = (1 = 1); R = vlmc_IIF(X, 'yes', 'no') || vlmc_IIF(0, 'yes', 'no'); SUSPEND;", {"yesno"}},
      {"R = vlmc_IIF(NULL, 1, 2); SUSPEND;", {"ERROR Invalid variant type conversion"}},
      {"R = vlmc_Cast(12.7, __typeInteger) || ' ' || vlmc_Cast(2.5, 1) || ' ' || vlmc_Cast(3.5, 1); SUSPEND;",
       {"13 2 4"}},
      {"R = (vlmc_Cast('2.25', 2) + 1) || ' ' || vlmc_Cast(7, 3) || vlmc_Cast('x', 99) || vlmc_Cast(1.75, 6); SUSPEND;",
       {"3.25 7x1.75"}},
      {"X = vlmc_Cast(1.5, __typeTimestamp); R = vlmc_Format('%.1f', vlmc_Cast(X, 2)); SUSPEND;", {"1.5"}},
      {"R = vlmc_Cast(NULL, 3); SUSPEND;", {"ERROR Invalid variant type conversion"}},
      {"R = vlmc_Cast(NULL, 7) || 'x'; SUSPEND;", {""}},
      {"R = vlmc_High(vlmc_Array(1)); SUSPEND;", {"ERROR Array must be written as a variable"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBody(c.Body), c.Log) << c.Body;
}

}  // namespace
}  // namespace quaver::test
