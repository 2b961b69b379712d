// Scripts run in the dialect of the database they work on: a dialect-1
// database made by isql-fb takes dialect-1 SQL whatever the host asked for,
// and ends up as isql-fb leaves it after the same script.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

std::string CreateDialectDatabase(TempDir& dir, const std::string& name, int dialect) {
  const std::string path = dir.File(name);
  const std::string output =
      RunIsqlScript(dir, "SET SQL DIALECT " + std::to_string(dialect) + ";\nCREATE DATABASE '" + path +
                             "' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n");
  EXPECT_EQ(output, "");
  return path;
}

// Dialect-1 SQL: a NUMERIC(15,2) column (a double there), a string in double
// quotes and a DATE column that holds a time of day.
const char* const DialectOneScript =
    "CREATE TABLE T (N NUMERIC(15,2), S VARCHAR(10), D DATE);\n"
    "INSERT INTO T VALUES (12.25, \"abc\", '2024-01-02 03:04:05');\n"
    "INSERT INTO T SELECT 1.5, \"d\" || 'e', D FROM T;\n"
    "COMMIT;\n";

// What a database holds after the script: the rows and the column types.
std::string TableState(const std::string& path) {
  return QueryRows(path, "SELECT N, S, EXTRACT(HOUR FROM D) FROM T ORDER BY N") + "\n" +
         QueryRows(path,
                   "SELECT TRIM(R.RDB$FIELD_NAME), F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS R "
                   "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                   "WHERE R.RDB$RELATION_NAME = 'T' ORDER BY R.RDB$FIELD_POSITION");
}

class DatabaseDialectTest : public LibraryTest {};

TEST_F(DatabaseDialectTest, DialectOneDatabaseTakesDialectOneScripts) {
  const std::string byIsql = CreateDialectDatabase(Dir, "isql.fdb", 1);
  const std::string isqlOutput = RunIsqlScript(Dir, "CONNECT '" + byIsql + "';\n" + DialectOneScript);
  EXPECT_EQ(isqlOutput.find("Statement failed"), std::string::npos) << isqlOutput;
  const std::string expected = TableState(byIsql);
  ASSERT_EQ(expected, "1.5|de|3\n12.25|abc|3\nN|27\nS|37\nD|35");

  // The host's dialect, when it gives one, is lowered the same way.
  for (const char* extra : {"", "sql_dialect=3"}) {
    const std::string path = CreateDialectDatabase(Dir, std::string("lib") + extra + ".fdb", 1);
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path, extra).c_str(), OnConnectError), 0);
    RunText(DialectOneScript);
    EXPECT_TRUE(Log().Of("ERROR").empty()) << extra << "\n" << Log().Of("ERROR")[0];
    EXPECT_EQ(TableState(path), expected) << extra;
  }
}

TEST_F(DatabaseDialectTest, DialectThreeDatabaseKeepsQuotedNames) {
  const std::string path = CreateDialectDatabase(Dir, "three.fdb", 3);
  const char* const extras[] = {"", "sql_dialect=3"};
  for (int i = 0; i < 2; ++i) {
    const std::string table = "\"Mixed" + std::to_string(i) + "\"";
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path, extras[i]).c_str(), OnConnectError), 0);
    RunText("CREATE TABLE " + table + " (\"Col\" NUMERIC(15,2));\nINSERT INTO " + table + " VALUES (1.25);\nCOMMIT;\n");
    EXPECT_TRUE(Log().Of("ERROR").empty()) << extras[i];
    EXPECT_EQ(QueryRows(path, "SELECT \"Col\" FROM " + table), "1.25");
  }
  // Dialect 3 reads a double-quoted text as a name, as isql-fb does.
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  RunText("SELECT \"abc\" FROM RDB$DATABASE;\n");
  ASSERT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_NE(Log().Of("ERROR")[0].find("Column unknown"), std::string::npos) << Log().Of("ERROR")[0];
}

}  // namespace
}  // namespace quaver::test
