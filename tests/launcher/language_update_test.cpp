/*
 * Checks the steps of a small program that changes the language stored in a database. It covers
 * the check of the language text, the SQL script built from it, and the full run with its message
 * boxes and exit codes. RunSteps catches the boxes as text, so no window opens and the tests can
 * compare title, flags and message. The full runs shown here all end before a database is updated.
 */
#include "launcher/language_update.h"

#include <gtest/gtest.h>

#include "platform/os/environment.h"
#include "platform/rtl/exceptions.h"
#include "platform/ui/message_box.h"

namespace quaver {
namespace {

const char LanguageMessage[] = "The language must be a number or a text in single quotes!";

struct LanguageCase {
  std::string Language;
  bool Accepted;
};

// A number is one optional sign, digits and at most one point, with at least one digit; exponents
// are refused and blanks around it are allowed. A literal needs single quotes at both ends and
// doubled quotes inside. A semicolon is fine within the literal, as in 'a;b', but not after a
// number, and a line break is refused even inside quotes.
TEST(LanguageUpdate, TheLanguageIsANumberOrAQuotedLiteral) {
  const LanguageCase cases[] = {
      {"1", true},
      {"049", true},
      {"-2", true},
      {"+3.5", true},
      {"7.", true},
      {".25", true},
      {" 1 ", true},
      {"'en'", true},
      {"''", true},
      {"'it''s'", true},
      {"'a;b'", true},
      {"", false},
      {" ", false},
      {"-", false},
      {".", false},
      {"1.2.3", false},
      {"--1", false},
      {"1e5", false},
      {"1; drop table Attrs", false},
      {"null", false},
      {"en", false},
      {"'en", false},
      {"'", false},
      {"'it's'", false},
      {"'en' || 'x'", false},
      {"'a\rb'", false},
      {"\"en\"", false},
  };
  for (const LanguageCase& c : cases) {
    if (c.Accepted) {
      EXPECT_NO_THROW(CheckLanguage(c.Language)) << c.Language;
    } else {
      try {
        CheckLanguage(c.Language);
        ADD_FAILURE() << "accepted: " << c.Language;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), LanguageMessage);
      }
    }
  }
}

TEST(LanguageUpdate, TheScriptCommitsEveryStepAndReconnectsBetween) {
  // The text goes into the script as given, quotes included. The triggers are switched off before
  // the data update and on again after it, and the last step has no reconnect.
  EXPECT_EQ(BuildLanguageUpdateScript("'de'"),
            "update Attrs A set A.Language = 'de'; commit; reconnect; "
            "execute procedure Lng_Sys_Triggers_Change_Active(0); commit; reconnect; "
            "execute procedure Lng_Sys_Data_Update(null); commit; reconnect; "
            "execute procedure Lng_Sys_Triggers_Change_Active(1); commit; reconnect; "
            "execute procedure Lng_Sys_Text_Fill_For_Clear(null); commit; ");
  // The builder checks the language itself and does not rely on the caller having done so.
  EXPECT_THROW(BuildLanguageUpdateScript("1; commit"), Exception);
}

// Runs the program's steps with a handler that records the boxes.
struct WrapupRun {
  // Differs from the exit codes expected below, so a run that set none would be noticed.
  int ExitCode = -1;
  std::string Boxes;
};

WrapupRun RunSteps(const std::vector<std::string>& params) {
  WrapupRun run;
  MessageBoxHandlerGuard guard([&](const std::string& text, const std::string& caption, uint32_t flags) {
    run.Boxes += caption + "|" + std::to_string(flags) + "|" + text + "\n";
    return IDOK;
  });
  run.ExitCode = RunWrapup(params);
  return run;
}

TEST(LanguageUpdate, AnyButThreeParametersIsRefusedWithExitCodeTwo) {
  const std::string box =
      "Wrapup|16|The number of input parameters to the program \"Wrapup\" does not equal 3.\r"
      "If you see this message, please contact technical support.\n";
  // Tries no parameters, one too few and one too many.
  for (const std::vector<std::string>& params : std::vector<std::vector<std::string>>{
           {}, {"1", "/db.fdb"}, {"1", "/db.fdb", "pw", "extra"}}) {
    WrapupRun run = RunSteps(params);
    EXPECT_EQ(run.ExitCode, ecWrongParameterCount);
    EXPECT_EQ(run.Boxes, box);
  }
}

TEST(LanguageUpdate, FailuresShowOneErrorBoxAndExitWithOne) {
  struct Case {
    std::vector<std::string> Params;
    std::string Message;
  };
  // Each case has a single fault, so the message shows which check answered. A database name of
  // blanks counts as missing.
  const Case cases[] = {
      {{"1", "/db.fdb", ""}, "The password was not specified!"},
      {{"1", " ", "pw"}, "The database was not specified!"},
      {{"en", "/db.fdb", "pw"}, LanguageMessage},
      {{"1", "/db.fdb", "p;w"}, "The connection parameters can not contain \";\" or line breaks!"},
  };
  for (const Case& c : cases) {
    WrapupRun run = RunSteps(c.Params);
    EXPECT_EQ(run.ExitCode, ecFailed);
    EXPECT_EQ(run.Boxes, "Wrapup|16|" + c.Message + "\n");
  }
}

TEST(LanguageUpdate, TheFirebirdMessageVariableIsABlank) {
  // Removed first so that its later presence can only come from the run. RunSteps gets no
  // parameters, which shows that the variable is set even when the run is refused.
  UnsetEnvironmentVariable("FIREBIRD_MSG");
  RunSteps({});
  EXPECT_TRUE(EnvironmentVariableExists("FIREBIRD_MSG"));
  EXPECT_EQ(GetEnvironmentVariable("FIREBIRD_MSG"), " ");
}

}  // namespace
}  // namespace quaver
