// A host whose threads keep calling the library while the process ends, run
// in the C host tests/library/exit_calls_host.c: calls made once the end has
// begun are refused, and the process ends by itself, never by a crash. The
// fault was a race: each case runs a few rounds.
#include <gtest/gtest.h>

#include <string>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"

namespace quaver::test {
namespace {

const std::string kEnds = "The library cannot be called while the process ends";

class ExitCallsTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(Host())) GTEST_SKIP() << "the host is not built";
  }
  static std::string Host() { return (BuildDir() / "tests/exit_calls_host").string(); }
};

// Workers calling with no pause and with one, main ending by exit() and by
// return: the host's exit handler, which runs after the library's exit
// steps, finds each export refused, and so does every later call of each
// worker.
TEST_F(ExitCallsTest, CallsMadeWhileTheProcessEndsAreRefused) {
  const struct {
    const char* How;
    const char* PauseUs;
  } cases[] = {{"exit", "0"}, {"return", "0"}, {"exit", "1000"}, {"return", "1000"}};
  const std::string worker = "WORKER\t" + kEnds + "\t1\n";
  const std::string expected = "ENDS\nLATE CONNECT\t1\t" + kEnds + "\nLATE SCRIPT\t" + kEnds +
                               "\nLATE DISCONNECT\t1\n" + worker + worker + worker;
  for (const auto& c : cases) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(std::string(c.How) + " " + c.PauseUs + " round " + std::to_string(round));
      ProcessOptions options;
      options.Arguments = {Host(), (BuildDir() / "libquaver.so").string(), c.How, c.PauseUs};
      options.TimeoutMs = 30000;
      const ProcessResult result = RunProcess(options);
      EXPECT_FALSE(result.TimedOut) << result.Out << result.Err;
      EXPECT_EQ(result.ExitCode, 0) << result.Out << result.Err;
      EXPECT_EQ(result.Out, expected) << result.Err;
    }
  }
}

}  // namespace
}  // namespace quaver::test
