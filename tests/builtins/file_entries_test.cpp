// The file built-ins on entries that are no plain files: a FIFO fails at
// once instead of waiting for a writer, links count as entries of their
// own where the entry itself matters, and files of /proc that report no
// size are read to their end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "platform/os/process.h"
#include "tests/builtins/block_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Runs the body; when it has not ended within 20 s a writer opens the FIFO
// once, which ends a read that waits for one, and the test fails.
Lines RunBodyWithin(const std::string& body, const std::string& fifo) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false, stuck = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (ended.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) return;
    stuck = true;
    const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  Lines log = RunBody(body);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_one();
  watchdog.join();
  EXPECT_FALSE(stuck) << "the built-ins waited for a writer of the FIFO";
  return log;
}

TEST(FileEntriesTest, AFifoFailsAtOnce) {
  TempDir dir;
  const std::string fifo = dir.File("ff"), source = dir.File("src.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(source, "bytes");
  const Lines log = RunBodyWithin(
      "R = vlmc_CopyFile(" + Quoted(fifo) + ", " + Quoted(dir.File("copy")) + ", False); SUSPEND;\n"
      "R = vlmc_FileExists(" + Quoted(dir.File("copy")) + "); SUSPEND;\n"
      "R = vlmc_CopyFile(" + Quoted(source) + ", " + Quoted(fifo) + ", False); SUSPEND;\n"
      "R = vlmc_FileExists(" + Quoted(fifo) + "); SUSPEND;\n"
      "R = vlmc_LoadFromFile(" + Quoted(fifo) + "); SUSPEND;",
      fifo);
  EXPECT_EQ(log, (Lines{"False", "False", "False", "True", "ERROR Cannot open file " + fifo}));
  struct stat info {};
  ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// As os.remove and a copy that must not replace: the link is the entry.
TEST(FileEntriesTest, LinksAreEntriesOfTheirOwn) {
  TempDir dir;
  const std::string source = dir.File("src.txt"), dangling = dir.File("dl"), link = dir.File("ln"),
                    target = dir.File("target.txt");
  WriteFile(source, "new");
  WriteFile(target, "old");
  fs::create_symlink(dir.File("nowhere"), dangling);
  fs::create_symlink(target, link);
  const Lines log = RunBody(
      "R = vlmc_CopyFile(" + Quoted(source) + ", " + Quoted(dangling) + ", True); SUSPEND;\n"
      "R = vlmc_CopyFile(" + Quoted(source) + ", " + Quoted(link) + ", True); SUSPEND;\n"
      "R = vlmc_FileExists(" + Quoted(dangling) + "); SUSPEND;\n"
      "R = vlmc_DeleteFile(" + Quoted(dangling) + "); SUSPEND;\n"
      "R = vlmc_DeleteFile(" + Quoted(dangling) + "); SUSPEND;\n"
      "R = vlmc_DeleteFile(" + Quoted(link) + "); SUSPEND;\n"
      "R = vlmc_DeleteFile(" + Quoted(dir.File("nowhere")) + "); SUSPEND;");
  EXPECT_EQ(log, (Lines{"False", "False", "False", "True", "False", "True", "False"}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(ReadFile(target), "old");
  EXPECT_FALSE(fs::exists(dir.File("nowhere")));
}

// Files that report the size 0 (or none that fits) hold bytes all the same.
TEST(FileEntriesTest, ProcFilesAreReadToTheirEnd) {
  ProcessOptions options;
  options.Arguments = {"python3", "-c", "import sys; sys.stdout.buffer.write(open('/proc/version', 'rb').read())"};
  options.TimeoutMs = 30000;
  const ProcessResult python = RunProcess(options);
  ASSERT_EQ(python.ExitCode, 0) << python.Err;
  ASSERT_FALSE(python.Out.empty());
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(cmdline.empty());
  const Lines log = RunBody(
      "X = vlmc_LoadFromFile('/proc/version'); R = vlmc_Length(X); SUSPEND; R = X; SUSPEND;\n"
      "X = vlmc_LoadFromFile('/proc/self/cmdline'); R = vlmc_Length(X); SUSPEND;");
  EXPECT_EQ(log, (Lines{std::to_string(python.Out.size()), python.Out, std::to_string(cmdline.size())}));
}

}  // namespace
}  // namespace quaver::test
