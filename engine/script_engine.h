// TpFIBScript: the script engine. It reads a script from its ScriptText or
// from a file, splits it into statements at a terminator the script can
// change, gives each statement a kind and executes it at once on its own
// transaction before it reads on. Everything it does is reported through its
// events; every failure of a statement is wrapped in an EScriptError and
// passed to one error routine, which decides whether the run stops.
//
// The member functions live in one file per concern: the run frame and the
// error routine in script_engine.cpp, classification in
// statement_classifier.cpp, the handler of each kind in statement_dispatch.cpp,
// SQL statements in sql_statements.cpp, the version history in
// version_history.cpp, connection commands in connection_commands.cpp, SET
// commands, the parameter and the blob file in set_commands.cpp, directives
// in directives.cpp, INPUT and OUTPUT in input_output.cpp, INSERTEX in
// csv_import.cpp, SHELL and DISPLAY in client_commands.cpp, DESCRIBE in
// describe_statements.cpp, the batch commands in batch_commands.cpp and
// client blocks in client_blocks.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/blob_file.h"
#include "engine/conditional_directives.h"
#include "engine/output_rows.h"
#include "engine/prepared_insert.h"
#include "engine/script_params.h"
#include "engine/script_reader.h"
#include "engine/script_statement.h"
#include "platform/os/stop_state.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TpFIBDatabase;
class TFIBTransaction;
class TFIBQuery;
class TFIBXSQLVAR;
class TpFIBDataSet;
class TpFIBScript;
class TClientBlock;
struct TImportColumn;
struct TCsvCharOption;
struct TDescribeTarget;

// Every event names the engine that raised it, so that an answer acts on
// that engine even when engines are nested.
using TScriptNotifyEvent = std::function<void(TpFIBScript& sender, TScriptStatement& stmt)>;
using TScriptAfterExecuteEvent =
    std::function<void(TpFIBScript& sender, TScriptStatement& stmt, const std::string& source, bool wasSuccess)>;
using TScriptErrorEvent = std::function<void(TpFIBScript& sender, EScriptError& error)>;
using TScriptProgressEvent = std::function<void(TpFIBScript& sender, const std::string& message)>;
using TScriptEngineEvent = std::function<void(TpFIBScript& sender)>;
using TScriptProgressUpdateEvent = std::function<void(TpFIBScript& sender, TScriptStatement& stmt, int progressValue)>;
using TScriptDisplayEvent =
    std::function<void(TpFIBScript& sender, TScriptStatement& stmt, const std::string& fileName, bool& handled)>;

// A body queued for VLM$VERSION_HISTORY.
struct TVersionHistoryItem {
  int ObjectType = 0;  // 1 procedure, 2 trigger, 3 view
  std::string ObjectName;
  std::string Body;
};

class TpFIBScript {
 public:
  TpFIBScript();
  ~TpFIBScript();
  TpFIBScript(const TpFIBScript&) = delete;
  TpFIBScript& operator=(const TpFIBScript&) = delete;

  // Published properties and events.
  bool IsProtected() const { return !KeyBlock.empty(); }
  bool ConsoleMode = false;
  TpFIBDatabase* Database() const { return database_; }
  void SetDatabase(TpFIBDatabase* value);
  TStringList ScriptText;
  bool UseCurrentConnect = false;  // never open, close or replace the connection
  bool AbortOnError = false;
  bool RollbackOnAbort = false;
  TScriptNotifyEvent OnBeforeExecuteStatement;
  TScriptAfterExecuteEvent OnAfterExecuteStatement;
  TScriptErrorEvent OnError;
  TScriptEngineEvent AfterCommit;
  TScriptEngineEvent AfterScriptExecuted;
  TScriptEngineEvent AfterReconnect;
  TScriptProgressEvent OnProgress;
  TScriptProgressUpdateEvent OnProgressUpdate;  // INSERTEX: rows imported so far
  TScriptDisplayEvent OnDisplay;

  // Runs ScriptText.
  void Execute();
  // A file that is a FIFO is read once a writer opened it; a stop signal
  // that comes meanwhile (TStopMark) ends the wait with StoppedMessage
  // through the error routine.
  void ExecuteFile(const std::string& fileName);
  static constexpr const char* StoppedMessage = "The script was stopped by a signal";
  // Ends the reading loop after the running statement; neither disconnects
  // nor rolls back. A nested engine of INPUT stops the script around it too,
  // after its INPUT statement.
  void Stop() {
    for (TpFIBScript* engine = this; engine; engine = engine->Parent) engine->running_ = false;
  }
  bool Running() const { return running_; }

  // Engine state.
  TFIBTransaction& Transaction() { return *transaction_; }
  TFIBQuery& Query() { return *query_; }
  TpFIBDataSet& DataSet() { return *dataSet_; }
  TScriptStatements Statements;
  TStringList ReservedWords;  // sorted, the keyword list for identifier quoting
  const std::string& Terminator() const { return Reader.Terminator; }
  std::string ClientLib = "gds32.dll";
  bool AutoDDL = true;
  int SQLDialect = 1;
  std::string NamesCharset;
  bool NoGarbageCollect = false;
  std::string ScriptDirectory;
  std::string DatabaseName;
  std::string LastInsertTable;
  std::string LastInsertPrefix;
  bool KeepConnection = false;
  bool ExecutionEnabled = true;
  bool HasParams() const { return Reader.HasParams; }
  bool IgnoreNextError = false;  // one-shot: the next reported error does not abort
  int ErrorCount = 0;
  std::string LastErrorMessage;
  int LastErrorCode = 0;
  int LastErrorSQLCode = 0;  // the server's SQLCODE behind the last error, whatever its statement
  int64_t LastErrorGDSCode = 0;  // the server's gds code behind the last error
  int ExecutedSinceCommit = 0;
  int64_t ElapsedTime = 0;  // milliseconds of the last run
  TScriptParams Params;
  std::string ParamFileName;
  std::string TrParams;
  TBlobFile BlobFile;
  TConditionalDirectives Directives;
  TOutputWriter Output;
  bool Nested = false;  // a nested engine of INPUT: the OUTPUT file is not its own
  TpFIBScript* Parent = nullptr;  // the engine whose INPUT runs this one
  // INPUT files nested deeper than this fail; nested engines inherit it.
  int MaxInputDepth = 10000;
  // The key block of a protected script file (empty for a plain one), and the
  // password of a password-protected one.
  std::string KeyBlock;
  std::string ScriptPassword;
  bool VersionHistoryExists = false;
  std::vector<TVersionHistoryItem> VersionHistoryQueue;
  // While BatchMode is on, statements are collected in BatchList for BATCH EXECUTE.
  bool BatchMode = false;
  bool BatchSupported = false;
  TStringList BatchList;
  // Milliseconds a SHELL command is waited for before it is stopped; negative: no limit.
  int ShellTimeout = 3600 * 1000;

  // Operations the statement handlers share.
  void ExecuteStatement(int index);
  void HandleScriptError(EScriptError& error, bool force);
  // The statement being executed: its collected text; with strip, without
  // block comments and with one blank appended.
  std::string GetStatementText(bool strip) const;
  void EnsureTransaction();
  // Reports a failure of the statement through the error routine; true when
  // the report aborted the run.
  bool ReportError(TScriptStatement* stmt, const std::string& message, const std::string& text, int code = 0,
                   bool force = false);
  void FireAfterExecute(TScriptStatement& stmt, const std::string& source, bool wasSuccess);
  // Detaches when connected; a failed detach leaves the database detached.
  void CloseConnection();

  // The reading state of the running script.
  TScriptReader Reader;

  // statement_classifier.cpp
  void ClassifyStatement();

  // statement_dispatch.cpp
  void RunStatementHandler(TScriptStatement& stmt);
  void ExecuteUnsupported(TScriptStatement& stmt);

  // sql_statements.cpp
  void ExecuteSQLStatement(TScriptStatement& stmt);
  void ExecuteDMLStatement(TScriptStatement& stmt);
  void ExecuteReinsert(TScriptStatement& stmt);
  void ExecuteProcedureStatement(TScriptStatement& stmt);
  void ExecuteSelectStatement(TScriptStatement& stmt);
  void ExecuteBlockStatement(TScriptStatement& stmt);
  void ExecuteSavepointStatement(TScriptStatement& stmt);
  // The text is lent to the query while it runs.
  void ExecuteDMLText(TScriptStatement& stmt, std::string& text);
  void ReportStatementFailure(TScriptStatement& stmt, const std::exception& e, const std::string& text, bool withCode);
  void RollbackAfterFailure();
  void FillParams(TFIBQuery& query);
  void FillScriptParam(TFIBXSQLVAR& param);

  // version_history.cpp
  void AfterCommitWork();
  void CheckVersionHistoryTable();
  void FlushVersionHistory();
  void WriteVersionHistoryItem(int objectType, const std::string& objectName, const std::string& body);

  // connection_commands.cpp
  void ExecuteConnect(TScriptStatement& stmt);
  void ExecuteCreateDatabase(TScriptStatement& stmt);
  void ExecuteDropDatabase(TScriptStatement& stmt);
  void ExecuteReconnect(TScriptStatement& stmt);
  void ExecuteCommit(TScriptStatement& stmt);
  void ExecuteRollback(TScriptStatement& stmt);
  void ExecuteExit(TScriptStatement& stmt);
  void ExecuteQuit(TScriptStatement& stmt);
  void ExecuteShutdown(TScriptStatement& stmt);
  void ExecuteOnline(TScriptStatement& stmt);
  void RunConfigService(TScriptStatement& stmt, bool shutdown);

  // set_commands.cpp
  void ExecuteSetAutoDDL(TScriptStatement& stmt);
  void ExecuteSetStopOnError(TScriptStatement& stmt);
  void ExecuteSetSQLDialect(TScriptStatement& stmt);
  void ExecuteSetNames(TScriptStatement& stmt);
  void ExecuteSetClientLib(TScriptStatement& stmt);
  void ExecuteSetGarbageCollect(TScriptStatement& stmt);
  void ExecuteSetTrParams(TScriptStatement& stmt);
  void ExecuteSetParamFile(TScriptStatement& stmt);
  void ExecuteSetBlobFile(TScriptStatement& stmt);
  void LoadParamFile(const std::string& name);
  void ApplyTrParams();
  std::string ScriptRelativeName(const std::string& name) const;
  // The parameter from the blob file at the reference (":h<offset>_<length>" without the colon).
  void FillBlobParam(TFIBXSQLVAR& param, const std::string& reference);

  // csv_import.cpp
  void ExecuteInsertEx(TScriptStatement& stmt);
  void ImportCsvFile(TScriptStatement& stmt, const std::string& table, const std::string& columnsText,
                     const std::string& fileName, int skipLines, const TCsvCharOption& delimiters,
                     const TCsvCharOption& quoteChar);
  bool TableExists(const std::string& table);
  void GetTableColumns(const std::string& table, std::vector<TImportColumn>& columns);
  bool ExecuteAndCommit(const std::string& sql);

  // client_commands.cpp
  void ExecuteShell(TScriptStatement& stmt);
  void ExecuteDisplay(TScriptStatement& stmt);

  // describe_statements.cpp
  void ExecuteDescribe(TScriptStatement& stmt);
  void ExecuteDescribeField(TScriptStatement& stmt);
  void DescribeObject(TScriptStatement& stmt, const TDescribeTarget& target, const std::string& name,
                      const std::string& owner, const std::string& description, const std::string& text);

  // batch_commands.cpp
  void ExecuteBatchStart(TScriptStatement& stmt);
  void ExecuteBatchExecute(TScriptStatement& stmt);

  // directives.cpp
  void EvaluateDirective(TScriptStatement& stmt, const std::string& text);
  bool TestDirectiveCondition(TConditionalDirective& d);

  // input_output.cpp
  void ExecuteInput(TScriptStatement& stmt);
  void ExecuteOutput(TScriptStatement& stmt);
  // Closes the output files; a refused close is reported, giving false.
  bool CloseOutput(TScriptStatement* stmt, const std::string& text);
  // The file is being read by this engine or one whose INPUT runs it.
  bool IsInputOpen(const std::string& canonicalName) const;
  // The INPUT statements this engine is nested in.
  int InputDepth() const;
  // Fetches every row of the open dataset, writing each to the OUTPUT file.
  void FetchRows();
  // How names are written into the OUTPUT file's statement rows.
  TIdentifierRules OutputRules() const;

  // client_blocks.cpp
  void ExecuteClientBlock(TScriptStatement& stmt);
  void BlockError(TScriptStatement& stmt, const Exception& e, const std::string& statementText);
  void WriteBlockOutput(TClientBlock& block);
  void BlockProgress(const std::string& message);

 private:
  class TNestedRunGuard;
  // Ends the run as an aborting error does.
  void AbortRun();
  // A new transaction in place of the engine's, with its parameters.
  void ReplaceTransaction();
  void ExecuteScript(std::unique_ptr<TScriptSource> source, std::function<void()> eachChunk = {});
  void ReadingLoop();
  void FinishRun();
  void ReadDirectiveStatement();
  void CollectStatement();
  void CollectBodyStatement();
  bool ReadHeaderOnlyTriggerChange();
  void AddAndExecute(int64_t endPos);
  void ReportUnreadable(TScriptStatement* stmt);

  // statement_classifier.cpp
  void ClassifyFirstWord();
  void ClassifierNext();
  void NameByRuleN();
  void NameByRuleQ();
  void ClassifySet();
  void ClassifySetTerm();
  void ClassifyConnect();
  void ClassifyInsert();
  void ClassifyDeclare();
  void ClassifyInput();
  void ClassifyReinsert();
  void ClassifyCreate();
  void ClassifyRecreate();
  void ClassifyAlter();
  void ClassifyDrop();
  void ClassifyUpdate();
  void ClassifyDescribe();
  void ClassifyComment();
  void ClassifyExecute();
  void ClassifyBatch();
  void ClassifyRollback();
  void ClassifySavepoint();
  void ClassifyRelease();
  void ClassifyNamedAfterNext(TScriptStatementKind kind);

  TpFIBDatabase* database_ = nullptr;
  std::unique_ptr<TFIBTransaction> transaction_;
  std::unique_ptr<TFIBQuery> query_;
  std::unique_ptr<TpFIBDataSet> dataSet_;
  // Runs of INSERT statements with literals only, on the query's transaction.
  TPreparedInsert preparedInsert_;
  bool running_ = false;
  bool trParamsPending_ = false;  // SET TRPARAMS waits for the next start
  bool readingFile_ = false;
  std::string runningFile_;  // the canonical name of the file being read
  // The text of the before-statement event: the reader's own, lent to the
  // statement when no comment goes from it and it has room for the blank
  // (a large statement is not copied), else a copy; given back after it,
  // the statement's copy gone with its memory.
  void LendStatementText(TScriptStatement& stmt);
  void ReturnStatementText(TScriptStatement& stmt);
  const std::string* lentText_ = nullptr;  // the statement's text while lent
  // What reading the file asks: a stop that the host has not answered yet
  // (since the last statement began, until it ended) ends it, as does a
  // stop of the run as a whole.
  TStopMark readMark_;
  // The statement being classified.
  TScriptStatementKind kind_ = ssOtherStatement;
  int64_t statementStart_ = 0;
  std::string objectName_;
  std::string secondName_;
};

}  // namespace quaver
