// A stop signal that comes while a model is scripted ends the script with
// an error, as it ends other long calls; one already pending when the
// script began is the host's choice to go on.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <ctime>

#include "CASE/case_editor.h"
#include "CASE/case_script_producer.h"
#include "CASE/document.h"
#include "platform/os/shutdown_signals.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/model/model_objects.h"

namespace quaver::test {
namespace {

class ScriptStop : public testing::Test {
 protected:
  // The signal goes to this thread alone, which holds it.
  void SetUp() override {
    pthread_sigmask(SIG_BLOCK, nullptr, &saved_);
    HoldShutdownSignals();
  }
  void TearDown() override {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    const timespec now{};
    while (sigtimedwait(&term, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  sigset_t saved_;
};

TEST_F(ScriptStop, ASignalThatComesEndsTheScript) {
  struct Case {
    const char* sentAt;  // the progress message; empty: before the script
    bool stopped;
  } cases[] = {
      {"Resolving dependencies of tables and views...", true},
      {"Processing tables and views...", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentAt);
    TearDown();
    SetUp();
    TCaseEditor editor;
    for (const char* name : {"V1", "V2", "V3"})
      AddScriptView(*editor.Document, name, std::string("CREATE VIEW ") + name + " AS SELECT 1 X FROM RDB$DATABASE");
    TCaseScriptProducer producer;
    producer.SetDocument(editor.Document.get());
    producer.OnProgress = [&](TCaseScriptProducer&, const std::string& message) {
      if (message == c.sentAt) raise(SIGTERM);
    };
    if (!*c.sentAt) raise(SIGTERM);
    std::string error;
    try {
      producer.GenerateScript();
    } catch (const Exception& e) {
      error = e.what();
    }
    EXPECT_TRUE(ShutdownSignalPending());
    EXPECT_EQ(error, c.stopped ? "Scripting the model was stopped by a signal" : "");
    EXPECT_NE(producer.Text.find("Tables and Views"), std::string::npos);
    EXPECT_EQ(producer.Text.find("CREATE VIEW V1") != std::string::npos, !c.stopped);
    EXPECT_EQ(producer.Text.find("Primary keys") != std::string::npos, !c.stopped);
  }
}

}  // namespace
}  // namespace quaver::test
