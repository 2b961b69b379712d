// A host that holds SIGINT and SIGTERM keeps them from every thread the
// library, its client library and the engine start, and finds them pending.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/shutdown_signals.h"
#include "tests/library/library_host.h"

namespace quaver::test {
namespace {

// Threads of this process that do not block the signal.
int ThreadsTaking(int signal) {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string status = ReadFile(task.path() / "status");
    const size_t at = status.find("SigBlk:\t");
    if (at == std::string::npos) continue;
    const unsigned long long blocked = std::stoull(status.substr(at + 8, 16), nullptr, 16);
    count += (blocked >> (signal - 1) & 1) == 0;
  }
  return count;
}

// The suite runs in a process of its own: the signals are held before the
// library is loaded, as a host does first thing.
TEST(ShutdownSignalsTest, NoThreadTakesThemAfterConnect) {
  HoldShutdownSignals();
  EXPECT_FALSE(ShutdownSignalPending());
  TempDir dir;
  const std::string path = dir.File("signals.fdb");
  CreateTestDatabase(path);
  ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
  // Both come while the attachment waits for a command; it stays usable and
  // detaches.
  const std::string pid = std::to_string(getpid());
  RunText("CREATE TABLE T (X INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\nSET TERM ^;\nSHELL kill -INT " + pid +
          "; kill -TERM " + pid + "^\nSET TERM ;^\nINSERT INTO T VALUES (2);\nCOMMIT;\n");
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  EXPECT_TRUE(ShutdownSignalPending());
  EXPECT_EQ(ThreadsTaking(SIGINT), 0);
  EXPECT_EQ(ThreadsTaking(SIGTERM), 0);
  Quaver().Disconnect();
  EXPECT_EQ(QueryRows(path, "SELECT COUNT(*) FROM T"), "2");
}

}  // namespace
}  // namespace quaver::test
