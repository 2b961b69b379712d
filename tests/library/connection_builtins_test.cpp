// Connections, cursors and user properties as block code holds them:
// handles made and checked by the built-ins, run like a host runs a script;
// both databases are read with isql-fb afterwards.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// The same constant goes into the connection string and into the searches of the log, so a
// password that leaks is found by the text that was really sent.
constexpr const char* kSecret = "Secret-42";

// Gives each test two databases with the same tables and differing data: row 1 of T holds the
// database's own file name, so a value read back tells which connection answered. Blocks leave
// their findings in LOG of the main database, and Notes() reads them after the run.
class ConnectionBuiltinsTest : public LibraryTest {
 protected:
  // The scripts go through Run() because gtest's ASSERT macros cannot stand in a constructor.
  ConnectionBuiltinsTest() : Path(Dir.File("main.fdb")), OtherPath(Dir.File("other.fdb")) {
    for (const std::string& path : {Path, OtherPath}) {
      CreateTestDatabase(path);
      // For main.fdb the text after the last slash gives NAME 'main.fdb'. Row 2 has NULL in AMOUNT
      // and DAYS.
      Run("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), AMOUNT NUMERIC(9,2), DAYS DATE, N2 INTEGER);\n"
          "CREATE TABLE LOG (N INTEGER, S VARCHAR(300));\nCOMMIT;\n"
          "INSERT INTO T VALUES (1, '" + path.substr(path.rfind('/') + 1) + "', 1.25, '2024-02-29', 10);\n"
          "INSERT INTO T VALUES (2, 'second', NULL, NULL, 20);\nCOMMIT;\n", path);
    }
    // Drops what the setup scripts reported, so that tests can count the lines of their own run.
    Log() = TCallbackLog();
  }

  // Connects anew for the one script; an empty path means the main database. A failed ASSERT
  // leaves Run() but not its caller, which goes on with its next step.
  void Run(const std::string& script, const std::string& path = "") {
    ASSERT_EQ(Quaver().Connect(ConnectParams(path.empty() ? Path : path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // A block on the main database with the variants C, D, K, R, V and X and
  // the text S declared, then the script's text after it.
  void RunBlock(const std::string& body, const std::string& after = "COMMIT;\n") {
    // A block that needs another variable has to be run through Run() with its own header, as this
    // list is fixed. The default text after the block commits it; without a COMMIT there the notes
    // would depend on how the run ends.
    std::string text = "EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE D VARIANT;\n"
                       "DECLARE VARIABLE K VARIANT; DECLARE VARIABLE R VARIANT; DECLARE VARIABLE V VARIANT;\n"
                       "DECLARE VARIABLE X VARIANT; DECLARE VARIABLE S VARCHAR(300);\nBEGIN\n" +
                       body + "\nEND;\n" + after;
    // Puts the real path where Connect() left its marker of 8 characters. The search starts from
    // the beginning after each replacement, so it ends on the condition that the path itself does
    // not contain OTHER_DB.
    for (size_t at = text.find("OTHER_DB"); at != std::string::npos; at = text.find("OTHER_DB"))
      text.replace(at, 8, OtherPath);
    // Running on the main database makes that one the block's default connection.
    Run(text);
  }

  // The qualifier is needed: inside the class the plain name finds this member, which hides the
  // free function of the same name.
  std::string IsqlRows(const std::string& path, const std::string& select) {
    return test::IsqlRows(Dir, path, select);
  }
  // COALESCE keeps a NULL note visible, since concatenating NULL would turn the whole row into
  // NULL. Sorting by N makes the result independent of the order of the inserts.
  std::string Notes() { return IsqlRows(Path, "SELECT N || '|' || COALESCE(S, '<null>') FROM LOG ORDER BY N"); }

  Lines Errors() const { return Log().Of("ERROR"); }

  // The database the scripts connect to.
  std::string Path;
  // The database that blocks reach through vlmc_CreateConnection.
  std::string OtherPath;
};

// A line of block code that opens the second database into C. As a free function it cannot see the
// fixture's path, so it writes OTHER_DB, which RunBlock() replaces; text given straight to Run()
// would keep the marker.
std::string Connect() {
  return std::string("C = vlmc_CreateConnection(__ctFirebird, 'DBName=OTHER_DB;user=SYSDBA;names=UTF8;password=") + kSecret +
         "');\n";
}

TEST_F(ConnectionBuiltinsTest, ConnectionsAnswerTheirProperties) {
  // Notes 1 to 3 ask the second connection, with names in mixed case and with blanks around them.
  // Note 6 shows that vlmc_UseConnection answers the handle it was given. The UPDATE runs while C
  // is current and touches both rows of T there, hence the 2 that opens note 8.
  RunBlock(Connect() +
           "X = vlmc_GetConnectionProp(C, ' dbname ') || '|' || vlmc_GetConnectionProp(C, 'DBSQLDIALECT') || '|' ||"
           " vlmc_GetConnectionProp(C, 'ODSMAJORVERSION') || '|' || vlmc_GetConnectionProp(C, 'user');\n" + NoteX(1) +
           "X = vlmc_GetConnectionProp(C, 'ServerVersion');\n" + NoteX(2) +
           "X = vlmc_GetConnectionProp(C, 'PASSWORD');\n" + NoteX(3) +
           "X = vlmc_GetConnectionProp(vlmc_GetDefaultConnection(), 'dbname');\n" + NoteX(4) +
           "TRY X = vlmc_GetConnectionProp(C, 'Foo'); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(5) +
           "X = vlmc_UseConnection(C); IF (X = C) THEN X = 'current';\n"
           "vlmc_UseConnection(vlmc_GetDefaultConnection());\n" + NoteX(6) +
           "X = vlmc_GetUserDBConnection();\n" + NoteX(7) +
           "vlmc_UseConnection(C); UPDATE T SET N2 = N2 + 1; vlmc_UseConnection(vlmc_GetDefaultConnection());\n"
           "X = vlmc_GetConnectionProp(C, 'RowsAffected') || '|' || vlmc_GetConnectionProp(C, 'PAGE_SIZE') || '|' ||"
           " vlmc_GetConnectionProp(C, 'Sweep') || '|' || vlmc_GetConnectionProp(C, 'ODSMINORVERSION') || '|' ||"
           " vlmc_GetConnectionProp(C, 'lc_ctype') || '|' || vlmc_GetConnectionProp(C, 'clientlib') || '|' ||"
           " vlmc_GetConnectionProp(C, 'FILENAME');\n" + NoteX(8));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  const std::string notes = Notes();
  // Cuts the notes into three parts: the first is compared whole, the second by its beginning
  // because the server's build may differ, and the rest exactly.
  EXPECT_EQ(notes.substr(0, notes.find("\n2|")), "1|" + OtherPath + "|3|12|SYSDBA") << notes;
  EXPECT_NE(notes.find("\n2|LI-V3.0"), std::string::npos) << notes;
  // Page size, sweep interval and minor ODS version are read from the second database itself, so
  // they need not be fixed here. The empty field after UTF8 is clientlib, which the connection
  // string does not name.
  EXPECT_EQ(notes.substr(notes.find("\n3|")),
            std::string("\n3|") + kSecret + "\n4|" + Path + "\n5|Unknown connection property: Foo\n6|current\n7|<null>\n8|2|" +
                IsqlRows(OtherPath, "SELECT MON$PAGE_SIZE || '|' || MON$SWEEP_INTERVAL || '|' || MON$ODS_MINOR FROM "
                                    "MON$DATABASE") +
                "|UTF8||" + OtherPath);
}

// The clone is a connection of its own: what it commits stays, what the
// original left open is rolled back when the block frees it. TRPARAMS
// commits before it changes the parameters.
TEST_F(ConnectionBuiltinsTest, ClonesAndTransactionParameters) {
  RunBlock(Connect() +
           "vlmc_UseConnection(C);\n"
           "INSERT INTO T (ID) VALUES (7);\n"
           "vlmc_SetConnectionProp(C, 'trparams', 'read_committed,rec_version,nowait');\n"
           "INSERT INTO T (ID) VALUES (8);\n"
           "K = vlmc_CloneConnection(C);\n"
           "vlmc_UseConnection(K);\n"
           "INSERT INTO T (ID) VALUES (9);\n"
           "COMMIT;\n"
           "vlmc_UseConnection(vlmc_GetDefaultConnection());\n"
           "X = vlmc_GetConnectionProp(K, 'DBNAME'); IF (K <> C AND X = vlmc_GetConnectionProp(C, 'DBNAME')) THEN"
           " X = 'clone'; " + NoteX(1) +
           "X = vlmc_CloseConnection(K);\n" + NoteX(2));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(), "1|clone\n2|0");
  // Rows 1 and 2 come from the fixture. Setting trparams commits 7; 8 is still open on C when the
  // block ends and is lost; 9 is committed while the clone is current, which does not carry 8
  // along.
  EXPECT_EQ(IsqlRows(OtherPath, "SELECT ID FROM T ORDER BY ID"), "1\n2\n7\n9");
}

// Closing DEFAULT answers 1 and leaves the script's database and
// transaction to the script: its own statements after the block still run
// and commit.
TEST_F(ConnectionBuiltinsTest, ClosingTheDefaultConnectionLeavesTheScriptsDatabase) {
  // The handle is closed twice and answers 1 both times. Notes 1 to 3 are committed by the
  // script's own COMMIT after the block, so they would be missing had closing ended the
  // transaction.
  RunBlock("INSERT INTO LOG VALUES (1, 'in the block');\n"
           "D = vlmc_GetDefaultConnection();\n"
           "X = vlmc_CloseConnection(D) || ':' || vlmc_CloseConnection(D);\n" + NoteX(2) +
           "INSERT INTO LOG VALUES (3, 'still on DEFAULT');\n",
           "INSERT INTO LOG VALUES (4, 'the script goes on');\nCOMMIT;\n");
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(), "1|in the block\n2|1:1\n3|still on DEFAULT\n4|the script goes on");
}

// Every value that is no live connection of the running block is refused
// before anything is touched; the block ends with the error.
TEST_F(ConnectionBuiltinsTest, ValuesThatAreNoConnectionAreRefused) {
  // K is a copy of a handle whose connection is closed by then, and V is a live cursor, a valid
  // handle of the wrong kind.
  const char* values[] = {"NULL", "0", "123456", "'abc'", "K", "V"};
  const char* calls[] = {"vlmc_UseConnection(#)", "vlmc_CloseConnection(#)", "vlmc_CloneConnection(#)",
                         "vlmc_GetConnectionProp(#, 'DBNAME')", "vlmc_SetConnectionProp(#, 'TRPARAMS', 'read')",
                         "vlmc_cr_OpenCursor(#, 'SELECT ID FROM T')"};
  for (const char* call : calls) {
    for (const char* value : values) {
      std::string text = call;
      text.replace(text.find('#'), 1, value);
      // NULL is DEFAULT for a cursor.
      if (text == "vlmc_cr_OpenCursor(NULL, 'SELECT ID FROM T')") continue;
      // Empties LOG so that the note found below belongs to this pair of call and value.
      Run("DELETE FROM LOG;\nCOMMIT;\n");
      Log() = TCallbackLog();
      // K has to be copied before C is closed, so that it holds the old handle.
      RunBlock(Connect() + "K = C; vlmc_CloseConnection(C);\n"
               "V = vlmc_cr_OpenCursor(NULL, 'SELECT ID FROM T');\n"
               "INSERT INTO LOG VALUES (1, 'before');\nX = " + text + ";\nINSERT INTO LOG VALUES (2, 'after');\n");
      const Lines errors = Errors();
      ASSERT_EQ(errors.size(), 1u) << text;
      EXPECT_NE(errors[0].find("Wrong value specified as connection"), std::string::npos) << errors[0];
      // The first note survives the failed block through the COMMIT after it; the missing second
      // one shows that the block stopped at the refused call.
      EXPECT_EQ(Notes(), "1|before") << text;
    }
  }
}

// The password of a connection never shows in what the host is told: not
// in the statement texts, not in the messages.
TEST_F(ConnectionBuiltinsTest, APasswordNeverReachesTheHost) {
  // The file does not exist, so opening must fail and the message quoting the connection string
  // reaches the host.
  const std::string missing = Dir.File("missing.fdb");
  Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; BEGIN\n"
      "  vlmc_Progress('connecting');\n"
      "  C = vlmc_CreateConnection(2, 'DBName=" + missing + "; user=SYSDBA; Password=" + kSecret + "');\n"
      "END;\n");
  const Lines errors = Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("missing.fdb"), std::string::npos) << errors[0];
  // The mask replaces the value alone: the key keeps its spelling, and the closing quote and
  // bracket stay.
  EXPECT_NE(errors[0].find("Password=***')"), std::string::npos) << errors[0];
  // The progress line proves that the block was running when the connection failed.
  EXPECT_EQ(Log().Of("PROGRESS").size(), 1u);
  for (const std::string& line : Log().Lines) EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}

// A cursor with a NULL connection reads DEFAULT, whichever is current.
TEST_F(ConnectionBuiltinsTest, CursorsFetchColumnsIntoNamedItems) {
  // The cursor is opened while C is current, yet note 1 shows main.fdb. Fetching from column 2
  // with room for 100 gives the 3 columns left, AMOUNT, DAYS and N2, numbered from 0, so vlmc_High
  // is 2; the row is still the first. Field 7 of 5 has a NULL name. Closing sets K to NULL, which
  // the second close then refuses.
  RunBlock(Connect() +
           "vlmc_UseConnection(C);\n"
           "K = vlmc_cr_OpenCursor(NULL, 'SELECT ID, NAME, AMOUNT, DAYS, N2 FROM T ORDER BY ID');\n"
           "vlmc_UseConnection(vlmc_GetDefaultConnection());\n"
           "X = vlmc_cr_Fetch(K, V, NULL, NULL) || ':' || V[0] || ',' || V[1] || ',' || V['amount'] || ',' || V[4];\n" +
           NoteX(1) +
           "X = vlmc_cr_Fetch(K, V, 2, 100) || ':' || V[0] || ',' || V['DAYS'] || ',' || V['N2'] || ',' || vlmc_High(V);\n" +
           NoteX(2) +
           "X = vlmc_cr_FieldName(K, 7);\n" + NoteX(3) +
           "R = vlmc_cr_OpenCursor(C, 'SELECT NAME FROM T WHERE ID = 1');\n"
           "X = vlmc_cr_FieldValue(R, 0) || ':' || vlmc_cr_FieldName(K, 1) || ':' || vlmc_cr_FieldCount(K);\n" +
           NoteX(4) +
           "X = vlmc_cr_CloseCursor(K); IF (X IS NULL AND K IS NULL) THEN X = 'closed'; " + NoteX(5) +
           "TRY vlmc_cr_CloseCursor(K); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(6));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(),
            "1|5:1,main.fdb,1.25,10\n"
            "2|3:1.25,2024-02-29,10,2\n"
            "3|<null>\n"
            "4|other.fdb:NAME:5\n"
            "5|closed\n"
            "6|Wrong value specified as SQL cursor");
}

// Properties hang on connections and cursors by handle and on datasets
// through their variable; names ignore case, values are copies.
TEST_F(ConnectionBuiltinsTest, UserPropertiesHangOnBlockObjects) {
  // Each object uses two note numbers, so these four take 1 to 8 and the fixed notes below start
  // at 9. A fifth object would need those renumbered.
  const char* objects[] = {"C", "vlmc_GetDefaultConnection()", "K", "D"};
  std::string body = Connect() +
                     "K = vlmc_cr_OpenCursor(C, 'SELECT ID FROM T');\n"
                     "SELECT ID FROM T AS DATASET D;\n";
  std::string expected;
  int n = 0;
  for (const char* object : objects) {
    const std::string o = object;
    n += 2;
    // Color goes from 1 to 2 through three spellings of its name. The list is stored before V[0]
    // is changed, so reading it back still gives 'a', and its high index is 1: together "2:a:1".
    body += "vlmc_SetUserProp(" + o + ", 'Color', 1);\n"
            "V = vlmc_Array('a', 'b'); vlmc_SetUserProp(" + o + ", 'List', V); V[0] = 'changed';\n"
            "vlmc_SetUserProp(" + o + ", 'color', vlmc_GetUserProp(" + o + ", 'COLOR') + 1);\n"
            "V = vlmc_GetUserProp(" + o + ", 'list');\n"
            "X = vlmc_GetUserProp(" + o + ", 'COLOR') || ':' || V[0] || ':' || vlmc_High(V);\n" + NoteX(n - 1) +
            "X = vlmc_GetUserProp(" + o + ", 'Other');\n" + NoteX(n);
    expected += std::to_string(n - 1) + "|2:a:1\n" + std::to_string(n) + "|<null>\n";
  }
  // No object: nothing stored, NULL read.
  body += "vlmc_SetUserProp(0, 'Color', 1); vlmc_SetUserProp(NULL, 'Color', 1);\n"
          "X = vlmc_GetUserProp(0, 'Color');\n" + NoteX(9) +
          "X = vlmc_GetUserProp(NULL, 'Color');\n" + NoteX(10) +
          "R = C; vlmc_CloseConnection(C);\n"
          "X = vlmc_GetUserProp(R, 'Color');\n" + NoteX(11) +
          "TRY X = vlmc_GetUserProp('abc', 'Color'); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(12);
  // Note 11 asks through a copy of the closed handle: the Color stored on C earlier is gone and
  // NULL is read without an error, while a text that is no handle raises one.
  expected += "9|<null>\n10|<null>\n11|<null>\n12|Invalid variant type conversion";
  RunBlock(body);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(), expected);
}

}  // namespace
}  // namespace quaver::test
