// The connection and query the structure readers and the statement executor
// hold instead of a database-access library: abstract here, made concrete
// per access technology (the Firebird adapter in dbc_connection_fib).
#pragma once

#include <initializer_list>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "DBComparer/component.h"
#include "DBComparer/options.h"
#include "platform/rtl/dataset.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant.h"

namespace quaver {

// One :NAME parameter of a query's text and the value it is given.
struct TDBCParam {
  std::string Name;
  Variant Value;
};

// The parameters in the order they first appear in the text.
class TDBCParams {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TDBCParam& operator[](int index) const { return *items_.at(index); }
  // Name compared without regard to case; none when absent.
  TDBCParam* FindParam(const std::string& name) const;
  // Adds a parameter unless one of that name is there.
  void Add(const std::string& name);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TDBCParam>> items_;
};

// A command object: it runs its text and hands out the fields of the row it
// stands on; it is no dataset of its own.
class TDBCQuery : public TComponent {
 public:
  const char* ClassName() const override { return "TDBCQuery"; }

  virtual TStringList* SQL() { return nullptr; }
  virtual bool Eof() { return true; }
  virtual void SetParamCheck(bool) {}
  virtual bool GetParamCheck() const { return true; }
  virtual TDBCParams* Params() { return nullptr; }
  virtual TFields* Fields() { return nullptr; }
  virtual void First() {}
  virtual void Last() {}
  virtual void Next() {}
  virtual TField* FieldByName(const std::string&) { return nullptr; }
  // A column of the current row as the structure model holds text.
  virtual std::string FieldText(const std::string& name) {
    TField* field = FieldByName(name);
    return field ? field->AsString() : "";
  }
  virtual void Open() {}
  virtual void Close() {}
  virtual void ExecSQL() {}
  virtual TDBCParam* ParamByName(const std::string&) { return nullptr; }
  virtual void Prepare() {}
};

// True when the trimmed, upper-cased text begins with SELECT.
bool IsSelectSQL(const std::string& text);

class TDBCCustomConnection : public TComponent {
 public:
  TDBCCustomConnection();
  ~TDBCCustomConnection() override;
  const char* ClassName() const override { return "TDBCCustomConnection"; }

  TConnectionOptions& ConnectionOptions() { return *connectionOptions_; }
  TIBEngineOptions& EngineOptions() { return *engineOptions_; }
  TOtherServers& OtherServers() { return *otherServers_; }
  TDatabaseType DatabaseType() const { return databaseType_; }
  uint8_t ConnectionType() const { return connectionType_; }

  TNotifyEvent OnBeforeConnect, OnAfterConnect, OnBeforeDisconnect, OnAfterDisconnect;
  TErrorMessageEvent OnErrorMessage;
  TLogNextLineEvent OnLogNextLine;

  // Copies the connection type, the database type and every options object.
  void Assign(const TDBCCustomConnection& source);
  void AssignTo(TDBCCustomConnection& dest) const { dest.Assign(*this); }

  virtual void SetDatabaseType(TDatabaseType value) { databaseType_ = value; }
  virtual void SetConnectionType(uint8_t value) { connectionType_ = value; }
  virtual bool GetConnected() { return false; }
  virtual void SetConnected(bool) {}
  virtual void DoBeforeConnect();
  virtual void DoBeforeDisconnect();
  // The set-up a database type needs after connecting, then the event.
  virtual void DoAfterConnect();
  virtual void DoAfterDisconnect();
  // The caller owns the query; none without a connection to query.
  virtual std::unique_ptr<TDBCQuery> CreateQuery() { return nullptr; }
  virtual void StartTransaction() {}
  virtual void Commit() {}
  virtual void Rollback() {}
  virtual bool InTransaction() { return false; }
  virtual bool CreateDatabase();
  // Opens the connection again with another connection character set.
  virtual void Reconnect(const std::string&) {}
  // The error event, else a message box.
  virtual void DoErrorMessage(const std::string& text);
  // The server described in lines, each ended by CR LF.
  virtual void GetServerInfo(std::string& text);

 private:
  void ExecText(TDBCQuery& query, const std::string& text);
  void SetUpOracleSchema();
  std::string InterBaseServerInfo();
  std::string OtherServerInfo(TDBCQuery& query);
  std::string HelpDb(TDBCQuery& query, const std::string& sql,
                     std::initializer_list<std::pair<const char*, const char*>> items);

  TDatabaseType databaseType_ = dbAbstract;
  uint8_t connectionType_ = 0;
  std::unique_ptr<TConnectionOptions> connectionOptions_;
  std::unique_ptr<TIBEngineOptions> engineOptions_;
  std::unique_ptr<TOtherServers> otherServers_;
};

}  // namespace quaver
