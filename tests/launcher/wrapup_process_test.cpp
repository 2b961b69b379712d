// The real program, run as a child process against databases the tests
// prepare.
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/fib/query.h"
#include "platform/os/process.h"
#include "tests/support/fb_fixture.h"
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
// standard error tells whether it loaded the script library.
ProcessResult RunWrapupProcess(const fs::path& program, const std::vector<std::string>& params) {
  ProcessOptions options;
  options.CommandLine = "env -u LD_LIBRARY_PATH LD_DEBUG=files " + ShellQuoted(program.string());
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

}  // namespace
}  // namespace quaver
