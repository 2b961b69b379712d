// The statement list the comparer writes to: it holds the options of every
// server kind and adds the comment, CONNECT and COMMIT statements.
#pragma once

#include <memory>

#include "DBComparer/dbc_engine.h"
#include "DBComparer/options.h"
#include "DBComparer/sql_parser.h"
#include "DBComparer/statements.h"

namespace quaver {

class TBlobFile;

// The text as one item of the query's list, so that its line breaks reach
// the server as they are.
inline void SetQueryText(TDBCQuery& query, const std::string& text) {
  query.SQL()->Clear();
  query.SQL()->Add(text);
}

inline bool IsBodyStatement(uint8_t kind) { return kind == skProcedure || kind == skTrigger; }

using TGetParamValueEvent = std::function<void(TComponent* sender, TDBCParam& param)>;

// The object word of COMMENT ON by statement object kind; none for other
// kinds.
const char* CommentObjectWord(uint8_t objectKind);

class TSQLExec : public TCustomSQLExec {
 public:
  TSQLExec();
  ~TSQLExec() override;
  const char* ClassName() const override { return "TSQLExec"; }

  TGetParamValueEvent OnGetParamValue;

  TConnectionOptions& ConnectionOptions() { return connectionOptions_; }
  TIBSQLExecOptions& IBServerOptions() { return ibServerOptions_; }
  TOtherServers& OtherServers() { return otherServers_; }
  void SetIBServerOptions(const TIBServerOptions& value) { ibServerOptions_.Assign(value); }

  // Every options object back to its defaults, then the statements.
  void Clear() override;
  // A comment statement: kind 7, object name "/*  */", action 10.
  TStatement* AddComment(const std::string& text) override;
  // InterBase/Firebird only: RECONNECT, or the CONNECT text when there is one.
  void AddConnect() override;
  void AddCommit() override;
  std::string QuoteName(const std::string& name) const;
  std::unique_ptr<TCustomSQLParser> CreateParser(TObjs* objs) const;
  // Null, then whatever the event gives it.
  void GetParamValue(TDBCParam& param);
  // The whole list as script lines appended to lines; with recordLines every
  // statement keeps the index of its first line.
  void GetScript(TStringList& lines, bool recordLines) override;
  // Stored on the statement being executed, then reported and counted.
  void DoErrorMessage(const std::string& text) override;

  TDBCCustomConnection* DBCConnection() const { return dbcConnection_; }
  void SetDBCConnection(TDBCCustomConnection* value);

  // Runs every statement not skipped; true when none failed.
  bool Execute() override;
  void ExecuteStatement(TStatement& statement) override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  // The run's operations; each reports its own failure and answers false.
  virtual bool UpdateDescription(TStatement& statement);
  virtual bool AssignParams();
  virtual bool ExecConnect(TStatement& statement);
  virtual bool ExecReconnect(TStatement& statement);
  virtual bool ExecCreateDatabase(TStatement& statement);
  virtual bool ExecDescription(TStatement& statement);
  virtual bool OpenBlobFile(TStatement& statement);
  virtual bool ExecData(TStatement& statement);
  virtual bool ExecDDL(TStatement& statement);
  virtual bool ExecuteByKind(TStatement& statement);
  virtual void ParseConnectText(const std::string&) {}
  // Rolls back the transaction a failed statement ran in.
  void RollbackFailed();
  std::string ConnectionNotAssignedText() const;
  // Runs step; an exception is reported and makes the answer false.
  bool Guarded(const std::function<void()>& step);
  // Reports "Disconnected from database..." when nothing can be run.
  bool QueryReady();
  // setParams, when given, fills the parameters of text before it runs.
  bool ExecDDLText(const std::string& text, const std::function<void()>& setParams);
  // The exec's options into the connection's: connection and InterBase
  // options, with the other servers' when asked.
  void CopyOptionsToConnection(bool otherServers);
  void CloseBlobFile();

  TStatement* currentStatement_ = nullptr;
  std::unique_ptr<TDBCQuery> workQuery_;

 private:
  void AppendStatement(TStringList& lines, const TStatement& statement) const;
  bool RunStatements();
  void FinishRun(bool wasConnected);
  bool ConnectAndLog();
  Variant ReadBlobParam(const std::string& name);

  std::string blobFileName_;
  std::unique_ptr<TBlobFile> blobFile_;

  TConnectionOptions connectionOptions_;
  TIBSQLExecOptions ibServerOptions_;
  TOtherServers otherServers_;
  TDBCCustomConnection* dbcConnection_ = nullptr;
};

class TIBSQLExec : public TSQLExec {
 public:
  TIBSQLExec() { DatabaseType = dbInterBase; }
  const char* ClassName() const override { return "TIBSQLExec"; }

  // Runs one statement on its own and marks it skipped once it ran.
  void ExecuteStatement(TStatement& statement) override;
  void Connect() override;
  void Disconnect() override;
  // The list becomes the statements the script parser reports in text.
  void SetScript(const TStringList& text) override;

 protected:
  bool UpdateDescription(TStatement& statement) override;
  bool ExecuteByKind(TStatement& statement) override;
  // Database, user, password and role from the quoted values of a CONNECT.
  void ParseConnectText(const std::string& text) override;

 private:
  void RunSingle(TStatement& statement);
  bool UseCommentOn();
  std::string CommentOnText(const TStatement& statement) const;
  void SetDescriptionParams(const TStatement& statement);
  bool UnknownDescription(TStatement& statement);
};

}  // namespace quaver
