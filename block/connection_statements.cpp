// The statements that manage a block's connections and databases: CREATE
// CONNECTION, USE, CLOSE CONNECTION, COMMIT, ROLLBACK, CREATE DATABASE and
// DROP DATABASE.
#include "block/block_error.h"
#include "block/statement.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

std::string Param(const TVLMProcStatement& stmt, const char* name) { return stmt.Parameters.Values(name); }
// Tells a parameter given with an empty value from one not given at all, which the text from Param
// does not show.
bool HasParam(const TVLMProcStatement& stmt, const char* name) { return stmt.Parameters.IndexOfName(name) >= 0; }

// A text as a quoted SQL string, inner quotes doubled.
std::string Quoted(const std::string& text) { return "'" + StringReplace(text, "'", "''", {.ReplaceAll = true}) + "'"; }

// Accepts null and answers false, so COMMIT and ROLLBACK can pass the current connection without
// checking it first.
bool IsFirebirdType(const TVLMBlockConnection* connection) {
  return connection && connection->IsFirebird();
}

// A database object for CREATE and DROP DATABASE, named by the statement.
void NameDatabase(const TVLMProcStatement& stmt, TpFIBDatabase& database) {
  database.DBName = Param(stmt, "dbname");
  // An empty clientlib leaves the library the database object starts with.
  if (!Param(stmt, "clientlib").empty()) database.ClientLib = Param(stmt, "clientlib");
}

}  // namespace

// The connection a USE or CLOSE CONNECTION names: the one whose handle its
// variable holds, else (no variable, or one holding nothing) the one of
// that alias.
TVLMBlockConnection& TVLMBlock::NamedConnection(TVLMProcStatement* stmt) {
  const Variant handle = stmt->AssignedVars.empty() ? Variant::Null() : stmt->AssignedVars.front()->Value();
  if (!handle.IsNull() && !handle.IsEmpty()) {
    // A handle that matches no connection raises an error at once; the alias is not tried as a
    // second choice.
    if (TVLMBlockConnection* found = connections_.FindByHandle(handle)) return *found;
    throw EVLMBlockError(stmt, "Wrong value specified as connection", StatementText(stmt));
  }
  // Takes the first parameter as the alias, or the default connection's name when the statement
  // has none.
  const std::string name = stmt->Parameters.Count() > 0 ? stmt->Parameters.Strings(0) : DefaultConnectionName;
  if (TVLMBlockConnection* found = connections_.FindByName(name)) return *found;
  throw EVLMBlockError(stmt, "There is no connection with name " + name, StatementText(stmt));
}

void TVLMBlock::ExecCreateConnection(TVLMProcStatement* stmt) {
  // A missing or unreadable dialect becomes 0 and is left to AddFIBConnection to deal with.
  const int dialect = StrToIntDef(Trim(Param(*stmt, "dialect")), 0);
  TVLMBlockConnection* connection =
      connections_.AddFIBConnection(Param(*stmt, "alias"), Param(*stmt, "dbname"), dialect, Param(*stmt, "clientlib"),
                                    Param(*stmt, "lc_ctype"), Param(*stmt, "password"), Param(*stmt, "user"));
  // The variable receives the handle, by which NamedConnection finds this connection in a later
  // USE or CLOSE CONNECTION.
  if (!stmt->AssignedVars.empty()) stmt->AssignedVars.front()->SetValue(Variant(connection->Handle()));
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecUseConnection(TVLMProcStatement* stmt) {
  connections_.SetCurrent(&NamedConnection(stmt));
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecCloseConnection(TVLMProcStatement* stmt) {
  TVLMBlockConnection& connection = NamedConnection(stmt);
  // The close runs whether or not there is a variable. The variable turns NULL when
  // CloseConnection returns false and keeps its handle when it returns true. The reference is not
  // used after the call, since the connection may be gone by then.
  if (!connections_.CloseConnection(&connection) && !stmt->AssignedVars.empty())
    stmt->AssignedVars.front()->SetValue(Variant::Null());
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecCommit(TVLMProcStatement* stmt) {
  TVLMBlockConnection* connection = CurrentConnection();
  // With no connection, an ODBC one, or no running transaction, the statement does nothing and the
  // block goes on with the next one.
  if (IsFirebirdType(connection) && connection->Transaction && connection->Transaction->Active())
    connection->Transaction->Commit();
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecRollback(TVLMProcStatement* stmt) {
  TVLMBlockConnection* connection = CurrentConnection();
  // Makes the same tests as ExecCommit, so a ROLLBACK with nothing to undo is no error.
  if (IsFirebirdType(connection) && connection->Transaction && connection->Transaction->Active())
    connection->Transaction->Rollback();
  pc_ = NextStatement(stmt);
}

// Works on a database object of its own that ends with the statement. Nothing is added to
// connections_, so the block needs a CREATE CONNECTION to use the new database.
void TVLMBlock::ExecCreateDatabase(TVLMProcStatement* stmt) {
  TpFIBDatabase database;
  NameDatabase(*stmt, database);
  database.DBParams.Clear();
  // The entries are clauses of the SQL statement that creates the database, hence the quoting: a
  // password of it's is added as password 'it''s'. The page size and the character set are a
  // number and a name, and stand without quotes.
  if (HasParam(*stmt, "user")) database.DBParams.Add("user " + Quoted(Param(*stmt, "user")));
  if (HasParam(*stmt, "password")) database.DBParams.Add("password " + Quoted(Param(*stmt, "password")));
  if (HasParam(*stmt, "page_size")) database.DBParams.Add("page_size " + Param(*stmt, "page_size"));
  if (HasParam(*stmt, "lc_ctype")) database.DBParams.Add("default character set " + Param(*stmt, "lc_ctype"));
  // A dialect that is given but unreadable becomes 1; without the parameter the object's own
  // default stays.
  if (HasParam(*stmt, "dialect")) database.SQLDialect = StrToIntDef(Trim(Param(*stmt, "dialect")), 1);
  database.CreateDatabase();
  database.Close();
  pc_ = NextStatement(stmt);
}

void TVLMBlock::ExecDropDatabase(TVLMProcStatement* stmt) {
  TpFIBDatabase database;
  NameDatabase(*stmt, database);
  // These are name=value connection parameters, not SQL clauses as in ExecCreateDatabase, so the
  // values take no quotes.
  if (HasParam(*stmt, "user")) database.DBParams.Add("user_name=" + Param(*stmt, "user"));
  if (HasParam(*stmt, "password")) database.DBParams.Add("password=" + Param(*stmt, "password"));
  // Firebird drops the database one is attached to, so it has to be opened first.
  database.Open();
  database.DropDatabase();
  pc_ = NextStatement(stmt);
}

}  // namespace quaver
