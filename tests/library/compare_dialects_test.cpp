// vlmc_CompareMetadata between databases of different SQL dialects: the
// sources of one dialect do not run in the other, so the comparison is
// refused with an error naming both, before anything is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/library/compare_apply_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// Dialect-1 texts: strings in double quotes, a DATE with a time of day, a
// table whose name dialect 3 reserves, a cascading foreign key.
const char* const kDialectOneObjects =
    "CREATE DOMAIN DNAME AS VARCHAR(20) CHECK (VALUE <> \"bad\");\n"
    "CREATE TABLE KEY (ID INTEGER NOT NULL PRIMARY KEY, NAME DNAME, D DATE);\n"
    "CREATE TABLE CHILD (ID INTEGER NOT NULL PRIMARY KEY, K INTEGER REFERENCES KEY (ID) ON DELETE CASCADE);\n"
    "CREATE VIEW V (ID, L) AS SELECT ID, \"lit\" FROM KEY;\n"
    "INSERT INTO KEY VALUES (1, \"a\", '2024-01-02 03:04:05');\n"
    "COMMIT;\n";

// The same in dialect 3, with names dialect 1 does not take.
const char* const kDialectThreeObjects =
    "CREATE DOMAIN \"Dom\" AS VARCHAR(20) CHECK (VALUE <> 'bad');\n"
    "CREATE TABLE \"KEY\" (ID INTEGER NOT NULL PRIMARY KEY, \"TYPE\" \"Dom\", D TIMESTAMP);\n"
    "CREATE VIEW V (ID, L) AS SELECT ID, 'lit' FROM \"KEY\";\n"
    "INSERT INTO \"KEY\" VALUES (1, 'a', '2024-01-02 03:04:05');\n"
    "COMMIT;\n";

class CompareDialectsTest : public CompareApplyTest {
 protected:
  void BuildInDialect(const std::string& path, int dialect, const std::string& objects) {
    std::filesystem::remove(path);
    const std::string file = Dir.File("build.sql");
    WriteFile(file, "SET SQL DIALECT " + std::to_string(dialect) + ";\nCREATE DATABASE '" + path +
                        "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n" + objects);
    // Dialect 1 takes its DATE with a warning that dialect 3 calls it TIMESTAMP.
    const std::string output = RunIsqlFb("-bail -i " + file);
    EXPECT_TRUE(output.empty() || output == "SQL warning code = 301\n-DATE data type is now called TIMESTAMP\n")
        << output;
  }
};

// Both directions, the master live or as its isql-fb -x script, into an
// empty target or one that holds the same objects in its own dialect: the
// block gets the error, no script is left (not even an earlier one), the
// target is as it was.
TEST_F(CompareDialectsTest, DatabasesOfDifferentDialectsAreNotCompared) {
  const struct {
    int MasterDialect;
    const char* MasterObjects;
    int TargetDialect;
    const char* TargetObjects;
  } cases[] = {{1, kDialectOneObjects, 3, ""},
               {1, kDialectOneObjects, 3, kDialectThreeObjects},
               {3, kDialectThreeObjects, 1, ""},
               {3, kDialectThreeObjects, 1, kDialectOneObjects}};
  for (const auto& c : cases) {
    BuildInDialect(Master, c.MasterDialect, c.MasterObjects);
    for (const std::string& master : {std::string("D"), SaveExtract(Master, "master-x.sql")}) {
      SCOPED_TRACE("master of dialect " + std::to_string(c.MasterDialect) + " " + master + ", target " +
                   (*c.TargetObjects ? "filled" : "empty"));
      BuildInDialect(Target, c.TargetDialect, c.TargetObjects);
      const std::string before = IsqlMetadata(Target);
      WriteFile(Dir.File("diff.sql"), "an earlier run's script");
      RunBlock("  vlmc_CompareMetadata(" + master + ", T, " + Quoted("diff.sql") + ", '', '');");
      const std::string message = "The master is in SQL dialect " + std::to_string(c.MasterDialect) +
                                  " and the target in SQL dialect " + std::to_string(c.TargetDialect) +
                                  ": structures of different dialects are not compared.";
      const Texts errors = Errors();
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(message), std::string::npos) << errors[0];
      EXPECT_FALSE(std::filesystem::exists(Dir.File("diff.sql")));
      EXPECT_EQ(IsqlMetadata(Target), before);
    }
  }
}

// A script that states no dialect is read as dialect 3, the dialect a new
// database gets: against a dialect-1 target it is refused, against a
// dialect-3 one compared.
TEST_F(CompareDialectsTest, AScriptWithoutADialectIsOfDialectThree) {
  WriteFile(Dir.File("master.sql"), "CREATE TABLE T (ID INTEGER NOT NULL);\n");
  for (const int dialect : {1, 3}) {
    SCOPED_TRACE(dialect);
    BuildInDialect(Target, dialect, "");
    RunBlock("  vlmc_CompareMetadata(" + Quoted("master.sql") + ", T, " + Quoted("diff.sql") + ", '', '');");
    EXPECT_EQ(Errors().size(), dialect == 1 ? 1u : 0u);
    EXPECT_EQ(std::filesystem::exists(Dir.File("diff.sql")), dialect == 3);
  }
}

}  // namespace
}  // namespace quaver::test
