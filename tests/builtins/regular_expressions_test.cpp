// Regular-expression objects and the one-call match and replacement, run
// from blocks.
#include <gtest/gtest.h>

#include "platform/rtl/handle_table.h"
#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

TEST(RegularExpressionBuiltinsTest, OneCallMatchAndReplace) {
  const struct {
    std::string Body;
    Lines Log;
  } cases[] = {
      // The replacement is literal.
      {"R = vlmc_preg_Replace('a(b)', '$1', 'xaby'); SUSPEND;", {"x$1y"}},
      {"R = vlmc_preg_Replace('o', '0', 'foo boo'); SUSPEND;", {"f00 b00"}},
      {"R = vlmc_preg_Replace('z', '0', 'abc'); SUSPEND;", {"abc"}},
      {"R = vlmc_preg_Replace('.', '-', '\u00E9'); SUSPEND;", {"-"}},
      {"R = vlmc_preg_Replace('(?i)\u00E4', 'ae', 'Kr\u00C4mer'); SUSPEND;", {"Kraemer"}},
      // Non-ASCII letters of the pattern are characters on ASCII subjects too.
      {"R = vlmc_preg_Match('caf\u00E9?', 'caf') || vlmc_preg_Match('^\u0451*$', ''); SUSPEND;", {"TrueTrue"}},
      {"R = vlmc_preg_Replace('x\u0436?', '-', 'x') || vlmc_preg_Replace('\\x{430}', 'a', '\u0430b'); SUSPEND;",
       {"-ab"}},
      {"X = vlmc_re_Create('a\u20AC?b'); R = vlmc_re_Exec(X, 'ab') || vlmc_re_Match(X, 0); SUSPEND;", {"Trueab"}},
      // An empty match is stepped past, so the loop ends.
      {"R = vlmc_preg_Replace('x*', '-', 'abc'); SUSPEND;", {"-a-b-c-"}},
      {"R = vlmc_preg_Match('x*', 'ab', A); SUSPEND; R = vlmc_High(A); SUSPEND;", {"True", "2"}},
      {"R = vlmc_preg_Match('o', 'foo boo', A); SUSPEND;" + std::string(ListA),
       {"True", "0:[o]", "1:[o]", "2:[o]", "3:[o]"}},
      // Whole matches only, not the subexpressions.
      {"R = vlmc_preg_Match('(\\d)(\\d)', '12 34 5', A); SUSPEND;" + std::string(ListA), {"True", "0:[12]", "1:[34]"}},
      {"A = vlmc_Array(1, 2, 3); R = vlmc_preg_Match('z', 'abc', A); SUSPEND;" + std::string(ListA),
       {"False", "0:NULL"}},
      {"R = vlmc_preg_Match('A', 'a') || vlmc_preg_Match('(?i)A', 'a'); SUSPEND;", {"FalseTrue"}},
      // "." crosses line breaks; "^" and "$" anchor at the whole input.
      {"R = vlmc_preg_Match('a.b', 'a' || vlmc_CRLF() || 'b') || vlmc_preg_Match('^b', 'a' || vlmc_CRLF() || 'b');"
       " SUSPEND;",
       {"FalseFalse"}},
      {"R = vlmc_preg_Match('a.b', 'a' || vlmc_Chr(10) || 'b') || vlmc_preg_Match('a$', 'a' || vlmc_Chr(10) || 'b');"
       " SUSPEND;",
       {"TrueFalse"}},
      // Greedy.
      {"R = vlmc_preg_Replace('<.+>', '_', '<a><b>'); SUSPEND;", {"_"}},
      // A third argument that is no variable stops at the first match.
      {"R = vlmc_preg_Match('o', 'foo', 'x'); SUSPEND;", {"True"}},
      {"R = vlmc_preg_Match('o', 'foo', A, X); SUSPEND;", {"ERROR vlmc_preg_Match takes two or three arguments"}},
      {"R = vlmc_preg_Match('a(', 'a'); SUSPEND;", {"ERROR TRegExpr(comp): ParseReg Unmatched ()"}},
      {"R = vlmc_preg_Replace('', 'x', 'a'); SUSPEND;",
       {"ERROR TRegExpr(exec): Not Assigned Expression Property"}},
      {"R = vlmc_preg_Replace(NULL, 'x', 'a'); SUSPEND;", {"ERROR Invalid variant type conversion"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBody(c.Body), c.Log) << c.Body;
}

TEST(RegularExpressionBuiltinsTest, ObjectsRunRepeatedly) {
  const struct {
    std::string Body;
    Lines Log;
  } cases[] = {
      {"X = vlmc_re_Create('(\\w)(\\d)?'); R = vlmc_re_Exec(X, '-a1 b'); SUSPEND;"
       " R = vlmc_re_Match(X, 0) || '|' || vlmc_re_Match(X, 1) || '|' || vlmc_re_Match(X, 2) || '|'"
       " || vlmc_re_Match(X, 5); SUSPEND;"
       " R = vlmc_re_ExecNext(X) || vlmc_re_Match(X, 0) || '[' || vlmc_re_Match(X, 2) || ']'; SUSPEND;"
       " R = vlmc_re_ExecNext(X) || '[' || vlmc_re_Match(X, 0) || ']'; SUSPEND; vlmc_re_Free(X);",
       {"True", "a1|a|1|", "Trueb[]", "False[]"}},
      // A replacement ends with a search that failed: no match part is left.
      {"X = vlmc_re_Create('b'); R = vlmc_re_Replace(X, 'abcb', '$0'); SUSPEND;"
       " R = vlmc_re_Match(X, 0); SUSPEND; vlmc_re_SetExpression(X, 'c'); R = vlmc_re_Replace(X, 'abc', 'C'); SUSPEND;",
       {"a$0c$0", "", "abC"}},
      {"X = vlmc_re_Create(''); R = vlmc_re_Exec(X, 'a'); SUSPEND;",
       {"ERROR TRegExpr(exec): Not Assigned Expression Property"}},
      {"X = vlmc_re_Create(NULL); vlmc_re_SetExpression(X, 'a'); R = vlmc_re_Exec(X, 'a'); SUSPEND;", {"True"}},
      {"X = vlmc_re_Create('a'); R = vlmc_re_ExecNext(X); SUSPEND;",
       {"ERROR TRegExpr(exec): ExecNext Without Exec[Pos]"}},
      // The fault shows at the first use.
      {"X = vlmc_re_Create('a('); R = 'made'; SUSPEND; R = vlmc_re_Exec(X, 'a'); SUSPEND;",
       {"made", "ERROR TRegExpr(comp): ParseReg Unmatched ()"}},
      {"R = vlmc_re_Exec(0, 'a'); SUSPEND;", {"ERROR Wrong value specified as regular expression object"}},
      {"X = vlmc_re_Create('a'); vlmc_re_Free(X); R = vlmc_re_Exec(X, 'a'); SUSPEND;",
       {"ERROR Wrong value specified as regular expression object"}},
      {"X = vlmc_re_Create('a'); vlmc_re_Free(X); vlmc_re_Free(X);",
       {"ERROR Wrong value specified as regular expression object"}},
      {"R = vlmc_re_Match('x', 0); SUSPEND;", {"ERROR Invalid variant type conversion"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunBody(c.Body), c.Log) << c.Body;
}

// An object of another kind is not taken for an expression.
TEST(RegularExpressionBuiltinsTest, HandlesOfOtherObjectsAreRefused) {
  const int32_t other = HandleTable::Instance().Register(std::make_unique<std::string>("not an expression"));
  EXPECT_EQ(RunBody("R = vlmc_re_Exec(" + std::to_string(other) + ", 'a'); SUSPEND;"),
            (Lines{"ERROR Wrong value specified as regular expression object"}));
  EXPECT_TRUE(HandleTable::Instance().Release(other));
}

// Objects live on after the block that made them, until they are freed.
TEST(RegularExpressionBuiltinsTest, ObjectsOutliveTheBlock) {
  const Lines made = RunBody("R = vlmc_re_Create('b+'); SUSPEND;");
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(RunBody("R = vlmc_re_Exec(" + made[0] + ", 'abbc') || vlmc_re_Match(" + made[0] + ", 0); SUSPEND;"
                    " vlmc_re_Free(" + made[0] + ");"),
            (Lines{"Truebb"}));
  EXPECT_FALSE(HandleTable::Instance().IsValid(std::stoi(made[0])));
}

}  // namespace
}  // namespace quaver::test
