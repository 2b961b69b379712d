// Databases for the extractor's tests: built by isql-fb from the fixture
// scripts (an independent builder), extracted with TpFIBExtract and compared
// through isql-fb -x.
#pragma once

#include <string>

#include "extract/fib_extract.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"

namespace quaver::test {

// A script of tests/support/fixtures.
std::string FixtureScript(const std::string& name);

// Runs a script file with isql-fb on the database (UTF8, stop at the first
// error) and gives what it printed; a failure fails the test.
std::string RunIsql(const std::string& databasePath, const std::string& scriptPath);

// A fresh database that holds what the SQL text creates (run by isql-fb).
void BuildDatabase(const std::string& databasePath, const std::string& sql);

// The engine's reserved words, the names the tests quote.
void FillKeyWords(TpFIBExtract& extract);
// Every kind's all-objects flag.
void ExtractEveryKind(TpFIBExtract& extract);

// The script without its banner and without lines naming a database file.
std::string WithoutBanner(const std::string& script);

// Every row of a table in key order (ORDER BY the first column, or the
// order given), one line a row: NULL as "NULL", numbers with every digit,
// dates and times with four-digit years and ten-thousandths, text and blobs
// as their bytes.
std::string ExactRows(const std::string& databasePath, const std::string& table, const std::string& order = "1");

// The fixture: a fresh connected database (FbFixture) and an extractor
// bound to it that writes Dir/out.sql.
class ExtractTest : public FbFixture {
 protected:
  ExtractTest();

  // Creates objects through isql-fb; reconnects so the extractor sees them.
  void Build(const std::string& sql);
  void BuildFromFixture(const std::string& name);
  // Runs the extractor and gives the script it wrote.
  std::string Run();
  // Runs the script on a fresh database through Connect and ExecScriptFile
  // and gives that database's path.
  std::string RunIntoFreshDatabase(const std::string& script, const std::string& name = "target.fdb");
  // Inserts a row of an ID and a blob value (created from the bytes).
  void InsertBlob(const std::string& table, int id, const std::string& bytes);

  std::string OutputPath;
  TpFIBExtract Extractor;
};

}  // namespace quaver::test
