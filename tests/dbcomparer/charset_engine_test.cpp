/*
 * Checks the change of a database's default character set against a running engine. Two otherwise
 * empty models that differ in that set are compared, and the statements the comparer produces are
 * executed on the fixture's database. The outcome is then read from the DDL that isql extracts in
 * a process of its own. That extraction commits and closes the connection, so it has to follow the
 * last statement.
 */
#include <gtest/gtest.h>

#include "DBComparer/comparer.h"
#include "DBComparer/sql_exec.h"
#include "platform/os/process.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/model_builder.h"
#include "tests/support/isql_command.h"

namespace quaver {
namespace {

class CharsetOnEngine : public test::FbFixture {
 protected:
  std::string ExtractedDdl() {
    Transaction.Commit();
    Database.Close();
    ProcessOptions options;
    options.CommandLine = test::IsqlCommand() + " -x -user SYSDBA '" + DatabasePath + "'";
    // Error output joins the normal output, so a failed run shows its reason in the message of the
    // check below.
    options.MergeOutput = true;
    options.TimeoutMs = 60000;
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.ExitCode, 0) << result.Out;
    return result.Out;
  }
};

// The Firebird 3 form of the charset step is what the engine takes: the
// extracted DDL of the database names the master's set afterwards.
TEST_F(CharsetOnEngine, TheDefaultCharacterSetChanges) {
  test::Comparison comparison;
  comparison.Master.Objs().IBServerOptions().SetDBCharSet("WIN1252");
  comparison.Target.Objs().IBServerOptions().SetDBCharSet("UTF8");
  TDBComparer& comparer = comparison.Comparer;
  TIBSQLExec& exec = comparison.Exec;
  comparer.IBServerOptions().SQLServerVersion = st_FireBird_3x;
  comparer.IBServerOptions().IBCompareOptions().DbCharsetCompare = true;
  comparer.Compare();
  int run = 0;
  for (int i = 0; i < exec.GetStatementCount(); ++i) {
    const TStatement& statement = *exec.GetStatement(i);
    // Comments and other entries of the script are passed over. The count afterwards shows that
    // the step is exactly one statement, so an empty script cannot go unnoticed.
    if (statement.StatementKind != skStatement) continue;
    ExecSQL(statement.Lines.Text());
    ++run;
  }
  EXPECT_EQ(run, 1);
  const std::string ddl = ExtractedDdl();
  EXPECT_NE(ddl.find("DEFAULT CHARACTER SET WIN1252"), std::string::npos) << ddl;
}

}  // namespace
}  // namespace quaver
