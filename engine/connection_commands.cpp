// Client commands that work on the engine's database object and transaction:
// CONNECT, CREATE DATABASE, DROP DATABASE, RECONNECT, COMMIT, ROLLBACK, EXIT
// and QUIT, and the service commands SHUTDOWN and ONLINE.
#include "engine/connect_string.h"
#include "engine/environment_vars.h"
#include "engine/script_engine.h"
#include "engine/script_text.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/services.h"
#include "platform/fib/transaction.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const char* const Blanks = "[\\x01-\\x20]";

std::string Pattern(const std::string& words) { return StringReplace(words, " ", Blanks, {true, false}); }

// 1-based position right after the first match of the pattern; 0 when none.
int PositionAfter(const std::string& pattern, const std::string& text) {
  TRegExpr re(pattern);
  return re.Exec(text) ? re.MatchPos(0) + re.MatchLen(0) : 0;
}

// The quoted literal that begins at the 1-based pos, right after the words
// that lead to it; found tells whether there was one. A later literal (a
// user or a password) never stands in for a name that is not quoted.
std::string LiteralAt(const std::string& text, int pos, int& nextPos, bool& found) {
  nextPos = 0;
  const bool quoted =
      pos > 0 && static_cast<size_t>(pos) <= text.size() && (text[pos - 1] == '\'' || text[pos - 1] == '"');
  std::string literal = quoted ? ExtractQuotedLiteral(text, pos, nextPos) : "";
  found = nextPos > 0;
  return literal;
}

// The text from the second character after a literal on.
std::string RestAfterLiteral(const std::string& text, int nextPos) {
  return static_cast<size_t>(nextPos) < text.size() ? text.substr(static_cast<size_t>(nextPos)) : "";
}

// The clause the pattern finds after blanks, cut from the text; "" when
// there is none.
std::string CutClause(std::string& text, const std::string& pattern) {
  TRegExpr re(Pattern(std::string(Blanks) + "*(?i)" + pattern));
  if (!re.Exec(text)) return "";
  const std::string clause = re.Match(0);
  text.erase(static_cast<size_t>(re.MatchPos(0) - 1), static_cast<size_t>(re.MatchLen(0)));
  text = Trim(text);
  return clause;
}

// CONNECT's clauses: KEYWORD 'value'. The clause is cut out of text.
std::string TakeClause(std::string& text, const char* keyword) {
  const std::string clause = CutClause(text, std::string(keyword) + " +\\'([^']|\\'\\')*\\'");
  int nextPos = 0;
  return clause.empty() ? "" : ExtractQuotedLiteral(clause, 1, nextPos);
}

// ROLE 'name' gives the literal's text; ROLE "Name" keeps its quotes, so
// that the server takes the name as written.
std::string TakeRoleClause(std::string& text) {
  const std::string literal = TakeClause(text, "ROLE");
  if (!literal.empty()) return literal;
  const std::string clause = CutClause(text, "ROLE +\"([^\"]|\"\")*\"");
  return clause.empty() ? "" : clause.substr(clause.find('"'));
}

std::string OrEnvironment(const std::string& value, const char* variable) {
  if (!value.empty()) return value;
  std::string fromEnvironment;
  GetEnvVariable(variable, fromEnvironment, false);
  return fromEnvironment;
}

void AddParam(TpFIBDatabase& database, const char* name, const std::string& value) {
  if (!value.empty()) database.DBParams.Add(std::string(name) + "=" + value);
}

// CREATE DATABASE's clauses read back: KEYWORD 'value', searched in what the
// previous search left.
std::string ReadBackClause(std::string& text, const char* keyword) {
  int nextPos = 0;
  bool found = false;
  const std::string value =
      LiteralAt(text, PositionAfter(Pattern(std::string(Blanks) + "*(?i)" + keyword + " +"), text), nextPos, found);
  if (found) text = RestAfterLiteral(text, nextPos);
  return value;
}

std::string ReadBackCharacterSet(const std::string& text) {
  const int pos = PositionAfter(Pattern(std::string(Blanks) + "*(?i)DEFAULT +CHARACTER +SET +"), text);
  if (pos == 0) return "";
  TRegExpr name(Pattern(std::string(Blanks) + "*(?i)[\\$0-9A-Z_]+ +"));
  return name.Exec(text.substr(static_cast<size_t>(pos - 1)) + " ") ? Trim(name.Match(0)) : "";
}

bool MatchesCommand(const char* words, const std::string& text) {
  TRegExpr re(Pattern(std::string("^") + Blanks + "*(?i)" + words + " +$"));
  return re.Exec(text);
}

bool DatabaseAssigned(TpFIBScript& engine, TScriptStatement& stmt, const std::string& report) {
  if (engine.Database()) return true;
  engine.ReportError(&stmt, "Database not assigned!", report);
  return false;
}

}  // namespace

void TpFIBScript::ExecuteConnect(TScriptStatement& stmt) {
  std::string text = GetStatementText(true);
  const std::string report = text;
  if (UseCurrentConnect || !DatabaseAssigned(*this, stmt, report)) return;
  try {
    CloseConnection();
    database_->DBParams.Clear();
    database_->ClientLib = ClientLib;
    int nextPos = 0;
    bool found = false;
    const std::string name =
        LiteralAt(text, PositionAfter(Pattern(std::string("^") + Blanks + "*(?i)CONNECT +"), text), nextPos, found);
    if (!found) {
      ReportError(&stmt, "Database name not defined!", report);
      return;
    }
    text = RestAfterLiteral(text, nextPos);
    std::string user = TakeClause(text, "USER");
    if (!user.empty()) stmt.SecondName = "User: " + user;
    user = OrEnvironment(user, "ISC_USER");
    const std::string password = OrEnvironment(TakeClause(text, "PASSWORD"), "ISC_PASSWORD");
    const std::string role = TakeRoleClause(text);
    if (!role.empty()) stmt.SecondName += (stmt.SecondName.empty() ? "" : ", ") + std::string("Role: ") + role;
    database_->DBName = name;
    AddParam(*database_, "user_name", user);
    AddParam(*database_, "password", password);
    AddParam(*database_, "lc_ctype", NamesCharset);
    AddParam(*database_, "sql_role_name", role);
    if (NoGarbageCollect) database_->DBParams.Add("isc_dpb_no_garbage_collect");
    database_->Open();
    CheckVersionHistoryTable();
    FireAfterExecute(stmt, report, true);
    database_->SQLDialect = database_->DBSQLDialect();
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), report);
    FireAfterExecute(stmt, report, false);
  }
}

void TpFIBScript::ExecuteCreateDatabase(TScriptStatement& stmt) {
  std::string text = GetStatementText(true);
  const std::string report = text;
  if (UseCurrentConnect || !DatabaseAssigned(*this, stmt, report)) return;
  try {
    CloseConnection();
    database_->ClientLib = ClientLib;
    int nextPos = 0;
    bool found = false;
    const std::string name = LiteralAt(
        text, PositionAfter(Pattern(std::string("^") + Blanks + "*(?i)CREATE +DATABASE +"), text), nextPos, found);
    if (!found) {
      ReportError(&stmt, "Database name not defined!", report);
      FireAfterExecute(stmt, report, false);
      return;
    }
    text = RestAfterLiteral(text, nextPos);
    database_->DBName = name;
    database_->DBParams.SetText(text);
    database_->SQLDialect = SQLDialect;
    database_->CreateDatabase();
    FireAfterExecute(stmt, report, true);
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), report);
    FireAfterExecute(stmt, report, false);
    return;
  }
  try {
    const std::string user = OrEnvironment(ReadBackClause(text, "USER"), "ISC_USER");
    const std::string password = OrEnvironment(ReadBackClause(text, "PASSWORD"), "ISC_PASSWORD");
    // The text that follows is in the set the script named, as isql-fb reads it.
    const std::string characterSet = NamesCharset.empty() ? ReadBackCharacterSet(text) : NamesCharset;
    CloseConnection();
    database_->DBParams.Clear();
    AddParam(*database_, "user_name", user);
    AddParam(*database_, "password", password);
    AddParam(*database_, "lc_ctype", characterSet);
    database_->Open();
    database_->SQLDialect = database_->DBSQLDialect();
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), report);
  }
}

void TpFIBScript::ExecuteDropDatabase(TScriptStatement& stmt) {
  if (!database_ || !database_->Connected()) return;
  try {
    database_->DropDatabase();
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), GetStatementText(true));
  }
}

// On the host's connection (UseCurrentConnect) nothing happens: closing it
// would end the host's own transactions.
void TpFIBScript::ExecuteReconnect(TScriptStatement& stmt) {
  if (UseCurrentConnect || !database_ || !database_->Connected()) return;
  try {
    CloseConnection();
    database_->Open();
    database_->SQLDialect = database_->DBSQLDialect();
    FireAfterExecute(stmt, "RECONNECT", true);
    if (AfterReconnect) AfterReconnect(*this);
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), "RECONNECT");
    FireAfterExecute(stmt, "RECONNECT", false);
  }
}

void TpFIBScript::ExecuteCommit(TScriptStatement& stmt) {
  const std::string text = Trim(GetStatementText(true)) + " ";
  if (!MatchesCommand("COMMIT( +WORK)?", text) &&
      ReportError(&stmt, "Incorrect COMMIT (WORK) statement!", Trim(text)))
    return;
  TFIBTransaction& transaction = *query_->Transaction();
  if (!transaction.Active()) return;
  try {
    transaction.Commit();
    FireAfterExecute(stmt, "COMMIT", true);
    ExecutedSinceCommit = 0;
    EnsureTransaction();
  } catch (const std::exception& e) {
    const bool aborted = ReportError(&stmt, ErrorMessage(e), "COMMIT");
    FireAfterExecute(stmt, "COMMIT", false);
    if (aborted) return;
  }
  AfterCommitWork();
}

void TpFIBScript::ExecuteRollback(TScriptStatement& stmt) {
  const std::string text = Trim(GetStatementText(true)) + " ";
  if (!MatchesCommand("ROLLBACK( +WORK)?", text) &&
      ReportError(&stmt, "Incorrect ROLLBACK (WORK) statement!", Trim(text)))
    return;
  TFIBTransaction& transaction = *query_->Transaction();
  if (!transaction.Active()) return;
  try {
    transaction.Rollback();
    FireAfterExecute(stmt, "ROLLBACK", true);
    EnsureTransaction();
    ExecutedSinceCommit = 0;
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), "ROLLBACK");
  }
}

void TpFIBScript::ExecuteExit(TScriptStatement& stmt) {
  TFIBTransaction& transaction = *query_->Transaction();
  if (transaction.Active()) {
    try {
      transaction.Commit();
      ExecutedSinceCommit = 0;
      EnsureTransaction();
    } catch (const std::exception& e) {
      if (ReportError(&stmt, ErrorMessage(e), "EXIT")) return;
    }
    AfterCommitWork();
  }
  if (!running_) return;
  // Inside an INPUT file the whole script ends, as the session would.
  Stop();
  if (!UseCurrentConnect) CloseConnection();
}

void TpFIBScript::ExecuteQuit(TScriptStatement& stmt) {
  TFIBTransaction& transaction = *query_->Transaction();
  if (transaction.Active()) {
    try {
      transaction.Rollback();
      EnsureTransaction();
      ExecutedSinceCommit = 0;
    } catch (const std::exception& e) {
      ReportError(&stmt, ErrorMessage(e), "QUIT");
    }
  }
  if (running_) {
    Stop();
    if (!UseCurrentConnect) CloseConnection();
  }
  FireAfterExecute(stmt, "QUIT", true);
}

}  // namespace quaver

namespace quaver {

void TpFIBScript::ExecuteShutdown(TScriptStatement& stmt) { RunConfigService(stmt, true); }

void TpFIBScript::ExecuteOnline(TScriptStatement& stmt) { RunConfigService(stmt, false); }

// SHUTDOWN and ONLINE work on the database the engine's connection names,
// through the server's configuration service; the connection itself is
// neither closed nor reopened.
void TpFIBScript::RunConfigService(TScriptStatement& stmt, bool shutdown) {
  try {
    TpFIBConfigService service;
    const std::string name = database_ ? database_->DBName : "";
    service.LibraryName = database_ ? database_->ClientLib : "";
    service.Protocol = ProtocolOfConnectString(ClassifyConnectString(name));
    SplitConnectString(name, service.ServerName, service.DatabaseName);
    const TStringList none;
    const TStringList& params = database_ ? database_->DBParams : none;
    service.Params.Add("user_name=" + params.Values("user_name"));
    service.Params.Add("password=" + params.Values("password"));
    service.Attach();
    if (shutdown)
      service.ShutdownDatabase(TShutdownMode::Forced, 0);
    else
      service.BringDatabaseOnline();
    service.Detach();
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), "");
  }
}

}  // namespace quaver
