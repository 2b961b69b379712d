// Blocks with connections of their own: a second database opened, written
// through a qualified name and as the current connection, committed and
// closed; databases created and dropped; the connections' failures. Both
// databases are read afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// The fixture gives every test two databases with the same two tables, T and LOG. Scripts run
// connected to the main one, and blocks open the second by themselves. What a block saw lands in
// LOG, what reached the host lands in the callback log, and the tests compare both with rows read
// back after the run.
class BlockConnectionsLibraryTest : public LibraryTest {
 protected:
  // Both paths are built from Dir, which the base class has set up by the time these initializers
  // run. Run works here although a constructor cannot hold ASSERT_EQ itself, because the macro's
  // return then leaves Run and not the constructor.
  BlockConnectionsLibraryTest() : Path(Dir.File("main.fdb")), OtherPath(Dir.File("other.fdb")) {
    for (const std::string& path : {Path, OtherPath}) {
      CreateTestDatabase(path);
      Run(path, "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30));\n"
              "CREATE TABLE LOG (N INTEGER, S VARCHAR(200));\nCOMMIT;\n");
    }
    // Drops the callbacks the setup scripts left, so that a test counting ERROR entries sees those
    // of its own scripts.
    Log() = TCallbackLog();
  }

  // Each script run ends the connection: every run connects first.
  static void Run(const std::string& path, const std::string& script) {
    // A failed connect returns from Run before the script is started. It does not end the calling
    // test, whose own checks still follow.
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // The block text with the second database's path in place of OTHER_DB.
  std::string Other(std::string text) const {
    // The search starts from the front after each replacement, so it ends because the path put in
    // does not itself contain OTHER_DB; a directory name holding that text would keep it going
    // forever. The 8 in the replacement is the length of OTHER_DB.
    for (size_t at = text.find("OTHER_DB"); at != std::string::npos; at = text.find("OTHER_DB"))
      text.replace(at, 8, OtherPath);
    return text;
  }

  // Runs the body in a block that opens the second database as "other",
  // with or without a TRY that logs the row count N and the error; the
  // block then logs 9 'after'. Both logs go to the main database.
  void RunBody(const std::string& body, bool caught) {
    Log() = TCallbackLog();
    // The declarations cover the variables the bodies use, and N starts at 0 so that a body
    // failing before its first row still logs a count. The handler needs its own USE DEFAULT: the
    // body may have made the second connection current, even closed it, and the LOG row must go to
    // the main database. Without the TRY an error leaves the block before 9 'after' is written, so
    // that row tells whether the block went on.
    Run(Path, Other("EXECUTE VLMBLOCK AS\nDECLARE VARIABLE other INTEGER; DECLARE VARIABLE K INTEGER;\n"
                    "DECLARE VARIABLE N INTEGER = 0; DECLARE VARIABLE R INTEGER; DECLARE VARIABLE C INTEGER;\n"
                    "DECLARE VARIABLE W VARCHAR(200);\n"
                    "BEGIN\n  CREATE CONNECTION other DBNAME 'OTHER_DB' USER 'SYSDBA' PASSWORD 'x';\n  " +
                    (caught ? "TRY\n  " + body + "\n  EXCEPT W = vlmc_GetLastError(); USE DEFAULT;\n"
                              "    INSERT INTO LOG VALUES (:N, :W);\n  END\n"
                            : body + "\n") +
                    "  USE DEFAULT; INSERT INTO LOG VALUES (9, 'after');\nEND;\nCOMMIT;\n"));
  }

  // Rows come back joined by newlines and fields by '|', a NULL as nothing: ID 2 without a name
  // reads "2|". Sorting by the first column makes the expected text independent of the order of
  // inserts.
  std::string Rows(const std::string& path, const char* table = "T") {
    return QueryRows(path, std::string("SELECT * FROM ") + table + " ORDER BY 1");
  }

  // The database the scripts connect to, and so the default connection inside a block.
  std::string Path;
  std::string OtherPath;
};

// Follows one connection through its life. The qualified INSERT does not make it current, so row
// 100 goes to the main database; after USE, rows 3 and 4 go to the second. H keeps the
// connection's value from before the close, which sets the variable other to NULL but leaves H
// holding a value that no longer names a connection.
TEST_F(BlockConnectionsLibraryTest, ASecondDatabaseIsWrittenCommittedAndClosed) {
  Run(Path, Other(
      "EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE other INTEGER;\n"
      "DECLARE VARIABLE H INTEGER;\n"
      "DECLARE VARIABLE N VARCHAR(30) = 'O''Brien';\n"
      "DECLARE VARIABLE W VARCHAR(200);\n"
      "BEGIN\n"
      "  CREATE CONNECTION other DBNAME 'OTHER_DB' USER 'SYSDBA' PASSWORD 'masterkey' NAMES UTF8;\n"
      "  INSERT INTO other.T (ID, NAME) VALUES (1, :N);\n"
      "  INSERT INTO T (ID, NAME) VALUES (100, 'on default');\n"
      "  INSERT INTO nowhere.T (ID) VALUES (2);\n"
      "  INSERT INTO LOG VALUES (1, 'after the missing one');\n"
      "  USE other;\n"
      "  INSERT INTO T (ID, NAME) VALUES (3, 'current');\n"
      "  COMMIT;\n"
      "  INSERT INTO T (ID, NAME) VALUES (4, 'never committed');\n"
      "  H = other;\n"
      "  CLOSE CONNECTION other;\n"
      "  IF (other IS NULL) THEN INSERT INTO LOG VALUES (2, 'variable NULL');\n"
      "  TRY\n"
      "    USE H;\n"
      "  EXCEPT\n"
      "    W = vlmc_GetLastError();\n"
      "    INSERT INTO LOG VALUES (3, :W);\n"
      "  END\n"
      "  INSERT INTO T (ID, NAME) VALUES (101, 'default again');\n"
      "END;\n"
      "COMMIT;\n"));
  // The single error is the INSERT into nowhere.T. It stands outside a TRY, yet the block goes on
  // to log row 1. The failed USE H is absent here because its TRY took it.
  const Lines errors = Log().Of("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("There is no connection with name nowhere"), std::string::npos) << errors[0];
  // Row 1 shows the doubled quote of the literal stored as one. Rows 1 and 3 were there at the
  // COMMIT; row 4 came after it and went with the closed connection.
  EXPECT_EQ(Rows(OtherPath), "1|O'Brien\n3|current");
  EXPECT_EQ(Rows(OtherPath, "LOG"), "");
  // Row 101 was written with no USE DEFAULT before it: closing the current connection made the
  // default one current again.
  EXPECT_EQ(Rows(Path), "100|on default\n101|default again");
  EXPECT_EQ(Rows(Path, "LOG"), "1|after the missing one\n2|variable NULL\n3|Wrong value specified as connection");
}

TEST_F(BlockConnectionsLibraryTest, WhatANamedConnectionLeavesOpenIsRolledBack) {
  const struct {
    const char* Body;
    // The rows add up from case to case, as the tables are not emptied between them: the "2|"
    // committed by the second case is still expected in the third and fourth.
    const char* OtherRows;
  } cases[] = {
      // Freed with the block: rolled back and detached.
      {"INSERT INTO \"Quoted\".T (ID) VALUES (1);", ""},
      {"USE \"Quoted\"; INSERT INTO T (ID) VALUES (2); COMMIT; INSERT INTO T (ID) VALUES (3);", "2|"},
      {"USE \"Quoted\"; INSERT INTO T (ID) VALUES (4); ROLLBACK; INSERT INTO T (ID) VALUES (5); COMMIT;", "2|\n5|"},
      // The quoted alias keeps its case.
      {"INSERT INTO QUOTED.T (ID) VALUES (6); INSERT INTO LOG VALUES (1, 'next');", "2|\n5|"},
  };
  for (const auto& c : cases) {
    // No body closes the connection, so its end comes with the block. The COMMIT after the block
    // is too late for its open work: row 3 is expected to be gone although the script commits.
    Run(Path, Other(std::string("EXECUTE VLMBLOCK AS\nBEGIN\n"
                              "  CREATE CONNECTION \"Quoted\" DBNAME 'OTHER_DB' USER 'SYSDBA' PASSWORD 'x';\n  ") +
                  c.Body + "\nEND;\nCOMMIT;\n"));
    EXPECT_EQ(Rows(OtherPath), c.OtherRows) << c.Body;
  }
  // Comes from the last case: QUOTED without quotes does not match "Quoted", so row 6 is stored
  // nowhere, and the block still carries on to its next statement.
  EXPECT_EQ(Rows(Path, "LOG"), "1|next");
  // None of the rows meant for the second database may have slipped into the main one.
  EXPECT_EQ(Rows(Path), "");
}

TEST_F(BlockConnectionsLibraryTest, DatabasesAreCreatedAndDroppedWithQuotedCredentials) {
  const std::string third = Dir.File("third.fdb");
  Run(Path, "EXECUTE VLMBLOCK AS BEGIN\n"
          "  CREATE DATABASE '" + third + "' USER 'O''Brien' PASSWORD 'it''s' PAGE_SIZE 4096\n"
          "    DEFAULT CHARACTER SET UTF8;\n"
          "END;\n");
  // The message is evaluated when the check fails, which is when the list has a first element; on
  // success the index is not touched.
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  ASSERT_TRUE(std::filesystem::exists(third));
  // MON$DATABASE and RDB$DATABASE hold one row each and the condition picks one relation, so the
  // join gives a single row. TRIM removes the padding of the system tables' CHAR names. The owner
  // appears in capitals, with the doubled quote of the literal reduced to one.
  EXPECT_EQ(QueryRows(third, "SELECT MON$PAGE_SIZE, TRIM(RDB$CHARACTER_SET_NAME), TRIM(RDB$OWNER_NAME) "
                             "FROM MON$DATABASE, RDB$DATABASE, RDB$RELATIONS WHERE RDB$RELATION_NAME = 'RDB$PAGES'"),
            "4096|UTF8|O'BRIEN");
  Run(Path, "EXECUTE VLMBLOCK AS BEGIN DROP DATABASE '" + third + "' USER 'SYSDBA' PASSWORD 'it''s'; END;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_FALSE(std::filesystem::exists(third));
}

// In each case row 1 is inserted into the main database before the failing statement, so that
// there is open work to lose when the error comes.
TEST_F(BlockConnectionsLibraryTest, ConnectionFailuresReachTheHostAndCommitNothing) {
  const struct {
    std::string Body;
    const char* Message;
  } cases[] = {
      {"CREATE CONNECTION other DBNAME '" + Dir.File("missing.fdb") + "' USER 'SYSDBA' PASSWORD 'x';", "missing.fdb"},
      {"CREATE DATABASE '" + OtherPath + "' USER 'SYSDBA';", "exists"},
      {"DROP DATABASE '" + Dir.File("missing.fdb") + "' USER 'SYSDBA';", "missing.fdb"},
      {"USE nowhere;", "There is no connection with name nowhere"},
      {"CLOSE CONNECTION nowhere;", "There is no connection with name nowhere"},
      {"W = 'abc'; USE W;", "Wrong value specified as connection"},
      {"W = 123456789; CLOSE CONNECTION W;", "Wrong value specified as connection"},
      {"CREATE CONNECTION other DBNAME 'OTHER_DB' USER 'SYSDBA' PASSWORD 'x'; USE other; "
       "INSERT INTO T (ID) VALUES (9); INSERT INTO T (ID) VALUES (9);",
       "violation of PRIMARY or UNIQUE KEY"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, as the check below expects exactly one error.
    Log() = TCallbackLog();
    Run(Path, Other("EXECUTE VLMBLOCK AS DECLARE VARIABLE other INTEGER; BEGIN\n"
                  "  INSERT INTO T (ID) VALUES (1);\n  " +
                  c.Body + "\n  INSERT INTO LOG VALUES (1, 'never');\nEND;\nROLLBACK;\n"));
    const Lines errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 1u) << c.Body;
    EXPECT_NE(errors[0].find(c.Message), std::string::npos) << errors[0];
    // Seven characters are the word AFTER, the tab and one digit, so whatever follows in the entry
    // does not matter.
    EXPECT_EQ(Log().Of("AFTER").front().substr(0, 7), "AFTER\t0") << c.Body;
    EXPECT_EQ(Rows(Path), "") << c.Body;
    EXPECT_EQ(Rows(Path, "LOG"), "") << c.Body;
    // Matters most for the last case, where the first INSERT of 9 succeeds and the second breaks
    // the key: the uncommitted 9 must go with its connection.
    EXPECT_EQ(Rows(OtherPath), "") << c.Body;
  }
  // CREATE DATABASE on an existing path has to fail without harming the file already there.
  EXPECT_TRUE(std::filesystem::exists(OtherPath));
}

// Handles obtained from the functions are used in place of named connections. Closing the default
// connection answers 1 but leaves it usable, as the LOG rows after it and the later
// vlmc_UseConnection(D) show.
TEST_F(BlockConnectionsLibraryTest, ConnectionBuiltinsReachTheWorkers) {
  Run(Path, Other(
      "EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE D INTEGER;\n"
      "DECLARE VARIABLE C INTEGER;\n"
      "DECLARE VARIABLE R INTEGER;\n"
      "DECLARE VARIABLE W VARCHAR(200);\n"
      "BEGIN\n"
      "  D = vlmc_GetDefaultConnection();\n"
      "  R = vlmc_CloseConnection(D);\n"
      "  INSERT INTO LOG VALUES (1, :R);\n"
      "  C = vlmc_CreateConnection(__ctFirebird, 'DBName=OTHER_DB; user=SYSDBA; password=x; names=UTF8');\n"
      "  W = vlmc_GetConnectionProp(C, 'dbname');\n"
      "  INSERT INTO LOG VALUES (2, :W);\n"
      "  W = vlmc_GetConnectionProp(C, 'SERVERVERSION');\n"
      "  INSERT INTO LOG VALUES (3, :W);\n"
      "  TRY\n"
      "    W = vlmc_GetConnectionProp(C, 'Colour');\n"
      "  EXCEPT\n"
      "    W = vlmc_GetLastError();\n"
      "    INSERT INTO LOG VALUES (4, :W);\n"
      "  END\n"
      "  R = vlmc_UseConnection(C);\n"
      "  INSERT INTO T (ID) VALUES (7);\n"
      "  W = vlmc_SetConnectionProp(C, 'TRPARAMS', 'read_committed,rec_version,nowait');\n"
      "  INSERT INTO T (ID) VALUES (8);\n"
      "  R = vlmc_UseConnection(D);\n"
      "  W = vlmc_GetUserDBConnection();\n"
      "  INSERT INTO LOG VALUES (5, :W);\n"
      "  R = vlmc_CloseConnection(C);\n"
      "  INSERT INTO LOG VALUES (6, :R);\n"
      "  R = vlmc_UseConnection(C);\n"
      "END;\n"
      "COMMIT;\n"));
  // The error comes from the last vlmc_UseConnection(C), called after C was closed and outside a
  // TRY. The LOG rows written before it remain and are kept by the script's COMMIT.
  const Lines errors = Log().Of("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Wrong value specified as connection"), std::string::npos) << errors[0];
  // The block has no COMMIT on C. Row 7 is kept because TRPARAMS was set after it; row 8, written
  // afterwards, is lost when C is closed.
  EXPECT_EQ(Rows(OtherPath), "7|");
  const std::string log = Rows(Path, "LOG");
  // The log is checked in three pieces because row 3 holds the server's version, of which just the
  // beginning is fixed: the text before it, its prefix, and the text from row 4 on.
  EXPECT_EQ(log.substr(0, log.find("\n3|")), "1|1\n2|" + OtherPath);
  EXPECT_NE(log.find("\n3|LI-V3.0"), std::string::npos) << log;
  EXPECT_EQ(log.substr(log.find("\n4|")), "\n4|Unknown connection property: Colour\n5|\n6|0");
}

// Rows a loop or a cursor had not reached go with their connection: reading
// on is an error naming it, which TRY takes like any other.
TEST_F(BlockConnectionsLibraryTest, AConnectionClosedUnderAnOpenQueryIsAnError) {
  // Three rows leave something unread in each case: a loop that closes the connection at K = 2
  // still has one row to go.
  Run(OtherPath, "INSERT INTO T (ID) VALUES (1);\nINSERT INTO T (ID) VALUES (2);\nINSERT INTO T (ID) VALUES (3);\n"
                 "COMMIT;\n");
  const struct {
    const char* Body;
    int Rows;  // the body saw before the error
  } cases[] = {
      {"USE other; FOR SELECT ID FROM T ORDER BY ID INTO :K DO BEGIN N = N + 1; CLOSE CONNECTION other; END", 1},
      {"USE other; FOR EXECUTE STATEMENT 'SELECT ID FROM T ORDER BY ID' INTO :K DO BEGIN\n"
       "  N = N + 1; IF (K = 2) THEN R = vlmc_CloseConnection(other); END",
       2},
      {"C = vlmc_cr_OpenCursor(other, 'SELECT ID FROM T ORDER BY ID'); CLOSE CONNECTION other;\n"
       "  K = vlmc_cr_FieldValue(C, 0);",
       0},
      {"C = vlmc_cr_OpenCursor(other, 'SELECT ID FROM T ORDER BY ID'); CLOSE CONNECTION other;\n"
       "  WHILE (NOT vlmc_cr_Eof(C)) DO N = N + vlmc_cr_Next(C);",
       0},
  };
  // The alias was written without quotes, so the message names it in capitals.
  const std::string closed = "Connection OTHER was closed while its query was open";
  for (const auto& c : cases) {
    // Each body runs twice, once with its error reaching the host and once with TRY taking it,
    // since the two leave different traces.
    for (const bool caught : {false, true}) {
      RunBody(c.Body, caught);
      const Lines errors = Log().Of("ERROR");
      if (caught) {
        EXPECT_TRUE(errors.empty()) << c.Body << ": " << errors[0];
        // N keeps its value across the error: a body that closed the connection in its second pass
        // logs 2 beside the message, and 9 shows the block went on.
        EXPECT_EQ(Rows(Path, "LOG"), std::to_string(c.Rows) + "|" + closed + "\n9|after") << c.Body;
      } else {
        ASSERT_EQ(errors.size(), 1u) << c.Body;
        EXPECT_NE(errors[0].find(closed), std::string::npos) << errors[0];
        EXPECT_EQ(Rows(Path, "LOG"), "") << c.Body;
      }
      // The databases live through all cases, so LOG is emptied and committed before the next run
      // adds its rows.
      Run(Path, "DELETE FROM LOG;\nCOMMIT;\n");
    }
  }
}

// COMMIT and ROLLBACK end the transaction, and with it the rows a loop or a
// cursor on it had not reached: reading on is an error naming the
// connection, which TRY takes; what was committed stays.
TEST_F(BlockConnectionsLibraryTest, ATransactionEndedUnderAnOpenQueryIsAnError) {
  // Both databases get the rows, as some bodies read over the default connection and others over
  // the second one.
  for (const std::string& path : {Path, OtherPath})
    Run(path, "INSERT INTO T (ID) VALUES (1);\nINSERT INTO T (ID) VALUES (2);\nINSERT INTO T (ID) VALUES (3);\n"
              "COMMIT;\n");
  const struct {
    const char* Body;
    int Rows;              // the body saw before the error
    // These rows get numbers above 9 (K + 10 gives 11 for the first row, N + 10 gives 13 after
    // three), so sorting puts them behind the row 9 'after'. In the first case the COMMIT keeps
    // 11; in the second the ROLLBACK takes the same row away.
    const char* Kept;      // LOG rows the body wrote that outlive the error
    const char* Connection;  // the message names; none: no error
  } cases[] = {
      {"FOR SELECT ID FROM T ORDER BY ID INTO :K DO BEGIN\n"
       "  N = N + 1; INSERT INTO LOG VALUES (:K + 10, 'seen'); COMMIT; END",
       1, "11|seen", "DEFAULT"},
      {"FOR SELECT ID FROM T ORDER BY ID INTO :K DO BEGIN\n"
       "  N = N + 1; INSERT INTO LOG VALUES (:K + 10, 'seen'); ROLLBACK; END",
       1, "", "DEFAULT"},
      {"USE other; FOR EXECUTE STATEMENT 'SELECT ID FROM T ORDER BY ID' INTO :K DO BEGIN\n"
       "  N = N + 1; IF (K = 2) THEN COMMIT; END",
       2, "", "OTHER"},
      {"C = vlmc_cr_OpenCursor(NULL, 'SELECT ID FROM T ORDER BY ID'); COMMIT;\n  K = vlmc_cr_FieldValue(C, 0);", 0, "",
       "DEFAULT"},
      {"C = vlmc_cr_OpenCursor(other, 'SELECT ID FROM T ORDER BY ID'); USE other;\n"
       "  WHILE (NOT vlmc_cr_Eof(C)) DO BEGIN N = N + 1; ROLLBACK; R = vlmc_cr_Next(C); END",
       1, "", "OTHER"},
      // Rows read to their end are not lost.
      {"C = vlmc_cr_OpenCursor(NULL, 'SELECT ID FROM T ORDER BY ID');\n"
       "  WHILE (NOT vlmc_cr_Eof(C)) DO BEGIN N = N + 1; R = vlmc_cr_Next(C); END\n"
       "  COMMIT; IF (vlmc_cr_Eof(C)) THEN INSERT INTO LOG VALUES (:N + 10, 'end');",
       3, "13|end", nullptr},
  };
  for (const auto& c : cases) {
    for (const bool caught : {false, true}) {
      RunBody(c.Body, caught);
      const Lines errors = Log().Of("ERROR");
      const std::string log = Rows(Path, "LOG");
      const std::string kept = c.Kept;
      if (!c.Connection) {
        EXPECT_TRUE(errors.empty()) << c.Body << ": " << errors[0];
        // The cursor had reached its end before the COMMIT, so vlmc_cr_Eof still answers and row
        // 13 is written, with or without the TRY.
        EXPECT_EQ(log, "9|after\n" + kept) << c.Body;
      } else {
        const std::string lost = std::string("The transaction of connection ") + c.Connection +
                                 " was committed or rolled back while its query was open";
        // The newline belongs to the kept rows, so that without them the expected text does not
        // end in an empty line.
        const std::string tail = kept.empty() ? "" : "\n" + kept;
        if (caught) {
          EXPECT_TRUE(errors.empty()) << c.Body << ": " << errors[0];
          EXPECT_EQ(log, std::to_string(c.Rows) + "|" + lost + "\n9|after" + tail) << c.Body;
        } else {
          ASSERT_EQ(errors.size(), 1u) << c.Body;
          EXPECT_NE(errors[0].find(lost), std::string::npos) << errors[0];
          // Without a TRY there is neither a message row nor 9 'after'; what remains is what the
          // body itself had committed.
          EXPECT_EQ(log, kept) << c.Body;
        }
      }
      Run(Path, "DELETE FROM LOG;\nCOMMIT;\n");
    }
  }
}

}  // namespace
}  // namespace quaver::test
