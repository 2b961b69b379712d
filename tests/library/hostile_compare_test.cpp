// The structure comparison of a database whose names, defaults and
// descriptions try to end the comments and strings of the update script,
// against an empty one: the script, applied, builds the same catalogue and
// nothing more.
#include <gtest/gtest.h>

#include "tests/library/db_tools_fixture.h"

namespace quaver::test {
namespace {

class HostileCompareTest : public DbToolsTest {
 protected:
  HostileCompareTest() : DbToolsTest(false) {
    const std::string fixture = (SourceDir() / "tests" / "support" / "fixtures" / "hostile_names.sql").string();
    EXPECT_EQ(RunIsqlFb("-bail -i " + fixture + " " + Master), "");
  }
};

// Names and descriptions of the user objects, one a line.
std::string Described(const std::string& path) {
  const std::string text = " || '|' || COALESCE(CAST(RDB$DESCRIPTION AS VARCHAR(200)), '-')";
  return QueryRows(path, "SELECT 'R|' || TRIM(RDB$RELATION_NAME)" + text +
                             " FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
                             "SELECT 'E|' || TRIM(RDB$EXCEPTION_NAME)" + text + " FROM RDB$EXCEPTIONS UNION ALL "
                             "SELECT 'T|' || TRIM(RDB$TRIGGER_NAME)" + text +
                             " FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
                             "SELECT 'P|' || TRIM(RDB$PROCEDURE_NAME)" + text + " FROM RDB$PROCEDURES ORDER BY 1");
}

TEST_F(HostileCompareTest, TheUpdateScriptBuildsTheMasterAndNothingMore) {
  RunBlock("  vlmc_CompareMetadata(D, T, " + Quoted("diff.sql") + ", '', '');");
  ASSERT_EQ(Errors(), std::vector<std::string>{});
  const std::string script = ReadFile(Dir.File("diff.sql"));
  Log() = TCallbackLog();
  RunFile(Dir.File("diff.sql"));
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), std::vector<std::string>{}) << script;
  EXPECT_EQ(IsqlMetadata(Target), IsqlMetadata(Master));
  EXPECT_EQ(Described(Target), Described(Master));
}

}  // namespace
}  // namespace quaver::test
