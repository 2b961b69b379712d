/*
 * Creates Firebird database files for tests and runs SQL on them, on the fixture's own attachment
 * or on a separate one made for a single call. Creating a database first settles FIREBIRD in the
 * environment; the fixture constructor then attaches and starts the transaction its other methods
 * share. A separate attachment sees only committed work, and ExecSQL commits what it runs.
 */
#include "tests/support/fb_fixture.h"

#include <cstdlib>

#include "platform/fib/query.h"

namespace quaver::test {

void UseTestFirebirdRoot() {
  const char* root = std::getenv("FIREBIRD");
  // An empty FIREBIRD counts as unset; a value already there is kept.
  if (!root || !*root) setenv("FIREBIRD", (BuildDir() / "fbroot").c_str(), 1);
}

void CreateTestDatabase(const std::string& path, int dialect) {
  UseTestFirebirdRoot();
  TpFIBDatabase database;
  database.DBName = path;
  database.SQLDialect = dialect;
  database.DBParams.Add("USER 'SYSDBA'");
  database.DBParams.Add("PAGE_SIZE 8192");
  database.DBParams.Add("DEFAULT CHARACTER SET UTF8");
  database.CreateDatabase();
  database.Close();
}

void SetTestParams(TpFIBDatabase& database, const std::string& user) {
  database.DBParams.Clear();
  database.DBParams.Add("user_name=" + user);
  database.DBParams.Add("lc_ctype=UTF8");
}

FbFixture::FbFixture() : DatabasePath(Dir.File("test.fdb")) {
  CreateTestDatabase(DatabasePath);
  Database.DBName = DatabasePath;
  SetTestParams(Database);
  Database.Open();
  Transaction.SetDefaultDatabase(&Database);
  Transaction.StartTransaction();
}

void FbFixture::ExecSQL(const std::string& sql) {
  TFIBQuery query;
  query.SetTransaction(&Transaction);
  query.SetSQL(sql);
  query.ExecuteImmediate();
  // The retaining commit leaves the transaction active, so the next call can use it without
  // starting it again.
  Transaction.CommitRetaining();
}

void ForEachRow(const std::string& databasePath, const std::string& sql,
                const std::function<void(const TFIBQuery& row)>& visit) {
  TpFIBDatabase database;
  database.DBName = databasePath;
  SetTestParams(database);
  database.Open();
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  TFIBQuery query;
  query.SetTransaction(&transaction);
  query.SetSQL(sql);
  for (query.ExecQuery(); !query.Eof(); query.Next()) visit(query);
  query.Close();
  transaction.Commit();
}

std::string SelectColumn(const std::string& databasePath, const std::string& sql) {
  std::string text;
  bool first = true;
  ForEachRow(databasePath, sql, [&](const TFIBQuery& row) {
    // A flag, not text.empty(), decides on the separator, because the first row may itself be an
    // empty string. Rows 1 and NULL give "1\n<null>".
    if (!first) text += "\n";
    first = false;
    text += row.Fields(0).IsNull() ? "<null>" : row.Fields(0).AsString();
  });
  return text;
}

std::string FbFixture::QueryValue(const std::string& sql) {
  TFIBQuery query;
  query.SetTransaction(&Transaction);
  query.SetSQL(sql);
  query.ExecQuery();
  // No row also gives "", the same as a NULL or empty value.
  return query.Eof() ? "" : query.Fields(0).AsString();
}

std::unique_ptr<TpFIBDataSet> FbFixture::OpenSelect(const std::string& sql) {
  auto data = std::make_unique<TpFIBDataSet>();
  data->SetTransaction(&Transaction);
  data->SetSelectSQL(sql);
  data->Open();
  return data;
}

}  // namespace quaver::test
