// A stop signal in a host that holds none, on each way it reaches the call:
// taken by another thread of the host while the script's thread holds it
// and other threads call in, sent during Connect, raised by a callback on
// the script's own thread, or sent to that thread alone. Each time the
// script ends at once: the block's sleep does not run out, nothing after
// it runs and no row is left. The host (tests/library/signal_host.c) is
// told the moment to send by a FIFO the block opens, or by its own listener
// that Connect reaches.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

struct TDelivery {
  const char* Mode;
  // What the script's first statement is (connect: the script connects
  // itself), and the host's mark: the FIFO, or the text of the statement
  // whose before-callback raises.
  bool ScriptConnects;
  bool MarkIsFifo;
};

const TDelivery kDeliveries[] = {
    {"threads", false, true},
    {"thread", false, true},
    {"raise", false, false},
    {"connect", true, false},
};

class StopDeliveryTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(Host())) GTEST_SKIP() << "the host is not built";
  }
  static std::string Host() { return (BuildDir() / "tests/signal_host").string(); }
  static std::string Library() { return (BuildDir() / "libquaver.so").string(); }
};

TEST_F(StopDeliveryTest, EveryWayASignalComesEndsTheScriptThere) {
  for (const TDelivery& delivery : kDeliveries) {
    SCOPED_TRACE(delivery.Mode);
    const std::string dir = Dir.File(delivery.Mode);
    std::filesystem::create_directory(dir);
    const std::string database = dir + "/stop.fdb";
    CreateTestDatabase(database);
    ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + database + "';\nCREATE TABLE T (X INTEGER);\nCOMMIT;\n"), "");
    const std::string fifo = dir + "/mark";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string script = dir + "/script.sql";
    WriteFile(script, std::string(delivery.ScriptConnects ? "CONNECT '" + database + "' USER 'SYSDBA';\n" : "") +
                          "INSERT INTO T VALUES (1);\nEXECUTE VLMBLOCK AS DECLARE VARIABLE F VARIANT;\nBEGIN\n"
                          "  F = vlmc_fs_OpenFile('" + fifo + "', __fmOpenWrite);\n  vlmc_Sleep(60000);\n  vlmc_SaveToFile('" + dir +
                          "/went-on', 'x', 0);\nEND;\nINSERT INTO T VALUES (2);\nCOMMIT;\n");
    ProcessOptions options;
    options.Arguments = {Host(), Library(), database, script, delivery.Mode,
                         delivery.MarkIsFifo ? fifo : "EXECUTE VLMBLOCK"};
    options.TimeoutMs = 120000;
    const ProcessResult host = RunProcess(options);
    ASSERT_FALSE(host.TimedOut) << host.Out;
    EXPECT_EQ(host.ExitCode, 0) << host.Out << host.Err;
    EXPECT_NE(host.Out.find("stopped by a signal"), std::string::npos) << host.Out;
    // Nothing after the block runs. The statement after it may be named as
    // stopped: a signal the watch sees pending before a handler takes it
    // ends the block, and the handler's count then ends the script there.
    std::istringstream lines(host.Out);
    for (std::string line; std::getline(lines, line);)
      if (line.find("INSERT INTO T VALUES (2)") != std::string::npos)
        EXPECT_TRUE(line.starts_with("ERROR\t") && line.ends_with("stopped by a signal")) << host.Out;
    EXPECT_EQ(host.Out.find("AFTER\t1\tCOMMIT"), std::string::npos) << host.Out;
    EXPECT_FALSE(FileExists(dir + "/went-on"));
    if (std::string(delivery.Mode) == "threads") EXPECT_NE(host.Out.find("REFUSED"), std::string::npos) << host.Out;
    EXPECT_EQ(QueryRows(database, "SELECT COUNT(*) FROM T"), "0");
  }
}

}  // namespace
}  // namespace quaver::test
