/*
 * Pins down what TRegExpr answers when it searches, walks, replaces and splits. Parameterized
 * suites run tables of cases for matching, replacing and errors, with a new object for each case,
 * while several plain tests keep one object through a row of calls to show what carries over. A
 * search sets the result that Match, MatchPos, MatchLen and SubExprMatchCount then read, and
 * ExecNext goes on from it, so the order of calls matters. Positions count bytes from 1.
 */
#include "platform/regex/regexpr.h"

#include <gtest/gtest.h>

#include "platform/rtl/string_list.h"

namespace quaver {
namespace {

// When found is false, whole is not looked at, and the tables leave it empty.
struct MatchCase {
  std::string pattern;
  std::string input;
  bool found;
  std::string whole;  // match part 0 when found
};

class RegExprMatch : public testing::TestWithParam<MatchCase> {};

// The first check is an ASSERT, so a wrong answer ends the case before Match is asked about a
// search that went otherwise.
TEST_P(RegExprMatch, FindsTheFirstMatch) {
  const MatchCase& c = GetParam();
  TRegExpr re(c.pattern);
  ASSERT_EQ(re.Exec(c.input), c.found) << c.pattern << " on " << c.input;
  if (c.found) {
    EXPECT_EQ(re.Match(0), c.whole);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RegExprMatch,
    testing::Values(
        // Patterns as the engine writes them: mid-pattern (?i), \x escapes, escaped punctuation.
        MatchCase{R"(^(?i)[A-Z]{1}\:{1}\\{1})", R"(c:\db\x.fdb)", true, R"(c:\)"},
        MatchCase{R"(^(?i)[A-Z]{1}\:{1}\\{1})", R"(srv:c:\x.fdb)", false, ""},
        MatchCase{R"(^\x5C{2}(?i)[A-Z_\-]+\x5C{1})", R"(\\srv\d\x.gdb)", true, R"(\\srv\)"},
        MatchCase{R"(^(?i)[A-Z_\-]+\@{1})", "srv@vol:x", true, "srv@"},
        MatchCase{R"((\"([^"]|\"\")*\")|(\'([^']|\'\')*\'))", R"(x 'it''s' y)", true, "'it''s'"},
        MatchCase{"[\\x01-\\x20]+", "a \t\r\nb", true, " \t\r\n"},
        MatchCase{"[\\x7B-\\xFF]+", "ab\xE9\xFF", true, "\xE9\xFF"},
        MatchCase{"A", "a", false, ""},
        MatchCase{"(?i)A", "a", true, "a"},
        MatchCase{"a.b", "a\nb", true, "a\nb"},  // "." takes line breaks by default
        MatchCase{"^b", "a\nb", false, ""},      // "^" only at the start of the input
        MatchCase{"a$", "a\n", false, ""},       // "$" only at the very end
        MatchCase{"a+", "baaa", true, "aaa"},
        // Case folding knows the Windows-1252 letters; \w stays ASCII.
        MatchCase{"(?i)\xE9t\xE9", "x\xC9T\xC9", true, "\xC9T\xC9"},
        MatchCase{"(?i)[\xE0-\xFE]+", "\xC0\xC9\xDE", true, "\xC0\xC9\xDE"},
        MatchCase{"(?i)\x9A\x9E", "\x8A\x8E", true, "\x8A\x8E"},
        MatchCase{"\xE9", "\xC9", false, ""},
        MatchCase{"\\w+", "\xE9" "ab", true, "ab"}));

// Valid UTF-8 on both sides is matched character by character whether or
// not either side is ASCII; the expected answers are those of Python's re.
INSTANTIATE_TEST_SUITE_P(
    Utf8LikePython, RegExprMatch,
    testing::Values(
        // A UTF-8 pattern on an ASCII subject.
        MatchCase{"caf\u00E9?", "caf", true, "caf"},
        MatchCase{"x\u0436?", "x", true, "x"},
        MatchCase{"^\u0451*$", "", true, ""},
        MatchCase{"^\u0451*$", "e", false, ""},
        MatchCase{"(?i)\u0416*\\w", "_", true, "_"},
        MatchCase{"a\u20AC?b", "ab", true, "ab"},
        MatchCase{"a\u20AC+b", "ab", false, ""},
        MatchCase{"[\u00E4\u00F6\u00FC]+", "xyz", false, ""},
        MatchCase{"\u00E9", "e", false, ""},
        // A UTF-8 pattern on a UTF-8 subject.
        MatchCase{"caf\u00E9?", "caf \u0436", true, "caf"},
        MatchCase{"caf\u00E9?", "caf\u00E9", true, "caf\u00E9"},
        MatchCase{"^\u0451*$", "\u0451\u0451", true, "\u0451\u0451"},
        MatchCase{"(?i)\u0416*\\w", "\u0436\u0416a", true, "\u0436\u0416a"},
        MatchCase{"a\u20AC?b", "a\u20ACb", true, "a\u20ACb"},
        MatchCase{"[\u00E4\u00F6\u00FC]+", "x\u00F6\u00FCy", true, "\u00F6\u00FC"},
        MatchCase{"[^\u00E4]", "\u00E4", false, ""},
        MatchCase{"[^\u00E4]b", "\u00E4b", false, ""},
        MatchCase{"(?i)\u00C9", "\u00E9", true, "\u00E9"},
        MatchCase{"(?i)\u00E9", "CAF\u00C9", true, "\u00C9"},
        MatchCase{"(?i)stra\u00DFe", "STRASSE", false, ""},
        // An ASCII pattern on a UTF-8 subject.
        MatchCase{"^.$", "\u0436", true, "\u0436"},
        MatchCase{"^..$", "\u0436", false, ""},
        MatchCase{"a.c", "a\u20ACc", true, "a\u20ACc"},
        MatchCase{"\\w+", "Gr\u00F6\u00DFe", true, "Gr\u00F6\u00DFe"},
        MatchCase{"b", "\u00E9b", true, "b"},
        // Code-point escapes, below and above 0xFF.
        MatchCase{"\\x{430}", "\u0430", true, "\u0430"},
        MatchCase{"\\x{430}+", "x\u0430\u0430", true, "\u0430\u0430"},
        MatchCase{"\\x{430}", "a", false, ""},
        MatchCase{"[\\x{400}-\\x{4FF}]+", "abc", false, ""},
        MatchCase{"[\\x{400}-\\x{4FF}]+", "z\u0434\u0430y", true, "\u0434\u0430"},
        MatchCase{"\\x{e9}", "\u00E9", true, "\u00E9"},
        MatchCase{"\\xe9", "caf\u00E9", true, "\u00E9"},
        // ASCII on both sides.
        MatchCase{"(?i)k", "K", true, "K"},
        MatchCase{"ab?", "a", true, "a"},
        MatchCase{"\\W", "a b", true, " "}));

// Valid UTF-8 pattern and input: a character is a UTF-8 character and
// classes and case follow Unicode; otherwise bytes, as before. Positions
// are bytes either way.
TEST(RegExpr, Utf8InputMatchesWholeCharacters) {
  // The positions follow from the UTF-8 lengths. U+540D takes three bytes and the space one, so
  // the G after them is at 5; in the digit case n takes one byte and the degree sign two, so the
  // digit is at 4.
  struct Case {
    const char* pattern;
    const char* input;
    int pos;  // of the whole match, 0 for none
    const char* whole;
  } cases[] = {
      {".", "\u00E9", 1, "\u00E9"},
      {"\\w+", "\u540D Gr\u00F6\u00DFe", 1, "\u540D"},
      {"G\\w+", "\u540D Gr\u00F6\u00DFe", 5, "Gr\u00F6\u00DFe"},
      {"(?i)\u00E4\u03C9", "x\u00C4\u03A9", 2, "\u00C4\u03A9"},
      {"\\d", "n\u00B0\u0663", 4, "\u0663"},        // an Arabic-Indic digit
      {"b", "\u00E9b", 3, "b"},
      {"[^a]", "\u20AC", 1, "\u20AC"},
      {".", "\xE9", 1, "\xE9"},                        // Windows-1252: one byte
      {"\u00E9", "x\u00E9\xFF", 2, "\u00E9"},          // no UTF-8 input: the bytes match
      {"\u00E9", "\xE9", 0, ""},
  };
  for (const Case& c : cases) {
    TRegExpr re(c.pattern);
    EXPECT_EQ(re.Exec(c.input), c.pos > 0) << c.pattern << " on " << c.input;
    if (c.pos > 0) {
      EXPECT_EQ(re.MatchPos(0), c.pos) << c.pattern;
      EXPECT_EQ(re.Match(0), c.whole) << c.pattern;
    }
  }
  struct Replace {
    const char* pattern;
    const char* input;
    const char* result;
  } replaces[] = {{".", "\u00E9", "-"},
                  {"x*", "\u00E9a", "-\u00E9-a-"},
                  {"(?i)\u00DF", "STRA\u00DFE", "STRA-E"},
                  {"\\C", "\u00E9\u00E9", "-\xA9-\xA9"}};  // one byte, and on from the next character
  for (const Replace& c : replaces) {
    TRegExpr re(c.pattern);
    EXPECT_EQ(re.Replace(c.input, "-"), c.result) << c.pattern;
  }
  // A search from inside a character starts at the next one.
  TRegExpr any(".");
  // U+00E9 fills bytes 1 and 2, so offset 2 falls in its middle and the next character is at 3.
  any.SetInputString("\u00E9a");
  ASSERT_TRUE(any.ExecPos(2));
  EXPECT_EQ(any.MatchPos(0), 3);
}

TEST(RegExpr, SubexpressionsReportPositionsAndAbsentParts) {
  TRegExpr re("(a)|(b)(c)?");
  ASSERT_TRUE(re.Exec("xxb"));
  // The count is the number of the last group that took part, not of the groups in the pattern,
  // which are three, nor of those that matched, which is one. Here (b) matched as group 2 and (c)?
  // found nothing.
  EXPECT_EQ(re.SubExprMatchCount(), 2);
  EXPECT_EQ(re.MatchPos(0), 3);
  EXPECT_EQ(re.MatchLen(0), 1);
  // A group that took no part has position and length -1, which tells it from one that matched an
  // empty text; Match gives "" for it, as it does for a number beyond the last group.
  EXPECT_EQ(re.MatchPos(1), -1);
  EXPECT_EQ(re.MatchLen(1), -1);
  EXPECT_EQ(re.Match(1), "");
  EXPECT_EQ(re.Match(2), "b");
  EXPECT_EQ(re.Match(5), "");
  EXPECT_EQ(re.MatchPos(-1), -1);
  // A failed search wipes the result of the one before, so even part 0 is gone.
  EXPECT_FALSE(re.Exec("zzz"));
  EXPECT_EQ(re.SubExprMatchCount(), -1);
  EXPECT_EQ(re.MatchPos(0), -1);
}

TEST(RegExpr, ExecNextWalksThroughEveryMatch) {
  TRegExpr re("o");
  std::vector<int> positions;
  // This is the loop callers use: Exec finds the first match, ExecNext each later one, and the
  // first false ends it.
  for (bool found = re.Exec("foo boo"); found; found = re.ExecNext()) positions.push_back(re.MatchPos(0));
  EXPECT_EQ(positions, (std::vector<int>{2, 3, 6, 7}));
}

TEST(RegExpr, ExecPosStartsAtAnOffset) {
  TRegExpr re("a");
  re.SetInputString("abcabc");
  ASSERT_TRUE(re.ExecPos(2));
  // The position counts from the start of the input, not from the offset given: the search skips
  // the a at 1 and finds the one at 4.
  EXPECT_EQ(re.MatchPos(0), 4);
  EXPECT_FALSE(re.ExecPos(5));
  EXPECT_FALSE(re.ExecPos(8));  // beyond the end + 1
  // Offsets below 1 raise an error, while one too far to the right just answers false.
  EXPECT_THROW(re.ExecPos(0), ERegExpr);
}

// One object runs through all the steps, and each modifier stays as set until it is changed, so
// the order of the lines matters: a step moved elsewhere would run under other modifiers.
TEST(RegExpr, ModifiersChangeTheCompiledPattern) {
  TRegExpr re("a+");
  // With G off the quantifiers are lazy, so a+ is content with one a out of three.
  re.SetModifierG(false);
  ASSERT_TRUE(re.Exec("aaa"));
  EXPECT_EQ(re.Match(0), "a");
  re.SetExpression("^B");
  re.SetModifierG(true);
  EXPECT_FALSE(re.Exec("a\nb"));
  re.SetModifierI(true);
  re.SetModifierM(true);
  ASSERT_TRUE(re.Exec("a\nb"));
  EXPECT_EQ(re.MatchPos(0), 3);
  re.SetModifierS(false);
  re.SetExpression("a.b");
  EXPECT_FALSE(re.Exec("a\nb"));
  // X drops the blanks and the comment from the pattern, which leaves abc.
  re.SetModifierX(true);
  re.SetExpression("a b  c # comment");
  EXPECT_TRUE(re.Exec("xabc"));
}

// With substitute false the replacement goes in as it is, dollar signs included; with true its
// group references are filled in for each match.
struct ReplaceCase {
  std::string pattern, input, replacement;
  bool substitute;
  std::string expected;
};

class RegExprReplace : public testing::TestWithParam<ReplaceCase> {};

TEST_P(RegExprReplace, ReplacesEveryMatch) {
  const ReplaceCase& c = GetParam();
  TRegExpr re(c.pattern);
  EXPECT_EQ(re.Replace(c.input, c.replacement, c.substitute), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegExprReplace,
    testing::Values(ReplaceCase{"a(b)", "xaby", "$1", false, "x$1y"},
                    ReplaceCase{"a(b)", "xabyab", "[$1$0]", true, "x[bab]y[bab]"},
                    ReplaceCase{"a(b)", "xaby", "${1}${0}", true, "xbaby"},
                    ReplaceCase{"a(b)", "xaby", "\\$1${x}$", true, "x$1${x}$y"},
                    ReplaceCase{"(a)|(b)", "ab", "<$2>", true, "<><b>"},
                    ReplaceCase{"x*", "ab", "-", false, "-a-b-"},
                    ReplaceCase{"z", "abc", "-", false, "abc"},
                    ReplaceCase{"b", "", "-", false, ""}));

// As Python's re.sub replaces.
INSTANTIATE_TEST_SUITE_P(
    Utf8LikePython, RegExprReplace,
    testing::Values(ReplaceCase{"x\u0436?", "x", "-", false, "-"},
                    ReplaceCase{"\u00E9?", "a\u00E9", "-", false, "-a--"},
                    ReplaceCase{"x*", "a\u00E9", "-", false, "-a-\u00E9-"},
                    ReplaceCase{"(?i)\u0401", "\u0451x\u0401", "-", false, "-x-"}));

// Two commas side by side enclose an empty piece, which is kept, and the text after the last comma
// is a piece too, so three matches give four.
TEST(RegExpr, SplitAppendsThePiecesBetweenMatches) {
  TRegExpr re(",");
  TStringList pieces;
  re.Split("a,b,,c", pieces);
  ASSERT_EQ(pieces.Count(), 4);
  EXPECT_EQ(pieces[0], "a");
  EXPECT_EQ(pieces[1], "b");
  EXPECT_EQ(pieces[2], "");
  EXPECT_EQ(pieces[3], "c");
}

// The input matters for some faults: "\\x{430}" is a good pattern on UTF-8 input, as the match
// cases show, but fails on the lone byte \xE9, where the pattern is compiled for bytes.
struct ErrorCase {
  std::string pattern;
  std::string message;  // the message begins with this
  std::string input = "abc";
};

class RegExprError : public testing::TestWithParam<ErrorCase> {};

// The object is built before the try, so a constructor that raised would fail the case. Only the
// beginning of the message is compared, which leaves the rest of the wording open.
TEST_P(RegExprError, FaultyPatternsRaiseAtFirstUse) {
  TRegExpr re(GetParam().pattern);
  try {
    re.Exec(GetParam().input);
    FAIL() << "no exception for " << GetParam().pattern;
  } catch (const ERegExpr& e) {
    EXPECT_EQ(std::string(e.what()).substr(0, GetParam().message.size()), GetParam().message);
    EXPECT_STREQ(e.ClassName(), "ERegExpr");
  }
}

INSTANTIATE_TEST_SUITE_P(Patterns, RegExprError,
                         testing::Values(ErrorCase{"(a", "TRegExpr(comp): ParseReg Unmatched ()"},
                                         ErrorCase{"a)", "TRegExpr(comp): ParseReg Unmatched ()"},
                                         ErrorCase{"[a", "TRegExpr(comp): "},
                                         ErrorCase{"a{2,1}", "TRegExpr(comp): "},
                                         // Bytes stay bytes, and hold no code point above 0xFF.
                                         ErrorCase{"(*UTF)a", "TRegExpr(comp): ", "\xE9"},
                                         ErrorCase{"\\x{430}", "TRegExpr(comp): ", "\xE9"},
                                         ErrorCase{"", "TRegExpr(exec): Not Assigned Expression Property"}));

// Runaway backtracking stops at the match limit instead of hanging.
TEST(RegExpr, RunawayPatternStopsWithAnError) {
  // The $ cannot hold before the b, so the engine would try the ways of cutting forty a's into
  // groups, 2^39 for the full run alone.
  TRegExpr re("(a+)+$");
  EXPECT_THROW(re.Exec(std::string(40, 'a') + "b"), ERegExpr);
}

TEST(RegExpr, ExecNextNeedsASuccessfulSearch) {
  TRegExpr re("a");
  try {
    re.ExecNext();
    FAIL();
  } catch (const ERegExpr& e) {
    EXPECT_STREQ(e.what(), "TRegExpr(exec): ExecNext Without Exec[Pos]");
  }
  // A search that found nothing leaves nothing to go on from, so ExecNext raises here as it does
  // on a new object. A walk must therefore stop at the first false.
  EXPECT_FALSE(re.Exec("b"));
  EXPECT_THROW(re.ExecNext(), ERegExpr);
}

// A failed compilation does not spoil the object: setting a new expression replaces the faulty one
// together with its error.
TEST(RegExpr, AFixedExpressionWorksAfterAFaultyOne) {
  TRegExpr re("(a");
  EXPECT_THROW(re.Exec("a"), ERegExpr);
  re.SetExpression("(a)");
  EXPECT_TRUE(re.Exec("a"));
}

}  // namespace
}  // namespace quaver
