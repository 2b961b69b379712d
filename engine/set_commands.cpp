// SET commands that change the engine's own state. SET TERM is read by the
// classifier; SET GENERATOR, SET STATISTICS and SET DOCUMENTATION go to the
// server; other SET words are skipped.
#include "engine/script_engine.h"
#include "engine/script_text.h"
#include "platform/fib/xsqlvar.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

bool Matches(const std::string& pattern, const std::string& text) {
  TRegExpr re(StringReplace(pattern, " ", "[\\x01-\\x20]", {true, false}));
  return re.Exec(text);
}

// ON, OFF or the bare command (which toggles) for an ON/OFF setting; false
// when the text is none of these.
bool ApplyOnOff(const std::string& words, const std::string& text, bool& setting) {
  const std::string head = "^ *(?i)SET +" + words + " +";
  if (Matches(head + "ON +$", text))
    setting = true;
  else if (Matches(head + "OFF +$", text))
    setting = false;
  else if (Matches(head + "$", text))
    setting = !setting;
  else
    return false;
  return true;
}

// The text after the command's words, unquoted when it is quoted.
std::string CommandArgument(const std::string& words, const std::string& text) {
  TRegExpr re(StringReplace("^ *(?i)SET +" + words + " +", " ", "[\\x01-\\x20]", {true, false}));
  std::string argument = Trim(re.Replace(text, "", false));
  if (!argument.empty() && (argument[0] == '"' || argument[0] == '\''))
    argument = argument.size() > 2 ? argument.substr(1, argument.size() - 2) : "";
  return argument;
}

}  // namespace

void TpFIBScript::ExecuteSetAutoDDL(TScriptStatement& stmt) {
  const std::string text = GetStatementText(true);
  if (!ApplyOnOff("AUTO(DDL)?", text, AutoDDL)) ReportError(&stmt, "Incorrect SET AUTO DDL statement.", text);
}

void TpFIBScript::ExecuteSetGarbageCollect(TScriptStatement& stmt) {
  const std::string text = GetStatementText(true);
  bool garbageCollect = !NoGarbageCollect;
  if (!ApplyOnOff("GARBAGE\\_COLLECT", text, garbageCollect)) {
    ReportError(&stmt, "Incorrect SET GARBAGE_COLLECT statement.", text);
    return;
  }
  NoGarbageCollect = !garbageCollect;
}

void TpFIBScript::ExecuteSetStopOnError(TScriptStatement& stmt) {
  const std::string text = GetStatementText(true);
  TStringList items;
  items.SetCommaText(Trim(UpperCase(StripComments(text, true))));
  const int count = items.Count();
  const bool wellFormed = count >= 2 && count <= 3 && items[0] == "SET" && items[1] == "STOPONERROR" &&
                          (count == 2 || items[2] == "ON" || items[2] == "OFF");
  if (!wellFormed) {
    ReportError(&stmt, "Incorrect SET STOPONERROR statement.", text);
    return;
  }
  AbortOnError = count == 2 ? !AbortOnError : items[2] == "ON";
}

void TpFIBScript::ExecuteSetSQLDialect(TScriptStatement&) {
  const std::string text = Trim(GetStatementText(true));
  if (!Matches("^ *(?i)SET +SQL( +DIALECT)? +(1|3)$", text)) return;
  SQLDialect = text.back() - '0';
}

void TpFIBScript::ExecuteSetNames(TScriptStatement& stmt) { NamesCharset = stmt.ObjectName; }

void TpFIBScript::ExecuteSetClientLib(TScriptStatement& stmt) {
  ClientLib = CommandArgument("CLIENTLIB?", GetStatementText(true));
  if (!ClientLib.empty()) return;
  ReportError(&stmt, "Empty file name in SET CLIENTLIB directive.", "");
  ClientLib = "gds32.dll";
}

// Without a blob file every blob reference is NULL.
void TpFIBScript::FillBlobParam(TFIBXSQLVAR& param) { param.Clear(); }

}  // namespace quaver
