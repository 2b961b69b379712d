/*
 * Pins down the exact texts and return codes of the script runner without needing a database: the
 * failing runs are refused before a connection is tried, and the callbacks are called directly
 * with made-up statements and errors. Raised errors are turned into strings so that tables of
 * cases can compare them. The callbacks leave their result in ScriptErrorText, which outlives a
 * single test, so a test reads it right after the call that should have set it.
 */
#include "launcher/script_runner.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

// The message RunScript raises, or "" when it raises none.
template <class Call>
std::string RaisedMessage(Call call) {
  // Only Exception is caught, so any other type escapes and fails the calling test. An Exception
  // with an empty message looks the same as no exception.
  try {
    call();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

struct ConnectParamsCase {
  std::string ClientLib, Database, User, Password, Message;
};

// The order of the checks is library, database, user, password. The second row leaves all four
// blank and still expects only the library to be named.
TEST(ScriptRunner, CheckConnectParamsNamesTheFirstEmptyTrimmedValue) {
  const ConnectParamsCase cases[] = {
      {"fbclient.dll", "/db.fdb", "SYSDBA", "pw", ""},
      {" ", "", "", "", "The client's library was not specified!"},
      {"fbclient.dll", " \t", "", "", "The database was not specified!"},
      {"fbclient.dll", "/db.fdb", "", "", "The user's name was not specified!"},
      {"fbclient.dll", "/db.fdb", "SYSDBA", "", "The password was not specified!"},
      {"fbclient.dll", "/db.fdb", "SYSDBA", "  ", "The password was not specified!"},
  };
  for (const ConnectParamsCase& c : cases)
    EXPECT_EQ(RaisedMessage([&] { CheckConnectParams(c.ClientLib, c.Database, c.User, c.Password); }), c.Message)
        << c.ClientLib << "|" << c.Database << "|" << c.User << "|" << c.Password;
}

// The client library is the one value put in quotes, and the dialect is not among the arguments.
TEST(ScriptRunner, ConnectParamsHoldSevenPairsTheRoleEvenWhenEmpty) {
  EXPECT_EQ(BuildConnectParams("fbclient.dll", "host:/data/app.fdb", "SYSDBA", "UTF8", "secret", ""),
            "db_name=host:/data/app.fdb; password=secret; user_name=SYSDBA; lc_ctype=UTF8; sql_role_name=; "
            "sql_dialect=3; clientlib=\"fbclient.dll\"");
}

// Pairs are joined with "; ", so a password such as "a;b" would end its own pair early and turn
// "b" into the start of another.
TEST(ScriptRunner, ConnectParamsRefuseValuesThatWouldSplit) {
  for (const char* password : {"a;b", "a\rb", "a\nb"})
    EXPECT_EQ(RaisedMessage([&] { BuildConnectParams("fbclient.dll", "/db.fdb", "SYSDBA", "UTF8", password, ""); }),
              "The connection parameters can not contain \";\" or line breaks!");
}

TEST(ScriptRunner, StatementErrorKeepsTheLastErrorAndEchoesItToTheLog) {
  TStringList log;
  // Seeded so that the empty text expected below proves the run cleared it, even though it failed
  // before any statement.
  ScriptErrorText = "earlier";
  EXPECT_EQ(RaisedMessage([&] {
              RunScriptText("fbclient.dll", "/db.fdb", "SYSDBA", "UTF8", "pw", "", "", &log, rmStopOnFailure);
            }),
            "The script is empty!");
  EXPECT_EQ(ScriptErrorText, "");
  // The log is remembered only while a script runs.
  EXPECT_EQ(ScriptErrorCallback("select 1 from x", "Table unknown"), 0);
  EXPECT_EQ(log.Count(), 0);
  EXPECT_EQ(ScriptErrorText, "-------   ERROR   --------\rTable unknown\r\r------- STATEMENT --------\rselect 1 from x");
  // A second error replaces the first instead of being appended to it.
  ScriptErrorCallback("select 2 from y", "Other");
  EXPECT_EQ(ScriptErrorText, "-------   ERROR   --------\rOther\r\r------- STATEMENT --------\rselect 2 from y");
}

TEST(ScriptRunner, AVersionCheckFailureGetsTheIncompatibilitySentenceInFront) {
  const std::string sentence =
      "\rProbably, there is incompatibility of update version and version of the databease being updated!\r\r";
  const std::string error = "-------   ERROR   --------\rversion 3 expected\r\r------- STATEMENT --------\r";
  // The call is recognised in any letter case and also behind another statement, as the third text
  // shows.
  for (const char* statement : {"execute procedure check_versio(3)", "EXECUTE PROCEDURE Check_Versio(3, 1)",
                                "select 1 from rdb$database; Execute Procedure CHECK_VERSIO(''"}) {
    ScriptErrorCallback(statement, "version 3 expected");
    EXPECT_EQ(ScriptErrorText, sentence + error + statement);
  }
  // Near misses: a blank before the parenthesis, two blanks after "execute", and a longer name.
  // The error is the same as above, so the statement alone decides.
  for (const char* statement : {"execute procedure check_versio (3)", "execute  procedure check_versio(3)",
                                "execute procedure check_version(3)"}) {
    ScriptErrorCallback(statement, "version 3 expected");
    EXPECT_EQ(ScriptErrorText, error + statement) << statement;
  }
}

TEST(ScriptRunner, NullTextsFromTheLibraryReadAsEmpty) {
  EXPECT_EQ(ConnectErrorCallback(nullptr), 0);
  EXPECT_EQ(ScriptErrorText, "");
  ConnectErrorCallback("unavailable database");
  EXPECT_EQ(ScriptErrorText, "unavailable database");
  // Both headings stay when the texts are null, whereas a connection error is stored without
  // headings.
  ScriptErrorCallback(nullptr, nullptr);
  EXPECT_EQ(ScriptErrorText, "-------   ERROR   --------\r\r\r------- STATEMENT --------\r");
}

TEST(ScriptRunner, StatementCallbacksNeverSkipAndStopOnlyOnFailure) {
  EXPECT_EQ(StatementProgressCallback("create table t (i integer)", "Creating table T..."), 0);
  EXPECT_EQ(SilentStatementCallback("create table t (i integer)", "Creating table T..."), 0);
  EXPECT_EQ(StopOnFailureCallback("commit", 1), 0);
  // The second argument tells success: 1 lets the script go on, while 0 and 2 both stop it.
  EXPECT_EQ(StopOnFailureCallback("commit", 0), 1);
  EXPECT_EQ(StopOnFailureCallback("commit", 2), 1);
  EXPECT_EQ(NeverStopCallback("commit", 0), 0);
}

struct ScriptCheckCase {
  // Decides whether Script holds the statements themselves or the path of a file, and so which
  // message a blank one gives.
  bool IsText;
  std::string Password, Script, Message;
};

TEST(ScriptRunner, ParametersAndScriptAreCheckedBeforeTheLibraryIsLoaded) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.sql");
  // The first row has a blank script too, yet the password is reported, so the parameters are
  // checked first.
  const ScriptCheckCase cases[] = {
      {true, "", "", "The password was not specified!"},
      {true, "pw", " \r\n ", "The script is empty!"},
      {false, "pw", " ", "The script's file was not specified!"},
      {false, "pw", missing, "The \"" + missing + "\" script file was not found!"},
      {true, "p;w", "commit;", "The connection parameters can not contain \";\" or line breaks!"},
  };
  for (const ScriptCheckCase& c : cases)
    EXPECT_EQ(RaisedMessage([&] {
                RunScript(c.IsText, "fbclient.dll", "/db.fdb", "SYSDBA", "UTF8", c.Password, "", c.Script, nullptr,
                          rmStopOnFailure);
              }),
              c.Message);
}

}  // namespace
}  // namespace quaver
