// A host that calls from a thread of its own with a small stack, as thread
// pools and GUI toolkits make them: every callback of the call arrives on
// that thread, also those of statements in INPUT files, however deep the
// files nest.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

// The thread the host called from, and the callbacks that came from another.
pthread_t callerThread;
int callbacks = 0;
int elsewhere = 0;

void NoteThread() {
  ++callbacks;
  if (!pthread_equal(pthread_self(), callerThread)) ++elsewhere;
}

int32_t ErrorHere(const char* text, const char* message) {
  NoteThread();
  return OnError(text, message);
}
int32_t BeforeHere(const char* text, const char* progress) {
  NoteThread();
  return OnBefore(text, progress);
}
int32_t AfterHere(const char* text, int32_t succeeded) {
  NoteThread();
  return OnAfter(text, succeeded);
}
int32_t ProgressHere(const char* message) {
  NoteThread();
  return OnProgress(message);
}

void* RunWork(void* work) {
  (*static_cast<std::function<void()>*>(work))();
  return nullptr;
}

class HostThreadsTest : public LibraryTest {
 protected:
  HostThreadsTest() : Path(Dir.File("threads.fdb")) {
    CreateTestDatabase(Path);
    Log() = TCallbackLog();
    callbacks = elsewhere = 0;
  }

  // Runs the calls from a new thread with a stack of stackSize bytes and
  // waits for it.
  void RunOnThread(size_t stackSize, const std::function<void()>& calls) {
    std::function<void()> work = [&] {
      callerThread = pthread_self();
      calls();
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, stackSize), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, RunWork, &work), 0);
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
  }

  // Runs the script file from a new thread with a stack of 1 MB, as the
  // host's only call.
  void RunFileOnSmallStack(const std::string& fileName) {
    RunOnThread(1 << 20, [&] { Quaver().ExecScriptFile2(fileName.c_str(), ErrorHere, BeforeHere, AfterHere, ProgressHere); });
  }

  std::string Path;
};

// Each kind of callback, from the outer file and from the nested one: a
// statement, a failing one and a block's progress.
TEST_F(HostThreadsTest, CallbacksOfAnInputFileArriveOnTheCallersThread) {
  const std::string outer = Dir.File("outer.sql");
  const std::string nested = Dir.File("nested.sql");
  WriteFile(nested,
            "CREATE TABLE T (A INTEGER);\nINSERT INTO T VALUES (1);\nCOMMIT;\nNOT A STATEMENT;\n"
            "EXECUTE VLMBLOCK AS\nBEGIN\n  vlmc_Progress('from the block');\nEND;\n");
  WriteFile(outer, "CONNECT '" + Path + "' USER 'SYSDBA';\nINPUT '" + nested + "';\nINSERT INTO T VALUES (2);\n"
                   "COMMIT;\n");
  RunFileOnSmallStack(outer);
  EXPECT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_EQ(Log().Of("BEFORE").size(), 9u);
  const std::vector<std::string> progress = Log().Of("PROGRESS");
  EXPECT_NE(std::find(progress.begin(), progress.end(), "PROGRESS\tfrom the block"), progress.end());
  EXPECT_EQ(callbacks, static_cast<int>(Log().Lines.size()));
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(QueryRows(Path, "SELECT A FROM T ORDER BY A"), "1\n2");
}

// Far deeper than the caller's stack could hold: the chain goes on on
// stacks of its own, on the caller's thread.
TEST_F(HostThreadsTest, ADeepChainOfInputFilesRunsOnTheCallersThread) {
  const int depth = 3000;
  auto name = [this](int level) { return Dir.File("chain" + std::to_string(level) + ".sql"); };
  for (int level = 0; level < depth; ++level) WriteFile(name(level), "INPUT '" + name(level + 1) + "';\n");
  WriteFile(name(depth), "CONNECT '" + Path + "' USER 'SYSDBA';\nCREATE TABLE T (A INTEGER);\n"
                         "INSERT INTO T VALUES (" + std::to_string(depth) + ");\nCOMMIT;\n");
  RunFileOnSmallStack(name(0));
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  EXPECT_EQ(Log().Of("BEFORE").size(), static_cast<size_t>(depth + 4));
  EXPECT_EQ(callbacks, static_cast<int>(Log().Lines.size()));
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(QueryRows(Path, "SELECT A FROM T"), std::to_string(depth));
}

// Every export on a thread whose whole stack is smaller than one frame of
// the block parser: the calls move to a stack of their own, and their
// callbacks still come on the caller's thread.
TEST_F(HostThreadsTest, EveryExportRunsOnATinyStack) {
  const std::string nested = Dir.File("nested.sql");
  WriteFile(nested, "INSERT INTO T VALUES (2);\nCOMMIT;\n");
  for (const size_t stackSize : {size_t{64} << 10, size_t{32} << 10}) {
    Log() = TCallbackLog();
    callbacks = elsewhere = 0;
    int32_t connected = -1, disconnected = -1;
    RunOnThread(stackSize, [&] {
      connected = Quaver().Connect(ConnectParams(Path, "disconnect=manual").c_str(), OnConnectError);
      Quaver().ExecScriptText2(
          "RECREATE TABLE T (A INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\nCOMMIT;\n"
          "EXECUTE VLMBLOCK AS\nBEGIN\n  vlmc_Progress('hi');\nEND;\n",
          ErrorHere, BeforeHere, AfterHere, ProgressHere);
      Quaver().ExecScriptText2(("INPUT '" + nested + "';\n").c_str(), ErrorHere, BeforeHere, AfterHere,
                               ProgressHere);
      disconnected = Quaver().Disconnect();
    });
    EXPECT_EQ(connected, 0) << stackSize;
    EXPECT_EQ(disconnected, 0) << stackSize;
    EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{}) << stackSize;
    EXPECT_EQ(Log().Of("PROGRESS"), std::vector<std::string>{"PROGRESS\thi"}) << stackSize;
    EXPECT_EQ(callbacks, static_cast<int>(Log().Lines.size()));
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(QueryRows(Path, "SELECT A FROM T ORDER BY A"), "1\n2") << stackSize;
  }
}

}  // namespace
}  // namespace quaver::test
