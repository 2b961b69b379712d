// vlmc_RecompileProcedure and vlmc_RecompileTrigger run by a block as a
// host runs it: recompiling keeps every declaration, and the objects a
// changed procedure broke are reported with the server's message.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/library/db_tools_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

const std::string kFrame(78, '=');

// P_TOTAL returns a second value: P_CALLER and the triggers of LOG_LINES
// no longer compile.
const char* const kBreakCallers =
    "SET TERM ^;\n"
    "ALTER PROCEDURE P_TOTAL RETURNS (TOTAL NUMERIC(18,4), EXTRA INTEGER) AS\n"
    "BEGIN SELECT SUM(AMOUNT), 1 FROM ITEMS INTO :TOTAL, :EXTRA; SUSPEND; END^\n"
    "SET TERM ;^\n"
    "COMMIT;\n";

class RecompileTest : public DbToolsTest {
 protected:
  // The report of the call, as the block shows it.
  std::string Recompile(const std::string& call) {
    RunBlock("  X = " + call + ";\n  vlmc_Progress('[' || X || ']');");
    const Texts progress = Progress();
    EXPECT_EQ(Errors(), Texts{}) << call;
    return progress.empty() ? "(none)" : progress.back();
  }

  void RunOnMaster(const std::string& script) {
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(Master).c_str(), OnConnectError), 0);
    RunText(script);
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{});
  }

  std::string Metadata() { return IsqlMetadata(Master); }
};

// Parameters keep their character sets, collations, defaults, NOT NULL,
// domains and descriptions: the database reads the same afterwards.
TEST_F(RecompileTest, RecompilingEverythingChangesNothing) {
  const std::string before = Metadata();
  for (const char* call : {"vlmc_RecompileProcedure(D, '')", "vlmc_RecompileProcedure(NULL, '  ')",
                           "vlmc_RecompileProcedure(0, 'P_LABEL')", "vlmc_RecompileTrigger(T, '')",
                           "vlmc_RecompileTrigger(D, '')", "vlmc_RecompileTrigger(D, 'ITEMS_BI')"}) {
    EXPECT_EQ(Recompile(call), "[]") << call;
    EXPECT_EQ(Metadata(), before) << call;
  }
}

TEST_F(RecompileTest, UnknownNamesAndOtherConnectionsRecompileNothing) {
  TSQLiteODBCSource source;
  source.Sqlite("CREATE TABLE A (ID INTEGER);");
  RunOnMaster(kBreakCallers);
  for (const char* call : {"vlmc_RecompileProcedure(D, 'NO_SUCH')", "vlmc_RecompileProcedure(D, 'p_caller')",
                           "vlmc_RecompileTrigger(D, 'NO_SUCH')",
                           "vlmc_RecompileProcedure(vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE'), '')",
                           "vlmc_RecompileTrigger(vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE'), '')"})
    EXPECT_EQ(Recompile(call), "[]") << call;
}

TEST_F(RecompileTest, FailuresAreReportedWithTheServersMessage) {
  RunOnMaster(kBreakCallers);
  const auto message = [](const std::string& statement) {
    return "unsuccessful metadata update\r\n" + statement +
           " failed\r\nDynamic SQL Error\r\nOutput parameter mismatch for procedure P_TOTAL";
  };
  const auto frame = [&](const std::string& kind, const std::string& name) {
    return kFrame + "\r\n" + kind + ": " + name + "\r\nError message: \r\n" +
           message("ALTER " + UpperCase(kind) + " " + name);
  };
  // Named: the bare message.
  EXPECT_EQ(Recompile("vlmc_RecompileProcedure(D, 'P_CALLER')"), "[" + message("ALTER PROCEDURE P_CALLER") + "]");
  // All: framed; the others still compile.
  EXPECT_EQ(Recompile("vlmc_RecompileProcedure(D, '')"), "[" + frame("Procedure", "P_CALLER") + "]");
  // Two triggers, two frames, an empty line between them.
  EXPECT_EQ(Recompile("vlmc_RecompileTrigger(D, '')"),
            "[" + frame("Trigger", "LOG_LINES_BI") + "\r\n\r\n" + frame("Trigger", "LOG_LINES_BU") + "]");
  EXPECT_EQ(Recompile("vlmc_RecompileTrigger(D, 'LOG_LINES_BU')"), "[" + frame("Trigger", "LOG_LINES_BU") + "]");
}

// The trigger of a check constraint is left out of the all-triggers run
// and tried when named.
TEST_F(RecompileTest, CheckConstraintTriggersOnlyWhenNamed) {
  const std::string trigger = QueryRows(Master,
                                        "SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$CHECK_CONSTRAINTS "
                                        "WHERE RDB$CONSTRAINT_NAME = 'CK_ITEMS_AMOUNT' ROWS 1");
  ASSERT_FALSE(trigger.empty());
  EXPECT_EQ(Recompile("vlmc_RecompileTrigger(D, '')"), "[]");
  const std::string named = Recompile("vlmc_RecompileTrigger(D, '" + trigger + "')");
  EXPECT_EQ(named.rfind("[" + kFrame + "\r\nTrigger: " + trigger + "\r\nError message: \r\n", 0), 0u) << named;
}

}  // namespace
}  // namespace quaver::test
