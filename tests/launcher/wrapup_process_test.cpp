// The real program, run as a child process against databases the tests
// prepare.
#include <sys/wait.h>

#include <csignal>
#include <algorithm>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/fib/query.h"
#include "platform/os/process.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/stopped_child.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

namespace fs = std::filesystem;

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the program with the loader's file trace on (LD_DEBUG=files), so that
// standard error tells whether it loaded the script library; the loader
// searches libraryPath, or no extra directory when it is empty.
ProcessResult RunWrapupProcess(const fs::path& program, const std::vector<std::string>& params,
                               const std::string& libraryPath = "") {
  ProcessOptions options;
  options.CommandLine = "env -u LD_LIBRARY_PATH LD_DEBUG=files ";
  if (!libraryPath.empty()) options.CommandLine += "LD_LIBRARY_PATH=" + ShellQuoted(libraryPath) + " ";
  options.CommandLine += ShellQuoted(program.string());
  for (const std::string& param : params) options.CommandLine += " " + ShellQuoted(param);
  options.TimeoutMs = 120000;
  return RunProcess(options);
}

// The loader's trace names a library it opens as "file=<name> [<namespace>]".
bool LoadedQuaverLibrary(const ProcessResult& result) {
  return result.Err.find("libquaver.so [") != std::string::npos;
}

const char ParameterCountBox[] =
    "Wrapup: The number of input parameters to the program \"Wrapup\" does not equal 3.\n"
    "If you see this message, please contact technical support.\n";

struct RefusalCase {
  std::vector<std::string> Params;
  int ExitCode;
  std::string Box;
};

TEST(WrapupProcess, RefusesBadParametersWithoutLoadingTheLibrary) {
  const RefusalCase cases[] = {
      {{"1", "/db.fdb"}, 2, ParameterCountBox},
      {{"1", "/db.fdb", "pw", "extra"}, 2, ParameterCountBox},
      {{}, 2, ParameterCountBox},
      {{"1", "/db.fdb", ""}, 1, "Wrapup: The password was not specified!\n"},
      {{"1; delete from Attrs", "/db.fdb", "pw"}, 1,
       "Wrapup: The language must be a number or a text in single quotes!\n"},
  };
  for (const RefusalCase& c : cases) {
    ProcessResult result = RunWrapupProcess(test::BuildDir() / "Wrapup", c.Params);
    ASSERT_TRUE(result.Started) << result.ErrorMessage;
    EXPECT_EQ(result.ExitCode, c.ExitCode);
    EXPECT_NE(result.Err.find(c.Box), std::string::npos) << result.Err;
    EXPECT_FALSE(LoadedQuaverLibrary(result)) << result.Err;
  }
}

TEST(WrapupProcess, ALibraryThatCannotBeFoundIsReported) {
  test::TempDir dir;
  fs::path program = dir.Path() / "Wrapup";
  fs::copy_file(test::BuildDir() / "Wrapup", program);
  ProcessResult result = RunWrapupProcess(program, {"1", dir.File("app.fdb"), "masterkey"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_TRUE(LoadedQuaverLibrary(result)) << result.Err;
  EXPECT_NE(result.Err.find("Wrapup: It is impossible to download the \"libquaver.so\" library!\n"),
            std::string::npos)
      << result.Err;
}

// A database with the application's objects: the attribute table and the four
// language procedures, each logging its call with the language it sees and
// its attachment and transaction.
class WrapupDatabase : public test::FbFixture {
 protected:
  void SetUp() override {
#ifndef QUAVER_LIBRARY_BUILT
    GTEST_SKIP() << "this build has no libquaver.so";
#endif
    ExecSQL("create table Attrs (Id integer not null primary key, Language varchar(20))");
    ExecSQL("insert into Attrs values (1, 'en')");
    ExecSQL("create generator Call_Seq");
    ExecSQL("create table Call_Log (Seq integer, Proc_Name varchar(40), Arg varchar(10), Language varchar(20), "
            "Att bigint, Tra bigint)");
    ExecSQL("create exception E_Switch_Failed 'Triggers could not be switched'");
  }

  // FailOnDeactivation: switching the triggers off raises. LongDataUpdate:
  // the data update marks that it runs and then loops for minutes (see
  // tests/support/stopped_child.h).
  void CreateProcedures(bool FailOnDeactivation = false, bool LongDataUpdate = false) {
    ExecSQL(LoggingProcedure("Lng_Sys_Triggers_Change_Active", "Active smallint",
                             FailOnDeactivation ? "if (Active = 0) then exception E_Switch_Failed;" : ""));
    if (LongDataUpdate) ExecSQL(test::StepMarkTableDDL(Dir));
    const std::string longStep = LongDataUpdate ? test::MarkStep() + " " + test::LoopForMinutes() : "";
    ExecSQL(LoggingProcedure("Lng_Sys_Data_Update", "Lang_Id integer", "",
                             LongDataUpdate ? test::StepLoopDeclaration() : "", longStep));
    ExecSQL(LoggingProcedure("Lng_Sys_Text_Fill_For_Clear", "Lang_Id integer", ""));
  }

  // Runs the program on a detached database (the embedded engine opens the
  // file for one process at a time) and attaches again.
  ProcessResult RunOnDatabase(const std::string& language, const std::string& database,
                              const fs::path& program = test::BuildDir() / "Wrapup",
                              const std::string& libraryPath = "") {
    return Detached([&] { return RunWrapupProcess(program, {language, database, "masterkey"}, libraryPath); });
  }

  // The same, stopped by the signal once the data update runs (after
  // whileRunning has looked at it).
  test::StoppedChild RunStoppedOnDatabase(const std::string& language, int signal,
                                          const std::function<void(pid_t)>& whileRunning = {}) {
    const std::vector<std::string> argv = {(test::BuildDir() / "Wrapup").string(), language, DatabasePath, "masterkey"};
    return Detached([&] { return test::RunStoppedBySignal(argv, Dir, signal, whileRunning); });
  }

  // The log in call order: "name(arg) language" per call.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    ForEachRow("select Proc_Name || '(' || Arg || ') ' || Language from Call_Log order by Seq",
               [&](TFIBQuery& query) { calls.push_back(query.Fields(0).AsString()); });
    return calls;
  }

  int DistinctCount(const std::string& column) {
    return std::stoi(QueryValue("select count(distinct " + column + ") from Call_Log"));
  }

 private:
  static std::string LoggingProcedure(const std::string& name, const std::string& param, const std::string& check,
                                      const std::string& declarations = "", const std::string& after = "") {
    std::string arg = param.substr(0, param.find(' '));
    return "create procedure " + name + " (" + param + ") as " + declarations + " begin " + check +
           " insert into Call_Log select gen_id(Call_Seq, 1), '" + name + "', coalesce(cast(:" + arg +
           " as varchar(10)), 'null'), Language, current_connection, current_transaction from Attrs where Id = 1; " +
           after + " end";
  }

  template <class Run>
  auto Detached(Run run) -> decltype(run()) {
    Transaction.Commit();
    Database.Close();
    auto result = run();
    Database.Open();
    Transaction.StartTransaction();
    return result;
  }

  template <class Visit>
  void ForEachRow(const std::string& sql, Visit visit) {
    TFIBQuery query;
    query.SetTransaction(&Transaction);
    query.SetSQL(sql);
    for (query.ExecQuery(); !query.Eof(); query.Next()) visit(query);
  }
};

TEST_F(WrapupDatabase, StoresTheLanguageAndCallsTheProceduresStepByStep) {
  CreateProcedures();
  ProcessResult result = RunOnDatabase("'de'", DatabasePath);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_TRUE(LoadedQuaverLibrary(result));
  EXPECT_EQ(QueryValue("select Language from Attrs"), "de");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Lng_Sys_Triggers_Change_Active(0) de",
                                               "Lng_Sys_Data_Update(null) de",
                                               "Lng_Sys_Triggers_Change_Active(1) de",
                                               "Lng_Sys_Text_Fill_For_Clear(null) de"}));
  // Every step ran in a transaction and an attachment of its own.
  EXPECT_EQ(DistinctCount("Tra"), 4);
  EXPECT_EQ(DistinctCount("Att"), 4);
}

TEST_F(WrapupDatabase, NumbersAndQuotedLiteralsGoIntoTheUpdateAsTheyAre) {
  CreateProcedures();
  const std::pair<std::string, std::string> cases[] = {
      {"49", "49"}, {"-1.5", "-1.5"}, {"'it''s; ok'", "it's; ok"}, {"'--x /* y'", "--x /* y"}};
  size_t runs = 0;
  for (const auto& [language, stored] : cases) {
    ProcessResult result = RunOnDatabase(language, DatabasePath);
    EXPECT_EQ(result.ExitCode, 0) << language << "\n" << result.Err;
    EXPECT_EQ(QueryValue("select Language from Attrs"), stored);
    EXPECT_EQ(Calls().size(), 4 * ++runs);
  }
}

TEST_F(WrapupDatabase, AFailingStepStopsTheRunAndKeepsTheEarlierStepsCommitted) {
  CreateProcedures(true);
  ProcessResult result = RunOnDatabase("'fr'", DatabasePath);
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("Wrapup: Error of using script!\n-------   ERROR   --------\n"), std::string::npos)
      << result.Err;
  EXPECT_NE(result.Err.find("Triggers could not be switched"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("------- STATEMENT --------\nexecute procedure Lng_Sys_Triggers_Change_Active(0)"),
            std::string::npos)
      << result.Err;
  EXPECT_EQ(QueryValue("select Language from Attrs"), "fr");
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

// An installer or a service manager stops the program with SIGTERM, a
// person at a terminal with SIGINT: the running step is cancelled on the
// server and rolled back, the earlier steps stay committed, the message is
// shown once and the exit code is the failure's.
TEST_F(WrapupDatabase, AStopSignalCancelsTheRunningStepAndFails) {
  CreateProcedures(false, true);
  const std::string box = "Wrapup: The script was stopped by a signal!\n";
  size_t runs = 0;
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const test::StoppedChild wrapup = RunStoppedOnDatabase("'de'", signal);
    ++runs;
    ASSERT_TRUE(wrapup.Marked) << wrapup.Err;
    ASSERT_TRUE(wrapup.Ended) << "Wrapup still ran two minutes after the signal";
    ASSERT_TRUE(WIFEXITED(wrapup.Status)) << "status " << wrapup.Status << "\n" << wrapup.Err;
    EXPECT_EQ(WEXITSTATUS(wrapup.Status), 1) << wrapup.Err;
    const size_t at = wrapup.Err.find(box);
    ASSERT_NE(at, std::string::npos) << wrapup.Err;
    EXPECT_EQ(wrapup.Err.find(box, at + 1), std::string::npos) << wrapup.Err;
    EXPECT_NE(wrapup.Err.find("operation was cancelled", at), std::string::npos) << wrapup.Err;
    EXPECT_NE(wrapup.Err.find("------- STATEMENT --------\nexecute procedure Lng_Sys_Data_Update(null)", at),
              std::string::npos)
        << wrapup.Err;
    EXPECT_EQ(QueryValue("select Language from Attrs"), "de");
    EXPECT_EQ(Calls(), std::vector<std::string>(runs, "Lng_Sys_Triggers_Change_Active(0) de"));
  }
}

// The password is blanked in the command line other processes read while
// the program runs (ps, /proc/PID/cmdline), as isql-fb blanks its
// -password; the other arguments stay.
TEST_F(WrapupDatabase, ThePasswordIsBlankedInTheCommandLineWhileItRuns) {
  CreateProcedures(false, true);
  std::string commandLine;
  const test::StoppedChild wrapup = RunStoppedOnDatabase("'de'", SIGTERM, [&](pid_t pid) {
    commandLine = test::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  });
  ASSERT_TRUE(wrapup.Marked) << wrapup.Err;
  std::replace(commandLine.begin(), commandLine.end(), '\0', '\n');
  EXPECT_EQ(commandLine, (test::BuildDir() / "Wrapup").string() + "\n'de'\n" + DatabasePath + "\n         \n");
}

TEST_F(WrapupDatabase, TheLibraryIsSoughtBesideTheProgramThenByTheLoader) {
  test::TempDir dir;
  fs::path program = dir.Path() / "Wrapup";
  fs::copy_file(test::BuildDir() / "Wrapup", program);
  CreateProcedures();
  ProcessResult result = RunOnDatabase("'de'", DatabasePath, program, test::BuildDir().string());
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(QueryValue("select Language from Attrs"), "de");
}

TEST_F(WrapupDatabase, ADatabaseThatDoesNotExistIsAConnectionError) {
  std::string absent = Dir.File("absent.fdb");
  ProcessResult result = RunOnDatabase("1", absent);
  EXPECT_EQ(result.ExitCode, 1);
  const std::string box = "Wrapup: Error of the connection to the database!\n";
  size_t at = result.Err.find(box);
  ASSERT_NE(at, std::string::npos) << result.Err;
  // The library's message follows on the next line.
  std::string message = result.Err.substr(at + box.size());
  message = message.substr(0, message.find('\n'));
  EXPECT_FALSE(message.empty()) << result.Err;
  EXPECT_EQ(message.find("masterkey"), std::string::npos);
  EXPECT_FALSE(fs::exists(absent));
}

}  // namespace
}  // namespace quaver
