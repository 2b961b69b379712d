/*
 * Checks which button a message box answers and what it writes to standard error, with and without
 * an installed handler. Without one, the flags decide the answer and the caption and text are
 * written out; a handler takes over both until its guard leaves scope. The headless tests rely on
 * no handler being left installed, and a capture of standard error has to be fetched before the
 * next one starts.
 */
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

struct DefaultCase {
  uint32_t Flags;
  int32_t Answer;
};

TEST(MessageBox, HeadlessAnswersTheDefaultButton) {
  // MB_DEFBUTTON2 means the second button of the set, so with MB_YESNOCANCEL it is No; without
  // such a flag the first button answers.
  const DefaultCase cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
      {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      // A default beyond the last button, or an unknown button set.
      {MB_YESNO | MB_DEFBUTTON3, IDYES},
      {MB_OK | MB_DEFBUTTON4, IDOK},
      {0xE, IDOK},
  };
  for (const DefaultCase& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("Text", "Caption", c.Flags), c.Answer) << std::hex << c.Flags;
    testing::internal::GetCapturedStderr();
  }
}

TEST(MessageBox, HeadlessWritesCaptionAndTextWithLineBreaksToStandardError) {
  testing::internal::CaptureStderr();
  // A lone carriage return, a pair and a lone line feed each become one line feed. An empty
  // caption drops the ": " too.
  MessageBox("First!\rSecond\r\nThird\nFourth", "Wrapup", MB_OK | MB_ICONERROR);
  MessageBox("No caption", "", MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Wrapup: First!\nSecond\nThird\nFourth\nNo caption\n");
}

TEST(MessageBox, AnInstalledHandlerAnswersUntilItsGuardEnds) {
  std::string seen;
  {
    MessageBoxHandlerGuard guard([&](const std::string& text, const std::string& caption, uint32_t flags) {
      seen = caption + "|" + text + "|" + std::to_string(flags);
      return IDNO;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("Go on?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // 36 is MB_YESNO (4) plus MB_ICONQUESTION (32): the handler gets the flags whole.
    EXPECT_EQ(seen, "Question|Go on?|36");
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBox("Go on?", "Question", MB_YESNO), IDYES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Question: Go on?\n");
}

TEST(MessageBox, GuardsNestAndRestoreTheHandlerTheyReplaced) {
  auto answering = [](int32_t answer) {
    // The answer is captured by value because the parameter is gone by the time the handler runs.
    return [answer](const std::string&, const std::string&, uint32_t) { return answer; };
  };
  MessageBoxHandlerGuard outer(answering(IDRETRY));
  {
    MessageBoxHandlerGuard inner(answering(IDABORT));
    // MB_OK has neither an Abort nor a Retry button, so these answers can come from the handlers
    // alone.
    EXPECT_EQ(MessageBox("x", "y", MB_OK), IDABORT);
  }
  EXPECT_EQ(MessageBox("x", "y", MB_OK), IDRETRY);
}

}  // namespace
}  // namespace quaver
