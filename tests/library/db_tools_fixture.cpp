/*
 * Builds test databases by feeding one SQL script to isql-fb, then runs blocks that work between
 * two of them. The constructor creates the target and fills both unless told not to; RunBlock
 * connects to the master, opens the target from inside the block and disconnects afterwards.
 */
#include "tests/library/db_tools_fixture.h"

namespace quaver::test {

void FillToolsDatabase(const std::string& path) {
  const std::string fixture = (SourceDir() / "tests" / "support" / "fixtures" / "db_tools.sql").string();
  EXPECT_EQ(RunIsqlFb("-bail -i " + fixture + " " + path), "");
}

DbToolsTest::DbToolsTest(bool fill) : Target(Dir.File("target.fdb")) {
  CreateTestDatabase(Target);
  if (!fill) return;
  FillToolsDatabase(Master);
  FillToolsDatabase(Target);
}

void DbToolsTest::RunBlock(const std::string& body, const std::string& after, const std::string& before) {
  // Starts an empty log, so what is checked afterwards comes from this run alone.
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(Master).c_str(), OnConnectError), 0);
  RunText(before + "EXECUTE VLMBLOCK AS DECLARE VARIABLE D VARIANT; DECLARE VARIABLE T VARIANT;\n"
          "DECLARE VARIABLE X VARIANT; DECLARE VARIABLE Y VARIANT; DECLARE VARIABLE S VARIANT;\nBEGIN\n"
          "  D = vlmc_GetDefaultConnection();\n"
          "  T = vlmc_CreateConnection(__ctFirebird, 'DBName=" + Target + ";user=SYSDBA;names=UTF8');\n" +
          body + "\nEND;\n" + after);
  Quaver().Disconnect();
}

}  // namespace quaver::test
