// Built-ins called from script blocks the way a host runs them: values
// reported through the progress callback, wrong argument counts rejected
// when the block is parsed.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/strings.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class BuiltinCallsTest : public LibraryTest {
 protected:
  BuiltinCallsTest() : Path(Dir.File("builtins.fdb")) { CreateTestDatabase(Path); }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  std::string Path;
};

TEST_F(BuiltinCallsTest, BlocksReportBuiltinValuesToTheHost) {
  Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; BEGIN\n"
      "vlmc_Progress(vlmc_COPY('abcdef', 2, 3) || VLMC_copy('xyz', 3, 1));\n"
      "vlmc_Progress(vlmc_Format('%.1f', __gfRecursiveSearch));\n"
      "vlmc_Progress(vlmc_Concat('a', 1, 'b'));\n"
      "A = vlmc_Explode(';', 'a;;b;'); vlmc_Progress(vlmc_Length(A[2]) || A[2]);\n"
      "vlmc_Progress(vlmc_FormatIdent('order') || vlmc_FormatIdent('ORDERS'));\n"
      "vlmc_Progress(vlmc_Power(2, 10));\n"
      "vlmc_Progress(vlmc_preg_Replace('x\u0436?', '-', 'x') || vlmc_ParseCSVLine(A, 'a\u00A7b', '''', '\u00A7', 0)"
      " || A[1] || vlmc_QuotedStr('O\u00ABNeil', '\u00AB'));\n"
      "END;\n");
  EXPECT_EQ(Log().Of("PROGRESS"), (Lines{"PROGRESS\tbcdz", "PROGRESS\t1.0", "PROGRESS\ta1b", "PROGRESS\t1b",
                                         "PROGRESS\t\"order\"ORDERS", "PROGRESS\t1024",
                                         "PROGRESS\t-2b\u00ABO\u00AB\u00ABNeil\u00AB"}));
  EXPECT_TRUE(Log().Of("ERROR").empty());
}

// A value stored by one script's block is there for the next script's.
TEST_F(BuiltinCallsTest, GlobalVariablesOutliveTheScriptThatStoredThem) {
  Run("EXECUTE VLMBLOCK AS BEGIN vlmc_FreeGlobalVar(''); vlmc_SetGlobalVar('Total', 5); END;\n");
  Run("EXECUTE VLMBLOCK AS BEGIN vlmc_Progress(vlmc_GetGlobalVar('TOTAL', 0)); END;\n");
  Run("EXECUTE VLMBLOCK AS BEGIN vlmc_SetGlobalVar('Other', 'x');\n"
      "vlmc_Progress(vlmc_FreeGlobalVar('')); vlmc_Progress(vlmc_FreeGlobalVar('')); END;\n");
  Run("EXECUTE VLMBLOCK AS BEGIN vlmc_Progress(vlmc_GetGlobalVar('Total', 'none')); END;\n");
  EXPECT_EQ(Log().Of("PROGRESS"), (Lines{"PROGRESS\t5", "PROGRESS\t2", "PROGRESS\t0", "PROGRESS\tnone"}));
  EXPECT_TRUE(Log().Of("ERROR").empty());
}

TEST_F(BuiltinCallsTest, WrongArgumentCountsAreParseErrors) {
  const struct {
    const char* Call;
    const char* Message;
    size_t Progress;  // messages reported before the failure
  } cases[] = {
      {"vlmc_Concat()", "Not enough actual parameters", 0},
      {"vlmc_Copy('a', 1)", "Not enough actual parameters", 0},
      {"vlmc_Copy('a', 1, 2, 3)", "Too many parameters", 0},
      // Counted right, failing when it runs.
      {"vlmc_Length(NULL)", "Invalid variant type conversion", 1},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    Run(std::string("EXECUTE VLMBLOCK AS BEGIN vlmc_Progress('first'); vlmc_Progress(") + c.Call + "); END;\n");
    const Lines errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 1u) << c.Call;
    EXPECT_TRUE(EndsStr(std::string("\t") + c.Message, errors[0])) << errors[0];
    ASSERT_EQ(Log().Of("AFTER").size(), 1u);
    EXPECT_TRUE(StartsStr("AFTER\t0\t", Log().Of("AFTER")[0])) << c.Call;
    EXPECT_EQ(Log().Of("PROGRESS").size(), c.Progress) << c.Call;
  }
}

// The server's own codes of database-wide DDL triggers read back as texts.
TEST_F(BuiltinCallsTest, DDLTriggerCodesOfTheServerReadAsTexts) {
  RunIsqlScript(Dir, "CONNECT '" + Path + "';\nSET TERM ^ ;\n"
                     "CREATE TRIGGER T1 BEFORE CREATE TABLE AS BEGIN END^\n"
                     "CREATE TRIGGER T2 AFTER ANY DDL STATEMENT AS BEGIN END^\n"
                     "CREATE TRIGGER T3 AFTER CREATE TABLE OR DROP VIEW OR ALTER SEQUENCE AS BEGIN END^\n"
                     "CREATE TRIGGER T4 BEFORE DROP MAPPING OR CREATE EXCEPTION AS BEGIN END^\n"
                     "SET TERM ; ^\nCOMMIT;\n");
  const std::string codes =
      QueryRows(Path, "SELECT RDB$TRIGGER_TYPE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING 'T' ORDER BY 1");
  std::string block = "EXECUTE VLMBLOCK AS BEGIN\n";
  size_t from = 0;
  for (size_t at = codes.find('\n'); from <= codes.size(); at = codes.find('\n', from)) {
    if (at == std::string::npos) at = codes.size();
    block += "vlmc_Progress(vlmc_IBTriggerTypeToStr('" + codes.substr(from, at - from) + "'));\n";
    from = at + 1;
  }
  Run(block + "END;\n");
  Lines texts = Log().Of("PROGRESS");
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (Lines{"PROGRESS\tAFTER ANY DDL STATEMENT", "PROGRESS\tAFTER CREATE TABLE OR DROP VIEW OR ALTER SEQUENCE",
                          "PROGRESS\tBEFORE CREATE EXCEPTION OR DROP MAPPING", "PROGRESS\tBEFORE CREATE TABLE"}))
      << codes;
}

// Only DDL trigger types take more than 32 bits: other codes past them are
// refused as every 32-bit conversion refuses them, never cut.
TEST_F(BuiltinCallsTest, TriggerTypesPastThirtyTwoBitsAreRefused) {
  for (const char* code : {"4294967297", "-4294967295", "2147483649"}) {
    SCOPED_TRACE(code);
    Log() = TCallbackLog();
    Run(std::string("EXECUTE VLMBLOCK AS BEGIN vlmc_Progress(vlmc_IBTriggerTypeToStr(") + code + ")); END;\n");
    EXPECT_EQ(Log().Of("PROGRESS"), Lines{});
    ASSERT_EQ(Log().Of("ERROR").size(), 1u);
    EXPECT_NE(Log().Of("ERROR")[0].find("Invalid variant type conversion"), std::string::npos) << Log().Of("ERROR")[0];
  }
  Log() = TCallbackLog();
  Run("EXECUTE VLMBLOCK AS BEGIN vlmc_Progress(vlmc_IBTriggerTypeToStr(1)); END;\n");
  EXPECT_EQ(Log().Of("PROGRESS"), Lines{"PROGRESS\tBEFORE INSERT"});
}

// quaver-run exports its version (FileVersion 5.3.7.120); it answers no host
// questions and shows dialogs headless.
TEST_F(BuiltinCallsTest, TheExampleHostGivesItsVersion) {
  const std::string program = (BuildDir() / "quaver-run").string();
  if (!FileExists(program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  WriteFile(Dir.File("version.sql"),
            "EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT = 'kept'; BEGIN vlmc_Progress(vlmc_GetVLMVersion());\n"
            "vlmc_Progress(vlmc_vlm_GetActiveDatabaseID());\n"
            "vlmc_Progress(vlmc_MessageDlg('Go on?', 3, 3) || vlmc_InputQuery('c', 'p', A) || A); END;\n");
  ProcessOptions options;
  options.UseInterpreter = false;
  options.CommandLine = "\"" + program + "\" --connect \"db_name=" + Path + ";user_name=SYSDBA\" \"" +
                        Dir.File("version.sql") + "\"";
  options.TimeoutMs = 120000;
  const ProcessResult result = RunProcess(options);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_NE(result.Out.find("PROGRESS\t5.03.07.120\nPROGRESS\t<NULL>\nPROGRESS\t6Falsekept\n"), std::string::npos)
      << result.Out;
  EXPECT_NE(result.Err.find("Confirmation: Go on?"), std::string::npos) << result.Err;
}

}  // namespace
}  // namespace quaver::test
