// SET commands that change the engine's own state, the parameter file and
// the blob file. SET TERM is read by the classifier; SET GENERATOR, SET
// STATISTICS and SET DOCUMENTATION go to the server; other SET words are
// skipped.
#include "engine/blob_file.h"
#include "engine/script_engine.h"
#include "engine/script_reader.h"
#include "engine/script_text.h"
#include "platform/fib/transaction.h"
#include "platform/fib/xsqlvar.h"
#include "platform/os/paths.h"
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

// The text after the command's words, trimmed.
std::string CommandRest(const std::string& words, const std::string& text) {
  TRegExpr re(StringReplace("^ *(?i)SET +" + words + " +", " ", "[\\x01-\\x20]", {true, false}));
  return Trim(re.Replace(text, "", false));
}

// The same, dequoted when it is quoted: a doubled quote inside stands for
// one, as OUTPUT writes the name of its blob file.
std::string CommandArgument(const std::string& words, const std::string& text) {
  const std::string argument = CommandRest(words, text);
  if (!argument.empty() && (argument[0] == '"' || argument[0] == '\'')) return DequoteString(argument, argument[0]);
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

void TpFIBScript::ExecuteSetTrParams(TScriptStatement& stmt) {
  std::string text = CommandRest("TRPARAMS?", GetStatementText(true));
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) text = DequoteString(text, text[0]);
  TrParams = StringReplace(text, ";", ",", {true, false});
  if (!Transaction().Active()) {
    trParamsPending_ = true;
    return;
  }
  try {
    Transaction().Commit();
    ApplyTrParams();
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), Trim(GetStatementText(true)));
  }
}

void TpFIBScript::ApplyTrParams() {
  Transaction().TRParams.SetCommaText(TrParams);
  trParamsPending_ = false;
}

// A name without a directory is looked up in the script's directory, or in
// the current one when the script has none.
std::string TpFIBScript::ScriptRelativeName(const std::string& name) const {
  if (ScriptDirectory.empty() || !ExtractFilePath(name).empty()) return name;
  return IncludeTrailingPathDelimiter(ScriptDirectory) + name;
}

void TpFIBScript::ExecuteSetParamFile(TScriptStatement& stmt) {
  const std::string name = CommandArgument("PARAMFILE?", GetStatementText(true));
  if (name.empty()) {
    ReportError(&stmt, "Empty file name in SET PARAMFILE directive.", "");
    LoadParamFile("");
    return;
  }
  const std::string fileName = ScriptRelativeName(name);
  // Every parameter would silently become NULL: the script is told.
  if (!FileExists(fileName)) ReportError(&stmt, "File \"" + fileName + "\" doesn't exist!", Trim(GetStatementText(true)));
  LoadParamFile(fileName);
}

void TpFIBScript::LoadParamFile(const std::string& name) {
  ParamFileName = name;
  Params.Clear();
  const std::string fileName = ScriptRelativeName(name);
  if (name.empty() || !FileExists(fileName)) {
    ParamFileName.clear();
    return;
  }
  TStringList lines;
  lines.LoadFromFile(fileName);
  // A UTF-8 byte-order mark is no part of the first name.
  if (lines.Count() > 0) lines.SetStrings(0, lines[0].substr(Utf8BomSize(lines[0])));
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty()) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
      Params.Add(line, "");
    else
      Params.Add(line.substr(0, equals), line.substr(equals + 1));
  }
}

void TpFIBScript::ExecuteSetBlobFile(TScriptStatement& stmt) {
  const std::string text = GetStatementText(true);
  const std::string name = CommandArgument("BLOBFILE?", text);
  if (name.empty()) {
    ReportError(&stmt, "Empty file name in SET BLOBFILE directive.", "");
    BlobFile.SetFileName("");
    return;
  }
  const std::string fileName = ScriptRelativeName(name);
  if (!FileExists(fileName)) {
    BlobFile.SetFileName("");
    ReportError(&stmt, "File \"" + fileName + "\" doesn't exist!", Trim(text), 0, true);
    return;
  }
  BlobFile.SetFileName(fileName);
}

void TpFIBScript::FillBlobParam(TFIBXSQLVAR& param, const std::string& reference) {
  if (Trim(BlobFile.FileName()).empty() || !FileExists(BlobFile.FileName())) {
    BlobFile.SetFileName("");
    param.Clear();
    return;
  }
  const TBlobReference place = ParseBlobReference(reference);
  if (place.IsNull())
    param.Clear();
  else if (place.Length == 0)
    param.SetString("");
  else
    param.SetString(BlobFile.Read(place.Offset, place.Length));
}

}  // namespace quaver
