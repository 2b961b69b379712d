// Dialog built-ins answered by handlers installed the way a host does.
#include <gtest/gtest.h>

#include "platform/ui/dialogs.h"
#include "platform/ui/message_box.h"
#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

// Drives the dialog built-ins from small blocks and checks both the rows they suspend and what the
// installed handlers were given. The handlers write to locals of their test by reference, so each
// must be gone before its test returns, either by setting it to nullptr or through the guard's
// scope. The last test counts on that, since it expects the answers given when no handler is
// installed.
TEST(DialogBuiltinsTest, QuestionDialogsAnswerThroughTheHandler) {
  std::vector<std::string> shown;
  int32_t answer = mrYes;
  SetMessageDlgHandler([&](const std::string& text, int32_t type, uint32_t buttons) {
    shown.push_back(text + "/" + std::to_string(type) + "/" + std::to_string(buttons));
    return answer;
  });
  EXPECT_EQ(RunBody("R = vlmc_MessageDlg('Go on?', __mtConfirmation, __mbYes + __mbNo); SUSPEND;"), Lines{"6"});
  answer = mrNo;
  // The handler still sees 3 for the buttons 3 + 4096, so the extra bit is dropped before the
  // call; 3 is also the sum of __mbYes and __mbNo.
  EXPECT_EQ(RunBody("R = vlmc_MessageDlg('Go on?', 3, 3 + 4096); SUSPEND;"), Lines{"7"});
  EXPECT_EQ(shown, (Lines{"Go on?/3/3", "Go on?/3/3"}));
  EXPECT_EQ(RunBody("R = vlmc_MessageDlg(NULL, 3, 3); SUSPEND;"), Lines{"ERROR Invalid variant type conversion"});
  EXPECT_EQ(RunBody("R = vlmc_MessageDlg('x', 'y', 3); SUSPEND;"), Lines{"ERROR Invalid variant type conversion"});
  SetMessageDlgHandler(nullptr);
}

TEST(DialogBuiltinsTest, InputQueryEditsTheVariable) {
  std::string seen;
  bool confirm = true;
  SetInputQueryHandler([&](const std::string& caption, const std::string& prompt, std::string& value) {
    seen = caption + "/" + prompt + "/" + value;
    // The text 42 is confirmed as it stands, while any other text is replaced, so one handler
    // covers both kinds of confirmation.
    if (confirm && value != "42") value = "edited";
    return confirm;
  });
  const std::string query = "A = 42; X = vlmc_InputQuery('Title', 'Number', A);"
                            " R = vlmc_Format('%s %d', A, vlmc_Length(X)); SUSPEND; R = X; SUSPEND;";
  // Confirmed unchanged: the text 42, not the integer, so %s takes it.
  EXPECT_EQ(RunBody(query), (Lines{"42 4", "True"}));
  EXPECT_EQ(seen, "Title/Number/42");
  confirm = false;
  // A is read after the query has run, so the row shows its value afterwards: declined, it is
  // still old.
  EXPECT_EQ(RunBody("A = 'old'; R = vlmc_InputQuery('T', 'P', A) || A; SUSPEND;"), Lines{"Falseold"});
  confirm = true;
  // NULL reaches the handler as an empty text, which is not 42 and so becomes edited.
  EXPECT_EQ(RunBody("A = NULL; R = vlmc_InputQuery('T', 'P', A) || A; SUSPEND;"), Lines{"Trueedited"});
  EXPECT_EQ(seen, "T/P/");
  EXPECT_EQ(RunBody("R = vlmc_InputQuery(NULL, 'P', A); SUSPEND;"), Lines{"ERROR Invalid variant type conversion"});
  EXPECT_EQ(RunBody("R = vlmc_InputQuery('T', 'P', 'x'); SUSPEND;"),
            Lines{"ERROR Value must be written as a variable"});
  SetInputQueryHandler(nullptr);
}

TEST(DialogBuiltinsTest, MessageBoxesShowTheirTexts) {
  std::vector<std::string> shown;
  MessageBoxHandlerGuard guard([&](const std::string& text, const std::string& caption, uint32_t) {
    shown.push_back(caption + ":" + text);
    return IDOK;
  });
  // The concatenation is NULL because vlmc_DebugMessage yields no value, so the row is empty with
  // or without OPTION DEBUG. Just the run with the option shows a box, hence two boxes in all.
  const std::string debug = "R = 'kept'; R = vlmc_DebugMessage(1, NULL, 'x') || 'seen'; SUSPEND;";
  EXPECT_EQ(RunBlock("EXECUTE VLMBLOCK RETURNS (R VARCHAR(20)) OPTION DEBUG AS BEGIN " + debug + " END"),
            Lines{""});
  EXPECT_EQ(RunBlock("EXECUTE VLMBLOCK RETURNS (R VARCHAR(20)) AS BEGIN " + debug + " END"), Lines{""});
  // vlmc_ShowMessage sets no result: the cell keeps the previous call's.
  EXPECT_EQ(RunBody("R = vlmc_Length('abc') || vlmc_ShowMessage('Hello'); SUSPEND;"), Lines{"33"});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::string(program_invocation_short_name) + ":1\r\n<NULL>\r\nx");
  EXPECT_EQ(shown[1], "VLMBlock Message:Hello");
}

TEST(DialogBuiltinsTest, HeadlessDialogsAnswerAtOnce) {
  EXPECT_EQ(DefaultMessageDlgAnswer(mbYes | mbNo), mrYes);
  EXPECT_EQ(DefaultMessageDlgAnswer(mbOK | mbCancel | mbYes), mrOk);
  EXPECT_EQ(DefaultMessageDlgAnswer(mbAbort | mbRetry | mbIgnore), mrRetry);
  EXPECT_EQ(DefaultMessageDlgAnswer(mbIgnore | mbAll), mrIgnore);
  EXPECT_EQ(DefaultMessageDlgAnswer(mbHelp), mrNone);
  // The buttons 2 + 8 answer 7, the query answers False, and A keeps v.
  EXPECT_EQ(RunBody("A = 'v'; R = vlmc_MessageDlg('q', 0, 2 + 8) || vlmc_InputQuery('c', 'p', A) || A; SUSPEND;"),
            Lines{"7Falsev"});
}

}  // namespace
}  // namespace quaver::test
