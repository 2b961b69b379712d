// A host that forks or exits while another of its threads is inside a call,
// run in the C host tests/library/fork_exit_host.c on the library and, where
// the client alone has the case, on the Firebird client library alone. The
// faults were races: each case runs a few rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

const char* const kClientAlone = "libfbclient.so.2";
const char* const kForkedMessage = "The library cannot be called in a process forked from its host";
// How long after main returns the process may take to end.
constexpr auto kEndLimit = std::chrono::milliseconds(2500);

class ForkExitTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(Host())) GTEST_SKIP() << "the host is not built";
  }
  static std::string Host() { return (BuildDir() / "tests/fork_exit_host").string(); }

  std::string FreshDatabase() {
    const std::string path = Dir.File("fork" + std::to_string(++databases_) + ".fdb");
    CreateTestDatabase(path);
    return path;
  }

  // The host on the library or the client alone; its lines, and how long
  // after main's return it ended.
  struct THostRun {
    ProcessResult Result;
    std::vector<std::string> Lines;
    std::chrono::nanoseconds AfterReturn{0};
  };

  THostRun Run(const std::string& library, const std::string& database, const std::string& what) {
    ProcessOptions options;
    options.Arguments = {Host(), library, database, what};
    options.TimeoutMs = 60000;
    THostRun run;
    run.Result = RunProcess(options);
    const auto ended = std::chrono::steady_clock::now().time_since_epoch();
    TStringList split;
    split.SetText(run.Result.Out);
    for (int i = 0; i < split.Count(); ++i) {
      run.Lines.push_back(split[i]);
      if (split[i].starts_with("RETURNS\t"))
        run.AfterReturn = ended - std::chrono::nanoseconds(StrToInt64(split[i].substr(8)));
    }
    return run;
  }

  THostRun RunOnLibrary(const std::string& database, const std::string& what) {
    return Run((BuildDir() / "libquaver.so").string(), database, what);
  }

 private:
  int databases_ = 0;
};

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : lines) count += line.starts_with(prefix) ? 1 : 0;
  return count;
}

// The host returned from main and ended by itself, soon after: within the
// limit, or as soon as on the client alone where that takes longer.
void ExpectEndedSoon(const std::string& what, const ProcessResult& result, std::chrono::nanoseconds afterReturn,
                     std::chrono::nanoseconds alone = {}) {
  SCOPED_TRACE(what);
  EXPECT_FALSE(result.TimedOut) << result.Out << result.Err;
  EXPECT_EQ(result.ExitCode, 0) << result.Out << result.Err;
  EXPECT_LT(afterReturn, std::max<std::chrono::nanoseconds>(kEndLimit, alone + std::chrono::seconds(1))) << result.Out;
}

// How long the client alone took to end after main returned; zero where it
// did not end by itself (its own faults are not this library's to judge).
std::chrono::nanoseconds AloneEnded(const ProcessResult& result, std::chrono::nanoseconds afterReturn) {
  return result.TimedOut || result.ExitCode != 0 ? std::chrono::nanoseconds{} : afterReturn;
}

// The parent's call had attached nothing: the child connects and runs its
// script as a fresh process, never told the library is busy.
TEST_F(ForkExitTest, AChildForkedDuringABlockThatAttachedNothingIsAFreshHost) {
  const std::string database = FreshDatabase();
  const THostRun host = RunOnLibrary(database, "fork-in-block");
  ExpectEndedSoon("fork-in-block", host.Result, host.AfterReturn);
  const std::string lines = Joined(host.Lines);
  EXPECT_EQ(Count(host.Lines, "CHILD CONNECT\t0"), 1) << lines;
  EXPECT_EQ(Count(host.Lines, "CHILD RAN"), 1) << lines;
  EXPECT_EQ(Count(host.Lines, "CHILD ERROR"), 0) << lines;
  EXPECT_EQ(Count(host.Lines, "ERROR"), 0) << lines;
  EXPECT_EQ(QueryRows(database, "SELECT X FROM F"), "1");
}

// Children forked while the parent makes its first attachment, once the
// client library is loaded: each is refused, never told the library is
// busy, and ends; so does the parent.
TEST_F(ForkExitTest, ChildrenForkedDuringTheFirstAttachEnd) {
  const THostRun alone = Run(kClientAlone, FreshDatabase(), "fork-in-attach");
  const std::chrono::nanoseconds aloneEnded = AloneEnded(alone.Result, alone.AfterReturn);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const THostRun host = RunOnLibrary(FreshDatabase(), "fork-in-attach");
    ExpectEndedSoon("fork-in-attach", host.Result, host.AfterReturn, aloneEnded);
    const std::string lines = Joined(host.Lines);
    EXPECT_EQ(Count(host.Lines, "CHILD HUNG") + Count(host.Lines, "CHILD SIGNAL"), 0) << lines;
    EXPECT_EQ(Count(host.Lines, "CHILD RAN"), Count(host.Lines, "CHILD CONNECT\t")) << lines;
    for (const std::string& line : host.Lines) {
      EXPECT_EQ(line.find("busy"), std::string::npos) << lines;
      if (line.starts_with("CHILD CONNECT\t1")) EXPECT_NE(lines.find(kForkedMessage), std::string::npos) << lines;
    }
  }
}

// exit() while another thread is inside a call: a block that loops with no
// database, the first (embedded) attachment, or an idle thread that took a
// SIGTERM with the connection kept by disconnect=manual. The process ends
// by itself, never by a crash, soon after main returns, as on the client
// alone.
TEST_F(ForkExitTest, AnExitDuringACallEndsTheProcessSoon) {
  const struct {
    const char* What;
    int Rounds;
    bool OnClientAlone;
  } cases[] = {
      {"exit-in-block", 8, false},
      {"exit-in-attach", 2, true},
      {"exit-manual-signal", 3, true},
  };
  const std::string database = FreshDatabase();
  for (const auto& c : cases) {
    std::chrono::nanoseconds aloneEnded{};
    if (c.OnClientAlone) {
      const THostRun alone = Run(kClientAlone, database, c.What);
      aloneEnded = AloneEnded(alone.Result, alone.AfterReturn);
    }
    for (int round = 0; round < c.Rounds; ++round) {
      const THostRun host = RunOnLibrary(database, c.What);
      ExpectEndedSoon(c.What, host.Result, host.AfterReturn, aloneEnded);
    }
  }
}

// A call that outlives the exit's wait (its callback returns only after the
// library's exit steps) finds its objects, and the host ends as usual.
TEST_F(ForkExitTest, ACallTheExitDidNotSeeEndFindsItsObjects) {
  const THostRun host = RunOnLibrary(FreshDatabase(), "exit-in-callback");
  EXPECT_FALSE(host.Result.TimedOut) << host.Result.Out << host.Result.Err;
  EXPECT_EQ(host.Result.ExitCode, 0) << host.Result.Out << host.Result.Err;
  EXPECT_EQ(Count(host.Lines, "CALL RETURNED"), 1) << Joined(host.Lines);
}

}  // namespace
}  // namespace quaver::test
