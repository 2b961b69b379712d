// HTML user forms run by blocks: element attributes, form data, and shows
// through the headless host and through a test's host that follows links
// and records what reaches it.
#include <gtest/gtest.h>

#include "block/block_connections.h"
#include "platform/ui/wb_form.h"
#include "tests/builtins/block_fixture.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

// Follows the queued links on a modal show until the form's modal result
// is set; links queued for a modeless form are followed when it is shown
// again, as if clicked meanwhile.
class TTestFormHost : public TFormHost {
 public:
  // Returns when a link has set the modal result or when the links run out. Clicks is not used up,
  // so a second show starts again from its first link.
  void ShowModal(TWBFrm& form) override {
    Log.push_back("MODAL " + form.Caption);
    // Taken during the show, for the test to compare once the block has finished.
    StyleSheet = form.HostStyleSheet();
    // The result is tested before each link, so those after the closing one are not followed. A
    // handler block runs inside BeforeNavigate, and what it raises passes through this loop to the
    // block that called for the show.
    for (const std::string& url : Clicks)
      if (form.ModalResult == 0) form.BeforeNavigate(url);
  }
  // The first modeless show just records itself. A later show of a visible form follows the links
  // before adding its line, so a handler's effects come before that SHOW.
  void Show(TWBFrm& form) override {
    if (form.IsVisible() && shownBefore_)
      for (const std::string& url : Clicks) form.BeforeNavigate(url);
    // Set after the test above; set earlier, the first show of a visible form would follow the
    // links at once.
    shownBefore_ = true;
    Log.push_back("SHOW " + form.Caption);
  }
  void Hide(TWBFrm&) override { Log.push_back("HIDE"); }
  // The language is logged as it arrives, so a default such as JavaScript has been filled in
  // before the host is called.
  void ExecScript(TWBFrm&, const std::string& script, const std::string& language) override {
    Log.push_back("SCRIPT " + language + " " + script);
  }

  // The links to follow, set by a test before it runs its block.
  std::vector<std::string> Clicks;
  std::vector<std::string> Log;
  std::string StyleSheet;

 private:
  // Kept for the host and not per form: once one form has been shown modeless, the next visible
  // one follows the links on its first Show.
  bool shownBefore_ = false;
};

// The form host is global, so the fixture installs a new recording host for each test and takes it
// out afterwards. Tests keep their own pointer to it and read its log after the block has ended.
class UserFormsTest : public ::testing::Test {
 protected:
  UserFormsTest() : Host(std::make_shared<TTestFormHost>()) { SetFormHost(Host); }
  ~UserFormsTest() override { SetFormHost(nullptr); }
  std::shared_ptr<TTestFormHost> Host;
};

// Two elements share the id 'dup', one is found by its name alone, and 'log' starts empty for
// handler blocks to write what they received. One link is relative, the other absolute.
const char* const kPage =
    "<html><body><input id=dup value=first><p id=dup value=second></p><input name=named value=n>"
    "<input id=log value=''><a href='next.html'>next</a><a href='http://example.org/x'>x</a></body></html>";

// Makes a literal for a block's text by doubling the quotes: it's becomes 'it''s'. It can be
// applied again to a text that already holds such literals, as a handler within a handler needs.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

TEST_F(UserFormsTest, AttributesOfElementsByIdThenByName) {
  // With two elements of the same id, the value read is that of the later one, "second". Attribute
  // names match in any case. The default stands in for a missing element, but an element without
  // the attribute gives NULL. The form data still equals the page as created after both changes,
  // so it does not show attributes set later; setting new data replaces the page.
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm(" + Quoted(kPage) + ");\n"
                    "R = vlmc_uf_GetElementAttribute(A, 'dup', 'value', 0); SUSPEND;\n"
                    "vlmc_uf_SetElementAttribute(A, 'dup', 'Value', 'both', 0);\n"
                    "R = vlmc_uf_GetElementAttribute(A, 'dup', 'VALUE', 0) || '/' ||"
                    " vlmc_uf_GetElementAttribute(A, 'named', 'value', 0); SUSPEND;\n"
                    "vlmc_uf_SetElementAttribute(A, 'named', 'title', 'T', 0);\n"
                    "R = vlmc_uf_GetElementAttribute(A, 'named', 'TITLE', 0); SUSPEND;\n"
                    "R = vlmc_uf_GetElementAttributeDef(A, 'nobody', 'value', 0, 'dflt'); SUSPEND;\n"
                    "X = vlmc_uf_GetElementAttributeDef(A, 'dup', 'nothing', 0, 'dflt');\n"
                    "IF (X IS NULL) THEN R = 'null'; SUSPEND;\n"
                    "R = vlmc_uf_GetFormData(A) = " + Quoted(kPage) + "; SUSPEND;\n"
                    "vlmc_uf_SetFormData(A, '<p id=dup value=new></p>');\n"
                    "R = vlmc_uf_GetElementAttribute(A, 'dup', 'value', 0) || vlmc_uf_GetFormData(A); SUSPEND;"),
            (Lines{"second", "both/n", "T", "dflt", "null", "True", "new<p id=dup value=new></p>"}));
}

TEST_F(UserFormsTest, HandlerBlockGetsEveryLinkAndItsFormAndClosesIt) {
  // The handler receives the first link without its about:blank and the absolute one in capitals.
  // The third must stay unfollowed because the second closes the form.
  Host->Clicks = {"about:blanknext.html", "http://example.org/x", "about:blankthird.html"};
  // The block's variables start afresh on each run, so the handler keeps its record in the page:
  // it reads the 'log' element, adds the link in brackets and writes it back.
  const std::string handler =
      "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS DECLARE VARIABLE L VARCHAR(1000);\n"
      "BEGIN L = vlmc_uf_GetElementAttribute(F, 'log', 'value', 0);\n"
      "  vlmc_uf_SetElementAttribute(F, 'log', 'value', L || '[' || URL || ']', 0);\n"
      "  IF (URL = 'HTTP://EXAMPLE.ORG/X') THEN vlmc_uf_CloseForm(F, 2);\nEND";
  // A width that is no number does not stop the show. The function returns 2, the result the
  // handler closed with, and the form can still be read after the show.
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm(" + Quoted(kPage) + ");\n"
                    "N = vlmc_uf_ShowForm(A, 'ShowModal; Caption=Links; Width=x', " + Quoted(handler) + ");\n"
                    "R = N || ':' || vlmc_uf_GetElementAttribute(A, 'log', 'value', 0); SUSPEND;"),
            (Lines{"2:[next.html][HTTP://EXAMPLE.ORG/X]"}));
  // Closing with the result 2 during the modal show asks the host for no HIDE.
  EXPECT_EQ(Host->Log, (std::vector<std::string>{"MODAL Links"}));
  // Compared with a newly made form's style sheet, so the test does not depend on its text.
  EXPECT_EQ(Host->StyleSheet, TWBFrm().HostStyleSheet());
}

// A handler block that gives its own form a new handler finishes its run;
// the links after it go to the new one.
TEST_F(UserFormsTest, HandlerBlockReplacedWhileItRunsFinishesItsRun) {
  Host->Clicks = {"about:blanknext.html", "http://example.org/x", "about:blankthird.html"};
  // Statements both handlers share: they add T in brackets to the 'log' element and rely on the
  // variables L and T from the header.
  const std::string note =
      "L = vlmc_uf_GetElementAttribute(F, 'log', 'value', 0);\n"
      "vlmc_uf_SetElementAttribute(F, 'log', 'value', L || '[' || T || ']', 0);\n";
  // Ends with an open BEGIN; each handler adds its statements and the END.
  const std::string header =
      "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS DECLARE VARIABLE L VARCHAR(1000);"
      " DECLARE VARIABLE T VARCHAR(300);\nBEGIN ";
  const std::string second = header + "T = 'b:' || URL;\n" + note +
                             "IF (URL = 'third.html') THEN vlmc_uf_CloseForm(F, 2);\nEND";
  // The handler replaces itself and then writes 'a done', which needs the running block to outlive
  // its replacement. The second handler is quoted here and once more with the first one below, so
  // its own quotes are doubled twice.
  const std::string first = header + "T = 'a:' || URL;\n" + note + "vlmc_uf_ShowForm(F, 'Caption=Again', " +
                            Quoted(second) + ");\nT = 'a done';\n" + note + "END";
  // The first link gives "a:next.html" and "a done", the other two go to the new handler as "b:".
  // Its third.html closes the form with 2.
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm(" + Quoted(kPage) + ");\n"
                    "N = vlmc_uf_ShowForm(A, 'ShowModal', " + Quoted(first) + ");\n"
                    "R = N || ':' || vlmc_uf_GetElementAttribute(A, 'log', 'value', 0); SUSPEND;"),
            (Lines{"2:[a:next.html][a done][b:HTTP://EXAMPLE.ORG/X][b:third.html]"}));
}

TEST_F(UserFormsTest, WithoutAHandlerTheLinkEndsTheShowOrComesBackLater) {
  Host->Clicks = {"about:blanknext.html"};
  // A modal show without a handler ends at its first link with the result 1. The option name is
  // accepted in small letters and with a value. Form B is modeless: its first show returns
  // nothing, the host follows the link on the second, and that show returns it without
  // about:blank. A's modal show leaves shownBefore_ false, so B's first show follows no link.
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm('<a href=next.html>n</a>');\n"
                    "R = vlmc_uf_ShowForm(A, 'showmodal=1', NULL); SUSPEND;\n"
                    "B = vlmc_uf_CreateForm('<a href=next.html>n</a>');\n"
                    "R = '[' || vlmc_uf_ShowForm(B, 'Caption=Later', NULL) || ']'; SUSPEND;\n"
                    "R = '[' || vlmc_uf_ShowForm(B, 'Caption=Again', NULL) || ']'; SUSPEND;"),
            (Lines{"1", "[]", "[next.html]"}));
}

// Closing with a negative number or NULL gives the show the result 2, while 7 comes back as it is.
// CloseForm itself returns the value it was given, here 5.
TEST_F(UserFormsTest, ClosingEndsAModalShowAsAsked) {
  // A handler that closes with a negative result: the ordinary close.
  Host->Clicks = {"about:blankx"};
  const std::string closing = "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS BEGIN vlmc_uf_CloseForm(F, -1); END";
  const std::string nulling = "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS BEGIN vlmc_uf_CloseForm(F, NULL); END";
  const std::string seven = "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS BEGIN vlmc_uf_CloseForm(F, 7); END";
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm('<p>');\n"
                    "R = vlmc_uf_ShowForm(A, 'ShowModal', " + Quoted(closing) + "); SUSPEND;\n"
                    "R = vlmc_uf_ShowForm(A, 'ShowModal', " + Quoted(nulling) + "); SUSPEND;\n"
                    "R = vlmc_uf_ShowForm(A, 'ShowModal', " + Quoted(seven) + "); SUSPEND;\n"
                    "R = vlmc_uf_CloseForm(A, 5); SUSPEND;"),
            (Lines{"2", "2", "7", "5"}));
  // The options name no caption, so the MODAL lines end with their space.
  EXPECT_EQ(Host->Log, (std::vector<std::string>{"MODAL ", "HIDE", "MODAL ", "HIDE", "MODAL ", "HIDE"}));
}

// The error carries the index of the parameter that is absent, 0 for a block with none and 1 for a
// block with one. It reaches the calling block and ends it before its SUSPEND.
TEST_F(UserFormsTest, HandlerBlocksNeedTwoInputParameters) {
  // The queued link makes the handler run. In the headless test, where no link is followed, a
  // handler without parameters is shown without an error.
  Host->Clicks = {"about:blankx"};
  const std::string none = "EXECUTE VLMBLOCK AS BEGIN END";
  const std::string one = "EXECUTE VLMBLOCK (F INTEGER) AS BEGIN END";
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm('<p>');\n"
                    "R = vlmc_uf_ShowForm(A, 'ShowModal', " + Quoted(none) + "); SUSPEND;"),
            (Lines{"ERROR List index out of bounds (0)"}));
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm('<p>');\n"
                    "R = vlmc_uf_ShowForm(A, 'ShowModal', " + Quoted(one) + "); SUSPEND;"),
            (Lines{"ERROR List index out of bounds (1)"}));
}

TEST_F(UserFormsTest, ScriptsReachTheHostInTheirLanguage) {
  // An empty or NULL language becomes JavaScript, other names are passed on unchanged, and the
  // function's own result is NULL.
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm('<p>');\n"
                    "vlmc_uf_ExecScript(A, 'document.title = 1', '');\n"
                    "vlmc_uf_ExecScript(A, 'x = 2', NULL);\n"
                    "vlmc_uf_ExecScript(A, 'x = 3', 'VBScript');\n"
                    "R = vlmc_uf_ExecScript(A, 'x', 'JScript') IS NULL; SUSPEND;"),
            (Lines{"True"}));
  // No show line stands among these: scripts reach the host even for a form that was not shown.
  EXPECT_EQ(Host->Log, (std::vector<std::string>{"SCRIPT JavaScript document.title = 1", "SCRIPT JavaScript x = 2",
                                                 "SCRIPT VBScript x = 3", "SCRIPT JScript x"}));
}

TEST_F(UserFormsTest, FreedAndOtherValuesAreNoForms) {
  // A still holds its number after the form is freed, but the number no longer finds a form. Reads
  // give NULL, the Def variant gives its default, CloseForm returns its argument and a show
  // returns nothing. The unknown number 12345 is treated alike, while NULL is no number at all and
  // fails.
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm('<p id=a value=1>');\n"
                    "vlmc_uf_FreeForm(A);\n"
                    "IF (vlmc_uf_GetFormData(A) IS NULL) THEN R = 'data null'; SUSPEND;\n"
                    "IF (vlmc_uf_GetElementAttribute(A, 'a', 'value', 0) IS NULL) THEN R = 'attr null'; SUSPEND;\n"
                    "R = vlmc_uf_GetElementAttributeDef(A, 'a', 'value', 0, 'dflt'); SUSPEND;\n"
                    "R = vlmc_uf_CloseForm(A, 3); SUSPEND;\n"
                    "R = vlmc_uf_ShowForm(A, 'ShowModal', NULL); SUSPEND;\n"
                    "R = vlmc_uf_GetFormData(12345); SUSPEND;\n"
                    "R = vlmc_uf_GetFormData(NULL); SUSPEND;"),
            (Lines{"data null", "attr null", "dflt", "3", "", "", "ERROR Invalid variant type conversion"}));
  // The modal show and the close of the freed form must stop before the host.
  EXPECT_TRUE(Host->Log.empty());
}

// The handler block writes through the DEFAULT connection the calling
// block runs on, one row per link, in the caller's transaction.
class UserFormsDatabaseTest : public FbFixture {
 protected:
  // The same installing and removing of the host as in UserFormsTest, repeated because this
  // fixture derives from the database one.
  UserFormsDatabaseTest() : Host(std::make_shared<TTestFormHost>()) { SetFormHost(Host); }
  ~UserFormsDatabaseTest() override { SetFormHost(nullptr); }
  std::shared_ptr<TTestFormHost> Host;
};

TEST_F(UserFormsDatabaseTest, HandlerRowsGoThroughTheCallersDefaultConnection) {
  ExecSQL("CREATE TABLE LINKS (N INTEGER, URL VARCHAR(200))");
  Host->Clicks = {"about:blanknext.html", "http://example.org/x"};
  // The handler's parameters are used in the INSERT as :F and :URL, so each run stores the form it
  // was given along with the link.
  const std::string handler =
      "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS BEGIN\n"
      "INSERT INTO LINKS VALUES (:F, :URL);\n"
      "IF (URL = 'HTTP://EXAMPLE.ORG/X') THEN vlmc_uf_CloseForm(F, 2); END";
  // This test drives a TVLMBlock itself instead of using RunBody, so the built-ins are registered
  // before a text that calls them is prepared.
  RegisterBuiltins();
  // Declared before the block because the two event handlers hold a reference to it.
  Lines log;
  TVLMBlock block;
  block.OnSuspend = [&log](TVLMBlock& sender) { log.push_back(VarToStr(sender.OutputVars()[0]->Value())); };
  // An error adds a line, which makes the size check below fail and not pass unseen.
  block.OnError = [&log](TVLMBlock&, TVLMProcStatement*, const Exception& e, bool) { log.push_back(e.Message()); };
  block.SetText("EXECUTE VLMBLOCK RETURNS (R VARCHAR(100)) AS DECLARE VARIABLE F VARIANT; BEGIN\n"
                "F = vlmc_uf_CreateForm('<a href=next.html>n</a>');\n"
                "R = vlmc_uf_ShowForm(F, 'ShowModal', " + Quoted(handler) + ") || ':' || F; SUSPEND;\n"
                "vlmc_uf_FreeForm(F); END");
  block.Prepare();
  // Nothing is connected or executed unless the text was accepted.
  ASSERT_TRUE(block.IsPrepared());
  // The connection gets the addresses of the fixture's own database and transaction, so rows
  // written by the handler can be read through the fixture afterwards.
  block.DefaultConnection()->Database = &Database;
  block.DefaultConnection()->Transaction = &Transaction;
  block.Execute();
  // Detached right after the run, ahead of the assertions, since a failing ASSERT leaves the test
  // at once.
  block.DefaultConnection()->Database = nullptr;
  block.DefaultConnection()->Transaction = nullptr;
  ASSERT_EQ(log.size(), 1u);
  // The handle follows the result and the colon: "2:17" would give "17". The query below sorts by
  // URL descending, which puts next.html before HTTP because small letters sort after capitals.
  const std::string form = log[0].substr(2);
  EXPECT_EQ(log[0].substr(0, 2), "2:");
  // Both rows carry the form's handle: the second run had it too.
  EXPECT_EQ(QueryValue("SELECT LIST(N || '=' || URL, ' ') FROM (SELECT * FROM LINKS ORDER BY URL DESC)"),
            form + "=next.html " + form + "=HTTP://EXAMPLE.ORG/X");
}

TEST(UserFormsHeadless, ShowsEndAtOnce) {
  // Set here as well, so that the test does not depend on which test ran before it.
  SetFormHost(nullptr);
  // Without a host a modal show returns 2, the same as an ordinary close, a modeless one returns
  // nothing and a script gives NULL.
  EXPECT_EQ(RunBody("A = vlmc_uf_CreateForm('<a href=x>x</a>');\n"
                    "R = vlmc_uf_ShowForm(A, 'ShowModal', NULL); SUSPEND;\n"
                    "R = '[' || vlmc_uf_ShowForm(A, '', 'EXECUTE VLMBLOCK AS BEGIN END') || ']'; SUSPEND;\n"
                    "IF (vlmc_uf_ExecScript(A, 'x', '') IS NULL) THEN R = 'null'; SUSPEND;"),
            (Lines{"2", "[]", "null"}));
}

}  // namespace
}  // namespace quaver::test
