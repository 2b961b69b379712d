/*
 * Builds the isql-fb command, runs it on the test engine root and returns its merged output, which
 * IsqlMetadata filters line by line.
 */
#include "tests/support/isql_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/os/process.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {

#ifdef QUAVER_ASAN_RUNTIME
std::string SanitizerPreload() {
  const char* inherited = std::getenv("LD_PRELOAD");
  // The runtime comes first and an inherited value follows after a colon; an unset or empty one
  // adds nothing.
  return std::string(QUAVER_ASAN_RUNTIME) + (inherited && *inherited ? std::string(":") + inherited : "");
}
#endif

std::string IsqlCommand() {
#ifdef QUAVER_ASAN_RUNTIME
  // Not our program: its leaks (the loader's among them) are not checked.
  return "env LD_PRELOAD=" + SanitizerPreload() + " LSAN_OPTIONS=detect_leaks=0 isql-fb";
#else
  return "isql-fb";
#endif
}

std::string RunIsqlFb(const std::string& arguments) {
  UseTestFirebirdRoot();
  ProcessOptions options;
  options.CommandLine = IsqlCommand() + " -q -ch UTF8 -user SYSDBA " + arguments;
  options.UseInterpreter = false;
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  const ProcessResult result = RunProcess(options);
  // These checks do not end the function, so the output is returned even after a failure.
  EXPECT_TRUE(result.Started) << result.ErrorMessage;
  EXPECT_EQ(result.ExitCode, 0) << arguments << "\n" << result.Out;
  return result.Out;
}

std::string IsqlMetadata(const std::string& databasePath) {
  std::istringstream lines(RunIsqlFb("-x \"" + databasePath + "\""));
  std::string result, line;
  // The whole line with CREATE DATABASE goes, so extracts of two files can be compared; each kept
  // line ends in a newline.
  while (std::getline(lines, line))
    if (line.find("CREATE DATABASE") == std::string::npos) result += line + "\n";
  return result;
}

}  // namespace quaver::test
