// A stop signal that comes while a host sits idle between calls, run in the
// C host tests/library/idle_signal_host.c on the library and on the
// Firebird client library alone, a few rounds each (the faults were races):
// the host ends as it returns from main, an ignored SIGINT stays ignored
// and stops nothing, and a host with one thread is never told the library
// is busy.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/string_list.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

constexpr int kRounds = 3;
const char* const kClientAlone = "libfbclient.so.2";

struct TIdleCase {
  const char* Name;
  // Lines both hosts print.
  std::vector<std::string> Shared;
};

const TIdleCase kCases[] = {
    {"exit-connect", {"WOKEN\tEINTR", "RETURNS"}},
    {"exit-manual", {"WOKEN\tEINTR", "RETURNS"}},
    {"exit-call", {"WOKEN\tEINTR", "RETURNS"}},
    {"exit-in-connect", {"CONNECT-ERROR\tconnection rejected by remote interface", "RETURNS"}},
    {"ignored", {"LOADED\tignored", "CHILD\tsurvived", "RETURNS"}},
    {"own-before", {"WOKEN\tEINTR", "HANDLED\t1", "RETURNS"}},
    {"own-after", {"WOKEN\tEINTR", "HANDLED\t1", "RETURNS"}},
};

class IdleSignalTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(Host())) GTEST_SKIP() << "the host is not built";
    Database = Dir.File("idle.fdb");
    CreateTestDatabase(Database);
  }
  static std::string Host() { return (BuildDir() / "tests/idle_signal_host").string(); }

  // The host on the library; it must have returned from main and ended.
  std::vector<std::string> RunHost(const std::string& what) {
    const ProcessResult host = Run((BuildDir() / "libquaver.so").string(), what, 60000);
    EXPECT_FALSE(host.TimedOut) << "the host did not end\n" << host.Out << host.Err;
    EXPECT_EQ(host.ExitCode, 0) << host.Out << host.Err;
    return Lines(host.Out);
  }

  // The host on the client alone, once it ended by itself: that client
  // may crash or hang as the host ends right after a signal (its signal
  // thread still shutting it down), which is not this library's to judge.
  std::vector<std::string> RunReference(const std::string& what) {
    const ProcessResult host = Run(kClientAlone, what, 15000);
    return host.TimedOut || host.ExitCode != 0 ? std::vector<std::string>{} : Lines(host.Out);
  }

  ProcessResult Run(const std::string& library, const std::string& what, int limitMs) {
    ProcessOptions options;
    options.Arguments = {Host(), library, Database, what};
    options.TimeoutMs = limitMs;
    return RunProcess(options);
  }

  static std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    TStringList split;
    split.SetText(out);
    for (int i = 0; i < split.Count(); ++i) lines.push_back(split[i]);
    return lines;
  }

  std::string Database;
};

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST_F(IdleSignalTest, EachCaseEndsAsOnTheClientAlone) {
  for (const TIdleCase& c : kCases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::string> alone = RunReference(c.Name);
    for (const std::string& line : c.Shared)
      if (!alone.empty()) EXPECT_TRUE(Holds(alone, line)) << line << "\n" << Joined(alone);
    for (int round = 0; round < kRounds; ++round) {
      const std::vector<std::string> lines = RunHost(c.Name);
      for (const std::string& line : c.Shared) EXPECT_TRUE(Holds(lines, line)) << line << "\n" << Joined(lines);
      for (const std::string& line : lines) EXPECT_EQ(line.find("busy"), std::string::npos) << Joined(lines);
    }
  }
}

// The Connect after the signal works: the client does not shut itself down
// on it. The script call after a signal the library counted is stopped as
// it begins; one that a handler the host installed after the load hid
// from the library runs.
TEST_F(IdleSignalTest, AConnectAfterASignalWorks) {
  for (const char* what : {"own-before", "own-after"}) {
    SCOPED_TRACE(what);
    for (int round = 0; round < kRounds; ++round) {
      const std::vector<std::string> lines = RunHost(what);
      const auto handled = std::find(lines.begin(), lines.end(), "HANDLED\t1");
      ASSERT_NE(handled, lines.end()) << Joined(lines);
      EXPECT_EQ(std::find(handled, lines.end(), "CONNECT\t0"), handled + 1) << Joined(lines);
      for (auto line = handled; line != lines.end(); ++line)
        if (line->starts_with("ERROR\t")) EXPECT_TRUE(line->ends_with("stopped by a signal")) << *line;
    }
  }
}

// Nothing of the script after an ignored SIGINT is stopped.
TEST_F(IdleSignalTest, AnIgnoredSignalStopsNothing) {
  const std::vector<std::string> lines = RunHost("ignored");
  EXPECT_TRUE(Holds(lines, "RAN")) << Joined(lines);
  for (const std::string& line : lines) EXPECT_FALSE(line.starts_with("ERROR\t")) << line;
}

// Before the client library is first loaded, a signal the host left at its
// default action ends it, as on the client alone: nothing after it runs.
TEST_F(IdleSignalTest, ASignalBeforeTheFirstConnectEndsAHostAtItsDefault) {
  for (const std::string& library : {std::string(kClientAlone), (BuildDir() / "libquaver.so").string()}) {
    SCOPED_TRACE(library);
    const ProcessResult host = Run(library, "early", 60000);
    EXPECT_EQ(host.ExitCode, 128 + SIGINT) << host.Out << host.Err;
    EXPECT_EQ(host.Out, "");
  }
}

// The connection made inside Connect's wait is no connection; the script
// call after it is stopped as it begins.
TEST_F(IdleSignalTest, AScriptAfterASignalInsideConnectIsStopped) {
  const std::vector<std::string> lines = RunHost("exit-in-connect");
  EXPECT_TRUE(Holds(lines, "ERROR\tCONNECT '" + Database + "' USER 'SYSDBA' \tThe script was stopped by a signal"))
      << Joined(lines);
}

}  // namespace
}  // namespace quaver::test
