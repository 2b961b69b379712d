// A Firebird 3 database extracted by vlmc_ExtractMetadata and replayed by
// the library: the kinds left out are named, the external table's file is
// left alone, and the DDL trigger fires on none of the replay's statements.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/library/block_builtin_test.h"
#include "tests/library/fb3_objects_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

const char* const kLeftOut[] = {"stored functions", "packages", "grants on and to stored functions and packages"};

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ExtractFb3ObjectsTest : public BlockBuiltinTest {
 protected:
  // The source extracted into a script that creates target instead; the
  // callback's texts in progress.
  std::string Extract(const std::string& source, const std::string& options, const std::string& target,
                      Texts& progress) {
    Log() = TCallbackLog();
    EXPECT_EQ(Quaver().Connect(ConnectParams(source).c_str(), OnConnectError), 0);
    RunText("EXECUTE VLMBLOCK AS BEGIN\n  vlmc_ExtractMetadata(vlmc_GetDefaultConnection(), " + Quoted("out.sql") +
            ", '" + options + "', 'EXECUTE VLMBLOCK (T VARCHAR(200)) AS BEGIN vlmc_Progress(T); END');\nEND;\n");
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{}) << options;
    progress = Progress();
    return StringReplace(ReadFile(Dir.File("out.sql")), "'" + source + "'", "'" + target + "'", {.ReplaceAll = true});
  }
};

TEST_F(ExtractFb3ObjectsTest, ReplayMakesTheCopyWithoutTheLeftOutKinds) {
  const std::string source = BuildFb3Database(Dir, "source.fdb", Fb3Source());
  const std::string reference = BuildFb3Database(Dir, "reference.fdb", Fb3Objects());
  const std::string extFile = ReadFile(Dir.File("ext.dat"));
  ASSERT_FALSE(extFile.empty());
  const char* const log = "SELECT ID, EVENT, NAME FROM DDL_LOG ORDER BY ID";
  const std::string logRows = QueryRows(source, log);
  ASSERT_EQ(Count(logRows, "\n"), 4) << logRows;

  const std::string target = Dir.File("copy.fdb");
  Texts progress;
  const std::string script = Extract(
      source, "Tables=ALL;DataTables=ALL;ExtractDescriptions;UseComment;ExtractPrivileges;GenerateCreate", target,
      progress);
  for (const char* kind : kLeftOut) {
    EXPECT_EQ(Count(script, std::string("/* Not extracted: ") + kind + " */"), 1) << kind;
    EXPECT_EQ(std::count(progress.begin(), progress.end(), std::string("Not extracted: ") + kind), 1) << kind;
  }
  // The names of the left-out objects come in the log's rows only.
  for (const char* absent : {" F_DOUBLE ", "F_DOUBLE;", " PKG ", "PKG;", "INSERT INTO EXT"})
    EXPECT_EQ(script.find(absent), std::string::npos) << absent << "\n" << script;
  // The DDL trigger after the last object and the data.
  const size_t trigger = script.find("CREATE TRIGGER TRG_DDL");
  ASSERT_NE(trigger, std::string::npos);
  for (const char* before : {"INSERT INTO DDL_LOG (ID", "ALTER PROCEDURE P_USES", "CREATE ROLE R_READ", "CREATE VIEW"})
    EXPECT_LT(script.rfind(before), trigger) << before;

  WriteFile(Dir.File("replay.sql"), script);
  Log() = TCallbackLog();
  RunFile(Dir.File("replay.sql"));
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(ReadFile(Dir.File("ext.dat")), extFile);
  EXPECT_EQ(QueryRows(target, log), logRows);
  EXPECT_EQ(IsqlMetadata(target), IsqlMetadata(reference));
  const char* const rows = "SELECT ID, NAME FROM T_ID UNION ALL SELECT ID, FLAG FROM T_PLAIN";
  EXPECT_EQ(QueryRows(target, rows), QueryRows(source, rows));
  EXPECT_EQ(QueryRows(target, "SELECT R FROM P_CHECK(4)"), QueryRows(source, "SELECT R FROM P_CHECK(4)"));
}

// A grant on a legacy external function is written as one on a function;
// without privileges the left-out grants go unnamed.
TEST_F(ExtractFb3ObjectsTest, GrantsOnFunctionsSayFunction) {
  const std::string source = BuildFb3Database(
      Dir, "udf.fdb",
      "DECLARE EXTERNAL FUNCTION F_AND INTEGER, INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'Bit_And' "
      "MODULE_NAME 'udfpack';\nCREATE ROLE R_USE;\nGRANT EXECUTE ON FUNCTION F_AND TO ROLE R_USE;\nCOMMIT;\n" +
          Fb3Fixture("fb3_routines.sql").substr(0, Fb3Fixture("fb3_routines.sql").find("GRANT")) + "COMMIT;\n");
  Texts progress;
  const std::string script = Extract(source, "UDFs=ALL;Roles=ALL;ExtractPrivileges", Dir.File("copy.fdb"), progress);
  EXPECT_NE(script.find("GRANT EXECUTE ON FUNCTION F_AND TO R_USE;"), std::string::npos) << script;
  EXPECT_EQ(script.find("ON PROCEDURE"), std::string::npos) << script;
  EXPECT_EQ(Count(script, "/* Not extracted: "), 2) << script;
}

}  // namespace
}  // namespace quaver::test
