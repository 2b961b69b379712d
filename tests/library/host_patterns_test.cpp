// The C hosts of host_patterns.c: workers forked before any attachment, a
// daemon made before its first call, a child of a parent that had attached,
// and calls made on coroutine stacks mapped before their thread.
#include <gtest/gtest.h>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"
#include "tests/support/eventually.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

class HostPatternsTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(Program)) GTEST_SKIP() << "host_patterns is not built in " << BuildDir();
  }

  ProcessResult Run(const std::string& mode, const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.Arguments = {Program, (BuildDir() / "libquaver.so").string(), mode};
    options.Arguments.insert(options.Arguments.end(), arguments.begin(), arguments.end());
    options.TimeoutMs = 120000;
    return RunProcess(options);
  }

  std::string FreshDatabase(const std::string& name) {
    const std::string path = Dir.File(name + ".fdb");
    CreateTestDatabase(path);
    return path;
  }

  const std::string Program = (BuildDir() / "tests/host_patterns").string();
};

TEST_F(HostPatternsTest, WorkersForkedBeforeAnyAttachmentAreFreshHosts) {
  const std::vector<std::string> databases = {FreshDatabase("worker1"), FreshDatabase("worker2")};
  const ProcessResult result = Run("prefork", databases);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(QueryRows(databases[0], "SELECT X FROM T"), "1\n1");
  EXPECT_EQ(QueryRows(databases[1], "SELECT X FROM T"), "2\n2");
}

TEST_F(HostPatternsTest, ADaemonMadeBeforeItsFirstCallIsAFreshHost) {
  const std::string database = FreshDatabase("daemon");
  const std::string result = Dir.File("daemon.result");
  const ProcessResult parent = Run("daemon", {database, result});
  EXPECT_EQ(parent.ExitCode, 0) << parent.Err;
  EXPECT_EQ(AwaitFile(result), "0") << parent.Err;
  EXPECT_EQ(QueryRows(database, "SELECT X FROM T"), "1\n1");
}

// The child's calls are refused, its exit leaves the parent's connection
// open, and the parent goes on with it.
TEST_F(HostPatternsTest, AChildOfAnAttachedParentIsRefused) {
  const std::string database = FreshDatabase("attached");
  const ProcessResult result = Run("attached", {database});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(QueryRows(database, "SELECT X FROM T ORDER BY X"), "1\n2");
}

TEST_F(HostPatternsTest, CallsOnCoroutineStacksMappedBeforeTheirThreadRun) {
  const std::string database = FreshDatabase("coroutine");
  const ProcessResult result = Run("coroutine", {database, "16", "32", "48", "64"});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(QueryRows(database, "SELECT X FROM T ORDER BY X"), "16\n16\n32\n32\n48\n48\n64\n64");
}

}  // namespace
}  // namespace quaver::test
