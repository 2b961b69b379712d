// The statements a block sends to a database server: INSERT, UPDATE,
// DELETE, UPDATE OR INSERT, MERGE, the singleton SELECT and WITH, the loops
// over a select, EXECUTE PROCEDURE, EXECUTE STATEMENT, and assignments and
// conditions the client cannot evaluate.
//
// Statements that run again and again keep their prepared query while
// their text and connection stay the same, so a loop prepares once.

#include "block/block_error.h"
#include "block/connection_query.h"
#include "block/parse_context.h"
#include "block/sql_text.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Covers tabs, line ends and other control characters, but not NUL or bytes above 127, whether
// char is signed or not.
bool IsBlankChar(char c) { return c >= 1 && c <= ' '; }

// Texts of these kinds are parsed for parameters; others (DDL) go as written.
bool TakesParameters(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsBlankChar(text[i])) ++i;
  size_t end = i;
  while (end < text.size() && IsAsciiLetter(text[end])) ++end;
  // The first word must be followed by a blank, so a text that is one bare word, or that opens
  // with a comment or a bracket, counts as taking no parameters.
  if (end >= text.size() || !IsBlankChar(text[end])) return false;
  const std::string word = UpperCase(text.substr(i, end - i));
  return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "SELECT";
}

// Compares the database and transaction the query was made for with what the connection holds now,
// so a connection given another transaction does not get the old query. ODBC has no transaction to
// compare.
bool SameConnection(const TVLMBlockConnectionQuery& query, const TVLMBlockConnection& connection) {
  if (connection.IsODBC()) return query.RunsOn(connection.ODBCDatabase, nullptr);
  return query.RunsOn(connection.Database, connection.Transaction);
}

// The cast that brings a server-evaluated expression to the variable's type.
std::string CastForVar(const std::string& e, const TVar& var) {
  const int32_t t = var.TypeCode;
  const bool numeric = t == tcSmallint || t == tcInteger || t == tcFloat || t == tcBigint || t == tcDouble;
  // A negative scale is the number of decimals: Scale -2 with Precision 0 and no money subtype
  // gives numeric(18,2).
  if (numeric && var.Scale < 0) {
    const std::string scale = std::to_string(-var.Scale);
    if (var.SubType == 4) return "cast(" + e + " as __nmoney(" + scale + "))";
    if (var.SubType == 5) return "cast(" + e + " as __money(" + scale + "))";
    return "cast(" + e + " as numeric(" + std::to_string(var.Precision > 0 ? var.Precision : 18) + "," + scale + "))";
  }
  // An unscaled tcBigint matches none of these lines and reaches the default below, where the
  // expression stays uncast.
  if (numeric && var.SubType == 0) {
    if (t == tcSmallint) return "cast(" + e + " as smallint)";
    if (t == tcInteger) return "cast(" + e + " as integer)";
    if (t == tcFloat) return "cast(" + e + " as float)";
    if (t == tcDouble) return "cast(" + e + " as double precision)";
  }
  switch (t) {
    case tcDate: return "CAST(" + e + " AS DATE)";
    case tcTime: return "CAST(" + e + " AS TIME)";
    case tcTimestamp: return "CAST(" + e + " AS TIMESTAMP)";
    case tcBoolean: return "CAST(" + e + " AS BOOLEAN)";
    // The mark keeps trailing blanks through the server; it is taken off again.
    case tcVarchar: return SameText(Trim(e), "NULL") ? e : "(" + e + ") || '*'";
    default: return e;
  }
}

// The blank at the end of each keyword separates it from the statement text, which callers append
// directly. Kinds not listed read as SELECT.
const char* KindKeyword(int32_t kind) {
  switch (kind) {
    case skInsert: return "INSERT ";
    case skUpdate: return "UPDATE ";
    case skDelete: return "DELETE ";
    case skUpdateOrInsert: return "UPDATE OR INSERT ";
    case skMerge: return "MERGE ";
    case skWith: return "WITH ";
    default: return "SELECT ";
  }
}

}  // namespace

// Null means the error is already recorded and pc_ already points past the statement, so the
// caller must return without touching either. An unqualified statement gets the current connection
// unchecked; ActiveConnection does that check.
TVLMBlockConnection* TVLMBlock::FindConnection(TVLMProcStatement* stmt) {
  if (stmt->ConnectionQualifier.empty()) return CurrentConnection();
  if (TVLMBlockConnection* found = connections_.FindByName(stmt->ConnectionQualifier)) return found;
  RecordError(EVLMBlockError(stmt, "There is no connection with name " + stmt->ConnectionQualifier, StatementText(stmt)),
              stmt, false);
  // The run goes on with the next statement.
  state_ = bsRunning;
  pc_ = NextStatement(stmt);
  return nullptr;
}

// Accepts null, so callers can pass CurrentConnection() straight in; no connection and a closed
// one raise the same error.
TVLMBlockConnection& TVLMBlock::ActiveConnection(TVLMProcStatement* stmt, TVLMBlockConnection* connection) {
  if (!connection || !connection->IsConnected())
    throw EVLMBlockError(stmt, "There is no active connection.", StatementText(stmt));
  return *connection;
}

// Returns quietly while the query is usable. The connection is tested first, so when both are gone
// the message names the closed connection.
void TVLMBlock::CheckQueryOpen(TVLMProcStatement* stmt, const TVLMBlockConnectionQuery& query) {
  if (!query.Connected())
    throw EVLMBlockError(stmt, "Connection " + query.ConnectionName + " was closed while its query was open",
                         StatementText(stmt));
  if (query.CursorLost())
    throw EVLMBlockError(stmt,
                         "The transaction of connection " + query.ConnectionName +
                             " was committed or rolled back while its query was open",
                         StatementText(stmt));
}

// The statement's kept query when it still fits text and connection, else a
// new one kept in its place.
TVLMBlockConnectionQuery& TVLMBlock::StatementQuery(TVLMProcStatement* stmt, TVLMBlockConnection& connection,
                                                    const std::string& sql, bool paramCheck) {
  TVLMBlockConnectionQuery* kept = stmt->KeptQuery.get();
  // The text must match exactly. When BindOrInline has written values into the kept query, its
  // text no longer equals sql, so the next run makes a new query and tries parameters again.
  // paramCheck is not compared: it counts only when a query is made.
  if (kept && kept->SQL() == sql && SameConnection(*kept, connection)) return *kept;
  // The statement owns the query, and the reference returned is good until KeptQuery is replaced
  // or reset. Callers must not hold it across another call for the same statement.
  stmt->KeptQuery = LateOwned(connection.NewQuery(paramCheck).release());
  stmt->KeptQuery->SetSQL(sql);
  return *stmt->KeptQuery;
}

// Prepares and binds; a text the server cannot prepare with parameters is
// sent with the values written in.
void TVLMBlock::BindOrInline(TVLMProcStatement* stmt, TVLMBlockConnectionQuery& query) {
  // Outside the try on purpose of order: a transaction that cannot start is an error for the
  // caller, not a reason to write the values in.
  query.StartTransaction();
  try {
    if (!query.Prepared()) query.Prepare();
    // This too can lead to the fallback: on a non-ODBC query a value not of its variable's
    // declared kind, such as text in a DATE variable, raises EConvertError.
    SetStatementParams(*stmt, query);
  } catch (const Exception&) {
    // Only the text changes here. If the server rejects this one as well, the error appears when
    // the caller runs the query.
    query.SetSQL(InlineParamValues(*stmt, query.SQL(), LiteralSetOf(query)));
  }
}

// Runs a query whose failure ends the run, whatever TRY is around.
bool TVLMBlock::RunRecorded(TVLMProcStatement* stmt, TVLMBlockConnectionQuery& query) {
  try {
    query.ExecQuery();
    return true;
  } catch (const Exception& e) {
    // The exception stops here, so false is the caller's only sign of failure; callers return at
    // once and do not advance pc_ themselves.
    RecordError(e, stmt, false);
    return false;
  }
}

std::string TVLMBlock::DmlText(TVLMProcStatement* stmt, const TVLMBlockConnection& connection) {
  // TargetName "*" marks an INSERT whose values come from one record variable; other statements
  // take the ordinary path.
  if (stmt->Kind != skInsert || stmt->TargetName != "*" || stmt->ReadVars.empty())
    return KindKeyword(stmt->Kind) + BuildStatementSQL(*stmt, LiteralSetOf(connection));
  // A record given as the value list: its items become the parameters.
  if (stmt->Parameters.Count() == 0) {
    std::string head = Trim(stmt->SQLText);
    // The last character of the trimmed text gives way to the bracketed parameter list. The result
    // is kept in Parameters, so later runs get the same text and StatementQuery can reuse the
    // prepared query.
    if (!head.empty()) head.pop_back();
    stmt->Parameters.Add("INSERT " + head + " (" + stmt->ReadVars.front()->ParamListText() + ")");
  }
  return stmt->Parameters.Strings(0);
}

void TVLMBlock::ExecDml(TVLMProcStatement* stmt) {
  TVLMBlockConnection* connection = FindConnection(stmt);
  // FindConnection has already recorded the error and moved on to the next statement.
  if (!connection) return;
  TVLMBlockConnection& active = ActiveConnection(stmt, connection);
  TVLMBlockConnectionQuery& query = StatementQuery(stmt, active, DmlText(stmt, active), true);
  BindOrInline(stmt, query);
  try {
    query.ExecQuery();
    // The count goes both to the connection and to the block's own 32-bit counter, before any
    // returned row is read.
    connection->RowsAffected = query.RowsAffected();
    rowsAffected_ = static_cast<int32_t>(connection->RowsAffected);
    // Columns are there when the statement returns values, as with RETURNING; one row is taken.
    if (query.FieldCount() > 0 && !query.Eof()) FetchIntoVars(*stmt, query, false);
  } catch (...) {
    // The query outlives this call in KeptQuery, so it has to be closed on failure too. The
    // exception then goes on to the caller, unlike one caught by RunRecorded.
    query.Close();
    throw;
  }
  query.Close();
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecSelect(TVLMProcStatement* stmt) {
  TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
  // Set before the run, so it names this statement even when the run fails.
  LastStatementText = KindKeyword(stmt->Kind) + BuildStatementSQL(*stmt, LiteralSetOf(connection));
  TVLMBlockConnectionQuery& query = StatementQuery(stmt, connection, LastStatementText, true);
  BindOrInline(stmt, query);
  if (!RunRecorded(stmt, query)) return;
  // Without a dataset and without a row, the variables keep the values they had.
  if (!stmt->DatasetName.empty()) {
    FillDataset(stmt, query);
  } else if (!query.Eof()) {
    // One column into a typed variable takes its type, as in PSQL.
    const bool typedValue = query.FieldCount() == 1 && stmt->AssignedVars.front()->TypeCode != tcVariant;
    // A lone variable takes the row as a record if it is untyped or there are several columns:
    // SELECT A, B into one variable fills its items 0 and 1, with the column names as keys.
    // Several variables are filled column by column.
    if (stmt->AssignedVars.size() == 1 && query.FieldCount() >= 1 && !typedValue)
      FetchIntoRecord(*stmt->AssignedVars.front(), query);
    else
      FetchIntoVars(*stmt, query, false);
  }
  query.Close();
  pc_ = NextStatement(stmt);
}

std::string TVLMBlock::DynamicText(TVLMProcStatement* stmt, TVLMBlockConnection& connection) {
  // An expression the client can work out costs no trip to the server. Otherwise a temporary query
  // selects it from the one-row RDB$DATABASE, and no row gives an empty text.
  if (stmt->CanEvaluateLocally()) return VarToStr(EvaluateStatementExpression(*stmt, this));
  const auto query = connection.NewQuery(true);
  query->SetSQL("SELECT " + BuildStatementSQL(*stmt, LiteralSetOf(connection)) + " FROM RDB$DATABASE");
  query->StartTransaction();
  query->ExecQuery();
  return query->FieldCount() > 0 && !query->Eof() ? query->FieldAsString(0) : std::string();
}

// Handles one row per call: the first call opens the query, later ones step it. Whether KeptQuery
// is set tells the two apart, so it must survive while the body runs.
void TVLMBlock::ExecSelectLoop(TVLMProcStatement* stmt) {
  // A loop left early may still hold its query; dropping it on entry makes the select run again
  // with the current values.
  if (EntersLoop(stmt)) stmt->KeptQuery.reset();
  TVLMBlockConnectionQuery* query = stmt->KeptQuery.get();
  if (!query) {
    TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
    const bool dynamic = stmt->Kind == skForExecuteStatement;
    LastStatementText =
        dynamic ? DynamicText(stmt, connection) : "SELECT " + BuildStatementSQL(*stmt, LiteralSetOf(connection));
    query = &StatementQuery(stmt, connection, LastStatementText, true);
    if (dynamic) {
      query->StartTransaction();
      // Parameters in a dynamic text are matched to the context's variables by name, or to the
      // items of the variable named by TargetName, not by their place in the statement.
      SetExecuteStatementParams(*stmt, *query);
    } else {
      BindOrInline(stmt, *query);
    }
    query->ExecQuery();
  } else if (!query->Connected() || query->CursorLost()) {
    // The rows not reached yet went with the connection or the transaction:
    // an error, not an end.
    const auto lost = std::move(stmt->KeptQuery);
    // The query has already been moved out of the statement, so the throw below frees it and
    // leaves the loop inactive. CheckQueryOpen is sure to throw, as one of its two conditions has
    // just been found true.
    stmt->Active = false;
    CheckQueryOpen(stmt, *lost);
  } else {
    query->Next();
  }
  stmt->Active = !query->Eof();
  if (stmt->Active) {
    // A record needs at least two columns here; a single column goes to the variable as a plain
    // value, even an untyped one.
    if (stmt->AssignedVars.size() == 1 && query->FieldCount() >= 2)
      FetchIntoRecord(*stmt->AssignedVars.front(), *query);
    else
      FetchIntoVars(*stmt, *query, false);
  } else {
    // Frees the query at the end of the rows.
    stmt->KeptQuery.reset();
  }
  // A loop with no body stays on itself until the rows run out. With a body, NextStatement is
  // asked after Active has been set.
  pc_ = stmt->Active && !stmt->FirstOfBody ? stmt : NextStatement(stmt);
}

void TVLMBlock::ExecExecuteProcedure(TVLMProcStatement* stmt) {
  TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
  const std::string args = Trim(stmt->SQLText);
  // Brackets a bare argument list, so ?, ? becomes (?, ?). The change is made in the statement
  // itself; the next run finds the bracket and adds no second pair.
  if (!args.empty() && args[0] != '(' && !stmt->ReadVars.empty()) stmt->SQLText = "(" + stmt->SQLText + ")";
  LastStatementText = "EXECUTE PROCEDURE " + stmt->Name + " " + BuildStatementSQL(*stmt, LiteralSetOf(connection));
  TVLMBlockConnectionQuery& query = StatementQuery(stmt, connection, LastStatementText, true);
  BindOrInline(stmt, query);
  if (!RunRecorded(stmt, query)) return;
  if (query.FieldCount() > 0 && !query.Eof()) FetchIntoVars(*stmt, query, false);
  query.Close();
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecExecuteStatement(TVLMProcStatement* stmt) {
  TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
  const std::string text = DynamicText(stmt, connection);
  // Leaves before LastStatementText and the kept query are touched; the dataset path gets the text
  // as an argument.
  if (!stmt->DatasetName.empty()) return ExecuteStatementIntoDataset(stmt, connection, text);
  LastStatementText = text;
  // The text can differ from run to run. An unchanged one reuses the prepared query; DDL is not
  // parsed, so a colon in it is not taken for a parameter.
  TVLMBlockConnectionQuery& query = StatementQuery(stmt, connection, text, TakesParameters(text));
  query.StartTransaction();
  if (query.ParamCheck() && !query.Prepared()) query.Prepare();
  SetExecuteStatementParams(*stmt, query);
  query.ExecQuery();
  // Set before the early return and the fetches, so each way out below leaves pc_ on the next
  // statement.
  pc_ = NextStatement(stmt);
  if (stmt->AssignedVars.empty()) return;
  if (stmt->AssignedVars.size() == 1 && query.FieldCount() >= 1) {
    // Cleared before looking for a row, so an empty result leaves no old value behind. Several
    // variables are not cleared and keep theirs.
    stmt->AssignedVars.front()->Clear(false);
    if (!query.Eof()) FetchIntoRecord(*stmt->AssignedVars.front(), query);
  } else if (!query.Eof()) {
    FetchIntoVars(*stmt, query, false);
  }
}

void TVLMBlock::ExecAssignOnServer(TVLMProcStatement* stmt) {
  TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
  std::string e = BuildStatementSQL(*stmt, LiteralSetOf(connection));
  // The cast follows the first assigned variable, the one that receives the single column.
  if (!stmt->AssignedVars.empty()) e = CastForVar(e, *stmt->AssignedVars.front());
  LastStatementText = "SELECT " + e + " FROM RDB$DATABASE";
  const auto query = connection.NewQuery(true);
  query->SetSQL(LastStatementText);
  query->StartTransaction();
  if (!RunRecorded(stmt, *query)) return;
  // The true takes off the * that CastForVar appends to a VARCHAR: 'ab ' travels as 'ab *' and
  // arrives with its blank. A NULL stays NULL and loses nothing.
  if (!query->Eof()) FetchIntoVars(*stmt, *query, true);
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecConditionOnServer(TVLMProcStatement* stmt) {
  TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
  // RDB$DATABASE has one row, so the count is 1 when the condition holds and 0 when it is false or
  // NULL, which makes an unknown condition count as false.
  LastStatementText =
      "SELECT COUNT(*) FROM RDB$DATABASE WHERE (" + BuildStatementSQL(*stmt, LiteralSetOf(connection)) + ")";
  TVLMBlockConnectionQuery& query = StatementQuery(stmt, connection, LastStatementText, true);
  query.StartTransaction();
  if (!RunRecorded(stmt, query)) return;
  // Active carries the outcome and must be set before NextStatement is asked where to go.
  stmt->Active = !query.Eof() && query.FieldValue(0).AsInteger() > 0;
  query.Close();
  pc_ = NextStatement(stmt);
}

// Savepoints live in the connection's transaction: on DEFAULT, the script's.
void TVLMBlock::ExecSavepoint(TVLMProcStatement* stmt) {
  TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
  // A kind other than the first two is sent as a rollback to the savepoint.
  const char* verb = stmt->Kind == skSavepoint          ? "SAVEPOINT "
                     : stmt->Kind == skReleaseSavepoint ? "RELEASE SAVEPOINT "
                                                        : "ROLLBACK TO SAVEPOINT ";
  // Made without parameter parsing, and not kept: the query goes when the method returns. A
  // failure here is thrown to the caller, not recorded.
  const auto query = connection.NewQuery(false);
  query->SetSQL(verb + stmt->Name);
  query->StartTransaction();
  query->ExecQuery();
  pc_ = NextStatement(stmt);
}

}  // namespace quaver
