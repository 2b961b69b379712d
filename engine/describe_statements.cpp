// DESCRIBE statements: the description stored through the engine's query
// and transaction, committed when AUTODDL is on.
#include "engine/describe_commands.h"
#include "engine/script_engine.h"
#include <ibase.h>

#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Firebird 3 and later refuse DML on system tables.
bool RefusesSystemTableUpdates(TpFIBDatabase& database) {
  // Captures the major version: "Firebird 2.5" gives 2 and takes the update, "Firebird 3.0" gives
  // 3 and takes COMMENT ON. Text without such a version counts as not refusing updates.
  TRegExpr version("Firebird ([0-9]+)\\.");
  return version.Exec(database.DatabaseInfoBytes(isc_info_firebird_version)) &&
         StrToIntDef(version.Match(1), 0) >= 3;
}

// Stores the description; raises on failure. The statement sent stays in
// the engine's query.
void StoreDescription(TpFIBScript& engine, const TDescribeTarget& target, const std::string& name,
                      const std::string& owner, const std::string& description) {
  TFIBQuery& query = engine.Query();
  TpFIBDatabase& database = query.CheckedDatabase();
  if (RefusesSystemTableUpdates(database)) {
    // In dialect 1 double quotes enclose strings, not names, so there a name that needs quotes
    // cannot be written and is refused before anything is sent.
    const bool quoteNames = database.SQLDialect >= 3;
    if (!quoteNames && !(IsPlainName(name) && (owner.empty() || IsPlainName(owner))))
      throw Exception("Name cannot be written in SQL dialect 1: " + (IsPlainName(name) ? owner : name));
    query.SetSQL(CommentOnSQL(target, name, owner, description, quoteNames));
    engine.EnsureTransaction();
    query.ExecuteImmediate();
    return;
  }
  const bool savedParamCheck = query.ParamCheck;
  // Must be on before SetSQL, so that ?DESC, ?FIELD and ?TABLE are recognised as parameters. Both
  // ways out of the function restore the old setting, since the query is shared.
  query.ParamCheck = true;
  try {
    query.SetSQL(DescribeUpdateSQL(target));
    engine.EnsureTransaction();
    query.Prepare();
    query.ParamByName("DESC").SetString(description);
    query.ParamByName("FIELD").SetString(name);
    // The same test as in DescribeUpdateSQL: the statement has a TABLE parameter only when the
    // target has an owner column.
    if (target.OwnerColumn) query.ParamByName("TABLE").SetString(owner);
    query.ExecQuery();
  } catch (...) {
    query.ParamCheck = savedParamCheck;
    throw;
  }
  query.ParamCheck = savedParamCheck;
}

}  // namespace

void TpFIBScript::ExecuteDescribe(TScriptStatement& stmt) {
  const std::optional<TDescribeTarget> target = DescribeTarget(stmt.Kind);
  if (!target) return;
  const std::string text = GetStatementText(false);
  stmt.SecondName = DescriptionAfterName(text);
  // The owner is empty because a whole object has none; it is used only for targets with an
  // OwnerColumn.
  DescribeObject(stmt, *target, DescribedName(stmt.ObjectName), "", stmt.SecondName, text);
}

void TpFIBScript::ExecuteDescribeField(TScriptStatement& stmt) {
  const std::optional<TDescribeTarget> target = DescribeTarget(stmt.Kind);
  if (!target) return;
  const std::string text = GetStatementText(true);
  std::string owner;
  std::string rest;
  if (!ParseDescribeField(text, owner, rest)) {
    ReportError(&stmt, "Incorrect DESCRIBE statement!", text);
    return;
  }
  DescribeObject(stmt, *target, DescribedName(stmt.ObjectName), owner, DescriptionFromText(rest), text);
}

// The common end of both DESCRIBE forms: stores the description, signals the outcome and commits
// under AutoDDL. The after-execute event is fired with the SQL held by the query, while errors are
// reported with the script's own text.
void TpFIBScript::DescribeObject(TScriptStatement& stmt, const TDescribeTarget& target, const std::string& name,
                                 const std::string& owner, const std::string& description, const std::string& text) {
  try {
    StoreDescription(*this, target, name, owner, description);
  } catch (const std::exception& e) {
    ReportError(&stmt, ErrorMessage(e), text);
    FireAfterExecute(stmt, query_->SQL(), false);
    return;
  }
  ++ExecutedSinceCommit;
  FireAfterExecute(stmt, query_->SQL(), true);
  // Without AutoDDL the change stays in the open transaction, counted in ExecutedSinceCommit, and
  // AfterCommitWork is not run.
  if (!AutoDDL) return;
  try {
    query_->Transaction()->CommitRetaining();
    // Reached only when the commit succeeded, so after a failed one the statement still counts as
    // uncommitted.
    ExecutedSinceCommit = 0;
  } catch (const std::exception& e) {
    if (ReportError(&stmt, ErrorMessage(e), text)) return;
  }
  AfterCommitWork();
}

}  // namespace quaver
