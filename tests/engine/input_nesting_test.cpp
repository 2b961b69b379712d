// INPUT files inside INPUT files: a file that is already being read is not
// opened again, and a deep chain of distinct files runs to its end.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/script_engine.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class InputNestingTest : public FbFixture {
 protected:
  InputNestingTest() {
    ExecSQL("CREATE TABLE T (A INTEGER)");
    Transaction.Commit();
    Engine.SetDatabase(&Database);
    Engine.KeepConnection = true;
    Engine.OnError = [this](TpFIBScript&, EScriptError& error) { Errors.push_back(error.Message()); };
  }

  std::string Rows() {
    Transaction.StartTransaction();
    const std::string rows = QueryValue("SELECT LIST(A, ',') FROM (SELECT A FROM T ORDER BY A)");
    Transaction.Commit();
    return rows;
  }
  void RunText(const std::string& script) {
    Engine.ScriptText.SetText(script + "COMMIT;\n");
    Engine.Execute();
  }

  TpFIBScript Engine;
  Lines Errors;
};

TEST_F(InputNestingTest, AFileThatIncludesItselfIsReadOnce) {
  const std::string self = Dir.File("self.sql");
  WriteFile(self, "INSERT INTO T VALUES (1);\nINPUT '" + self + "';\nINSERT INTO T VALUES (2);\nCOMMIT;\n");
  // Run as the script itself, and as the file of an INPUT.
  Engine.ExecuteFile(self);
  EXPECT_EQ(Errors, Lines{"Cannot open file: " + self});
  RunText("INPUT '" + self + "';\n");
  EXPECT_EQ(Errors, (Lines{"Cannot open file: " + self, "Cannot open file: " + self}));
  EXPECT_EQ(Rows(), "1,1,2,2");
}

TEST_F(InputNestingTest, ACycleOfTwoFilesEndsAtTheFirstFileAgain) {
  const std::string first = Dir.File("first.sql");
  const std::string second = Dir.File("second.sql");
  // The second file names the first through a link and a detour: the same
  // file under another name is still the same file.
  const std::string link = Dir.File("link.sql");
  std::filesystem::create_symlink(first, link);
  std::filesystem::create_directory(Dir.File("sub"));
  const std::string detour = Dir.File("sub/../link.sql");
  WriteFile(first, "INSERT INTO T VALUES (1);\nINPUT '" + second + "';\nINSERT INTO T VALUES (4);\n");
  WriteFile(second, "INSERT INTO T VALUES (2);\nINPUT " + detour + ";\nINSERT INTO T VALUES (3);\n");
  RunText("INPUT '" + first + "';\nINSERT INTO T VALUES (5);\n");
  EXPECT_EQ(Errors, Lines{"Cannot open file: " + detour});
  EXPECT_EQ(Rows(), "1,2,3,4,5");
}

// Every file of the chain names the next; the last one connects and
// inserts. Deeper than one thread's stack, the chain goes on on stacks of its
// own, and the database works from there as from the top.
TEST_F(InputNestingTest, ADeepChainOfFilesRunsToItsEnd) {
  const int depth = 3000;
  // Without a connection a level costs no catalogue query.
  Database.Close();
  auto name = [this](int level) { return Dir.File("chain" + std::to_string(level) + ".sql"); };
  for (int level = 0; level < depth; ++level) WriteFile(name(level), "INPUT '" + name(level + 1) + "';\n");
  WriteFile(name(depth), "CONNECT '" + DatabasePath + "';\nINSERT INTO T VALUES (" + std::to_string(depth) +
                             ");\nCOMMIT;\n");
  Engine.ExecuteFile(name(0));
  EXPECT_EQ(Errors, Lines{});
  EXPECT_EQ(Rows(), std::to_string(depth));
}

// A chain deeper than the engine allows ends at the INPUT that would pass
// the limit; the files around it go on.
TEST_F(InputNestingTest, AChainDeeperThanAllowedIsRefusedAtTheLimit) {
  Engine.MaxInputDepth = 3;
  auto name = [this](int level) { return Dir.File("chain" + std::to_string(level) + ".sql"); };
  for (int level = 1; level <= 4; ++level)
    WriteFile(name(level), "INPUT '" + name(level + 1) + "';\nINSERT INTO T VALUES (" + std::to_string(level) + ");\n");
  WriteFile(name(5), "INSERT INTO T VALUES (5);\n");
  RunText("INPUT '" + name(1) + "';\n");
  EXPECT_EQ(Errors, Lines{"INPUT files nested deeper than 3 levels: " + name(4)});
  EXPECT_EQ(Rows(), "1,2,3");
}

}  // namespace
}  // namespace quaver::test
