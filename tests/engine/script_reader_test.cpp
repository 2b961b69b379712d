#include "engine/script_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/handle_stream64.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

struct TToken {
  int Type;
  std::string Text;
  bool operator==(const TToken&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TToken& token) {
  return out << token.Type << ":[" << token.Text << "]";
}

// Every token of the script, read in chunks of the given size, inside a
// statement (so blanks and comments come with their text).
// With the accumulator, its text comes last as a token of type 0.
std::vector<TToken> Tokens(const std::string& script, const std::string& terminator = ";",
                           int64_t chunkSize = ScriptChunkSize, bool withAccumulator = false) {
  TScriptReader reader;
  reader.Terminator = terminator;
  std::vector<TToken> tokens;
  if (!reader.Start(std::make_unique<TTextScriptSource>(script, chunkSize))) return tokens;
  reader.InStatement = true;
  reader.KeepTerminator = true;
  do {
    reader.NextToken();
    tokens.push_back({reader.TokenType, reader.TokenText});
  } while (reader.TokenType != ttEnd);
  if (withAccumulator) tokens.push_back({0, reader.Accumulator});
  return tokens;
}

TEST(ScriptReader, CutsTokensByTheirFirstCharacter) {
  using V = std::vector<TToken>;
  // Quoted runs, comments and terminators, with doubled quotes and partial
  // terminator matches.
  EXPECT_EQ(Tokens("SELECT 'a;''b' FROM \"T\"\"x\";"),
            (V{{5, "SELECT"}, {2, "'a;''b'"}, {5, "FROM"}, {3, "\"T\"\"x\""}, {4, ";"}, {1, ""}}));
  EXPECT_EQ(Tokens("a -- c;\r\nb /* x; */ c"), (V{{5, "a"}, {5, "b"}, {5, "c"}, {1, ""}}));
  EXPECT_EQ(Tokens("x ^ y; z ^^", "^^"), (V{{5, "x"}, {5, "^"}, {5, "y"}, {5, ";"}, {5, "z"}, {4, "^^"}, {1, ""}}));
  EXPECT_EQ(Tokens("(a)`/b{c {$IF 'x}'} :p -1", ";"),
            (V{{14, "("}, {5, "a"}, {14, ")"}, {14, "`"}, {14, "/"}, {5, "b"}, {14, "{"}, {5, "c"},
               {10, "{$IF 'x}'}"}, {5, ":"}, {5, "p"}, {5, "-"}, {5, "1"}, {1, ""}}));
  EXPECT_EQ(Tokens("#\xE4x+ y"), (V{{5, "#\xE4"}, {5, "x"}, {5, "+"}, {5, "y"}, {1, ""}}));
}

TEST(ScriptReader, AlternativeLiteralsAreOneString) {
  using V = std::vector<TToken>;
  const struct {
    const char* Script;
    const char* Terminator;
    V Expected;
  } cases[] = {
      {"x q'{a;b}';", ";", {{5, "x"}, {2, "q'{a;b}'"}, {4, ";"}, {1, ""}}},
      {"Q'!it's!' q'(x ^ y)'^", "^", {{2, "Q'!it's!'"}, {2, "q'(x ^ y)'"}, {4, "^"}, {1, ""}}},
      {"q'[-- /* ]'x", ";", {{2, "q'[-- /* ]'"}, {5, "x"}, {1, ""}}},
      {"q'<a>b>'", ";", {{2, "q'<a>b>'"}, {1, ""}}},
      // Only the closer followed by a quote ends it; "'" itself may be the closer.
      {"q'''a'';", ";", {{2, "q'''a''"}, {4, ";"}, {1, ""}}},
      // A q inside a word, or without a quote, is a word.
      {"aq'x' q", ";", {{5, "aq"}, {2, "'x'"}, {5, "q"}, {1, ""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.Script, c.Terminator), c.Expected) << c.Script;
  // Cut short by the end of the script, in the middle or right after the opening quote.
  for (const char* script : {"q'{a;", "q'"}) {
    TScriptReader reader;
    ASSERT_TRUE(reader.Start(std::make_unique<TTextScriptSource>(script)));
    reader.NextToken();
    EXPECT_EQ(reader.TokenType, ttString) << script;
    EXPECT_EQ(reader.TokenText, script);
    EXPECT_STREQ(reader.Unclosed, "string") << script;
  }
}

TEST(ScriptReader, UnclosedMarksRunToTheEnd) {
  using V = std::vector<TToken>;
  EXPECT_EQ(Tokens("a 'open"), (V{{5, "a"}, {2, "'open"}, {1, ""}}));
  EXPECT_EQ(Tokens("a {$IF x"), (V{{5, "a"}, {10, "{$IF x}"}, {1, ""}}));
  TScriptReader reader;
  ASSERT_TRUE(reader.Start(std::make_unique<TTextScriptSource>("a /* open")));
  reader.InStatement = true;
  reader.NextToken();
  reader.NextToken();
  EXPECT_EQ(reader.TokenType, ttEnd);
  EXPECT_EQ(reader.Accumulator, "a /* open*/");
}

TEST(ScriptReader, CountsDepthAsWordsAndParameters) {
  TScriptReader reader;
  ASSERT_TRUE(reader.Start(std::make_unique<TTextScriptSource>("AS begin BEGIN end ':x' x = :y")));
  std::vector<int> depths;
  do {
    reader.NextToken();
    depths.push_back(reader.Depth);
  } while (reader.TokenType != ttEnd);
  EXPECT_EQ(reader.AsCount, 1);
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_TRUE(reader.HasParams);
}

TEST(ScriptReader, CountsPositionsAndLines) {
  TScriptReader reader;
  ASSERT_TRUE(reader.Start(std::make_unique<TTextScriptSource>("ab\r\ncd\nef\r\n")));
  // The counter grows when the CR becomes the current character, right after
  // the token before it; a bare LF does not count.
  reader.NextToken();
  EXPECT_EQ(reader.Position - reader.TokenLength(), 1);
  EXPECT_EQ(reader.Line, 2);
  reader.NextToken();
  EXPECT_EQ(reader.Position - reader.TokenLength(), 5);
  EXPECT_EQ(reader.Line, 2);
  reader.NextToken();
  EXPECT_EQ(reader.Position - reader.TokenLength(), 8);
  EXPECT_EQ(reader.Line, 3);
}

TEST(ScriptReader, ScriptTextSkipsALeadingByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(Tokens(bom + "A;"), Tokens("A;"));
  EXPECT_EQ(Tokens(bom + "A;", ";", 2), Tokens("A;"));
  EXPECT_TRUE(Tokens(bom).size() <= 1u);
  EXPECT_NE(Tokens("A" + bom + ";"), Tokens("A;"));
}

TEST(ScriptReader, EmptyScriptHasNoFirstChunk) {
  TScriptReader reader;
  EXPECT_FALSE(reader.Start(std::make_unique<TTextScriptSource>("")));
  EXPECT_TRUE(reader.AtEnd());
}

// Every chunk boundary falls somewhere inside these scripts when they are
// read in chunks of one, two or three characters: the tokens must be those
// of the script read in one piece.
TEST(ScriptReader, ChunkBoundariesChangeNothing) {
  const struct {
    std::string Script;
    std::string Terminator;
  } scripts[] = {
      {"CREATE TABLE T (A VARCHAR(10)); -- note;\r\nINSERT INTO T VALUES ('it''s;');/* a; */ SELECT :p FROM T;", ";"},
      {"{$IFEXISTS TABLE 'x}y'} SET TERM ^^ ; CREATE PROCEDURE P AS BEGIN x = 1; END ^^ SET TERM ; ^^", "^^"},
      {"a--b\r\n/**/c\"d\"\"e\"'f''g'{${}#\xE9\xE9 - / { ` ( ) ;", ";"},
      {"a \r\n\r\n    \t  b\r\n\r\n  c", ";"},
  };
  for (const auto& [script, terminator] : scripts) {
    const auto whole = Tokens(script, terminator, 1 << 20, true);
    EXPECT_EQ(whole.back().Text, script);
    for (int64_t size : {1, 2, 3, 7})
      EXPECT_EQ(Tokens(script, terminator, size, true), whole) << script << " / " << size;
  }
}

// The real chunk size: the chunk boundaries at 256,000 and 512,000 fall
// inside a block comment, a string and a statement.
TEST(ScriptReader, ChunkBoundaryOfTheRealSize) {
  std::string script;
  const auto padTo = [&script](size_t target) {
    while (script.size() + 40 < target) script += "INSERT INTO T VALUES (1, 'x');\r\n";
    script.append(target - script.size(), ' ');
  };
  padTo(ScriptChunkSize - 3);
  script += "/* across; */ INSERT INTO T VALUES (2, 'y');\r\n";
  padTo(2 * ScriptChunkSize - 30);
  script += "INSERT INTO T VALUES (3, 'across '' the ; boundary');\r\n";
  const auto chunked = Tokens(script, ";", ScriptChunkSize, true);
  EXPECT_EQ(chunked, Tokens(script, ";", static_cast<int64_t>(script.size()), true));
  EXPECT_EQ(chunked.back().Text, script);
  EXPECT_NE(std::find(chunked.begin(), chunked.end(), TToken{2, "'across '' the ; boundary'"}), chunked.end());
}

TEST(ScriptReader, NulBytesReadAsBlanks) {
  using V = std::vector<TToken>;
  EXPECT_EQ(Tokens(std::string("a\0b;", 4)), (V{{5, "a"}, {5, "b"}, {4, ";"}, {1, ""}}));
}

// Positions are 64-bit: a statement that starts beyond 2 GiB of a file is
// found at its true position. The file is sparse, so its zero bytes take no
// disk space; they read as blanks.
TEST(ScriptReader, PositionsBeyondTwoGiB) {
  test::TempDir dir;
  const std::string path = dir.File("big.sql");
  const int64_t gap = (int64_t{1} << 31) + 5;
  {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "SELECT 1;", 9, gap), 9);
    ::close(fd);
  }
  TFileStream64 file(path, fmOpenRead | fmShareDenyWrite);
  TScriptReader reader;
  ASSERT_TRUE(reader.Start(std::make_unique<TStreamScriptSource>(file)));
  reader.NextToken();
  EXPECT_EQ(reader.TokenText, "SELECT");
  EXPECT_EQ(reader.Position - reader.TokenLength(), gap + 1);
  EXPECT_TRUE(reader.Accumulator.size() < 16);
}

}  // namespace
}  // namespace quaver
