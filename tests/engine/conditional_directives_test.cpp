#include "engine/conditional_directives.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

// The word comes back in upper case, while the arguments keep their case and lose only the blanks
// around them. Text too short to hold a word gives two empty strings.
TEST(ConditionalDirectives, SplitsWordAndArguments) {
  const struct {
    const char* text;
    const char* word;
    const char* args;
  } cases[] = {
      {"{$IFEXISTS TABLE customer}", "IFEXISTS", "TABLE customer"},
      {"{$endif}", "ENDIF", ""},
      {"{$IFERROR\t 'dup' }", "IFERROR", "'dup'"},
      {"{$}", "", ""},
      {"{", "", ""},
  };
  for (const auto& c : cases) {
    const TDirectiveText split = SplitDirective(c.text);
    EXPECT_EQ(split.Word, c.word) << c.text;
    EXPECT_EQ(split.Args, c.args) << c.text;
  }
}

TEST(ConditionalDirectives, WordTable) {
  const struct {
    const char* word;
    bool known;
    TDirectiveKind kind;
  } cases[] = {
      {"IFEXISTS", true, dkIfExists},   {"IFNEXISTS", true, dkIfNotExists}, {"IFNOTEXISTS", true, dkIfNotExists},
      {"IFERR", true, dkIfError},       {"IFGDSCODE", true, dkIfGDSCode},   {"IFSQLCODE", true, dkIfSQLCode},
      {"IFVLMVERSION", true, dkIfVLMVer}, {"ENDIF", false, dkIfExists},   {"IFDEF", false, dkIfExists},
  };
  // The kind is compared only for known words; in the rows for ENDIF and IFDEF it is a filler.
  for (const auto& c : cases) {
    TDirectiveKind kind = dkIfExists;
    EXPECT_EQ(DirectiveKindOf(c.word, kind), c.known) << c.word;
    if (c.known) {
      EXPECT_EQ(kind, c.kind) << c.word;
    }
  }
}

// An unquoted name is folded to upper case, a quoted one keeps its case, and an apostrophe is
// doubled for the SQL literal: My'View becomes 'My''View'. A select is passed through as written;
// an object type without a query gives an empty string.
TEST(ConditionalDirectives, ExistenceQueries) {
  EXPECT_EQ(ExistenceQuerySQL("TABLE customer"),
            "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE (RDB$VIEW_BLR IS NULL) AND "
            "(RDB$RELATION_NAME = 'CUSTOMER')");
  EXPECT_EQ(ExistenceQuerySQL("view \"My'View\""),
            "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE (RDB$VIEW_BLR IS NOT NULL) AND "
            "(RDB$RELATION_NAME = 'My''View')");
  EXPECT_EQ(ExistenceQuerySQL("GENERATOR g1"),
            "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = 'G1'");
  EXPECT_EQ(ExistenceQuerySQL("select 1 from rdb$database"), "select 1 from rdb$database");
  EXPECT_EQ(ExistenceQuerySQL("PACKAGE p"), "");
  EXPECT_EQ(ExistenceQuerySQL(""), "");
}

TEST(ConditionalDirectives, CompareVersions) {
  const struct {
    const char* a;
    const char* op;
    const char* b;
    bool result;
  } cases[] = {
      {"2.5.0.12", ">=", "2.5", true},   {"2.5.0.12", "=", "2.5", false},  {"2.5.10.0", "=", "2.6.0.0", true},
      {"5.03.07.120", ">", "5.3.7", true}, {"1.0", "<", "1.0.0.1", true}, {"1.0", "<=", "1", true},
      {"1.2", "<>", "1.3", true},         {"1.2", "!=", "1.2", false},    {"1.2", "=>", "1.2", false},
      {"x.y", "=", "0", true},            {"", " = ", "0.0.0.0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b, c.op), c.result) << c.a << c.op << c.b;
}

TEST(ConditionalDirectives, StackEnablesOnlyWhenEveryPartIsTrue) {
  TConditionalDirectives stack;
  int tests = 0;
  auto test = [&tests](TConditionalDirective& d) {
    ++tests;
    // The arguments are read only while the state is undecided, so a state changed by Flip stands
    // when the directive is tested again.
    if (d.State == dsUndecided) d.State = d.Args == "yes" ? dsTrue : dsFalse;
    return d.State == dsTrue;
  };
  EXPECT_TRUE(stack.Enabled(test));
  stack.Push(dkIfExists, "no", {});
  stack.Push(dkIfExists, "yes", {});
  EXPECT_FALSE(stack.Enabled(test));
  EXPECT_EQ(tests, 1);  // the inner one is not tested in a skipped part
  stack.Top()->Flip();
  EXPECT_EQ(stack.Top()->State, dsUndecided);  // undecided stays
  stack.Pop();
  // The outer directive was decided as false by the first Enabled call, so this flip makes it
  // true, and the part is enabled although its arguments still say "no".
  stack.Top()->Flip();
  EXPECT_TRUE(stack.Enabled(test));
  stack.Pop();
  stack.Pop();  // nothing open: no effect
  EXPECT_EQ(stack.Count(), 0);
  EXPECT_EQ(stack.Top(), nullptr);
}

}  // namespace
}  // namespace quaver
