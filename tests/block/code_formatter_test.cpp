/*
 * Pins how SQL text is split into tokens and how procedure and trigger bodies are turned into
 * stubs and back. The token tests set InputText, call Tokenize and then read the tokens by index;
 * the stub and split tests go through free functions. Tables pair an input with its exact expected
 * output, so a change of a single blank shows up, while two sample texts and a run of random bytes
 * check that nothing gets lost on the way.
 */
#include "block/code_formatter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

using Lines = std::vector<std::string>;

// Each token as its kind, ":" and its text.
Lines Tokens(const std::string& text) {
  TVLMCodeFormatter formatter;
  formatter.InputText = text;
  formatter.Tokenize();
  Lines tokens;
  for (int i = 0; i < formatter.TokenCount(); ++i)
    tokens.push_back(std::to_string(formatter.TokenKind(i)) + ":" + formatter.Token(i));
  return tokens;
}

// No separator is added between the tokens, so the result equals the input only if blanks and
// comments are tokens too.
std::string Joined(const std::string& text) {
  TVLMCodeFormatter formatter;
  formatter.InputText = text;
  formatter.Tokenize();
  std::string joined;
  for (int i = 0; i < formatter.TokenCount(); ++i) joined += formatter.Token(i);
  return joined;
}

// Holds constructs that mislead a simple scan: a doubled quote, comment marks inside a literal and
// inside a line comment, and a colon before a variable. Nothing follows END, so the text is
// already trimmed.
const std::string Procedure =
    "CREATE PROCEDURE ADD_ITEM (A INTEGER, B VARCHAR(10))\r\n"
    "RETURNS (R INTEGER)\r\n"
    "AS\r\n"
    "DECLARE VARIABLE X INTEGER;\r\n"
    "BEGIN\r\n"
    "  /* keep */\r\n"
    "  X = (SELECT COUNT(*) FROM ITEMS WHERE NAME <> 'it''s /* not */ a comment');\r\n"
    "  -- a line /* with */ marks\r\n"
    "  IF (X >= 1 AND :A != 2) THEN R = X - 1; ELSE R = -X / 2;\r\n"
    "  SUSPEND;\r\n"
    "END";

const std::string Trigger =
    "CREATE TRIGGER ITEMS_BI FOR ITEMS ACTIVE BEFORE INSERT POSITION 0\r\n"
    "AS\r\n"
    "BEGIN\r\n"
    "  IF (NEW.\"Id\" IS NULL) THEN NEW.\"Id\" = GEN_ID(G_ITEMS, 1);\r\n"
    "END";

// Unclosed tokens end differently: a block comment gets its closing mark added, a literal runs to
// the end of the text as it stands, and a quoted identifier stops at the line break, so that the
// quote after y starts another one. A run of blanks, line breaks and control characters is one
// token, of kind 17.
TEST(CodeFormatter, TokenKinds) {
  struct Case {
    std::string text;
    Lines tokens;
  } cases[] = {
      {"Ab_1#$ x", {"2:Ab_1#$", "17: ", "2:x"}},
      {"a.b(c,d):e;f=g", {"2:a", "12:.", "2:b", "7:(", "2:c", "9:,", "2:d", "8:)", "10::", "2:e", "11:;", "2:f",
                          "14:=", "2:g"}},
      {"<> != ! < <= > >=", {"22:<>", "17: ", "22:!=", "17: ", "16:!", "17: ", "25:<", "17: ", "26:<=", "17: ",
                             "23:>", "17: ", "24:>="}},
      {"- -- rest\r\nx", {"5:-", "17: ", "18:-- rest", "17:\r\n", "2:x"}},
      {"a/b/*c*/d", {"2:a", "15:/", "2:b", "13:/*c*/", "2:d"}},
      {"/* open", {"13:/* open*/"}},
      {"'it''s' 'open", {"4:'it''s'", "17: ", "4:'open"}},
      {"\"a\"\"b\" \"x\ny\"", {"3:\"a\"\"b\"", "17: ", "3:\"x", "17:\n", "2:y", "3:\""}},
      {"x\t\x01\x1F+\xE9@", {"2:x", "17:\t\x01\x1F", "16:+", "16:\xE9", "16:@"}},
      {std::string("a\0b", 3), {"2:a", std::string("16:\0", 4), "2:b"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(CodeFormatter, ClearEmptiesTheTokens) {
  TVLMCodeFormatter formatter;
  formatter.InputText = "  -- note\r\n  BEGIN";
  formatter.Tokenize();
  // Tokens 0 to 2 are the leading blanks, the line comment, and the line break together with the
  // blanks after it. An index outside the tokens gives an empty text instead of an error.
  EXPECT_EQ(formatter.Token(3), "BEGIN");
  EXPECT_EQ(formatter.Token(4), "");
  EXPECT_EQ(formatter.Token(-1), "");
  formatter.Clear();
  EXPECT_EQ(formatter.InputText, "");
  EXPECT_EQ(formatter.TokenCount(), 0);
  EXPECT_EQ(formatter.Token(0), "");
}

TEST(CodeFormatter, JoiningTokensGivesTheTextBack) {
  // The last text is an unclosed literal that runs over a line break: nothing is added to it,
  // unlike the block comment below, which gains its closing mark.
  for (const std::string& text : {Procedure, Trigger, std::string("x -- end"), std::string("'a\r\n''b")})
    EXPECT_EQ(Joined(text), text);
  EXPECT_EQ(Joined("a /* b"), "a /* b*/");
}

TEST(CodeFormatter, JoiningTokensOfRandomBytesGivesThemBack) {
  // The seed is fixed, so a failing round number names the same text on each run.
  std::mt19937 random(20261212);
  const std::string alphabet = "'\"-/*!<>=()\r\n \tBEGINDas\x01\x7F\xFF";
  for (int round = 0; round < 3000; ++round) {
    std::string text(random() % 40, ' ');
    // Half of the characters come from the alphabet of quotes, comment marks and keyword letters,
    // which makes unclosed constructs frequent; the others may be any byte, NUL included.
    for (char& c : text) c = random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random() % 256);
    const std::string joined = Joined(text);
    // Only an unterminated block comment adds something: its "*/".
    if (joined != text) {
      EXPECT_EQ(joined, text + "*/") << round;
      EXPECT_NE(text.find("/*"), std::string::npos) << round;
    }
  }
}

// The free routines: stub, and the text the stub restores to. The blanks
// before the final END come back as one line break.
struct StubCase {
  const char* name;
  bool trigger;
  std::string text;
  std::string stub;
  // Differs from text where blanks or a terminator stood around the final END: X = 1; END^ comes
  // back as X = 1;, a line break and END.
  std::string back;
};

const StubCase StubCases[] = {
    {"procedure", false, "CREATE PROCEDURE P AS\r\nDECLARE X INTEGER;\r\nBEGIN\r\n  X = 1;\r\nEND",
     "CREATE PROCEDURE P AS\r\nDECLARE X INTEGER;\r\nBEGIN /*$$VLM$$ \r\n  X = 1;\r\n $$VLM$$*/ EXIT;\r\nEND",
     "CREATE PROCEDURE P AS\r\nDECLARE X INTEGER;\r\nBEGIN\r\n  X = 1;\r\nEND"},
    {"selectable", false, "CREATE PROCEDURE P RETURNS (R INTEGER) AS\r\nBEGIN\r\n  R = 1;\r\nEND",
     "CREATE PROCEDURE P RETURNS (R INTEGER) AS\r\nBEGIN /*$$VLM$$ \r\n  R = 1;\r\n $$VLM$$*/ SUSPEND;\r\nEND",
     "CREATE PROCEDURE P RETURNS (R INTEGER) AS\r\nBEGIN\r\n  R = 1;\r\nEND"},
    {"trigger", true, "CREATE TRIGGER T FOR X AS\r\nBEGIN\r\n  NEW.A = 1;\r\nEND",
     "CREATE TRIGGER T FOR X AS\r\nBEGIN /*$$VLM$$ \r\n  NEW.A = 1;\r\n $$VLM$$*/ POST_EVENT '$$VLM$$';\r\nEND",
     "CREATE TRIGGER T FOR X AS\r\nBEGIN\r\n  NEW.A = 1;\r\nEND"},
    {"block comment stays outside the markers", false, "CREATE PROCEDURE P AS BEGIN X = 1; /* c */ Y = 2; END",
     "CREATE PROCEDURE P AS BEGIN /*$$VLM$$  X = 1;  $$VLM$$*/ /* c */ /*$$VLM$$  Y = 2;  $$VLM$$*/ EXIT;\r\nEND",
     "CREATE PROCEDURE P AS BEGIN X = 1; /* c */ Y = 2;\r\nEND"},
    {"line comment with comment marks", false, "CREATE PROCEDURE P AS BEGIN\r\n-- a /* b */ c\r\nX = 1;\r\nEND",
     "CREATE PROCEDURE P AS BEGIN /*$$VLM$$ \r\n-- a  $$VLM$$*/ /* b */ /*$$VLM$$  c\r\nX = 1;\r\n $$VLM$$*/ "
     "EXIT;\r\nEND",
     "CREATE PROCEDURE P AS BEGIN\r\n-- a /* b */ c\r\nX = 1;\r\nEND"},
    {"literal with comment marks", false, "CREATE PROCEDURE P AS BEGIN X = '*/x/*';\r\nEND",
     "CREATE PROCEDURE P AS BEGIN /*$$VLM$$  X = '*/ /*$$VLM$$ x $$VLM$$*/ /*';\r\n $$VLM$$*/ EXIT;\r\nEND",
     "CREATE PROCEDURE P AS BEGIN X = '*/x/*';\r\nEND"},
    {"quoted identifier with comment marks", false, "CREATE PROCEDURE P AS BEGIN \"A*/\" = 1;\r\nEND",
     "CREATE PROCEDURE P AS BEGIN /*$$VLM$$  \"A*/ /*$$VLM$$ \" = 1;\r\n $$VLM$$*/ EXIT;\r\nEND",
     "CREATE PROCEDURE P AS BEGIN \"A*/\" = 1;\r\nEND"},
    {"terminator after END is dropped", false, "CREATE PROCEDURE P AS BEGIN X = 1; END^\r\n",
     "CREATE PROCEDURE P AS BEGIN /*$$VLM$$  X = 1;  $$VLM$$*/ EXIT;\r\nEND",
     "CREATE PROCEDURE P AS BEGIN X = 1;\r\nEND"},
    {"trigger body right before END", true, "CREATE TRIGGER T FOR X AS BEGIN NEW.A = 1;END",
     "CREATE TRIGGER T FOR X AS BEGIN /*$$VLM$$  NEW.A = 1; $$VLM$$*/ POST_EVENT '$$VLM$$';\r\nEND",
     "CREATE TRIGGER T FOR X AS BEGIN NEW.A = 1;\r\nEND"},
    {"nested blocks: outer BEGIN, last END", false,
     "CREATE PROCEDURE P AS BEGIN IF (1 = 1) THEN BEGIN X = 1; END\r\nEND",
     "CREATE PROCEDURE P AS BEGIN /*$$VLM$$  IF (1 = 1) THEN BEGIN X = 1; END\r\n $$VLM$$*/ EXIT;\r\nEND",
     "CREATE PROCEDURE P AS BEGIN IF (1 = 1) THEN BEGIN X = 1; END\r\nEND"},
};

TEST(CodeFormatter, CommentAndUnComment) {
  for (const StubCase& c : StubCases) {
    const std::string stub = c.trigger ? CommentTriggerBody(c.text) : CommentProcedureBody(c.text);
    EXPECT_EQ(stub, c.stub) << c.name;
    EXPECT_EQ(c.trigger ? UnCommentTriggerBody(stub) : UnCommentProcedureBody(stub), c.back) << c.name;
  }
}

TEST(CodeFormatter, TextsThatStayAsTheyAre) {
  struct Case {
    const char* name;
    bool trigger;
    std::string text;
    std::string result;
  } cases[] = {
      {"no BEGIN", false, "  CREATE PROCEDURE P AS END  ", "CREATE PROCEDURE P AS END"},
      {"no END", false, "CREATE PROCEDURE P AS BEGIN X = 1;", "CREATE PROCEDURE P AS BEGIN X = 1;"},
      {"stub of a procedure", false, "CREATE PROCEDURE P AS BEGIN /* old */ exit ; END",
       "CREATE PROCEDURE P AS BEGIN /* old */ exit ; END"},
      {"stub of a selectable procedure", false, "CREATE PROCEDURE P RETURNS (R INT) AS BEGIN SUSPEND; END",
       "CREATE PROCEDURE P RETURNS (R INT) AS BEGIN SUSPEND; END"},
      {"stub of a trigger", true, "CREATE TRIGGER T FOR X AS BEGIN POST_EVENT\r\n'$$VLM$$'; END",
       "CREATE TRIGGER T FOR X AS BEGIN POST_EVENT\r\n'$$VLM$$'; END"},
      {"blank body gets the placeholder", false, "CREATE PROCEDURE P AS BEGIN END",
       "CREATE PROCEDURE P AS BEGIN EXIT;\r\nEND"},
      {"generated stubs are stubs", false, StubCases[0].stub, StubCases[0].stub},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.trigger ? CommentTriggerBody(c.text) : CommentProcedureBody(c.text), c.result) << c.name;
  }
  // Without markers uncommenting only trims, so a blank body keeps its placeholder.
  EXPECT_EQ(UnCommentProcedureBody(" CREATE PROCEDURE P AS BEGIN EXIT;\r\nEND\r\n"),
            "CREATE PROCEDURE P AS BEGIN EXIT;\r\nEND");
}

TEST(CodeFormatter, CommentedThenUnCommentedGivesTheTrimmedText) {
  for (const auto& [text, trigger] : {std::pair{Procedure, false}, {Trigger, true}}) {
    // The outer blanks are lost in the stub and do not come back, hence the comparison with text
    // and not with padded.
    const std::string padded = "\r\n  " + text + "\r\n\r\n";
    const std::string stub = trigger ? CommentTriggerBody(padded) : CommentProcedureBody(padded);
    EXPECT_NE(stub, text);
    EXPECT_EQ(trigger ? UnCommentTriggerBody(stub) : UnCommentProcedureBody(stub), text);
  }
}

// The keywords RETURNS and AS belong to no part; blanks after them go to the part that follows,
// and trailing blanks stay with the part before. Absent parameters or results come back empty,
// while without declarations the third part is just the blank between AS and BEGIN.
TEST(CodeFormatter, SplitProcedureText) {
  struct Case {
    std::string text;
    Lines parts;  // params, returns, declarations, body
  } cases[] = {
      {Procedure,
       {"(A INTEGER, B VARCHAR(10))\r\n", " (R INTEGER)\r\n", "\r\nDECLARE VARIABLE X INTEGER;\r\n",
        Procedure.substr(Procedure.find("BEGIN"))}},
      {"CREATE PROCEDURE P AS BEGIN EXIT; END", {"", "", " ", "BEGIN EXIT; END"}},
      {"create procedure p (a int) as begin end", {"(a int) ", "", " ", "begin end"}},
      {"CREATE PROCEDURE P RETURNS (R INT) AS DECLARE X INT; BEGIN END",
       {"", " (R INT) ", " DECLARE X INT; ", "BEGIN END"}},
  };
  for (const Case& c : cases) {
    Lines parts(4);
    SplitProcedureText(c.text, parts[0], parts[1], parts[2], parts[3]);
    EXPECT_EQ(parts, c.parts) << c.text;
  }
}

TEST(CodeFormatter, SplitWithoutBeginOrAsIsAListIndexError) {
  for (const char* text : {"CREATE PROCEDURE P AS EXIT;", "CREATE PROCEDURE P BEGIN EXIT; END", ""}) {
    std::string params, returns, declarations, body;
    EXPECT_THROW(SplitProcedureText(text, params, returns, declarations, body), EListError) << text;
  }
  // The shared formatter is cleared after a failure too.
  std::string params, returns, declarations, body;
  SplitProcedureText("CREATE PROCEDURE Q AS BEGIN END", params, returns, declarations, body);
  EXPECT_EQ(body, "BEGIN END");
}

}  // namespace
}  // namespace quaver
