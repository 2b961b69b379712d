// Whole scripts through the exports: the callbacks a host sees, and the
// database the script leaves behind.
#include <gtest/gtest.h>

#include <random>

#include "platform/os/paths.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class ScriptRunTest : public LibraryTest {};

// Runs one script that creates its own database, then checks the callbacks in order and the stored
// result. The script mixes statements of the server with those the library handles itself, such as
// SET TERM and REINSERT, and includes one CREATE TABLE that must fail without stopping the rest.
TEST_F(ScriptRunTest, ScriptMakesExactlyItsDatabase) {
  const std::string path = Dir.File("made.fdb");
  // REINSERT reuses the table and columns of the INSERT before it. ADD_ROW is created under the
  // plain semicolon terminator, so the semicolons in its body must not split it. Rows 1 and 2 are
  // stored before T_BI exists and keep their lower case, while row 3 passes through the trigger
  // and becomes PROC. The row with ID 99 follows EXIT and must not appear.
  RunText(
      "SET SQL DIALECT 3;\n"
      "CREATE DATABASE '" + path + "' USER 'SYSDBA' PASSWORD 'secret' PAGE_SIZE 8192\n"
      "  DEFAULT CHARACTER SET UTF8;\n"
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20));\n"
      "INSERT INTO T (ID, NAME) VALUES (1, 'one');\n"
      "REINSERT (2, 'two');\n"
      "COMMIT WORK;\n"
      "CREATE PROCEDURE ADD_ROW (ID INTEGER) AS\n"
      "BEGIN\n"
      "  IF (ID > 0) THEN BEGIN INSERT INTO T (ID, NAME) VALUES (:ID, 'proc'); END\n"
      "END;\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS\n"
      "BEGIN\n"
      "  NEW.NAME = UPPER(NEW.NAME);\n"
      "END ^\n"
      "SET TERM ; ^\n"
      "EXECUTE PROCEDURE ADD_ROW(3);\n"
      "COMMIT;\n"
      "CREATE TABLE T (X INTEGER);\n"
      "SELECT ID, NAME FROM T;\n"
      "EXIT;\n"
      "INSERT INTO T (ID, NAME) VALUES (99, 'after exit');\n"
      "COMMIT;\n");
  // SET SQL DIALECT and EXIT give a BEFORE without an AFTER, and the SET TERM lines give no
  // callback. The second CREATE TABLE T reports BEFORE, ERROR and AFTER with 0, and the SELECT
  // after it still runs.
  EXPECT_EQ(Log().Outline(), (Lines{
                                 "BEFORE\t",
                                 "BEFORE\tCreating database '" + path + "'... using gds32.dll...",
                                 "AFTER\t1",
                                 "BEFORE\tCreating table T...",
                                 "AFTER\t1",
                                 "BEFORE\tInserting into T...",
                                 "AFTER\t1",
                                 "BEFORE\tInserting into T...",
                                 "AFTER\t1",
                                 "BEFORE\tCommiting work...",
                                 "AFTER\t1",
                                 "BEFORE\tCreating procedure ADD_ROW...",
                                 "AFTER\t1",
                                 "BEFORE\tCreating trigger T_BI...",
                                 "AFTER\t1",
                                 "BEFORE\tExecuting procedure ADD_ROW...",
                                 "AFTER\t1",
                                 "BEFORE\tCommiting work...",
                                 "AFTER\t1",
                                 "BEFORE\tCreating table T...",
                                 "ERROR\tCREATE TABLE T (X INTEGER)",
                                 "AFTER\t0",
                                 "BEFORE\tExecuting SELECT ...",
                                 "AFTER\t1",
                                 "BEFORE\t",
                             }));
  EXPECT_EQ(Log().Lines.back(), "BEFORE\t\tEXIT ");
  EXPECT_NE(Log().Of("ERROR")[0].find("Table T already exists"), std::string::npos);
  // Lines follows the same order as the outline: entry 10 closes COMMIT WORK, reported as plain
  // COMMIT, and entry 8 closes the REINSERT, reported as the full INSERT it was expanded to.
  EXPECT_EQ(Log().Lines[10], "AFTER\t1\tCOMMIT");
  EXPECT_EQ(Log().Lines[8], "AFTER\t1\tINSERT INTO T (ID, NAME)  VALUES  (2, 'two')");

  EXPECT_EQ(QueryRows(path, "SELECT ID, NAME FROM T ORDER BY ID"), "1|one\n2|two\n3|PROC");
  EXPECT_EQ(QueryRows(path, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"), "T");
  EXPECT_EQ(QueryRows(path, "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES"), "ADD_ROW");
  EXPECT_EQ(QueryRows(path, "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0"), "T_BI");
  // Shows that both the dialect set before CREATE DATABASE and its DEFAULT CHARACTER SET clause
  // reached the new database.
  EXPECT_EQ(QueryRows(path, "SELECT MON$SQL_DIALECT, TRIM(RDB$CHARACTER_SET_NAME) FROM MON$DATABASE, RDB$DATABASE"),
            "3|UTF8");
}

// A script text of about a megabyte whose chunk boundaries (every 256,000
// characters) fall inside a block comment, a line comment, a string and a
// statement.
std::string ChunkCrossingScript() {
  std::string script = "CREATE TABLE B (ID INTEGER, S VARCHAR(200));\r\n";
  int id = 0;
  // Brings the script to exactly target bytes. A filler row takes at most 49 bytes here, so adding
  // one while more than 80 are missing cannot overshoot, and blanks fill the rest. The target must
  // lie beyond the present size, or the blank count would go negative and wrap in the cast to
  // size_t.
  const auto padTo = [&](int64_t target) {
    while (static_cast<int64_t>(script.size()) + 80 < target)
      script += "INSERT INTO B (ID, S) VALUES (" + std::to_string(++id) + ", 'filler');\r\n";
    script += std::string(static_cast<size_t>(target - static_cast<int64_t>(script.size())), ' ');
  };
  padTo(256000 - 6);
  script += "/* a comment; INSERT INTO B VALUES (0, 'no') */\r\n";
  padTo(512000 - 30);
  // The string holds a semicolon, both comment openers and doubled quotes, none of which may end
  // the statement or start a comment.
  script += "INSERT INTO B (ID, S) VALUES (-1, 'a string; -- /* across ''the'' boundary');\r\n";
  // One character before the boundary: the two dashes of the line comment fall into different
  // chunks.
  padTo(768000 - 1);
  script += "-- ; a line comment across the boundary\r\n";
  // Two characters before the boundary: the empty comment is split between its opening and its
  // closing mark, and the INSERT follows at once.
  padTo(1024000 - 2);
  script += "/**/INSERT INTO B (ID, S) VALUES (-2, 'last');\r\nCOMMIT;\r\n";
  return script;
}

// Runs the same script once from a file and once as text, each on a fresh database, and requires
// identical callbacks and rows.
TEST_F(ScriptRunTest, ChunkBoundariesDoNotChangeTheRun) {
  const std::string script = ChunkCrossingScript();
  ASSERT_GT(script.size(), 1024000u);
  const std::string scriptFile = Dir.File("crossing.sql");
  WriteFile(scriptFile, script);
  Lines outlines[2];
  std::string rows[2];
  for (int run = 0; run < 2; ++run) {
    const std::string path = Dir.File("crossing" + std::to_string(run) + ".fdb");
    CreateTestDatabase(path);
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    if (run == 0)
      RunFile(scriptFile);
    else
      RunText(script);
    // The message after << is evaluated only when the check fails, so taking element 0 of an empty
    // list does not happen.
    EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
    outlines[run] = Log().Lines;
    // The first query sums up the filler rows. The second takes IDs below 1, so it lists -2 and -1
    // and would also show the row with ID 0 from the block comment.
    rows[run] = QueryRows(path, "SELECT COUNT(*), MIN(ID), MAX(S) FROM B WHERE ID > 0") + "\n" +
                QueryRows(path, "SELECT S FROM B WHERE ID < 1 ORDER BY ID");
  }
  EXPECT_EQ(outlines[0], outlines[1]);
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_NE(rows[0].find("last\na string; -- /* across 'the' boundary"), std::string::npos) << rows[0];
  // None of the legitimate strings contains "no", so finding it would mean that the commented-out
  // INSERT had run.
  EXPECT_EQ(rows[0].find("no"), std::string::npos);
}

TEST_F(ScriptRunTest, VersionHistoryRecordsViewsProceduresAndTriggers) {
  const std::string path = Dir.File("history.fdb");
  CreateTestDatabase(path);
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  RunText(
      "CREATE TABLE VLM$VERSION_HISTORY (VLM$VH_ID BIGINT, VLM$VH_OBJECT_TYPE INTEGER,\n"
      "  VLM$VH_OBJECT_NAME VARCHAR(64), VLM$VH_BODY BLOB SUB_TYPE TEXT, VLM$VH_USER_NAME VARCHAR(64),\n"
      "  VLM$VH_MODIFY_DATE TIMESTAMP);\n"
      "CREATE GENERATOR VLM$VERSION_HISTORY_ID_GEN;\n");
  // The history table and its generator come from a run of their own, so the rows checked below
  // stem from the second script.
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  RunText(
      "CREATE TABLE T (A INTEGER);\n"
      "CREATE VIEW V AS SELECT A FROM T;\n"
      "\n"
      "CREATE PROCEDURE P AS BEGIN EXIT; END;\n"
      "SET TERM ^ ;\n"
      "CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.A = 1; END ^\n"
      "SET TERM ; ^\n"
      "ALTER TABLE T ADD B INTEGER;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  // The object types are 3 for the view, 1 for the procedure and 2 for the trigger, and the IDs
  // follow the order of creation. Creating and altering table T leaves no row. Each body ends with
  // CRLF; the procedure keeps the semicolon after END, while the trigger, terminated by ^, has
  // none.
  EXPECT_EQ(QueryRows(path,
                      "SELECT VLM$VH_ID, VLM$VH_OBJECT_TYPE, VLM$VH_OBJECT_NAME, VLM$VH_BODY, VLM$VH_USER_NAME, "
                      "VLM$VH_MODIFY_DATE IS NOT NULL FROM VLM$VERSION_HISTORY ORDER BY VLM$VH_ID"),
            "1|3|V|CREATE VIEW V AS SELECT A FROM T\r\n|SYSDBA|True\n"
            "2|1|P|CREATE PROCEDURE P AS BEGIN EXIT; END;\r\n|SYSDBA|True\n"
            "3|2|TR|CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.A = 1; END\r\n|SYSDBA|True");
}

// Each case starts with a valid INSERT and ends in text that is never closed. One error is
// expected, and the valid row must be gone because no COMMIT was reached.
TEST_F(ScriptRunTest, UnterminatedTextIsReportedNotRun) {
  const std::string path = Dir.File("bad.fdb");
  CreateTestDatabase(path);
  const struct {
    const char* Script;
    const char* Message;
  } cases[] = {
      {"INSERT INTO U VALUES (1);\nINSERT INTO U VALUES ('2);\n", "Unterminated string at the end of the script"},
      {"INSERT INTO U VALUES (1);\nINSERT INTO U VALUES (2) /* open;\n",
       "Unterminated comment at the end of the script"},
      {"INSERT INTO U VALUES (1);\n/* open; INSERT INTO U VALUES (2);\n",
       "Unterminated comment at the end of the script"},
      {"INSERT INTO U VALUES (1);\nCREATE PROCEDURE P AS DECLARE X INT;\n",
       "Unexpected end of the script inside a body without BEGIN"},
  };
  TpFIBDatabase setup;
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    // RECREATE works whether or not U exists, so the first case needs no setup and later ones
    // start with an empty table.
    RunText(std::string("RECREATE TABLE U (A INTEGER);\n") + c.Script);
    ASSERT_EQ(Log().Of("ERROR").size(), 1u) << c.Script;
    EXPECT_NE(Log().Of("ERROR")[0].find(c.Message), std::string::npos) << Log().Of("ERROR")[0];
    // The script never committed its insert.
    EXPECT_EQ(QueryRows(path, "SELECT COUNT(*) FROM U"), "0") << c.Script;
  }
}

// A NUL byte inside a string or quoted name is an error and nothing of its
// statement is stored, as isql-fb stores nothing; between tokens it reads as
// a blank.
TEST_F(ScriptRunTest, NulInsideAQuotedLiteralIsAnError) {
  // Built by length, since a NUL written within a C string literal would cut the text short when
  // it is added to a std::string.
  const std::string nul(1, '\0');
  const struct {
    std::string Statement;
    // An empty string marks a case that must fail; otherwise these are the rows expected after a
    // run without errors.
    const char* Rows;
  } cases[] = {
      {"INSERT INTO U VALUES (1, 'ab" + nul + "cd');", ""},
      {"INSERT INTO U VALUES (2, q'[ab" + nul + "cd]');", ""},
      {"INSERT INTO U (A, \"S" + nul + "\") VALUES (3, 'x');", ""},
      {"INSERT INTO U" + nul + "VALUES (4, 'ab');", "4|ab"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Traces the index from 0, before the increment below, so trace 0 belongs to nul1.fdb.
    SCOPED_TRACE(n);
    const std::string path = Dir.File("nul" + std::to_string(++n) + ".fdb");
    CreateTestDatabase(path);
    const std::string script = "CREATE TABLE U (A INTEGER, S VARCHAR(10));\nCOMMIT;\n" + c.Statement + "\nCOMMIT;\n";
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    WriteFile(Dir.File("nul.sql"), script);
    RunFile(Dir.File("nul.sql"));
    EXPECT_EQ(QueryRows(path, "SELECT A, S FROM U"), c.Rows);
    if (*c.Rows) {
      EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
      continue;
    }
    ASSERT_EQ(Log().Of("ERROR").size(), 1u);
    EXPECT_NE(Log().Of("ERROR")[0].find("NUL character inside a string or quoted name"), std::string::npos)
        << Log().Of("ERROR")[0];
    // The engine's own client stores nothing either.
    const std::string reference = Dir.File("isql" + std::to_string(n) + ".fdb");
    CreateTestDatabase(reference);
    RunIsqlScript(Dir, "CONNECT '" + reference + "';\n" + script);
    // COUNT(*) returning 0, not an empty result, also shows that isql did create U before it
    // reached the bad statement.
    EXPECT_EQ(QueryRows(reference, "SELECT COUNT(*) FROM U"), "0");
  }
}

// A UTF-8 byte-order mark in front of a plain script is no part of its first statement.
TEST_F(ScriptRunTest, LeadingByteOrderMarkIsSkipped) {
  // The script creates its own database, so no Connect comes first. A mark taken as part of SET
  // would spoil the first statement and show up as an error. Text and file input are both tried.
  for (const bool asFile : {false, true}) {
    Log() = TCallbackLog();
    const std::string path = Dir.File(asFile ? "bomfile.fdb" : "bomtext.fdb");
    const std::string script = "\xEF\xBB\xBFSET SQL DIALECT 3;\n"
                               "CREATE DATABASE '" + path + "' USER 'SYSDBA' PASSWORD 'secret';\n"
                               "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nCOMMIT;\n";
    if (asFile) {
      WriteFile(Dir.File("bom.sql"), script);
      RunFile(Dir.File("bom.sql"));
    } else {
      RunText(script);
    }
    EXPECT_TRUE(Log().Of("ERROR").empty()) << asFile;
    EXPECT_EQ(QueryRows(path, "SELECT COUNT(*) FROM T"), "1") << asFile;
  }
}

TEST_F(ScriptRunTest, MissingScriptFile) {
  RunFile(Dir.File("none.sql"));
  // The whole log is compared: a file that cannot be opened gives one ERROR with an empty
  // statement and no BEFORE or AFTER.
  EXPECT_EQ(Log().Lines, (Lines{"ERROR\t\tCannot open file: " + Dir.File("none.sql")}));
  RunFile(Dir.Path().string());
  // The log is not cleared between the two runs, so the directory path adds the second error.
  EXPECT_EQ(Log().Of("ERROR").size(), 2u);
}

// Feeds a valid INSERT followed by random bytes, three times over, to a database holding one
// committed row.
TEST_F(ScriptRunTest, BinaryJunkIsReportedAndChangesNothing) {
  const std::string path = Dir.File("junk.fdb");
  CreateTestDatabase(path);
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  RunText("CREATE TABLE U (A INTEGER);\nINSERT INTO U VALUES (1);\nCOMMIT;\n");
  // The fixed seed makes the junk the same on every run, so a failure can be repeated.
  std::mt19937 random(20261212);
  for (int round = 0; round < 3; ++round) {
    std::string junk = "INSERT INTO U VALUES (2);\n";
    for (int i = 0; i < 20000; ++i) junk += static_cast<char>(random() & 0xFF);
    const std::string file = Dir.File("junk" + std::to_string(round) + ".sql");
    WriteFile(file, junk);
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunFile(file);
    EXPECT_FALSE(Log().Of("ERROR").empty());
    // The leading INSERT is valid but never committed; had it been kept, the result would be 2|2
    // after the first round.
    EXPECT_EQ(QueryRows(path, "SELECT COUNT(*), MAX(A) FROM U"), "1|1");
  }
}

}  // namespace
}  // namespace quaver::test
