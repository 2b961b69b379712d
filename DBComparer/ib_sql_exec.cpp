// The InterBase/Firebird statement list: single statements, connecting,
// description updates and loading a list from a script.
#include <exception>

#include "DBComparer/ib_ex_parser.h"
#include "DBComparer/objs.h"
#include "DBComparer/quote_identifier.h"
#include "DBComparer/sql_exec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Kinds that ExecuteStatement passes to RunSingle as plain SQL text. For every other kind it runs
// nothing and just releases the query.
bool RunsAsText(uint8_t kind) {
  switch (kind) {
    case skStatement: case skProcedure: case skTrigger: case skDescription: case skInsert: case skUpdate:
    case skDelete: return true;
    default: return false;
  }
}

// The parser reports procedures and triggers as DDL; their creations and
// alterations are bodies, which a script written again must set apart.
uint8_t LoadedKind(uint8_t kind, uint8_t objectKind, uint8_t action) {
  // Action 3 keeps its kind even for a procedure or trigger, because such a statement carries no
  // body. For example, object kind 2 with action 2 becomes skProcedure, while with action 3 it
  // stays skStatement.
  if (kind != skStatement || action == 3) return kind;
  if (objectKind == 2) return skProcedure;
  if (objectKind == 3) return skTrigger;
  return kind;
}

// The quoted value that starts at pos (just behind its opening quote), with
// doubled quotes undone; pos ends behind the closing quote.
std::string ReadQuoted(const std::string& text, size_t& pos) {
  // For the text it''s' USER and pos 0 the value is it's and pos ends at 6. Without a closing
  // quote the value runs to the end of the text.
  std::string value;
  while (pos < text.size()) {
    const char c = text[pos++];
    if (c != '\'') {
      value += c;
    } else if (pos < text.size() && text[pos] == '\'') {
      value += '\'';
      ++pos;
    } else {
      break;
    }
  }
  return value;
}

// The table of description updates by object kind, for servers that still
// allow them.
struct TDescriptionUpdate {
  uint8_t ObjectKind;
  const char* Table;
  // Empty for kind 13, whose update needs no condition; UpdateDescription then leaves the clause
  // out.
  const char* Where;
};

// The parameter names must be among those SetDescriptionParams fills. Tables (1) and views (8)
// share one entry text because both are rows of rdb$relations.
const TDescriptionUpdate DescriptionUpdates[] = {
    {1, "update rdb$relations", "where Rdb$relation_name = :TBLNAME"},
    {8, "update rdb$relations", "where Rdb$relation_name = :TBLNAME"},
    {2, "update rdb$procedures", "where Rdb$procedure_name = :OBJNAME"},
    {3, "update rdb$triggers", "where Rdb$trigger_name = :OBJNAME"},
    {4, "update rdb$functions", "where Rdb$function_name = :OBJNAME"},
    {5, "update rdb$exceptions", "where Rdb$exception_name = :OBJNAME"},
    {6, "update rdb$indices", "where Rdb$index_name = :OBJNAME"},
    {7, "update rdb$fields", "where Rdb$field_name = :OBJNAME"},
    {9, "update Rdb$Generators", "where Rdb$Generator_name = :OBJNAME"},
    {11, "update rdb$relation_fields", "where Rdb$relation_name = :TBLNAME\r\nand Rdb$field_name = :FLDNAME"},
    {12, "update rdb$procedure_parameters",
     "where Rdb$procedure_name = :OBJNAME\r\nand Rdb$parameter_name = :FLDNAME"},
    {13, "update rdb$database", ""},
    {21, "update rdb$Roles", "where Rdb$Role_name = :OBJNAME"},
};

}  // namespace

// Covers the same kinds as DescriptionUpdates, so a kind added to one belongs in the other too.
// The nullptr for other kinds becomes an empty text in CommentOnText.
const char* CommentObjectWord(uint8_t objectKind) {
  switch (objectKind) {
    case 1: return "TABLE";
    case 8: return "VIEW";
    case 2: return "PROCEDURE";
    case 3: return "TRIGGER";
    case 4: return "EXTERNAL FUNCTION";
    case 5: return "EXCEPTION";
    case 6: return "INDEX";
    case 7: return "DOMAIN";
    case 9: return "SEQUENCE";
    case 11: return "COLUMN";
    case 12: return "PARAMETER";
    case 13: return "DATABASE";
    case 21: return "ROLE";
    default: return nullptr;
  }
}

// Runs one statement outside a list run. The work query is created when there is none, and it is
// released at the end even if it existed before.
void TIBSQLExec::ExecuteStatement(TStatement& statement) {
  if (!DBCConnection()) return DoErrorMessage(ConnectionNotAssignedText());
  if (!workQuery_) workQuery_ = DBCConnection()->CreateQuery();
  if (RunsAsText(statement.StatementKind)) RunSingle(statement);
  currentStatement_ = nullptr;
  workQuery_.reset();
}

// Executes the text and commits it at once; an Exception is reported and rolled back instead of
// being passed on to the caller.
void TIBSQLExec::RunSingle(TStatement& statement) {
  TDBCCustomConnection& connection = *DBCConnection();
  currentStatement_ = &statement;
  if (!connection.GetConnected()) connection.SetConnected(true);
  if (!QueryReady()) return;
  TDBCQuery& query = *workQuery_;
  const auto reset = [&] {
    query.Close();
    query.SQL()->Clear();
  };
  try {
    reset();
    // Must be off before the text is set: a procedure or trigger body may hold :NAME variables,
    // which would otherwise be taken for query parameters. Both the success and the failure path
    // switch it on again.
    query.SetParamCheck(false);
    SetQueryText(query, statement.SourceText);
    DoLogNextLine("< Exec SQL >: " + statement.GetCaption());
    query.ExecSQL();
    query.SetParamCheck(true);
    reset();
    statement.Skip = true;
    // The commit needs an open transaction, and none may be active at this point.
    if (!connection.InTransaction()) connection.StartTransaction();
    connection.Commit();
  } catch (const Exception& e) {
    query.SetParamCheck(true);
    reset();
    DoErrorMessage(e.Message());
    RollbackFailed();
  }
  // Reached after success and failure alike, since the commit or the rollback may have left no
  // transaction for the work that follows.
  Guarded([&] {
    if (!connection.InTransaction()) connection.StartTransaction();
  });
}

void TIBSQLExec::Connect() {
  if (!DBCConnection()) return DoErrorMessage(ConnectionNotAssignedText());
  Guarded([&] {
    // An open connection is closed first, so that the options copied next apply to a newly opened
    // one.
    if (DBCConnection()->GetConnected()) DBCConnection()->SetConnected(false);
    CopyOptionsToConnection(false);
    DBCConnection()->SetConnected(true);
    DoLogNextLine("Connect: \"" + DBCConnection()->ConnectionOptions().DatabaseName + "\"");
  });
}

void TIBSQLExec::Disconnect() {
  // Unlike in Connect, a missing connection is no error here: there is nothing to close.
  if (!DBCConnection()) return;
  Guarded([&] {
    if (!DBCConnection()->GetConnected()) return;
    DoLogNextLine("Disconnect: \"" + DBCConnection()->ConnectionOptions().DatabaseName + "\"");
    DBCConnection()->SetConnected(false);
  });
}

// Only SET NAMES is handled here: its character set arrives in ObjectName and goes into the server
// options. The other kinds go to the base class.
bool TIBSQLExec::ExecuteByKind(TStatement& statement) {
  if (statement.StatementKind != skSetNames) return TSQLExec::ExecuteByKind(statement);
  currentStatement_ = &statement;
  IBServerOptions().SetDBCharSet(statement.ObjectName);
  return true;
}

// Takes the quoted values by their order: database, user, password, role. The words between them
// are not looked at.
void TIBSQLExec::ParseConnectText(const std::string& text) {
  TConnectionOptions& c = ConnectionOptions();
  // Cleared first, so that a value the text lacks ends up empty instead of staying from an earlier
  // connect.
  c.DatabaseName.clear();
  c.UserName.clear();
  c.Password.clear();
  c.RoleName.clear();
  const std::string key = "CONNECT '";
  // The search ignores case, but the position found is used in the original text, so both must
  // have the same length.
  const size_t at = UpperCase(text).find(key);
  size_t pos = at == std::string::npos ? 0 : at + key.size();
  c.DatabaseName = ReadQuoted(text, pos);
  for (std::string* value : {&c.UserName, &c.Password, &c.RoleName}) {
    // In CONNECT 'a.fdb' USER 'u' the database is read from 9 and leaves pos at 15; the next quote
    // is at 21, so the user is read from 22. No further quote follows, and password and role stay
    // empty.
    pos = text.find('\'', pos);
    if (pos == std::string::npos) break;
    *value = ReadQuoted(text, ++pos);
  }
}

// Firebird 3 refuses updates of the system tables: descriptions go through
// COMMENT ON there.
bool TIBSQLExec::UseCommentOn() {
  // Looks at both the version set in the options and the structure version of the connected
  // database, so it needs a connection; UpdateDescription calls QueryReady first.
  return Firebird3Forms(IBServerOptions().SQLServerVersion,
                        DBCConnection()->EngineOptions().DatabaseOptions().ODSMajorVersion);
}

std::string TIBSQLExec::CommentOnText(const TStatement& statement) const {
  const char* word = CommentObjectWord(statement.ObjectKind);
  // UpdateDescription takes the empty text as a sign that the kind is unknown.
  if (!word) return "";
  const auto quote = [&](const std::string& name) {
    return DbcQuoteIdentifier(name, DatabaseType, st_FireBird_3x, 3);
  };
  std::string target = word;
  // Columns and parameters are named within their owner, which is in SecondName: kind 11 with
  // SecondName T and ObjectName C gives COLUMN T.C, each part passed through quote. Kind 13, the
  // database, takes no name at all.
  if (statement.ObjectKind == 11 || statement.ObjectKind == 12)
    target += " " + quote(statement.SecondName) + "." + quote(statement.ObjectName);
  else if (statement.ObjectKind != 13)
    target += " " + quote(statement.ObjectName);
  return "COMMENT ON " + target + " IS " + QuoteStringLiteral(statement.DescriptionText);
}

bool TIBSQLExec::UpdateDescription(TStatement& statement) {
  if (!QueryReady()) return false;
  if (UseCommentOn()) {
    const std::string text = CommentOnText(statement);
    if (text.empty()) return UnknownDescription(statement);
    DoLogNextLine("< Exec SQL >: " + statement.GetCaption());
    // No parameter callback is needed, because the description is already a literal in the text.
    return ExecDDLText(text, nullptr);
  }
  for (const TDescriptionUpdate& update : DescriptionUpdates) {
    if (update.ObjectKind != statement.ObjectKind) continue;
    // The description is bound as a parameter here, so its quotes need no doubling.
    std::string text = std::string(update.Table) + "\r\nset rdb$description = :DESCRIPTION";
    if (*update.Where) text += std::string("\r\n") + update.Where;
    return ExecDDLText(text, [&] { SetDescriptionParams(statement); });
  }
  return UnknownDescription(statement);
}

void TIBSQLExec::SetDescriptionParams(const TStatement& statement) {
  TDBCQuery& query = *workQuery_;
  const bool owned = statement.ObjectKind == 11 || statement.ObjectKind == 12;
  const auto set = [&](const char* name, const std::string& value) {
    // All four names are offered for every kind; one that the text does not use yields no
    // parameter and is passed over. For kind 11 TBLNAME gets SecondName and FLDNAME gets
    // ObjectName, for kind 1 TBLNAME gets ObjectName.
    if (TDBCParam* param = query.ParamByName(name)) param->Value = Variant(value);
  };
  set("DESCRIPTION", statement.DescriptionText);
  set("TBLNAME", owned ? statement.SecondName : statement.ObjectName);
  set("OBJNAME", owned ? statement.SecondName : statement.ObjectName);
  set("FLDNAME", statement.ObjectName);
}

// The result is false in every case, so that UpdateDescription can return it directly.
bool TIBSQLExec::UnknownDescription(TStatement& statement) {
  DoErrorMessage("No description update for " + statement.GetCaption() + " (object kind " +
                 IntToStr(statement.ObjectKind) + ").");
  return false;
}

void TIBSQLExec::SetScript(const TStringList& text) {
  TCustomSQLExec::Clear();
  Messages.Clear();
  // The parsed model lives only during this call; what remains are the statements, options and
  // messages taken over below.
  TObjs objs;
  TIbExParser parser(&objs);
  // The version has to be known before parsing. The dialect starts at 1, and the value the parser
  // holds afterwards is copied back below.
  parser.ServerOptions().SQLServerVersion = IBServerOptions().SQLServerVersion;
  parser.ServerOptions().SQLDialect = 1;
  if (OnErrorMessage) parser.OnError = [this](TCustomParser*, const std::string& t) { OnErrorMessage(this, t); };
  if (OnLogNextLine) parser.OnLogLine = [this](TCustomParser*, const std::string& t) { OnLogNextLine(this, t); };
  if (OnProgressUpdate)
    parser.OnProgress = [this](TCustomParser*, int value, int maxValue) { OnProgressUpdate(this, value, maxValue); };
  parser.ScriptName = ScriptFileName;
  // Each statement the parser finds is added to this list, and the new entry is handed back to the
  // parser through the reference.
  parser.OnStatement = [this](TCustomParser*, const std::string& statementText, uint8_t kind,
                              const std::string& name, uint8_t objectKind, uint8_t action,
                              const std::string& name2, TStatement*& statement) {
    statement = AddStatement(statementText, LoadedKind(kind, objectKind, action), name, objectKind, action, name2, "");
  };
  DoLogNextLine("Loading script...");
  parser.ParseScript(text, &objs);
  // Copied only after ParseScript, when the script's own connect and character set statements have
  // been read.
  ConnectionOptions().Assign(parser.ConnectionOptions());
  IBServerOptions().SQLDialect = parser.ServerOptions().SQLDialect;
  IBServerOptions().SetDBCharSet(parser.ServerOptions().DBCharSet());
  Messages.AddFrom(&parser.Messages());
  DoLogNextLine("Script loaded.");
}

}  // namespace quaver
