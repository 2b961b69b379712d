/*
 * Checks how the client library is found and loaded, how a database attaches and detaches, and how
 * errors and transactions behave around that. Tests without the fixture build their own database
 * object, mostly to make Open fail in a known way. Those on FbFixture share its open database and
 * active transaction. There ExecSQL commits while keeping the transaction active, whereas a
 * TFIBQuery leaves its work uncommitted, and several tests depend on that difference.
 */
#include <gtest/gtest.h>

#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

using test::FbFixture;

// Case and directory do not matter, and both kinds of slash separate directories. The file name
// has to match as a whole, so "fbclient.dll.bak" stays as it is, like any other unknown name. An
// empty name also gives the system library.
TEST(FibClientLibraryTest, WindowsNamesMapToTheSystemClientLibrary) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {
      {"fbclient.dll", "libfbclient.so.2"},
      {"GDS32.DLL", "libfbclient.so.2"},
      {"C:\\Program Files\\Firebird\\FbEmbed.dll", "libfbclient.so.2"},
      {"/opt/fb/fbclient.dll", "libfbclient.so.2"},
      {"", "libfbclient.so.2"},
      {"/usr/lib/libother.so", "/usr/lib/libother.so"},
      {"fbclient.dll.bak", "fbclient.dll.bak"},
  };
  for (const Case& c : cases) EXPECT_EQ(TFIBClientLibrary::LibraryFileName(c.name), c.file) << c.name;
}

TEST(FibClientLibraryTest, OptionalBatchEntryIsAbsentFromFirebird3) {
  TFIBClientLibrary& lib = TFIBClientLibrary::Load("fbclient.dll");
  EXPECT_EQ(lib.FileName(), "libfbclient.so.2");
  // An optional entry point that the library lacks is left null and does not make loading fail,
  // unlike the required one in the next test.
  EXPECT_EQ(lib.isc_dsql_batch_execute_immed, nullptr);
  EXPECT_NE(lib.isc_attach_database, nullptr);
}

TEST(FibClientLibraryTest, MissingLibraryOrEntryPointIsAClearError) {
  TpFIBDatabase database;
  database.DBName = "/nonexistent/x.fdb";
  database.ClientLib = "/nonexistent/fbclient.so";
  try {
    // Setting ClientLib loads nothing yet, so the error comes from Open. SQLCode() then carries
    // one of the library's own codes and not one from the server.
    database.Open();
    FAIL() << "no error";
  } catch (const EFIBError& e) {
    EXPECT_EQ(e.SQLCode(), fibeClientLibraryNotFound);
    EXPECT_NE(e.Message().find("/nonexistent/fbclient.so"), std::string::npos) << e.Message();
  }
  // This library exists and loads but has no Firebird functions, which leads to the second kind of
  // failure. The same database object is used again after its first failed attempt.
  database.ClientLib = "libm.so.6";
  try {
    database.Open();
    FAIL() << "no error";
  } catch (const EFIBError& e) {
    EXPECT_EQ(e.SQLCode(), fibeEntryPointNotFound);
    EXPECT_NE(e.Message().find("isc_attach_database"), std::string::npos) << e.Message();
    EXPECT_FALSE(database.Connected());
  }
}

TEST(FibErrorTest, IsADatabaseErrorKnownByClassName) {
  std::unique_ptr<Exception> e = CreateException("EFIBError", "boom");
  EXPECT_STREQ(e->ClassName(), "EFIBError");
  EXPECT_NE(dynamic_cast<EDatabaseError*>(e.get()), nullptr);
}

TEST(FibDatabaseTest, MissingDatabaseGivesSqlCodeMinus902) {
  test::UseTestFirebirdRoot();
  test::TempDir dir;
  TpFIBDatabase database;
  database.DBName = dir.File("missing.fdb");
  test::SetTestParams(database);
  try {
    database.Open();
    FAIL() << "no error";
  } catch (const EFIBError& e) {
    EXPECT_EQ(e.SQLCode(), -902);
    // The server's own error code is kept beside the SQL code, since -902 covers many different
    // failures.
    EXPECT_NE(e.IBErrorCode(), 0);
    EXPECT_NE(e.Message().find("missing.fdb"), std::string::npos) << e.Message();
  }
}

TEST(FibDatabaseTest, CreatedDatabaseReportsItsDialectAfterANewAttach) {
  test::UseTestFirebirdRoot();
  test::TempDir dir;
  for (int dialect : {1, 3}) {
    std::string path = dir.File("d" + std::to_string(dialect) + ".fdb");
    test::CreateTestDatabase(path, dialect);
    TpFIBDatabase database;
    database.DBName = path;
    // For the database of dialect 1 the client asks for 3 and the server still has to report 1.
    database.SQLDialect = 3;  // what the client asks for is not what the server reports
    test::SetTestParams(database);
    database.SetConnected(true);
    EXPECT_EQ(database.DBSQLDialect(), dialect);
    EXPECT_EQ(ServerDialect(&database), dialect);
    EXPECT_EQ(database.DatabaseInfoInt(isc_info_page_size), 8192);
    database.SetConnected(false);
    EXPECT_FALSE(database.Connected());
    // Without a connection there is no server to ask, so the answer is empty and not the last
    // known dialect.
    EXPECT_EQ(ServerDialect(&database), std::nullopt);
  }
}

TEST(FibDatabaseTest, NoDatabaseHasNoServerDialect) { EXPECT_EQ(ServerDialect(nullptr), std::nullopt); }

TEST(FibDatabaseTest, UnknownParameterLineIsRejected) {
  test::UseTestFirebirdRoot();
  TpFIBDatabase database;
  // The path does not exist either, yet the error is about the parameter: the lines are checked
  // before the server is asked to attach.
  database.DBName = "/nonexistent/x.fdb";
  database.DBParams.Add("user_name=SYSDBA");
  database.DBParams.Add("pasword=secret");
  try {
    database.Open();
    FAIL() << "no error";
  } catch (const EFIBError& e) {
    EXPECT_EQ(e.SQLCode(), fibeUnknownParameter);
    EXPECT_NE(e.Message().find("pasword"), std::string::npos) << e.Message();
    // The message names the misspelt parameter but must not repeat its value, which may be a
    // password.
    EXPECT_EQ(e.Message().find("secret"), std::string::npos) << e.Message();
  }
}

TEST_F(FbFixture, ParameterLinesTakeBareAndPrefixedNames) {
  ExecSQL("CREATE ROLE AUDITOR");
  ExecSQL("GRANT AUDITOR TO SYSDBA");
  // Parameters take effect only when attaching, so the database is closed before the lines are
  // replaced. The role is already committed by then and survives.
  Database.Close();
  Database.DBParams.Clear();
  // The lines cover a prefixed name, a name in upper case, a prefixed name without a value, and a
  // bare name.
  Database.DBParams.Add("isc_dpb_user_name=SYSDBA");
  Database.DBParams.Add("LC_CTYPE=NONE");
  Database.DBParams.Add("isc_dpb_no_garbage_collect");
  Database.DBParams.Add("sql_role_name=AUDITOR");
  Database.Open();
  EXPECT_FALSE(Transaction.Active());  // it ended with the old attachment
  Transaction.StartTransaction();
  EXPECT_EQ(QueryValue("SELECT TRIM(C.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C "
                       "ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
            "NONE");
  EXPECT_EQ(QueryValue("SELECT CURRENT_ROLE FROM RDB$DATABASE"), "AUDITOR");
}

TEST_F(FbFixture, DisconnectRollsBackTheActiveTransaction) {
  ExecSQL("CREATE TABLE T (ID INTEGER)");
  TFIBQuery insert;
  insert.SetTransaction(&Transaction);
  insert.SetSQL("INSERT INTO T VALUES (1)");
  // Run through a query and not through ExecSQL, so the row is still uncommitted when the database
  // closes. The table itself was committed and is found again.
  insert.ExecQuery();
  Database.Close();
  EXPECT_FALSE(Transaction.Active());
  Database.Open();
  Transaction.StartTransaction();
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM T"), "0");
}

TEST_F(FbFixture, TransactionCommitRetainingAndRollback) {
  ExecSQL("CREATE TABLE T (ID INTEGER)");
  Transaction.TRParams.Add("write");
  Transaction.TRParams.Add("isc_tpb_read_committed");
  Transaction.TRParams.Add("rec_version");
  Transaction.TRParams.Add("nowait");
  // The parameters were added while a transaction was running. Ending it and starting a new one
  // puts them to use.
  Transaction.Commit();
  EXPECT_FALSE(Transaction.Active());
  Transaction.StartTransaction();
  ExecSQL("INSERT INTO T VALUES (1)");  // commit retaining keeps it active
  EXPECT_TRUE(Transaction.Active());
  TFIBQuery insert;
  insert.SetTransaction(&Transaction);
  insert.SetSQL("INSERT INTO T VALUES (2)");
  insert.ExecQuery();
  // Takes back only the second row; the first was committed by ExecSQL, so the count is 1.
  Transaction.Rollback();
  Transaction.StartTransaction();
  EXPECT_EQ(QueryValue("SELECT COUNT(*) FROM T"), "1");
}

TEST_F(FbFixture, ServerErrorsCarryTheirSqlCode) {
  ExecSQL("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
  ExecSQL("INSERT INTO T VALUES (1)");
  struct Case {
    const char* sql;
    int code;
  } cases[] = {
      {"INSERT INTO T VALUES (1)", -803},
      {"CREATE TABLE T (ID INTEGER)", -607},
  };
  // ADD_FAILURE lets the loop go on to the next statement, where FAIL would leave the test. The
  // second case also shows that the transaction is still usable after a failed statement.
  for (const Case& c : cases) {
    try {
      ExecSQL(c.sql);
      ADD_FAILURE() << "no error for " << c.sql;
    } catch (const EFIBError& e) {
      EXPECT_EQ(e.SQLCode(), c.code) << c.sql << ": " << e.Message();
      // A line break shows that the message has more than one line.
      EXPECT_NE(e.Message().find("\r\n"), std::string::npos) << e.Message();
    }
  }
}

TEST_F(FbFixture, DropDatabaseRemovesTheFile) {
  // Dropping needs the open connection and ends it, together with the transaction that was still
  // active.
  Database.DropDatabase();
  EXPECT_FALSE(Database.Connected());
  EXPECT_FALSE(Transaction.Active());
  EXPECT_FALSE(std::filesystem::exists(DatabasePath));
}

}  // namespace
}  // namespace quaver
