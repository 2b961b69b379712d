// SAVEPOINT, RELEASE SAVEPOINT and ROLLBACK TO work inside the script's
// transaction under AUTODDL on and off, and leave the rows isql-fb leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// The comment-free script leaves rows 1, 3, 4, 5 and 6. ROLLBACK TO S1 undoes 2 but keeps 1, and 3
// goes into the same transaction. RELEASE S2 drops the savepoint and keeps 5, so the later
// rollback to S2 fails, as does the one to S9, which was never set. Neither failure may end the
// transaction, or 4 and 5 would be lost before the last COMMIT.
const char* const SavepointScript =
    "INSERT INTO T VALUES (1);\n"
    "SAVEPOINT S1;\n"
    "INSERT INTO T VALUES (2);\n"
    "ROLLBACK TO SAVEPOINT S1;\n"
    "INSERT INTO T VALUES (3);\n"
    "COMMIT;\n"
    "INSERT INTO T VALUES (4);\n"
    "SAVEPOINT S2;\n"
    "INSERT INTO T VALUES (5);\n"
    "RELEASE SAVEPOINT S2 ONLY;\n"
    "ROLLBACK TO SAVEPOINT S2;\n"
    "ROLLBACK WORK TO S9;\n"
    "INSERT INTO T VALUES (6);\n"
    "COMMIT;\n";

const char* const ExpectedRows = "1\n3\n4\n5\n6";

class SavepointsTest : public LibraryTest {};

TEST_F(SavepointsTest, PartialRollbackUnderAutoDDLOnAndOff) {
  // The empty mode runs the script under the default AUTODDL setting. T is created in a run of its
  // own beforehand, so the mode line affects the savepoint script alone.
  for (const std::string mode : {"", "SET AUTODDL OFF;\n"}) {
    const std::string path = Dir.File(mode.empty() ? "on.fdb" : "off.fdb");
    CreateTestDatabase(path);
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunText("CREATE TABLE T (N INTEGER);\n");
    // Drops the callbacks of the CREATE TABLE run, so that the counts below cover the savepoint
    // script.
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunText(mode + SavepointScript);
    EXPECT_EQ(QueryRows(path, "SELECT N FROM T ORDER BY N"), ExpectedRows) << mode;
    const Lines errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 2u) << mode;
    EXPECT_EQ(errors[0].rfind("ERROR\tROLLBACK TO SAVEPOINT S2\t", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("ERROR\tROLLBACK WORK TO S9\t", 0), 0u) << errors[1];
    // The first S9 is in the statement's text, so a different last position proves that the
    // message names it too.
    EXPECT_NE(errors[1].find("S9"), errors[1].rfind("S9")) << "the server names the savepoint: " << errors[1];
    const Lines progress = Log().Outline();
    EXPECT_NE(std::find(progress.begin(), progress.end(), "BEFORE\tSetting savepoint S1..."), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), "BEFORE\tReleasing savepoint S2..."), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), "BEFORE\tRolling back to savepoint S1..."),
              progress.end());
  }
}

// Checks the expected rows against isql itself, so ExpectedRows is not merely what the library
// happens to do.
TEST_F(SavepointsTest, IsqlLeavesTheSameRows) {
  const std::string path = Dir.File("isql.fdb");
  CreateTestDatabase(path);
  QueryRows(path, "SELECT 1 FROM RDB$DATABASE");
  const std::string output =
      RunIsqlScript(Dir, "CONNECT '" + path + "';\nCREATE TABLE T (N INTEGER);\nCOMMIT;\n" + SavepointScript);
  EXPECT_EQ(QueryRows(path, "SELECT N FROM T ORDER BY N"), ExpectedRows) << output;
}

}  // namespace
}  // namespace quaver::test
