/*
 * Checks a language value, places it in a fixed SQL script and runs that script on a database.
 * RunWrapup is the way in: it sets the environment, checks the parameter count and passes the
 * values to UpdateDatabaseLanguage, which builds the script and hands it to RunScriptText.
 * Problems end as an error box and an exit code.
 */
#include "launcher/language_update.h"

#include <cctype>
#include <exception>

#include "launcher/script_runner.h"
#include "platform/os/environment.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/ui/message_box.h"

namespace quaver {
namespace {

const char Caption[] = "Wrapup";

void ShowError(const std::string& text) { MessageBox(text, Caption, MB_ICONERROR | MB_OK); }

bool IsDigits(const std::string& text, size_t from, size_t to) {
  // An empty range is no number; IsNumber relies on this to refuse "", "+" and ".".
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// An optional sign, digits and an optional fraction: "1", "-2", "3.", "4.5", ".5".
bool IsNumber(const std::string& text) {
  size_t start = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  size_t point = text.find('.', start);
  if (point == std::string::npos) return IsDigits(text, start, text.size());
  bool whole = IsDigits(text, start, point);
  bool fraction = IsDigits(text, point + 1, text.size());
  // For "3." the point is last, so whole digits are enough. For "-.5" start and point are both 1,
  // so the fraction alone decides. "1.2.3" fails because the fraction "2.3" holds another point.
  return (whole && (fraction || point + 1 == text.size())) || (point == start && fraction);
}

// 'text' with every inner quote doubled and no control character.
bool IsQuotedLiteral(const std::string& text) {
  // A lone quote is both front and back, so only the length test refuses it.
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return false;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    // Without the cast, bytes from 0x80 up could be negative as char and be refused as control
    // characters.
    if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) return false;
    if (text[i] == '\'' && text[++i] != '\'') return false;
  }
  return true;
}

}  // namespace

void BlankFirebirdMsg() { SetEnvironmentVariable("FIREBIRD_MSG", " "); }

void CheckLanguage(const std::string& Language) {
  std::string language = Trim(Language);
  if (!IsNumber(language) && !IsQuotedLiteral(language))
    throw Exception("The language must be a number or a text in single quotes!");
}

std::string BuildLanguageUpdateScript(const std::string& Language) {
  CheckLanguage(Language);
  // Every step commits, and all but the last also reconnect before the next one. The call with 0
  // must stay before the data update and the call with 1 after it.
  return "update Attrs A set A.Language = " + Language + "; " + "commit; reconnect; " +
         "execute procedure Lng_Sys_Triggers_Change_Active(0); commit; reconnect; " +
         "execute procedure Lng_Sys_Data_Update(null); commit; reconnect; " +
         "execute procedure Lng_Sys_Triggers_Change_Active(1); commit; reconnect; " +
         "execute procedure Lng_Sys_Text_Fill_For_Clear(null); commit; ";
}

int UpdateDatabaseLanguage(const std::string& Language, const std::string& Database, const std::string& Password) {
  try {
    // The script is built inside the try and before RunScriptText starts, so a refused language
    // loads no library. The mode matters: with rmSilent a failed statement would not raise, and
    // ecSucceeded would be returned.
    RunScriptText("fbclient.dll", Database, "SYSDBA", "UTF8", Password, "", BuildLanguageUpdateScript(Language),
                  nullptr, rmStopOnFailure);
    return ecSucceeded;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return ecFailed;
  }
}

int RunWrapup(const std::vector<std::string>& Params) {
  // Comes first so that the variable is set before the run loads any library.
  BlankFirebirdMsg();
  if (Params.size() == 3) return UpdateDatabaseLanguage(Params[0], Params[1], Params[2]);
  ShowError(std::string("The number of input parameters to the program \"Wrapup\" does not equal 3.") + '\r' +
            "If you see this message, please contact technical support.");
  return ecWrongParameterCount;
}

}  // namespace quaver
