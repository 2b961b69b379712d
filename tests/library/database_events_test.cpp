// vlmc_WaitForEvent run by a block through the library while another
// attachment (a thread of the test) posts events, and the activation
// built-ins, which answer a fixed value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/fib/query.h"
#include "tests/library/block_builtin_test.h"

namespace quaver::test {
namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

// Posts an event from an attachment of its own and commits it.
void PostEvent(const std::string& databasePath, const std::string& name) {
  TestConnection connection(databasePath);
  connection.Transaction.StartTransaction();
  TFIBQuery query;
  query.SetTransaction(&connection.Transaction);
  query.SetSQL("EXECUTE BLOCK AS BEGIN POST_EVENT '" + name + "'; END");
  query.ExecuteImmediate();
  connection.Transaction.Commit();
}

// Posts the event every 100 ms until stopped (or for at most 60 s): the
// waiting block sees one of the posts after it registered.
class TPoster {
 public:
  TPoster(std::string databasePath, std::string name)
      : thread_([this, path = std::move(databasePath), event = std::move(name)] {
          const auto deadline = Clock::now() + std::chrono::seconds(60);
          while (!stop_ && Clock::now() < deadline) {
            PostEvent(path, event);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }) {}
  ~TPoster() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class DatabaseEventsTest : public BlockBuiltinTest {
 protected:
  // What the wait answered: the event name or NULL.
  std::string Wait(const std::string& name, int timeout) {
    Log() = TCallbackLog();
    RunBody("X = vlmc_WaitForEvent(vlmc_GetDefaultConnection(), '" + name + "', " + std::to_string(timeout) +
            ");\nIF (X IS NULL) THEN vlmc_Progress('NULL'); ELSE vlmc_Progress(X);");
    EXPECT_EQ(Errors(), Lines{});
    const Lines lines = Progress();
    return lines.empty() ? std::string() : lines.back();
  }
};

TEST_F(DatabaseEventsTest, AnEventPostedByAnotherAttachmentEndsTheWait) {
  TPoster poster(Database, "STOCK_LOW");
  EXPECT_EQ(Wait("STOCK_LOW", 60000), "STOCK_LOW");
}

TEST_F(DatabaseEventsTest, WithoutTheEventTheLimitEndsTheWait) {
  const auto start = Clock::now();
  EXPECT_EQ(Wait("NEVER_POSTED", 2000), "NULL");
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2000));
}

TEST_F(DatabaseEventsTest, EventsBeforeTheCallAndOfAnotherCaseAreNoAlert) {
  PostEvent(Database, "EARLY");
  PostEvent(Database, "EARLY");
  EXPECT_EQ(Wait("EARLY", 1000), "NULL");
  TPoster poster(Database, "mixed_case");
  EXPECT_EQ(Wait("MIXED_CASE", 1000), "NULL");
}

// Blanks at either end belong to the name, as a native client sees them.
TEST_F(DatabaseEventsTest, NamesWithBlanksAtTheirEndsArrive) {
  for (const char* name : {"trail ", " lead", "  both  ", "in side"}) {
    TPoster poster(Database, name);
    EXPECT_EQ(Wait(name, 60000), name) << "'" << name << "'";
  }
}

// No event has the empty name: a wait for it is refused, never answered
// as if the event had come.
TEST_F(DatabaseEventsTest, TheEmptyNameIsRefused) {
  Log() = TCallbackLog();
  RunBody("A = ''; X = vlmc_WaitForEvent(vlmc_GetDefaultConnection(), A, 0); vlmc_Progress('went on');");
  EXPECT_EQ(Errors(), Lines{"The event name is empty: no event of that name can arrive"});
  EXPECT_EQ(Progress(), Lines{});
}

TEST_F(DatabaseEventsTest, AValueThatIsNoConnectionIsAnError) {
  for (const char* connection : {"12345", "NULL", "'abc'"}) {
    Log() = TCallbackLog();
    RunBody(std::string("X = vlmc_WaitForEvent(") + connection + ", 'E', 100); vlmc_Progress('went on');");
    ASSERT_EQ(Errors().size(), 1u) << connection;
    EXPECT_TRUE(Progress().empty()) << connection;
  }
  Log() = TCallbackLog();
  RunBody("X = vlmc_WaitForEvent(12345, 'E', 100);");
  EXPECT_EQ(Errors(), Lines{"Wrong value specified as connection"});
}

TEST_F(DatabaseEventsTest, ActivationBuiltinsAnswerAFixedValue) {
  Log() = TCallbackLog();
  RunBody(
      "IF (vlmc_DeactivateSP(NULL, NULL) = FALSE) THEN vlmc_Progress('false');\n"
      "IF (vlmc_ActivateSP(vlmc_GetDefaultConnection(), 'NO_SUCH') IS NULL) THEN vlmc_Progress('null');\n"
      "IF (vlmc_ActivateTrigger(12345, 'T') IS NULL) THEN vlmc_Progress('null');\n"
      "IF (vlmc_DeactivateTrigger('x', 'T') IS NULL) THEN vlmc_Progress('null');");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Progress(), (Lines{"false", "null", "null", "null"}));
}

}  // namespace
}  // namespace quaver::test
