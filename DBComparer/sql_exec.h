// The statement list the comparer writes to: it holds the options of every
// server kind and adds the comment, CONNECT and COMMIT statements.
#pragma once

#include <memory>

#include "DBComparer/dbc_engine.h"
#include "DBComparer/options.h"
#include "DBComparer/sql_parser.h"
#include "DBComparer/statements.h"

namespace quaver {

using TGetParamValueEvent = std::function<void(TComponent* sender, TDBCParam& param)>;

class TSQLExec : public TCustomSQLExec {
 public:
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

 protected:
  void Notification(TComponent* component, TOperation operation) override;
  TStatement* currentStatement_ = nullptr;

 private:
  void AppendStatement(TStringList& lines, const TStatement& statement) const;

  TConnectionOptions connectionOptions_;
  TIBSQLExecOptions ibServerOptions_;
  TOtherServers otherServers_;
  TDBCCustomConnection* dbcConnection_ = nullptr;
};

class TIBSQLExec : public TSQLExec {
 public:
  TIBSQLExec() { DatabaseType = dbInterBase; }
  const char* ClassName() const override { return "TIBSQLExec"; }
};

}  // namespace quaver
