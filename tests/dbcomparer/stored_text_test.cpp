// Stored texts over several lines, of every kind that keeps one: a database
// built by isql-fb, its isql-fb -x script, and that script saved with CR LF
// differ only in their line ends, which are no difference.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quaver::test
