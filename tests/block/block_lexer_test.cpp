/*
 * Checks how block text is cut into tokens, and how positions, line numbers and the token size
 * limit behave. Scan registers the SQL keywords and then the block keywords, runs a lexer until
 * tkEndOfText and returns what it saw, so most tests compare plain lists. The tests of positions,
 * lines and limits build the lexer directly with no keyword list, since token codes other than the
 * end do not matter to them.
 */
#include "block/block_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block/parse_context.h"
#include "block/parser_keywords.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// Start counts characters from 1. Equality covers all three members, so a test fails on a wrong
// position as well as on a wrong code or text.
struct Tok {
  int Code;
  std::string Text;
  int Start;
  bool operator==(const Tok&) const = default;
};

// Lets GoogleTest print tokens readably when two lists differ.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << "{" << t.Code << ", \"" << t.Text << "\", " << t.Start << "}";
}

// The end token is not part of the result, so a text of comments only gives an empty list. The
// lexer holds a pointer to the keyword list, which is declared first and therefore outlives it.
std::vector<Tok> Scan(const std::string& text, int dialect = 3, int serverVersion = svUnknown) {
  TKeywordList keywords;
  RegisterSQLKeywords(keywords, serverVersion, dialect);
  RegisterBlockKeywords(keywords);
  TBlockLexer lexer(text, dialect, serverVersion, &keywords);
  std::vector<Tok> out;
  for (;;) {
    TBlockToken t = lexer.NextToken();
    if (t.Code == tkEndOfText) return out;
    out.push_back({t.Code, t.Text, t.Start});
  }
}

TEST(BlockLexer, TokensAndPositions) {
  struct Case {
    std::string Text;
    std::vector<Tok> Expected;
  };
  // Positions count both characters of a line break: in the first case BEGIN takes 1 to 5, CR LF 6
  // and 7, two blanks 8 and 9, so X starts at 10. Strings keep their quotes and may span lines,
  // whereas an unclosed one becomes a loose word. An unclosed comment swallows the rest of the
  // text, and a quote inside a comment opens no string.
  const std::vector<Case> cases = {
      {"BEGIN\r\n  X = 1;", {{264, "BEGIN", 1}, {tkIdent, "X", 10}, {'=', "=", 12}, {tkIntNum, "1", 14}, {';', ";", 15}}},
      {"'It''s'", {{tkString, "'It''s'", 1}}},
      {"1. .5 2e+-3 1.e", {{tkFloatNum, "1.", 1}, {tkFloatNum, ".5", 4}, {tkFloatNum, "2e+-3", 7}, {tkFloatNum, "1.e", 13}}},
      {"a.=b", {{tkIdent, "a", 1}, {tkAppend, ".=", 2}, {tkIdent, "b", 4}}},
      {"a.b", {{tkIdent, "a", 1}, {'.', ".", 2}, {tkIdent, "b", 3}}},
      {"@x", {{tkLooseWord, "@x", 1}}},
      {"a /* a * b */ b", {{tkIdent, "a", 1}, {tkIdent, "b", 15}}},
      {"a -- rest of line\r\nb", {{tkIdent, "a", 1}, {tkIdent, "b", 20}}},
      {"a /* never closed\r\n b", {{tkIdent, "a", 1}}},
      {"/*'Tis*/ a -- don't\r\nb", {{tkIdent, "a", 10}, {tkIdent, "b", 22}}},
      {"|| >= <= <> != ~= ^= !> ~> ^> !< ~< ^< ==",
       {{tkConcat, "||", 1}, {tkGreaterEqual, ">=", 4}, {tkLessEqual, "<=", 7}, {tkNotEqual, "<>", 10},
        {tkNotEqual, "!=", 13}, {tkNotEqual, "~=", 16}, {tkNotEqual, "^=", 19}, {tkNotGreater, "!>", 22},
        {tkNotGreater, "~>", 25}, {tkNotGreater, "^>", 28}, {tkNotLess, "!<", 31}, {tkNotLess, "~<", 34},
        {tkNotLess, "^<", 37}, {tkDoubleEqual, "==", 40}}},
      {"select Sel_1 _x {a}", {{338, "select", 1}, {tkIdent, "Sel_1", 8}, {tkIdent, "_x", 14}, {tkIdent, "{a}", 17}}},
      {"x = 'open", {{tkIdent, "x", 1}, {'=', "=", 3}, {tkLooseWord, "'open", 5}}},
      {"'a\r\nb'", {{tkString, "'a\r\nb'", 1}}},
      {"A*B", {{tkIdent, "A", 1}, {'*', "*", 2}, {tkIdent, "B", 3}}},
      {"12 $v", {{tkIntNum, "12", 1}, {tkLooseWord, "$v", 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Scan(c.Text), c.Expected) << c.Text;
}

TEST(BlockLexer, SingleLineGivesSamePositionsWithOrWithoutLineBreak) {
  EXPECT_EQ(Scan("IF (X = 1) THEN"), Scan("IF (X = 1) THEN\r\n"));
}

// The quotes stay in the token text either way; the dialect changes only the code.
TEST(BlockLexer, DoubleQuotedNameDependsOnDialect) {
  EXPECT_EQ(Scan("\"Name\"", 3), (std::vector<Tok>{{tkIdent, "\"Name\"", 1}}));
  EXPECT_EQ(Scan("\"Name\"", 1), (std::vector<Tok>{{tkString, "\"Name\"", 1}}));
}

// The rule is no simple threshold: svFB20 accepts the word, while svFB21 treats it as loose again.
TEST(BlockLexer, DollarWordsAreIdentifiersForSomeServers) {
  for (int sv : {svFB15, svYA10, svFB20}) EXPECT_EQ(Scan("$x", 3, sv)[0].Code, tkIdent) << sv;
  for (int sv : {svUnknown, svIB5x, svFB21}) EXPECT_EQ(Scan("$x", 3, sv)[0].Code, tkLooseWord) << sv;
}

// A word that is no keyword for the given server or dialect comes back as an ordinary identifier.
// Lookup ignores case, as the lowercase words show.
TEST(BlockLexer, KeywordsFollowServerVersionAndDialect) {
  EXPECT_EQ(Scan("TIME", 3)[0].Code, 382);
  EXPECT_EQ(Scan("TIME", 1)[0].Code, tkIdent);
  EXPECT_EQ(Scan("rows", 3, svFB15)[0].Code, tkIdent);
  EXPECT_EQ(Scan("rows", 3, svFB20)[0].Code, 405);
  EXPECT_EQ(Scan("vlmblock", 3, svUnknown)[0].Code, 452);
}

// The argument counts back from the newest token, which is 1. The twelve tokens start at 1, 3, 5
// and so on up to 23, so 9 steps back to 23 - 2 * 8 = 7. An argument of 10, or a call before any
// token was read, gives -1.
TEST(BlockLexer, TokenPosListsTheLastTenStarts) {
  TBlockLexer lexer("a b c d e f g h i j k l", 3, 0, nullptr);
  EXPECT_EQ(lexer.TokenPos(1), -1);
  for (int i = 0; i < 12; ++i) lexer.NextToken();
  EXPECT_EQ(lexer.TokenPos(1), 23);  // l
  EXPECT_EQ(lexer.TokenPos(9), 7);   // d
  EXPECT_EQ(lexer.TokenPos(10), -1);
}

// The closing CR LF counts towards the position but does not open a third line.
TEST(BlockLexer, PositionCountsCrLfAsTwo) {
  TBlockLexer lexer("a\r\nb\r\n", 3, 0, nullptr);
  while (lexer.NextToken().Code != tkEndOfText) {
  }
  EXPECT_EQ(lexer.Position(), 6);
  EXPECT_EQ(lexer.LineNo(), 2);
}

// Lines end at CR LF only; the line number is that of the last character
// consumed.
TEST(BlockLexer, LineNumbersCountCrLfLines) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0}, {"a", 1}, {"a\nb\nc", 1}, {"a\rb", 1}, {"a\r\nb", 2}, {"a\r\n\r\nb\r\n", 3},
  };
  for (const auto& [text, lines] : cases) {
    TBlockLexer lexer(text, 3, 0, nullptr);
    while (lexer.NextToken().Code != tkEndOfText) {
    }
    EXPECT_EQ(lexer.LineNo(), lines) << text;
  }
  TBlockLexer lexer("a\r\nb c\r\nd", 3, 0, nullptr);
  // After c the line is still 2, because the break behind it has not been consumed yet.
  const int expected[] = {1, 2, 2, 3};
  for (int line : expected) {
    lexer.NextToken();
    EXPECT_EQ(lexer.LineNo(), line);
  }
}

TEST(BlockLexer, OverlongTokenIsAResourceError) {
  // This is the longest run that passes. The quotes of a string count: 65534 characters between
  // two quotes make 65536 and pass, one more fails.
  const std::string longest(65536, 'x');
  const std::string digits(65536, '1');
  const struct {
    std::string Text;
    bool Fails;
  } cases[] = {
      {"'" + longest.substr(2) + "'", false},
      {"'" + longest.substr(1) + "'", true},
      {"'" + std::string(70000, 'x') + "'", true},
      {"'" + std::string(70000, 'x'), true},
      {"'" + std::string(70000, '\'') + "'", true},
      {longest, false},
      {longest + "y", true},
      {digits + "1", true},
      {"1." + digits, true},
      // Comments are runs of their own: their first run is the token.
      {"/*" + longest + "*/", false},
      {"/*" + longest + "y*/", true},
      {"/*" + longest + "y", true},
      {"--" + longest + "y\r\nx", true},
  };
  // Each text is read to its end: getting there is right for the passing cases, and the exception
  // for the others. The messages show ten characters of the text to stay readable.
  for (const auto& c : cases) {
    TBlockLexer lexer(c.Text, 3, 0, nullptr);
    try {
      while (lexer.NextToken().Code != tkEndOfText) {
      }
      EXPECT_FALSE(c.Fails) << c.Text.substr(0, 10) << " of " << c.Text.size();
    } catch (const Exception& e) {
      EXPECT_TRUE(c.Fails) << c.Text.substr(0, 10) << " of " << c.Text.size();
      EXPECT_STREQ(e.what(), "LexLib: match stack overflow");
    }
  }
}

}  // namespace
}  // namespace quaver
