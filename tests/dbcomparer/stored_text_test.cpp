// Stored texts over several lines, of every kind that keeps one: a database
// built by isql-fb, its isql-fb -x script, and that script saved with CR LF
// differ only in their line ends, which are no difference.
#include <gtest/gtest.h>

#include "DBComparer/stored_text.h"

#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"
#include "tests/support/structure/round_trip.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(StoredTexts, LineEndsAloneAreNoDifference) {
  UseTestFirebirdRoot();
  TempDir dir;
  const std::string database = dir.File("lf.fdb");
  CreateTestDatabase(database);
  RunIsqlFb("-bail -i " + (SourceDir() / "tests/support/fixtures/compare/line_ends.sql").string() + " " + database);
  const std::string lf = dir.File("lf.sql"), crlf = dir.File("crlf.sql");
  WriteFile(lf, IsqlMetadata(database));
  WriteFile(crlf, WithCrLf(ReadFile(lf)));
  const struct {
    StructureSource Master, Target;
  } pairs[] = {
      {StructureSource::Live(database), StructureSource::Script(crlf)},
      {StructureSource::Script(crlf), StructureSource::Live(database)},
      {StructureSource::Script(lf), StructureSource::Script(crlf)},
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.Master.Path + " against " + pair.Target.Path);
    StructureComparison comparison;
    ASSERT_TRUE(comparison.Run(pair.Master, pair.Target)) << testing::PrintToString(comparison.Errors);
    EXPECT_EQ(comparison.Changes(), std::vector<std::string>{});
  }
}

// Code's CR LF become LF; a literal's stay, wherever quotes and comments
// stand.
TEST(StoredTexts, CodeTakesLineFeeds) {
  const struct {
    const char* Code;
    const char* Result;
  } cases[] = {
      {"BEGIN\r\n  EXIT;\r\nEND", "BEGIN\n  EXIT;\nEND"},
      {"S = 'a\r\nb';\r\nT = \"c\r\nd\";\r\n", "S = 'a\r\nb';\nT = \"c\r\nd\";\n"},
      {"S = 'it''s\r\n';\r\n", "S = 'it''s\r\n';\n"},
      {"-- it's\r\nX = 1; /* don't\r\n */\r\nY = '\r\n';", "-- it's\nX = 1; /* don't\n */\nY = '\r\n';"},
      {"A\rB\nC", "A\rB\nC"},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeWithLineFeeds(c.Code), c.Result) << c.Code;
  EXPECT_TRUE(EndsLinesWithCrLf("/* x */\r\nA\nB"));
  EXPECT_FALSE(EndsLinesWithCrLf("\nA\r\nB"));
  EXPECT_FALSE(EndsLinesWithCrLf("A"));
}

}  // namespace
}  // namespace quaver::test
