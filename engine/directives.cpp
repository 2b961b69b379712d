// Conditional directives ({$IFEXISTS ...}, {$ELSE}, {$ENDIF}, ...): the engine
// side. A directive is evaluated when the reading loop meets it; its
// condition is tested once and its state kept, except when the test failed.
#include "engine/conditional_directives.h"
#include "engine/script_engine.h"
#include "engine/script_text.h"
#include "engine/version_info.h"
#include "platform/fib/query.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

TDirectiveState StateOf(bool value) { return value ? dsTrue : dsFalse; }

// Reports a directive whose test could not be made; it stays undecided.
TDirectiveState Undecided(TpFIBScript& script, TConditionalDirective& d, const std::string& message) {
  script.ReportError(&d.Statement, message, d.Args);
  return dsUndecided;
}

// IFERROR 'word' looks for the word in the last message; IFERROR n compares
// n with the last error's code.
TDirectiveState TestLastError(TpFIBScript& script, TConditionalDirective& d) {
  const std::string word = SplitFirstWord(d.Args).Word;
  if (!word.empty() && word[0] == '\'') {
    const std::string needle = AnsiUpperCase(DequoteString(word, '\''));
    return StateOf(AnsiUpperCase(script.LastErrorMessage).find(needle) != std::string::npos);
  }
  int64_t code = 0;
  if (!TryStrToInt64(word, code)) return Undecided(script, d, "Incorrect IFERROR directive");
  return StateOf(code == script.LastErrorCode);
}

// IFSQLCODE n and IFGDSCODE n compare n with the code of the last error.
TDirectiveState TestErrorCode(TpFIBScript& script, TConditionalDirective& d) {
  const bool gds = d.Kind == dkIfGDSCode;
  int64_t code = 0;
  if (!TryStrToInt64(SplitFirstWord(d.Args).Word, code))
    return Undecided(script, d, gds ? "Incorrect IFGDSCODE directive" : "Incorrect IFSQLCODE directive");
  return StateOf(code == (gds ? script.LastErrorGDSCode : script.LastErrorSQLCode));
}

TDirectiveState TestVersion(TConditionalDirective& d) {
  const TDirectiveText parts = SplitFirstWord(d.Args);
  return StateOf(CompareVersions(FormatFileVersion(), parts.Args, parts.Word));
}

// Restores the query's switches and closes what the test opened.
class TTestQueryGuard {
 public:
  explicit TTestQueryGuard(TFIBQuery& query)
      : query_(query), paramCheck_(query.ParamCheck), goToFirst_(query.GoToFirstRecordOnExecute) {
    query_.ParamCheck = false;
    query_.GoToFirstRecordOnExecute = true;
  }
  ~TTestQueryGuard() {
    try {
      if (query_.Open()) query_.Close();
    } catch (const Exception&) {
      // The result was read or the test has failed already.
    }
    query_.ParamCheck = paramCheck_;
    query_.GoToFirstRecordOnExecute = goToFirst_;
  }
  TTestQueryGuard(const TTestQueryGuard&) = delete;
  TTestQueryGuard& operator=(const TTestQueryGuard&) = delete;

 private:
  TFIBQuery& query_;
  bool paramCheck_;
  bool goToFirst_;
};

TDirectiveState TestExistence(TpFIBScript& script, TConditionalDirective& d) {
  TFIBQuery& query = script.Query();
  try {
    TTestQueryGuard guard(query);
    query.SetSQL(ExistenceQuerySQL(d.Args));
    script.EnsureTransaction();
    query.ExecQuery();
    const bool found = !query.Eof();
    return StateOf(d.Kind == dkIfExists ? found : !found);
  } catch (const std::exception& e) {
    return Undecided(script, d, "Error occured while testing condition: " + d.Args + "\r\n" + ErrorMessage(e));
  }
}

TDirectiveState DecideDirective(TpFIBScript& script, TConditionalDirective& d) {
  switch (d.Kind) {
    case dkIfError:
      return TestLastError(script, d);
    case dkIfGDSCode:
    case dkIfSQLCode:
      return TestErrorCode(script, d);
    case dkIfVLMVer:
      return TestVersion(d);
    default:
      return TestExistence(script, d);
  }
}

}  // namespace

void TpFIBScript::EvaluateDirective(TScriptStatement& stmt, const std::string& text) {
  const TDirectiveText directive = SplitDirective(text);
  TConditionalDirective* top = Directives.Top();
  TDirectiveKind kind = dkIfExists;
  if (directive.Word == "ENDIF" && top) {
    Directives.Pop();
  } else if (directive.Word == "ELSE" && top) {
    if (top->State == dsUndecided) return;
    top->Flip();
  } else if (DirectiveKindOf(directive.Word, kind)) {
    TConditionalDirective& pushed = Directives.Push(kind, directive.Args, stmt);
    // Inside a skipped part nothing is tested.
    if (!ExecutionEnabled) pushed.State = dsFalse;
  } else {
    ReportError(&stmt, "Unknown directive: " + directive.Word, text, 0, true);
    return;
  }
  ExecutionEnabled = Directives.Enabled([this](TConditionalDirective& d) { return TestDirectiveCondition(d); });
}

bool TpFIBScript::TestDirectiveCondition(TConditionalDirective& d) {
  if (d.State == dsUndecided) d.State = DecideDirective(*this, d);
  return d.State == dsTrue;
}

}  // namespace quaver
