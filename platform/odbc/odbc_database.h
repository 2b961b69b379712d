// TODBCDatabase: one connection to an ODBC data source through the unixODBC
// driver manager. Its parameter lines (name=value) become the connection
// string; ODBC connections run in autocommit, there are no transactions.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/string_list.h"

namespace quaver {

class TODBCQuery;

class TODBCDatabase {
 public:
  TODBCDatabase() = default;
  ~TODBCDatabase();
  TODBCDatabase(const TODBCDatabase&) = delete;
  TODBCDatabase& operator=(const TODBCDatabase&) = delete;

  // Connection parameters, one name=value a line ("DSN=...", "UID=...").
  TStringList Params;
  // Seconds the driver may take to log in and to run one statement.
  int LoginTimeout = 30;
  int QueryTimeout = 3600;

  // Connects with the parameter lines; failures raise EODBCError.
  void Open();
  // Disconnects when connected.
  void Close();
  bool Connected() const { return dbc_ != nullptr; }
  // Raises EODBCError when not connected.
  void CheckConnected() const;
  // The driver manager's connection handle, for this layer's queries.
  void* Handle() const { return dbc_; }

  // Queries on this database; closing it closes them first.
  void AttachQuery(TODBCQuery* query);
  void DetachQuery(TODBCQuery* query);

 private:
  void FreeHandles();

  std::vector<TODBCQuery*> queries_;
  void* env_ = nullptr;
  void* dbc_ = nullptr;
};

// The connection string of parameter lines: name=value items joined by ";".
// A value holding ";", "{" or "}" is put in braces ("}" doubled), so no
// value can add an item; a name that holds them is refused.
std::string ODBCConnectionString(const TStringList& params);

}  // namespace quaver
