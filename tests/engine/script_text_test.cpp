/*
 * Checks the helpers that work on statement text before it is run or shown: dropping comments,
 * taking quotes off, finding quoted literals, trimming blank lines at the top and closing a line
 * comment left open. Most cases sit in tables of input and expected output. The common thread is
 * that quotes and comment marks count only where SQL would read them as such.
 */
#include "engine/script_text.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

struct StripCase {
  std::string text;
  bool stripLineComments;
  std::string expected;
};

class StripCommentsCases : public testing::TestWithParam<StripCase> {};

TEST_P(StripCommentsCases, DropsCommentsOutsideQuotes) {
  const StripCase& c = GetParam();
  EXPECT_EQ(StripComments(c.text, c.stripLineComments), c.expected);
  // Without a copy exactly where nothing goes.
  std::string stripped;
  // This overload returns a reference either to the text passed in or to the buffer, so both must
  // outlive the result. Comparing addresses shows which one came back.
  const std::string& shown = StripComments(c.text, c.stripLineComments, stripped);
  EXPECT_EQ(shown, c.expected);
  EXPECT_EQ(&shown == &c.text, c.expected == c.text);
}

// A NUL ends the text: of the eight bytes in that case only the "a" before it is kept. A dropped
// line comment leaves its line break in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripCommentsCases,
    testing::Values(StripCase{"a/* c */b", false, "a b"},
                    StripCase{"a /* c */b/**/(c/**/)/**/'d'/**/'e'-/**/-f|/**/|q/**/'g'", false,
                              "a b(c)'d' 'e'- -f| |q 'g'"},
                    StripCase{"select '/* x */' from t /* c */", false, "select '/* x */' from t "},
                    StripCase{"select \"a--b\" -- note\r\nfrom t", true, "select \"a--b\" \r\nfrom t"},
                    StripCase{"select 1 -- note\nfrom t", false, "select 1 -- note\nfrom t"},
                    // A line comment that stays is read as one all the same: a
                    // quote or comment mark in it opens nothing.
                    StripCase{"select 1 -- it's\nfrom /* c */t", false, "select 1 -- it's\nfrom t"},
                    StripCase{"-- a /* b\nc /* d */e", false, "-- a /* b\nc e"},
                    StripCase{"'it''s /* no */' /**/x", true, "'it''s /* no */' x"},
                    StripCase{"\"a\"\"/*\" /*c*/", false, "\"a\"\"/*\" "},
                    StripCase{"a /* unclosed", false, "a "},
                    StripCase{"/*/ b */c", false, "c"},  // the opening "*" does not close
                    StripCase{"'unclosed /* x", false, "'unclosed /* x"},
                    StripCase{"a-b--c", true, "a-b"},
                    StripCase{"a/b*c-", true, "a/b*c-"},
                    StripCase{std::string("a\0/* */b", 8), false, "a"},
                    // Alternative literals: quotes and comment marks inside are text.
                    StripCase{"q'!it's /* no */!' /*c*/x", true, "q'!it's /* no */!' x"},
                    StripCase{"Q'(a-- x)' ')' --c", true, "Q'(a-- x)' ')' "},
                    StripCase{"q'<'>' /**/", false, "q'<'>' "},
                    StripCase{"q'{ /* unclosed", false, "q'{ /* unclosed"},
                    StripCase{"q'", false, "q'"},
                    // A q that ends a word starts no such literal.
                    StripCase{"aq'!x/* c */!'", false, "aq'!x/* c */!'"},
                    StripCase{"", true, ""}));

// Only text that starts with the given quote is changed. It is read up to the closing quote, or to
// the end if there is none, and whatever follows the closing quote is dropped.
struct DequoteCase {
  std::string text;
  char quote;
  std::string expected;
};

class DequoteCases : public testing::TestWithParam<DequoteCase> {};

TEST_P(DequoteCases, RemovesTheQuotes) {
  EXPECT_EQ(DequoteString(GetParam().text, GetParam().quote), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DequoteCases,
                         testing::Values(DequoteCase{"'it''s' more words", '\'', "it's"},
                                         DequoteCase{"\"open", '"', "open"},
                                         DequoteCase{"plain", '"', "plain"},
                                         DequoteCase{"'a'", '"', "'a'"},
                                         DequoteCase{"\"\"", '"', ""},
                                         DequoteCase{"\"", '"', ""},
                                         DequoteCase{"", '"', ""}));

// Positions count from 1, and nextPos is the one right after the closing quote, ready to be passed
// in as the next start: 'db.fdb' fills 9 to 16, so the search for the user name goes on at 17. An
// empty literal and no literal both return "", and only nextPos tells them apart. A start below 1
// searches from the beginning.
struct LiteralCase {
  std::string text;
  int pos;
  std::string expected;
  int nextPos;  // 99 when it must stay unchanged
};

class QuotedLiteral : public testing::TestWithParam<LiteralCase> {};

TEST_P(QuotedLiteral, FindsTheFirstLiteral) {
  int nextPos = 99;
  EXPECT_EQ(ExtractQuotedLiteral(GetParam().text, GetParam().pos, nextPos), GetParam().expected);
  EXPECT_EQ(nextPos, GetParam().nextPos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedLiteral,
    testing::Values(LiteralCase{"CONNECT 'db.fdb' USER 'SYSDBA'", 1, "db.fdb", 17},
                    LiteralCase{"CONNECT 'db.fdb' USER 'SYSDBA'", 17, "SYSDBA", 31},
                    LiteralCase{"x \"a\"\"b\" y", 1, "a\"b", 9},
                    LiteralCase{"'it''s'", 1, "it's", 8},
                    LiteralCase{"\"it''s\"", 1, "it''s", 8},  // only its own kind of quote is undoubled
                    LiteralCase{"''", 1, "", 3},
                    LiteralCase{"no literal", 1, "", 99},
                    LiteralCase{"'unclosed", 1, "", 99},
                    LiteralCase{"'a'", 40, "", 99},
                    LiteralCase{"'a'", -5, "a", 4}));

// Lines of blanks and tabs count as blank. What is left comes back with CR LF after every line,
// the last included, while text of blank lines alone becomes empty.
TEST(StripLeadingBlankLines, DropsBlankLinesAtTheTopOnly) {
  std::string text = "\r\n  \n\t\nx\n\ny";
  StripLeadingBlankLines(text);
  EXPECT_EQ(text, "x\r\n\r\ny\r\n");
  text = " \r\n\r\n";
  StripLeadingBlankLines(text);
  EXPECT_EQ(text, "");
}

// Text appended after an open line comment would become part of it, so CloseLineComment adds the
// given line break then, and only then. A comment already followed by a line break needs none.
TEST(EndsInLineComment, OnlyAnOpenLineCommentAtTheEnd) {
  const std::pair<const char*, bool> cases[] = {
      {"(value > 0)", false},
      {"check (value > 0) -- positive", true},
      {"default 0 -- zero\n", false},
      {"computed by (b1 || b2) -- a\r\n-- b", true},
      {"default '--'", false},
      {"default \"a--b\"", false},
      {"default q'{--}'", false},
      {"(a /* -- */)", false},
      {"", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(EndsInLineComment(text), expected) << text;
    EXPECT_EQ(CloseLineComment(text, "\r\n"), expected ? std::string(text) + "\r\n" : std::string(text)) << text;
  }
}

}  // namespace
}  // namespace quaver
