// The database fixture: a fresh embedded Firebird database in a temporary
// directory for every test that asks for one, user SYSDBA, connected with
// lc_ctype UTF8 and a started transaction.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/fib/database.h"
#include "platform/fib/fib_dataset.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {

// The embedded engine's root: FIREBIRD when set, else the build's fbroot.
void UseTestFirebirdRoot();

// Creates an embedded database file (USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT
// CHARACTER SET UTF8) in the dialect and leaves it detached.
void CreateTestDatabase(const std::string& path, int dialect = 3);

// Attach parameters for SYSDBA (or another user) with lc_ctype UTF8.
void SetTestParams(TpFIBDatabase& database, const std::string& user = "SYSDBA");

// Runs a query on a database file (SYSDBA, UTF8) and hands each fetched row
// to the visitor.
void ForEachRow(const std::string& databasePath, const std::string& sql,
                const std::function<void(const TFIBQuery& row)>& visit);

// The first column of every row of a select, read on an attachment of its
// own (SYSDBA, UTF8): one line a row, NULL as "<null>".
std::string SelectColumn(const std::string& databasePath, const std::string& sql);

class FbFixture : public ::testing::Test {
 protected:
  FbFixture();

  // Runs a statement without parameters and commits it.
  void ExecSQL(const std::string& sql);
  // The first column of the first row of a query, as text ("" for NULL).
  std::string QueryValue(const std::string& sql);
  // A select on the fixture's transaction, open.
  std::unique_ptr<TpFIBDataSet> OpenSelect(const std::string& sql);

  // Destroyed in reverse: the transaction rolls back, the database detaches,
  // then the directory goes.
  TempDir Dir;
  std::string DatabasePath;
  TpFIBDatabase Database;
  TFIBTransaction Transaction;
};

}  // namespace quaver::test
