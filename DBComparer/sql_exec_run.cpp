// Running a statement list against the connection: the whole run, one
// statement, and the operation of each statement kind.
#include <exception>
#include <filesystem>

#include "DBComparer/msg_manager.h"
#include "DBComparer/sql_exec.h"
#include "engine/blob_file.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/ui/message_pump.h"

namespace quaver {

namespace {

// Kinds that need an open connection before they run. CONNECT, RECONNECT and CREATE DATABASE are
// absent because they close and open it themselves.
bool OpensConnection(uint8_t kind) {
  switch (kind) {
    case skStatement: case skProcedure: case skTrigger: case skDescription: case skInsert: case skUpdate:
    case skDelete: return true;
    default: return false;
  }
}

}  // namespace

// Defined here and not in the header, since the blob file member needs the complete TBlobFile
// type, which the header only declares.
TSQLExec::TSQLExec() = default;

// True means only that no exception came out of step. A step that reports a failure by other means
// must pass it out through a variable of its caller, as ExecConnect and ExecData do.
bool TSQLExec::Guarded(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const Exception& e) {
    DoErrorMessage(e.Message());
  } catch (const std::exception& e) {
    DoErrorMessage(e.what());
  }
  return false;
}

std::string TSQLExec::ConnectionNotAssignedText() const {
  return std::string(ClassName()) + "(" + Name + "): Connection property not assigned.";
}

// Overwrites the connection's own options, so the caller must have checked that a connection is
// assigned.
void TSQLExec::CopyOptionsToConnection(bool otherServers) {
  dbcConnection_->ConnectionOptions().Assign(connectionOptions_);
  dbcConnection_->EngineOptions().Assign(ibServerOptions_);
  if (!otherServers) return;
  dbcConnection_->OtherServers().MSSQL.Assign(otherServers_.MSSQL);
  dbcConnection_->OtherServers().MySQL.Assign(otherServers_.MySQL);
}

// A failed rollback leaves nothing more to undo: the failure that led here
// is the one reported.
void TSQLExec::RollbackFailed() {
  try {
    if (dbcConnection_ && dbcConnection_->InTransaction()) dbcConnection_->Rollback();
  } catch (const Exception&) {
  }
}

// The name is kept only for the error text of ReadBlobParam, so it goes together with the file.
void TSQLExec::CloseBlobFile() {
  blobFile_.reset();
  blobFileName_.clear();
}

bool TSQLExec::Execute() {
  ErrorCount = 0;
  currentStatement_ = nullptr;
  // An empty list is a success and needs no connection, hence the test before the one for the
  // connection.
  if (GetStatementCount() == 0) {
    DoLogNextLine("Update script is empty.");
    return true;
  }
  if (!dbcConnection_) {
    DoErrorMessage(ConnectionNotAssignedText());
    return false;
  }
  // Remembered so that FinishRun leaves a connection open that was open before the run.
  const bool wasConnected = dbcConnection_->GetConnected();
  workQuery_ = dbcConnection_->CreateQuery();
  DoLogNextLine("Updating target database...");
  const bool result = RunStatements();
  // Runs after a break or a cancel too. The current statement is still set, so a failing commit is
  // stored on the last statement executed.
  FinishRun(wasConnected);
  currentStatement_ = nullptr;
  workQuery_.reset();
  // The count also catches failures that result does not show, such as a commit that fails in
  // FinishRun.
  return result && ErrorCount == 0;
}

// Every statement runs, failed ones included, unless BreakOnError stops
// the run at the first failure.
bool TSQLExec::RunStatements() {
  // Progress is reported by index: three statements give a maximum of 2.
  const int last = GetStatementCount() - 1;
  DoProgressUpdate(0, last);
  bool result = true;
  for (int i = 0; i <= last; ++i) {
    if (!result && BreakOnError) {
      DoLogNextLine("< Break on Error! >");
      break;
    }
    // Tested in every round, because the event handlers and ProcessMessages below may cancel the
    // run or destroy the connection.
    if (DbcCancelFlag || !dbcConnection_) return false;
    DoBeforeStatementExecute(i);
    TStatement& statement = *GetStatement(i);
    if (!statement.Skip)
      result = ExecuteByKind(statement) && result;
    else
      DoLogNextLine("< Skipping statement >: " + statement.GetCaption());
    DoProgressUpdate(i, last);
    DoAfterStatementExecute(i);
    ProcessMessages();
  }
  return result;
}

void TSQLExec::FinishRun(bool wasConnected) {
  CloseBlobFile();
  if (dbcConnection_) {
    Guarded([&] {
      // Commits what ExecData has left open; DDL has been committed by its own step.
      if (dbcConnection_->InTransaction()) dbcConnection_->Commit();
      if (!wasConnected) dbcConnection_->SetConnected(false);
    });
  }
  if (ErrorCount != 0)
    DoLogNextLine("< Script executed: " + IntToStr(ErrorCount) + " errors... >");
  else
    DoLogNextLine("< Script executed succesfully! >");
}

// Runs one statement outside a run, with a query of its own unless one exists. The connection is
// closed afterwards only if it was opened here.
void TSQLExec::ExecuteStatement(TStatement& statement) {
  if (!dbcConnection_) return DoErrorMessage(ConnectionNotAssignedText());
  if (!workQuery_) workQuery_ = dbcConnection_->CreateQuery();
  const bool wasConnected = dbcConnection_->GetConnected();
  if (!wasConnected) dbcConnection_->SetConnected(true);
  ExecuteByKind(statement);
  if (!wasConnected && dbcConnection_) dbcConnection_->SetConnected(false);
  currentStatement_ = nullptr;
  workQuery_.reset();
}

bool TSQLExec::ExecuteByKind(TStatement& statement) {
  // Set before anything can fail, so that DoErrorMessage stores the error on this statement.
  currentStatement_ = &statement;
  const uint8_t kind = statement.StatementKind;
  if (!dbcConnection_->GetConnected() && OpensConnection(kind)) dbcConnection_->SetConnected(true);
  switch (kind) {
    case skConnect: return ExecConnect(statement);
    case skReConnect: return ExecReconnect(statement);
    case skCreateDb: return ExecCreateDatabase(statement);
    // Only Oracle runs a SET statement; elsewhere it counts as done.
    case skSet: return DatabaseType == dbOracle ? ExecDDL(statement) : true;
    case skBlobFile: return OpenBlobFile(statement);
    case skStatement: case skProcedure: case skTrigger: return ExecDDL(statement);
    case skDescription: return ExecDescription(statement);
    case skInsert: case skUpdate: case skDelete: return ExecData(statement);
    // Kinds without an operation, such as comments and commits, count as successful.
    default: return true;
  }
}

// The adapter reports a failed attachment itself; the run counts it too.
bool TSQLExec::ConnectAndLog() {
  dbcConnection_->SetConnected(true);
  const std::string database = dbcConnection_->ConnectionOptions().DatabaseName;
  if (!dbcConnection_->GetConnected()) {
    DoErrorMessage("Cannot connect to database: \"" + database + "\"");
    return false;
  }
  DoLogNextLine("Connect: \"" + database + "\"");
  return true;
}

bool TSQLExec::ExecConnect(TStatement& statement) {
  bool connected = false;
  const bool ok = Guarded([&] {
    if (dbcConnection_->GetConnected()) dbcConnection_->SetConnected(false);
    // Parsing comes before the copy: what it reads from the CONNECT text has to be in this
    // object's options to reach the connection.
    if (statement.StatementKind == skConnect) ParseConnectText(statement.SourceText);
    CopyOptionsToConnection(true);
    connected = ConnectAndLog();
  });
  // Both are needed: ok is false after an exception, connected is false when the attachment failed
  // without one.
  if (!ok || !connected) return false;
  if (DatabaseType == dbInterBase) {
    const TIBEngineOptions& engine = dbcConnection_->EngineOptions();
    std::string text = "Dialect: " + IntToStr(engine.SQLDialect) + ".";
    if (!engine.DBCharSet().empty()) text += " DBCharSet: " + engine.DBCharSet() + ".";
    DoLogNextLine(text);
  }
  return true;
}

bool TSQLExec::ExecReconnect(TStatement&) {
  DoLogNextLine("ReConnect...");
  bool connected = false;
  const bool ok = Guarded([&] {
    dbcConnection_->SetConnected(false);
    CopyOptionsToConnection(true);
    connected = ConnectAndLog();
  });
  return ok && connected;
}

bool TSQLExec::ExecCreateDatabase(TStatement&) {
  return Guarded([&] {
    dbcConnection_->SetConnected(false);
    CopyOptionsToConnection(false);
    if (dbcConnection_->CreateDatabase())
      dbcConnection_->SetConnected(true);
    else
      DoErrorMessage("Cann't create database.");
  });
}

bool TSQLExec::OpenBlobFile(TStatement& statement) {
  // The former file is closed first, so after a failure none is open and blob parameters go to the
  // OnGetParamValue event.
  CloseBlobFile();
  std::string name = NormalizePathDelimiters(statement.ObjectName);
  if (ExtractFilePath(name).empty()) {
    if (ScriptFileName.empty()) {
      DoErrorMessage("ScriptFileName not specified (for BlobFile).");
      return false;
    }
    // A bare name is looked for beside the script: with script /data/run.sql, the name run.lob
    // becomes /data/run.lob.
    name = ExtractFilePath(NormalizePathDelimiters(ScriptFileName)) + name;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(name, error)) {
    DoErrorMessage("BlobFile not found: " + name);
    return false;
  }
  return Guarded([&] {
    auto file = std::make_unique<TBlobFile>();
    file->SetFileName(name);
    file->Read(0, 0);  // opens it now, so that a file we may not read fails here
    // Taken over only after the read succeeded, so the member never holds a file that could not be
    // opened.
    blobFile_ = std::move(file);
    blobFileName_ = name;
  });
}

bool TSQLExec::QueryReady() {
  if (workQuery_ && dbcConnection_->GetConnected()) return true;
  DoErrorMessage("Disconnected from database...");
  return false;
}

// Runs text on the work query in a transaction of its own, committed at
// once; a failure rolls it back.
bool TSQLExec::ExecDDLText(const std::string& text, const std::function<void()>& setParams) {
  TDBCQuery& query = *workQuery_;
  const bool ok = Guarded([&] {
    // Microsoft SQL Server and Sybase ASE get no explicit transaction, which is why the commit
    // below asks for one first.
    if (!dbcConnection_->InTransaction() && DatabaseType != dbMSSQL && DatabaseType != dbSybaseASE)
      dbcConnection_->StartTransaction();
    // Without setParams the check is off, so a colon in a procedure body is not taken for a
    // parameter. It has to be set before the text is.
    query.SetParamCheck(setParams != nullptr);
    SetQueryText(query, text);
    if (setParams) setParams();
    query.ExecSQL();
    query.SQL()->Clear();
    if (dbcConnection_->InTransaction()) dbcConnection_->Commit();
  });
  if (!ok) RollbackFailed();
  // Repeated for the failure path, where the exception skipped the Clear above; the parameter
  // check goes back on for the next user of the query.
  query.SQL()->Clear();
  query.SetParamCheck(true);
  return ok;
}

bool TSQLExec::ExecDDL(TStatement& statement) {
  if (!QueryReady()) return false;
  DoLogNextLine("< Exec SQL >: " + statement.GetCaption());
  std::string text = statement.SourceText;
  // Oracle bodies are sent with bare line feeds and a closing slash.
  if (DatabaseType == dbOracle && IsBodyStatement(statement.StatementKind))
    text = StringReplace(text, "\r\n", "\n", {true, false}) + "/";
  return ExecDDLText(text, nullptr);
}

// A success leaves the transaction open, so that following data statements join it; the next DDL
// statement or FinishRun commits it. A failure rolls back everything since the last commit,
// earlier data statements included.
bool TSQLExec::ExecData(TStatement& statement) {
  if (!QueryReady()) return false;
  TDBCQuery& query = *workQuery_;
  bool assigned = true;
  const bool ok = Guarded([&] {
    if (!dbcConnection_->InTransaction()) dbcConnection_->StartTransaction();
    query.SetParamCheck(true);
    SetQueryText(query, statement.SourceText);
    // AssignParams reports its own failure and does not throw, so its answer is kept here to
    // prevent the execution and trigger the rollback.
    if (query.Params() && query.Params()->Count() > 0) assigned = AssignParams();
    if (assigned) query.ExecSQL();
  });
  if (!ok || !assigned) RollbackFailed();
  query.SQL()->Clear();
  query.SetParamCheck(true);
  return ok && assigned;
}

bool TSQLExec::AssignParams() {
  TDBCParams& params = *workQuery_->Params();
  return Guarded([&] {
    for (int i = 0; i < params.Count(); ++i) {
      TDBCParam& param = params[i];
      // Without an open blob file even a blob reference is left to the event, and the value stays
      // null if no handler is set.
      if (blobFile_ && IsBlobReference(param.Name))
        param.Value = ReadBlobParam(param.Name);
      else
        GetParamValue(param);
    }
  });
}

// A null reference gives a null value, while a length of 0 gives an empty one, so the two stay
// distinct in the database.
Variant TSQLExec::ReadBlobParam(const std::string& name) {
  const TBlobReference reference = ParseBlobReference(name);
  if (reference.IsNull()) return Variant::Null();
  if (reference.Length == 0) return Variant(std::string());
  std::string bytes = blobFile_->Read(reference.Offset, reference.Length);
  // A reference of 50 bytes for which only 20 can be read must fail rather than store a cut value.
  // The exception is caught and reported in AssignParams.
  if (static_cast<int64_t>(bytes.size()) < reference.Length)
    throw EReadError("Blob reference " + name + " lies beyond the end of the blob file " + blobFileName_);
  return Variant(std::move(bytes));
}

bool TSQLExec::ExecDescription(TStatement& statement) {
  DoLogNextLine("<Update Description>");
  return UpdateDescription(statement);
}

// By default a description is ordinary SQL text; the InterBase class overrides this.
bool TSQLExec::UpdateDescription(TStatement& statement) { return ExecDDL(statement); }

}  // namespace quaver
