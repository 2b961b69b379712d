/*
 * Prepares a detached database, lets isql-fb create objects in it and then runs the reader on it
 * through the adapter. The database object is closed before any script runs, and the reader
 * attaches later through that same object. Reader and adapter report into one list, which is
 * emptied before each read.
 */
#include "tests/dbcomparer/live_reader_fixture.h"

#include "DBComparer/msg_manager.h"
#include "tests/support/isql_command.h"

namespace quaver::test {

std::string FixturePath(const std::string& name) {
  return (SourceDir() / "tests" / "support" / "fixtures" / name).string();
}

std::string RunIsqlScript(const std::string& databasePath, const std::string& scriptPath) {
  // With -b isql stops at the first error. The callers expect empty output, so a script that
  // prints a message fails the test.
  return RunIsqlFb("-b -i \"" + scriptPath + "\" \"" + databasePath + "\"");
}

LiveReaderTest::LiveReaderTest() {
  Transaction.Commit();
  Database.Close();
  DbcCancelFlag = false;
  Connection.SetDatabase(&Database);
  Reader.SetDBCConnection(&Connection);
  Reader.SetDBStructure(&Structure);
  auto record = [this](TComponent*, const std::string& text) { Errors.push_back(text); };
  Reader.OnErrorMessage = record;
  Connection.OnErrorMessage = record;
}

// The flag is global, so a test that sets it must not cancel the next one's run.
LiveReaderTest::~LiveReaderTest() { DbcCancelFlag = false; }

void LiveReaderTest::Build(const std::string& sql) {
  const std::string script = Dir.File("build.sql");
  WriteFile(script, sql);
  EXPECT_EQ(RunIsqlScript(DatabasePath, script), "");
}

void LiveReaderTest::BuildFromFixture(const std::string& name) {
  EXPECT_EQ(RunIsqlScript(DatabasePath, FixturePath(name)), "");
}

bool LiveReaderTest::Read() {
  Errors.clear();
  return Reader.ExtractDatabase();
}

TFldData& LiveReaderTest::Field(const TFieldList& fields, const std::string& name) {
  TFldData* field = fields.Find(name);
  if (!field) throw std::runtime_error("no field " + name);
  return *field;
}

}  // namespace quaver::test
