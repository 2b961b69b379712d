/*
 * Makes databases from SQL text with isql-fb, has the library compare two of them into a script
 * file, and runs such a script. WriteScript and SaveExtract leave a script in the test directory
 * and return its quoted name, which Compare splices into its block as the master or subscriber
 * expression. Compare and Apply each start with a fresh callback log, so the errors they check
 * come from their own run.
 */
#include "tests/library/compare_apply_fixture.h"

#include <filesystem>

#include "tests/support/isql_command.h"

namespace quaver::test {

const std::vector<std::string> kObjectWords = {"CREATE ", "ALTER ", "DROP ",       "RECREATE ",  "GRANT ",
                                               "REVOKE ", "DESCRIBE ", "COMMENT ON", "UPDATE RDB$"};

std::vector<std::string> ObjectWordsOutsideComments(const std::string& script) {
  std::string text;
  for (size_t at = 0; at < script.size();) {
    const size_t open = script.find("/*", at);
    // With no further comment, open is npos and substr clamps the huge count to the end of the
    // script.
    text += script.substr(at, open - at);
    if (open == std::string::npos) break;
    const size_t close = script.find("*/", open + 2);
    // An unclosed comment hides the rest of the script.
    at = close == std::string::npos ? script.size() : close + 2;
  }
  std::vector<std::string> found;
  for (const std::string& word : kObjectWords)
    if (text.find(word) != std::string::npos) found.push_back(word);
  return found;
}

void CompareApplyTest::Build(const std::string& path, const std::string& charset, const Texts& scripts,
                             const std::string& names) {
  std::string text;
  for (const std::string& script : scripts) text += ReadFile(script);
  BuildFromText(path, charset, text, names);
}

void CompareApplyTest::BuildFromText(const std::string& path, const std::string& charset, const std::string& text,
                                     const std::string& names) {
  // Tests rebuild the same path in a loop, and CREATE DATABASE fails on an existing file.
  std::filesystem::remove(path);
  const std::string file = Dir.File("build.sql");
  // SET NAMES has to come before CREATE DATABASE, whose connection takes its character set.
  WriteFile(file, (names.empty() ? "" : "SET NAMES " + names + ";\n") + "CREATE DATABASE '" + path +
                      "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET " + charset + ";\n" + text);
  EXPECT_EQ(RunIsqlFb("-bail -i " + file), "");
}

std::string CompareApplyTest::WriteScript(const std::string& file, const std::string& objects) {
  WriteFile(Dir.File(file), "SET SQL DIALECT 3;\n" + objects + "COMMIT;\n");
  return Quoted(file);
}

std::string CompareApplyTest::SaveExtract(const std::string& path, const std::string& file) {
  WriteFile(Dir.File(file), RunIsqlFb("-x " + path));
  return Quoted(file);
}

std::string CompareApplyTest::Compare(const std::string& master, const std::string& file,
                                      const std::string& subscriber) {
  Log() = TCallbackLog();
  RunBlock("  vlmc_CompareMetadata(" + master + ", " + subscriber + ", " + Quoted(file) + ", '', '');");
  EXPECT_EQ(Errors(), Texts{});
  return ReadFile(Dir.File(file));
}

void CompareApplyTest::Apply(const std::string& file, bool connect) {
  Log() = TCallbackLog();
  if (connect) ASSERT_EQ(Quaver().Connect(ConnectParams(Target).c_str(), OnConnectError), 0);
  RunFile(Dir.File(file));
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{}) << ReadFile(Dir.File(file));
}

}  // namespace quaver::test
