// SQL statements for the server: the plain handler (DDL and everything
// without a handler of its own), data statements, REINSERT, procedures,
// selects and EXECUTE BLOCK, and the parameters they take from the script.
#include <string>
#include <utility>

#include "engine/blob_file.h"
#include "engine/script_engine.h"
#include "engine/script_text.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_dataset.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The history object type of a kind: 1 procedure, 2 trigger, 3 view, else 0.
int VersionHistoryType(TScriptStatementKind kind) {
  switch (kind) {
    case ssCreateProcedure:
    case ssAlterProcedure:
    case ssRecreateProcedure:
      return 1;
    case ssCreateTrigger:
    case ssAlterTrigger:
    case ssRecreateTrigger:
      return 2;
    case ssCreateView:
    case ssRecreateView:
      return 3;
    default:
      return 0;
  }
}

// Switches a query's parameter check on for one statement.
class TParamCheckGuard {
 public:
  TParamCheckGuard(TFIBQuery& query, bool on) : query_(query), saved_(query.ParamCheck) {
    if (on) query_.ParamCheck = true;
  }
  ~TParamCheckGuard() { query_.ParamCheck = saved_; }
  TParamCheckGuard(const TParamCheckGuard&) = delete;
  TParamCheckGuard& operator=(const TParamCheckGuard&) = delete;

 private:
  TFIBQuery& query_;
  bool saved_;
};

// Lends a statement's text to the query while it runs and takes it back,
// also when it fails: a large statement is not copied.
class TLentSQL {
 public:
  TLentSQL(TFIBQuery& query, std::string& text) : query_(query), text_(text) { query_.SetSQL(std::move(text_)); }
  ~TLentSQL() { text_ = query_.TakeSQL(); }
  TLentSQL(const TLentSQL&) = delete;
  TLentSQL& operator=(const TLentSQL&) = delete;

 private:
  TFIBQuery& query_;
  std::string& text_;
};

// The beginning of an INSERT up to its VALUES word, for REINSERT: with the
// first blank before VALUES when there is one. VALUES may touch a
// parenthesis ("T(A) VALUES(1)"). An INSERT without VALUES gives none, so
// that a later REINSERT cannot land in the table of an older INSERT.
std::string InsertPrefix(const std::string& text) {
  // Compiled once: every INSERT of a script asks.
  static thread_local TRegExpr values("(?i)[\\x01-\\x20]*(?<![\\$0-9A-Z_\"'])VALUES(?![\\$0-9A-Z_\"'])");
  const bool found = values.Exec(text);
  const size_t start = found ? static_cast<size_t>(values.MatchPos(0) - 1) : 0;
  // The expression outlives the statement: it keeps no copy of its text.
  values.SetInputString(std::string());
  if (!found) return "";
  const bool blankFirst = static_cast<unsigned char>(text[start]) <= 32;
  return text.substr(0, start + (blankFirst ? 1 : 0));
}

}  // namespace

void TpFIBScript::ExecuteSQLStatement(TScriptStatement& stmt) {
  const std::string text = Trim(GetStatementText(false));
  std::string stripped;
  const std::string& errorText = StripComments(text, false, stripped);
  // Queued before the statement runs: a failing body is recorded too.
  if (int type = VersionHistoryType(stmt.Kind)) VersionHistoryQueue.push_back({type, stmt.ObjectName, text});
  try {
    EnsureTransaction();
    query_->SetSQL(text);
    query_->ExecuteImmediate();
    query_->FreeHandle();
    ++ExecutedSinceCommit;
    if (AutoDDL) {
      query_->Transaction()->Commit();
      ExecutedSinceCommit = 0;
      AfterCommitWork();
      EnsureTransaction();
    }
    FireAfterExecute(stmt, text, true);
  } catch (const std::exception& e) {
    ReportStatementFailure(stmt, e, errorText, true);
    RollbackAfterFailure();
    FireAfterExecute(stmt, text, false);
  }
}

// Only plain SQL statements give IFERROR the database code; the SQLCODE and
// gds code behind every failure stay for IFSQLCODE and IFGDSCODE.
void TpFIBScript::ReportStatementFailure(TScriptStatement& stmt, const std::exception& e, const std::string& text,
                                         bool withCode) {
  EScriptError error(&stmt, ErrorMessage(e), text);
  if (const auto* fibError = dynamic_cast<const EFIBError*>(&e)) {
    error.SQLCode = fibError->SQLCode();
    error.GDSCode = fibError->IBErrorCode();
    if (withCode) error.ErrorCode = error.SQLCode;
  }
  HandleScriptError(error, false);
}

void TpFIBScript::RollbackAfterFailure() {
  try {
    if (query_->Transaction()->Active()) query_->Transaction()->Rollback();
  } catch (const Exception&) {
    // The statement's own failure has been reported; a transaction the server
    // cannot roll back is gone with the connection.
  }
}

void TpFIBScript::ExecuteDMLStatement(TScriptStatement& stmt) {
  // Read where the reader holds it: nothing reads on while it runs, and a
  // statement may be large.
  std::string& text = Reader.Accumulator;
  if (stmt.Kind == ssInsert) LastInsertPrefix = InsertPrefix(text);
  // A MERGE names the table a later REINSERT shows, but leaves it no INSERT
  // to repeat.
  if (stmt.Kind == ssMerge) LastInsertPrefix.clear();
  ExecuteDMLText(stmt, text);
}

void TpFIBScript::ExecuteReinsert(TScriptStatement& stmt) {
  const std::string source = GetStatementText(false);
  if (LastInsertPrefix.empty()) {
    ReportError(&stmt, "REINSERT needs an INSERT ... VALUES statement before it", source);
    FireAfterExecute(stmt, source, false);
    return;
  }
  std::string text = LastInsertPrefix + " VALUES " + (source.size() > 8 ? source.substr(8) : "");
  ExecuteDMLText(stmt, text);
}

void TpFIBScript::ExecuteDMLText(TScriptStatement& stmt, std::string& text) {
  try {
    const bool withParams = HasParams();
    TParamCheckGuard paramCheck(*query_, withParams);
    {
      const TLentSQL lent(*query_, text);
      const std::string& sql = query_->SQL();
      EnsureTransaction();
      const bool literalInsert = stmt.Kind == ssInsert || stmt.Kind == ssReinsert;
      // Blob references are the only parameters a literal INSERT holds.
      const auto fillBlob = [this](TFIBXSQLVAR& param, const std::string& reference) {
        FillBlobParam(param, reference);
      };
      const bool ranPrepared = literalInsert && preparedInsert_.Execute(*query_, sql, fillBlob);
      if (!ranPrepared && withParams) {
        query_->Prepare();
        FillParams(*query_);
        query_->ExecQuery();
      } else if (!ranPrepared) {
        query_->ExecuteImmediate();
      }
    }
    FireAfterExecute(stmt, text, true);
    ++ExecutedSinceCommit;
  } catch (const std::exception& e) {
    ReportStatementFailure(stmt, e, text, false);
    FireAfterExecute(stmt, text, false);
  }
}

void TpFIBScript::ExecuteProcedureStatement(TScriptStatement& stmt) {
  const std::string text = GetStatementText(false);
  try {
    const bool withParams = HasParams();
    TParamCheckGuard paramCheck(*query_, withParams);
    query_->SetSQL(text);
    EnsureTransaction();
    if (withParams || stmt.Kind == ssExecuteProcedure) {
      query_->Prepare();
      if (withParams) FillParams(*query_);
      query_->ExecQuery();
    } else {
      query_->ExecuteImmediate();
    }
    FireAfterExecute(stmt, text, true);
    if (query_->Open()) query_->Close();
    ++ExecutedSinceCommit;
  } catch (const std::exception& e) {
    ReportStatementFailure(stmt, e, text, false);
    FireAfterExecute(stmt, text, false);
  }
}

void TpFIBScript::ExecuteSelectStatement(TScriptStatement& stmt) {
  const std::string text = GetStatementText(false);
  try {
    dataSet_->SetSelectSQL(text);
    EnsureTransaction();
    dataSet_->Prepare();
    FillParams(dataSet_->QSelect());
    dataSet_->Open();
    // Every row is fetched, also when no OUTPUT file takes them.
    FetchRows();
    FireAfterExecute(stmt, dataSet_->SelectSQL(), true);
    dataSet_->Close();
    try {
      dataSet_->QSelect().FreeHandle();
    } catch (const Exception&) {
      // The rows are read; a handle the server will not release does no harm.
    }
    ++ExecutedSinceCommit;
  } catch (const std::exception& e) {
    ReportStatementFailure(stmt, e, text, false);
    FireAfterExecute(stmt, dataSet_->SelectSQL(), false);
  }
}

// Whether an EXECUTE BLOCK returns rows only the server can tell: it is
// prepared once on a transaction of its own to ask.
void TpFIBScript::ExecuteBlockStatement(TScriptStatement& stmt) {
  const std::string text = GetStatementText(false);
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(database_);
  TFIBQuery probe;
  probe.SetTransaction(&transaction);
  probe.ParamCheck = true;
  probe.SetSQL(text);
  bool returnsRows = false;
  try {
    transaction.StartTransaction();
    probe.Prepare();
    returnsRows = probe.SQLType() == SQLSelect;
  } catch (const std::exception& e) {
    ReportStatementFailure(stmt, e, text, false);
    FireAfterExecute(stmt, text, false);
    return;
  }
  if (returnsRows)
    ExecuteSelectStatement(stmt);
  else
    ExecuteProcedureStatement(stmt);
  try {
    probe.FreeHandle();
    if (transaction.Active()) transaction.Commit();
  } catch (const Exception&) {
    // The probe did nothing the server has to keep.
  }
}

// Savepoints live in the script's transaction: no AUTODDL commit follows
// (it would end the savepoint at once), and a failure leaves the
// transaction's work as it was.
void TpFIBScript::ExecuteSavepointStatement(TScriptStatement& stmt) {
  const std::string text = Trim(GetStatementText(false));
  try {
    EnsureTransaction();
    query_->SetSQL(text);
    query_->ExecuteImmediate();
    query_->FreeHandle();
    FireAfterExecute(stmt, text, true);
  } catch (const std::exception& e) {
    ReportStatementFailure(stmt, e, StripComments(text, false), true);
    FireAfterExecute(stmt, text, false);
  }
}

void TpFIBScript::FillParams(TFIBQuery& query) {
  for (int i = 0; i < query.ParamCount(); ++i) {
    TFIBXSQLVAR& param = query.Params(i);
    if (IsBlobReference(param.Name()))
      FillBlobParam(param, param.Name());
    else
      FillScriptParam(param);
  }
}

void TpFIBScript::FillScriptParam(TFIBXSQLVAR& param) {
  const std::string value = Params.Find(param.Name());
  if (UpperCase(value) == "NULL")
    param.Clear();
  else
    param.SetString(value);
}

}  // namespace quaver
