// vlmc_CompareMetadata over names that differ only in case ("tab" and
// TAB, their columns, keys, indices, views, routines, triggers, domains,
// sequences, exceptions, roles, grants and comments): each is an object of
// its own, from a script and from a live database, created into an empty
// database and dropped from a full one, as isql-fb -x shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/library/compare_apply_fixture.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

std::string PairsFixture() {
  return (SourceDir() / "tests" / "support" / "fixtures" / "compare" / "case_pairs.sql").string();
}

class CompareCasePairsTest : public CompareApplyTest {
 protected:
  // The fixture as a script file, as a block literal.
  std::string PairsScript() {
    WriteFile(Dir.File("pairs.sql"), ReadFile(PairsFixture()) + "COMMIT;\n");
    return Quoted("pairs.sql");
  }

  // master against subscriber: the update applied to the target makes it
  // extract as expected, and a second pass finds nothing to do.
  void Converge(const std::string& master, const std::string& subscriber, const std::string& expected) {
    const std::string diff = Compare(master, "diff.sql", subscriber);
    Apply("diff.sql", subscriber != "T");
    EXPECT_EQ(IsqlMetadata(Target), expected) << diff;
    const std::string again = Compare(master, "again.sql");
    EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << again;
  }
};

TEST_F(CompareCasePairsTest, EachNameIsCreatedFromScriptAndLiveDatabase) {
  Build(Master, "UTF8", {PairsFixture()});
  const std::string full = IsqlMetadata(Master);
  for (const std::string& line : {"CREATE TABLE \"tab\"", "CREATE TABLE TAB", "CREATE VIEW \"v\"", "CREATE VIEW V ",
                                  "CONSTRAINT \"fk\"", "CONSTRAINT FK ", "CREATE INDEX \"ix\"", "CREATE INDEX IX "})
    ASSERT_NE(full.find(line), std::string::npos) << line << "\n" << full;
  const std::string script = PairsScript();
  for (const std::string& master : {std::string("D"), script}) {
    SCOPED_TRACE(master);
    BuildFromText(Target, "UTF8", "");
    Converge(master, "T", full);
  }
}

TEST_F(CompareCasePairsTest, EachNameIsDroppedAgainstScriptAndLiveDatabase) {
  BuildFromText(Master, "UTF8", "");
  const std::string empty = IsqlMetadata(Master);
  const std::string script = PairsScript();
  for (const std::string& subscriber : {std::string("T"), script}) {
    SCOPED_TRACE(subscriber);
    Build(Target, "UTF8", {PairsFixture()});
    Converge("D", subscriber, empty);
  }
}

}  // namespace
}  // namespace quaver::test
