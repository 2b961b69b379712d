// The statement list the comparer writes to: it holds the options of every
// server kind and adds the comment, CONNECT and COMMIT statements.
#pragma once

#include "DBComparer/options.h"
#include "DBComparer/statements.h"

namespace quaver {

class TSQLExec : public TCustomSQLExec {
 public:
  const char* ClassName() const override { return "TSQLExec"; }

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

 private:
  TConnectionOptions connectionOptions_;
  TIBSQLExecOptions ibServerOptions_;
  TOtherServers otherServers_;
};

class TIBSQLExec : public TSQLExec {
 public:
  TIBSQLExec() { DatabaseType = dbInterBase; }
  const char* ClassName() const override { return "TIBSQLExec"; }
};

}  // namespace quaver
