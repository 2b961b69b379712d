/*
 * Exercises the SQL scanner and the parser helpers built on it. A small subclass turns a source
 * text into a string of token codes and values, so that scanning can be checked by table;
 * TIbExParser serves for keywords, expected tokens and whole scripts. SetSource comes first, then
 * NextToken moves from token to token until tkEOF. Errors collect in Messages, and OnError is told
 * as well.
 */
#include <gtest/gtest.h>

#include "DBComparer/ib_ex_parser.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"

namespace quaver {
namespace {

// A SQL-layer parser whose scanner a test drives token by token.
class ScanParser : public TCustomSQLParser {
 public:
  // The handler captures this, so a parser must stay where it was built; a copy would still write
  // to the first one's Shown.
  ScanParser() : TCustomSQLParser(nullptr) { OnError = [this](TCustomParser*, const std::string& t) { Shown.push_back(t); }; }
  std::vector<std::string> Shown;
  // Writes each token as its code, adding a value for identifiers, strings and numbers: "a||b"
  // becomes "1:A 17 1:B". Floats are cut to three characters, so 1.500000 reads 1.5.
  std::string Scan(const std::string& text) {
    SetSource(text);
    std::string tokens;
    for (NextToken(); Token() != tkEOF; NextToken()) {
      tokens += (tokens.empty() ? "" : " ") + std::to_string(Token());
      if (Token() == tkIdent) tokens += ":" + TokenText();
      if (Token() == tkString) tokens += ":" + StringValue();
      if (Token() == tkFloat) tokens += ":" + std::to_string(FloatValue()).substr(0, 3);
      if (Token() == tkInteger) tokens += ":" + std::to_string(IntValue());
    }
    return tokens;
  }
  using TCustomParser::Error;
};

TEST(ParserFramework, TokensAsScanned) {
  // The terminator decides what ";" is: code 12 while it ends statements, code 13 once "^" has
  // taken that place. An unclosed string runs to the end of the text. The literal with \x1a is
  // split in two because the escape would otherwise take the following b as a hex digit.
  const struct {
    const char* Terminator;
    const char* Text;
    const char* Tokens;
  } cases[] = {
      {";", "SELECT*FROM", "1:SELECT 10 1:FROM"},
      {";", "a||b", "1:A 17 1:B"},
      {";", "1.5", "2:1.5"},
      {";", ".5", "2:0.5"},
      {";", "x.y", "1:X 15 1:Y"},
      {"^", "a;b^", "1:A 13 1:B 12"},
      {";", "a;b", "1:A 12 1:B"},
      {";", "'it''s'", "3:it's"},
      {";", "'open", "3:open"},
      {";", "a\x1a" "b", "1:A 1:B"},
      {";", "", ""},
      {";", "-- note\r\n/* block */ x", "1:X"},
      {";", "a<>b != c <= >= == < >", "1:A 22 1:B 22 1:C 20 21 23 18 19"},
      {";", "9223372036854775807 4294967296", "4:9223372036854775807 4:4294967296"},
      {";", "1e5", "4:1"},
  };
  for (const auto& c : cases) {
    ScanParser parser;
    parser.SetTerminator(c.Terminator);
    EXPECT_EQ(parser.Scan(c.Text), c.Tokens) << c.Text;
    // None of these texts may leave a message, not even the unclosed string.
    EXPECT_EQ(parser.Messages().Count(), 0) << c.Text;
  }
}

TEST(ParserFramework, InvalidCharactersAreReportedAndSkipped) {
  const struct {
    const char* Text;
    const char* Tokens;
    const char* Message;
    int Line, Column;
  } cases[] = {
      {"a\r\n  ^b", "1:A 1:B", "Invalid char in source text: \"^\".", 2, 3},
      // A lone "!" used to end the text: the rest was silently lost.
      {"a ! b", "1:A 1:B", "Invalid char in source text: \"!\".", 1, 3},
  };
  for (const auto& c : cases) {
    ScanParser parser;
    EXPECT_EQ(parser.Scan(c.Text), c.Tokens);
    ASSERT_EQ(parser.Messages().Count(), 1);
    EXPECT_EQ(parser.Messages().Items(0).Text, c.Message);
    EXPECT_EQ(parser.Messages().Items(0).Line, c.Line);
    EXPECT_EQ(parser.Messages().Items(0).Column, c.Column);
  }
}

// Works on characters instead of tokens. Leading blanks are dropped, nested parentheses are
// matched, and reading stops right after the outer closing one, which leaves x as the current
// character. Text with nothing but blanks gives an empty result.
TEST(ParserFramework, ReadParenthesizedTakesRawText) {
  ScanParser parser;
  parser.SetSource("  (a+(b))x");
  EXPECT_EQ(parser.ReadParenthesized(), "(a+(b))");
  EXPECT_EQ(parser.CurrentChar(), 'x');
  parser.SetSource("   ");
  EXPECT_EQ(parser.ReadParenthesized(), "");
}

TEST(ParserFramework, FirstErrorShownAllRecorded) {
  ScanParser parser;
  parser.ScriptName = "s.sql";
  parser.SetSource("a\r\nb");
  parser.NextToken();
  parser.Error("one");
  parser.NextToken();
  parser.Error("two");
  // OnError runs for the first error alone, with script name and position added to the text.
  // Messages keeps both errors, the second with its bare text and its own line.
  ASSERT_EQ(parser.Shown.size(), 1u);
  EXPECT_EQ(parser.Shown[0], "one\r\nScript: s.sql Line:1 Pos:3\r\n");
  ASSERT_EQ(parser.Messages().Count(), 2);
  EXPECT_EQ(parser.Messages().Items(1).Text, "two");
  EXPECT_EQ(parser.Messages().Items(1).Line, 2);
  EXPECT_EQ(parser.Messages().Items(1).Kind, 2);
}

TEST(ParserFramework, MissingTokenNamesWhatStands) {
  TIbExParser parser(nullptr);
  parser.OnError = [](TCustomParser*, const std::string&) {};
  parser.SetSource("PRICE");
  parser.NextToken();
  // A failed Expect does not move on: the second call still finds PRICE, and both messages name
  // it.
  parser.Expect(tkClose);
  parser.Expect(tkTerminator);
  ASSERT_EQ(parser.Messages().Count(), 2);
  EXPECT_EQ(parser.Messages().Items(0).Text, "Missing: <)> (<Ident>: PRICE)");
  EXPECT_EQ(parser.Messages().Items(1).Text, "Missing: <TERM> (<Ident>: PRICE)");
}

TEST(ParserFramework, EmptyScriptParsesNothing) {
  TDBStructure structure;
  TIbExParser parser(&structure.Objs());
  TStringList lines;
  parser.ParseScript(lines, &structure.Objs());
  parser.FinishParse();
  EXPECT_EQ(parser.Messages().Count(), 0);
  EXPECT_EQ(structure.Objs().Tables.Count(), 0);
}

TEST(ParserFramework, SkipLineStopsAtTheEnd) {
  ScanParser parser;
  parser.SetSource("no line end here");
  parser.SkipLine();  // used to seek CR LF for ever
  EXPECT_EQ(parser.CurrentChar(), 0);
  parser.SetSource("ab\r\ncd");
  // Stops on the carriage return, not behind it, so the line break is still there for the next
  // read.
  parser.SkipLine();
  EXPECT_EQ(parser.CurrentChar(), '\r');
}

TEST(ParserKeywords, SynonymsShareOneCodeNamedByTheLast) {
  TIbExParser parser(nullptr);
  EXPECT_EQ(parser.SymbolName(123), "INTEGER");
  EXPECT_EQ(parser.SymbolName(56), "CHARACTER");
  EXPECT_EQ(parser.SymbolName(1), "<Ident>");
  EXPECT_EQ(parser.SymbolName(18), "\"<\"");
  EXPECT_EQ(parser.SymbolName(250), "<\?\?\?>");
  parser.SetSource("int Integer");
  parser.NextToken();
  EXPECT_EQ(parser.Token(), 123);
  parser.NextToken();
  EXPECT_EQ(parser.Token(), 123);
}

TEST(ParserKeywords, WordsPerServerVersion) {
  const struct {
    TIBSQLServerVersionType Version;
    const char* Word;
    bool Keyword;
  } cases[] = {
      {st_InterBase_5x, "TIME", false},   {st_InterBase_6x, "TIME", true},   {st_FireBird_15, "BOOLEAN", false},
      {st_FireBird_3x, "BOOLEAN", true},  {st_FireBird_2x, "ROLE", false},   {st_InterBase_75p, "FETCH", true},
      {st_InterBase_4x, "CASCADE", false}, {st_InterBase_5x, "CASCADE", true},
  };
  for (const auto& c : cases) {
    TIbExParser parser(nullptr);
    // The version is set after construction but before any token is read; the same word then scans
    // as a keyword or as a plain identifier.
    parser.ServerOptions().SQLServerVersion = c.Version;
    parser.SetSource(c.Word);
    parser.NextToken();
    EXPECT_EQ(parser.Token() != tkIdent, c.Keyword) << c.Word << " " << int(c.Version);
    if (!c.Keyword) {
      EXPECT_EQ(parser.TokenText(), c.Word);
    }
  }
}

}  // namespace
}  // namespace quaver
