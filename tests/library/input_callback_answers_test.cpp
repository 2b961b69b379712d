// The host's answers to callbacks raised by a file run with INPUT act on the
// nested engine that runs that file; a stop ends the script around it too.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

// Stops the script after the statement that makes N1, and after no other.
int32_t StopAfterN1(const char* sourceText, int32_t succeeded) {
  OnAfter(sourceText, succeeded);
  return sourceText && std::strstr(sourceText, "N1") ? 1 : 0;
}

class InputCallbackAnswersTest : public LibraryTest {};

TEST_F(InputCallbackAnswersTest, AnswersActOnTheNestedEngine) {
  const struct {
    const char* What;
    const char* Nested;
    std::function<int32_t(int)> ErrorAnswer;
    TAfterStatementCallback After;
    const char* Tables;
  } cases[] = {
      // The nested file stops at once, the outer script after its INPUT.
      {"error answer 1", "CREATE TABLE N1 (X INTEGER);\nBAD ONE;\nCREATE TABLE N2 (X INTEGER);\n",
       [](int) { return 1; }, OnAfter, "N1"},
      {"after answer 1", "CREATE TABLE N1 (X INTEGER);\nCREATE TABLE N2 (X INTEGER);\n", [](int) { return 0; },
       StopAfterN1, "N1"},
      // The nested file's own STOPONERROR lets the first error pass, not the second.
      {"error answer 2",
       "SET STOPONERROR ON;\nBAD ONE;\nCREATE TABLE N1 (X INTEGER);\nBAD TWO;\nCREATE TABLE N2 (X INTEGER);\n",
       [](int call) { return call == 0 ? 2 : 0; }, OnAfter, "N1"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = Dir.File("input" + std::to_string(++run) + ".fdb");
    const std::string nested = Dir.File("nested" + std::to_string(run) + ".sql");
    CreateTestDatabase(path);
    WriteFile(nested, c.Nested);
    Log() = TCallbackLog();
    Log().ErrorAnswer = c.ErrorAnswer;
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    const std::string script = "INPUT '" + nested + "';\nCREATE TABLE O2 (X INTEGER);\n";
    Quaver().ExecScriptText2(script.c_str(), OnError, OnBefore, c.After, OnProgress);
    const std::string tables = QueryRows(
        path, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1");
    EXPECT_EQ(tables, c.Tables);
  }
}

// EXIT and QUIT end the session as they do anywhere: the script around the
// INPUT file does not go on against the connection they closed.
TEST_F(InputCallbackAnswersTest, ExitAndQuitInsideAnInputFileEndTheScript) {
  const struct {
    const char* Command;
    const char* Tables;
  } cases[] = {
      {"EXIT", "N1\nN2"},
      {"QUIT", "N1"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    const std::string path = Dir.File("exit" + std::to_string(++run) + ".fdb");
    const std::string nested = Dir.File("exit" + std::to_string(run) + ".sql");
    CreateTestDatabase(path);
    WriteFile(nested, std::string("CREATE TABLE N1 (X INTEGER);\nSET AUTODDL OFF;\nCREATE TABLE N2 (X INTEGER);\n") +
                          c.Command + ";\nCREATE TABLE N3 (X INTEGER);\n");
    Log() = TCallbackLog();
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunText("INPUT '" + nested + "';\nCREATE TABLE O2 (X INTEGER);\n");
    EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
    EXPECT_EQ(QueryRows(path, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
              c.Tables);
  }
}

}  // namespace
}  // namespace quaver::test
