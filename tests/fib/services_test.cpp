/*
 * Exercises the Firebird service manager through TpFIBConfigService: naming it for each protocol,
 * shutting a database down and bringing it back online. The server tests work on databases in a
 * temporary directory and judge the result by attaching to them as different users. A service must
 * be attached before an action is started, either with SetActive or with Attach.
 */
#include <gtest/gtest.h>

#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "platform/fib/services.h"
#include "platform/fib/transaction.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

// The local protocol ignores ServerName, while each of the others puts the server in front in its
// own notation.
TEST(FibServicesTest, ServiceManagerIsNamedForTheProtocol) {
  struct Case {
    TProtocol protocol;
    const char* name;
  } cases[] = {
      {TProtocol::Local, "service_mgr"},
      {TProtocol::TCP, "db1:service_mgr"},
      {TProtocol::SPX, "db1@service_mgr"},
      {TProtocol::NamedPipe, "\\\\db1\\service_mgr"},
  };
  for (const Case& c : cases) {
    TpFIBConfigService service;
    service.ServerName = "db1";
    service.Protocol = c.protocol;
    EXPECT_EQ(service.ServiceManagerName(), c.name);
  }
}

// Opens the database as a user and reads the shutdown mode it reports.
int AttachAndReadShutdownMode(const std::string& path, const std::string& user) {
  // Declared before the transaction and the query that depend on it, so that it is destroyed last.
  TpFIBDatabase database;
  database.DBName = path;
  test::SetTestParams(database, user);
  database.Open();
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  TFIBQuery query;
  query.SetTransaction(&transaction);
  query.SetSQL("SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE");
  query.ExecQuery();
  return query.Fields(0).AsInteger();
}

TEST(FibServicesTest, ForcedShutdownThenOnline) {
  test::UseTestFirebirdRoot();
  test::TempDir dir;
  std::string path = dir.File("shut.fdb");
  test::CreateTestDatabase(path);
  // Mode 0 means online and open to ordinary users; this is the state the test must return to at
  // the end.
  EXPECT_EQ(AttachAndReadShutdownMode(path, "JOE"), 0);

  TpFIBConfigService service;
  service.LibraryName = "fbclient.dll";
  service.Params.Add("user_name=SYSDBA");
  service.DatabaseName = path;
  service.SetActive(true);
  service.ShutdownDatabase(TShutdownMode::Forced, 0);
  service.SetActive(false);

  // After the shutdown an ordinary user is turned away, while SYSDBA can still attach and sees a
  // mode other than 0.
  EXPECT_THROW(AttachAndReadShutdownMode(path, "JOE"), EFIBError);
  EXPECT_NE(AttachAndReadShutdownMode(path, "SYSDBA"), 0);

  service.Attach();
  service.BringDatabaseOnline();
  service.Detach();
  EXPECT_EQ(AttachAndReadShutdownMode(path, "JOE"), 0);
}

// A forced shutdown ends every attachment: closing one whose transaction can
// no longer be rolled back still lets go of it, so it can be opened again.
TEST(FibServicesTest, ClosingAConnectionTheServerEndedReleasesIt) {
  test::UseTestFirebirdRoot();
  test::TempDir dir;
  std::string path = dir.File("ended.fdb");
  test::CreateTestDatabase(path);
  TpFIBDatabase database;
  database.DBName = path;
  test::SetTestParams(database, "SYSDBA");
  database.Open();
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();

  TpFIBConfigService service;
  service.Params.Add("user_name=SYSDBA");
  service.DatabaseName = path;
  service.Attach();
  service.ShutdownDatabase(TShutdownMode::Forced, 0);
  service.BringDatabaseOnline();
  service.Detach();

  // The server has already ended the attachment, so the rollback within Close fails and the error
  // is reported. Even so, both objects must end up released, or the Open that follows could not
  // reuse them.
  EXPECT_THROW(database.Close(), EFIBError);
  EXPECT_FALSE(database.Connected());
  EXPECT_FALSE(transaction.Active());
  database.Open();
  transaction.StartTransaction();
  EXPECT_TRUE(transaction.Active());
}

TEST(FibServicesTest, FailedActionIsAnError) {
  test::UseTestFirebirdRoot();
  test::TempDir dir;
  TpFIBConfigService service;
  service.Params.Add("user_name=SYSDBA");
  service.DatabaseName = dir.File("missing.fdb");
  // Attaching succeeds because it concerns the service manager and not the database; the missing
  // file matters only once the action runs.
  service.Attach();
  EXPECT_THROW(service.ShutdownDatabase(TShutdownMode::Forced, 0), EFIBError);
  TpFIBConfigService unattached;
  try {
    unattached.BringDatabaseOnline();
    FAIL() << "no error";
  } catch (const EFIBError& e) {
    EXPECT_EQ(e.SQLCode(), fibeServiceNotAttached);
  }
}

}  // namespace
}  // namespace quaver
