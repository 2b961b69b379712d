// vlmc_RecompileProcedure and vlmc_RecompileTrigger over connections of
// several sets on a UTF8 database: every character of the sources, their
// comments, defaults and descriptions comes back as it was, characters of
// every UTF-8 length (1 to 4 bytes) alike.
#include <gtest/gtest.h>

#include <regex>

#include "tests/library/compare_apply_fixture.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// "a", "\u00E9", "\u20AC", "\U0001F600" and "\U0001D11E": one character of
// each UTF-8 length, the last two past U+FFFF.
#define EVERY_LENGTH "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9D\x84\x9E"

// Text above ASCII in a body, a comment, a parameter's default and its
// description, a procedure's description, a trigger's body and comment
// and an ON CONNECT trigger's body.
const char* const kObjects =
    "CREATE TABLE LOG_T (ID INTEGER, S VARCHAR(20));\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE P_TEXT (A VARCHAR(10) = '\xD0\xB6\xC3\xA9" EVERY_LENGTH "') RETURNS (R VARCHAR(30)) AS\n"
    "BEGIN /* \xE6\x97\xA5\xE6\x9C\xAC " EVERY_LENGTH " */ R = '\xD0\xB6\xE2\x82\xAC\xC3\xA9' || A; SUSPEND; END^\n"
    "CREATE PROCEDURE P_PLAIN RETURNS (R INTEGER) AS BEGIN R = 1; SUSPEND; END^\n"
    "CREATE PROCEDURE P_CALLER RETURNS (R INTEGER) AS BEGIN EXECUTE PROCEDURE P_PLAIN RETURNING_VALUES :R; END^\n"
    "CREATE TRIGGER LOG_T_BI FOR LOG_T BEFORE INSERT AS\n"
    "BEGIN /* \xE6\x97\xA5\xE6\x9C\xAC " EVERY_LENGTH " */ NEW.S = '\xD0\xB6\xE2\x82\xAC\xC3\xA9" EVERY_LENGTH "';\n"
    "  EXECUTE PROCEDURE P_PLAIN RETURNING_VALUES NEW.ID; END^\n"
    "CREATE TRIGGER ON_CONNECT_SET ON CONNECT AS\n"
    "BEGIN RDB$SET_CONTEXT('USER_SESSION', 'C', '" EVERY_LENGTH "'); END^\n"
    "SET TERM ; ^\n"
    "COMMENT ON PROCEDURE PARAMETER P_TEXT.A IS '\xD0\xB6\xD0\xB6" EVERY_LENGTH "';\n"
    "COMMENT ON PROCEDURE P_TEXT IS '\xD0\xBE\xD0\xBF" EVERY_LENGTH "';\n"
    "COMMENT ON TRIGGER LOG_T_BI IS '" EVERY_LENGTH "';\n"
    "COMMIT;\n";

// The sources, defaults and descriptions as the database keeps them: read
// by isql-fb without a connection set, so nothing is converted on the way.
const char* const kStoredTexts =
    "SET BLOB ALL;\n"
    "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE, RDB$DESCRIPTION FROM RDB$PROCEDURES ORDER BY 1;\n"
    "SELECT RDB$PARAMETER_NAME, RDB$DEFAULT_SOURCE, RDB$DESCRIPTION FROM RDB$PROCEDURE_PARAMETERS ORDER BY 1;\n"
    "SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_SOURCE, RDB$DESCRIPTION FROM RDB$TRIGGERS\n"
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1";

class RecompileSetsTest : public CompareApplyTest {
 protected:
  // kStoredTexts as isql-fb prints them, without the blobs' identifiers,
  // which an ALTER renews.
  std::string StoredTexts() {
    static const std::regex blobId("[0-9a-f]+:[0-9a-f]+");
    return std::regex_replace(IsqlRows(Dir, Master, kStoredTexts), blobId, "(blob)");
  }

  // The report of the call, run by a block whose DEFAULT connection uses
  // the set (NONE: no lc_ctype).
  std::string RecompileOver(const std::string& set, const std::string& call) {
    Log() = TCallbackLog();
    const std::string params = "db_name=" + Master + ";user_name=SYSDBA" + (set == "NONE" ? "" : ";lc_ctype=" + set);
    EXPECT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE X VARIANT;\nBEGIN\n  X = " + call +
            ";\n  vlmc_Progress('[' || X || ']');\nEND;\n");
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{}) << set << " " << call;
    const Texts progress = Progress();
    return progress.empty() ? "(none)" : progress.back();
  }
};

TEST_F(RecompileSetsTest, EveryCharacterComesBackOverAnySet) {
  for (const char* set : {"NONE", "WIN1252", "UTF8"}) {
    SCOPED_TRACE(set);
    BuildFromText(Master, "UTF8", kObjects, "UTF8");
    const std::string before = IsqlMetadata(Master);
    const std::string stored = StoredTexts();
    EXPECT_NE(stored.find("/* \xE6\x97\xA5\xE6\x9C\xAC " EVERY_LENGTH " */ NEW.S"), std::string::npos) << stored;
    EXPECT_EQ(RecompileOver(set, "vlmc_RecompileProcedure(NULL, '')"), "[]");
    EXPECT_EQ(RecompileOver(set, "vlmc_RecompileTrigger(NULL, '')"), "[]");
    EXPECT_EQ(RecompileOver(set, "vlmc_RecompileProcedure(0, 'P_TEXT')"), "[]");
    EXPECT_EQ(RecompileOver(set, "vlmc_RecompileTrigger(0, 'LOG_T_BI')"), "[]");
    EXPECT_EQ(IsqlMetadata(Master), before);
    EXPECT_EQ(StoredTexts(), stored);
    EXPECT_EQ(QueryRows(Master, "SELECT R, RDB$GET_CONTEXT('USER_SESSION', 'C') FROM P_TEXT"),
              "\xD0\xB6\xE2\x82\xAC\xC3\xA9\xD0\xB6\xC3\xA9" EVERY_LENGTH "|" EVERY_LENGTH);
    // P_PLAIN returns a second value: each run reaches the objects that
    // use it and reports them.
    WriteFile(Dir.File("break.sql"),
              "SET TERM ^ ;\nALTER PROCEDURE P_PLAIN RETURNS (R INTEGER, E INTEGER) AS BEGIN R = 1; SUSPEND; END^\n"
              "SET TERM ; ^\nCOMMIT;\n");
    EXPECT_EQ(RunIsqlFb("-i " + Dir.File("break.sql") + " " + Master), "");
    const std::string procedures = RecompileOver(set, "vlmc_RecompileProcedure(NULL, '')");
    EXPECT_NE(procedures.find("Procedure: P_CALLER\r\n"), std::string::npos) << procedures;
    EXPECT_EQ(procedures.find("P_TEXT"), std::string::npos) << procedures;
    const std::string triggers = RecompileOver(set, "vlmc_RecompileTrigger(NULL, '')");
    EXPECT_NE(triggers.find("Trigger: LOG_T_BI\r\n"), std::string::npos) << triggers;
    EXPECT_EQ(QueryRows(Master, "SELECT R FROM P_TEXT"), "\xD0\xB6\xE2\x82\xAC\xC3\xA9\xD0\xB6\xC3\xA9" EVERY_LENGTH);
  }
}

#undef EVERY_LENGTH

}  // namespace
}  // namespace quaver::test
