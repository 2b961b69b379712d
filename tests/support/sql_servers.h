// A MariaDB and a PostgreSQL server for the tests, from Debian's packages,
// each on a reserved 127.0.0.1 port with its data, socket and log in a
// directory of its own, stopped when the object goes. The tests reach them
// through their ODBC drivers, named in the tests' own driver list, and write
// fixtures and check values with the servers' own clients. A server that
// cannot start fails the test with the reason (Ready() stays false).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_daemon.h"

namespace quaver::test {

// What both servers have: a directory, a port and the server's process.
class TTestSQLServer {
 public:
  bool Ready() const { return ready_; }

 protected:
  TempDir dir_;
  ReservedLoopbackPort port_;
  TestDaemon server_;
  bool ready_ = false;
};

class TMariaDBServer : public TTestSQLServer {
 public:
  TMariaDBServer();
  // The ODBC connection string of the database "quaver".
  std::string ConnectionString() const;
  // Runs SQL with the mariadb client in the database: its rows, the columns
  // separated by tabs. A failure fails the test.
  std::string Client(const std::string& sql) const;
};

// PostgreSQL runs as the package's "postgres" user: it refuses root.
class TPostgreSQLServer : public TTestSQLServer {
 public:
  TPostgreSQLServer();
  // The ODBC connection string of the database "postgres".
  std::string ConnectionString() const;
  // Runs SQL with psql: its rows, the columns separated by "|".
  std::string Client(const std::string& sql) const;
};

// A fixture whose suite has one server, started before its first test and
// stopped after its last; every test fails while the server is not ready.
template <class TServer, class TBase = ::testing::Test>
class SQLServerSuite : public TBase {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<TServer>(); }
  static void TearDownTestSuite() { server_.reset(); }
  void SetUp() override {
    ASSERT_TRUE(server_ && server_->Ready()) << "the server did not start (see the suite's first failure)";
  }
  static const TServer& Server() { return *server_; }

 private:
  static inline std::unique_ptr<TServer> server_;
};

}  // namespace quaver::test
