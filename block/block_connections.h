// TVLMBlockConnection and TVLMBlockConnections: the database connections of
// a running block. The first entry, DEFAULT, is lent its database and
// transaction by whoever runs the block (the script engine, a built-in) for
// one run; the block never opens or closes them. Every other connection
// owns its database and transaction: freeing it rolls back what it left
// open and detaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block/block_object.h"
#include "platform/fib/character_sets.h"
#include "platform/odbc/odbc_query.h"

namespace quaver {

class TODBCDatabase;
class TpFIBDatabase;
class TFIBTransaction;
class TStringList;
class TVLMBlock;
class TVLMBlockConnectionQuery;

// Connection types, as block code names them. InterBase and Firebird are
// served alike by the database layer, ODBC data sources by the ODBC layer.
enum TVLMConnectionType : int32_t { ctODBC = 0, ctInterBase = 1, ctFirebird = 2 };

inline constexpr const char* DefaultConnectionName = "DEFAULT";

// Whether the server's field table has a precision column.
enum TPrecisionColumnState : int32_t { pcUnknown = 0, pcPresent = 1, pcAbsent = 2 };

class TVLMBlockConnection : public TVLMBlockObject {
 public:
  // With ownDatabase the connection gets a database and transaction of its
  // own; without, they stay none until lent.
  TVLMBlockConnection(std::string name, int32_t connectionType, bool ownDatabase = false);
  ~TVLMBlockConnection() override;

  // A new connection over a parameter string of name=value items. Failures
  // pass on.
  static std::unique_ptr<TVLMBlockConnection> CreateFromParams(int32_t connectionType, const std::string& params);
  // A new, unnamed connection to the source's database with its parameters.
  static std::unique_ptr<TVLMBlockConnection> CreateClone(const TVLMBlockConnection& source);

  std::string Name;
  int32_t ConnectionType;
  int32_t PrecisionColumn = pcUnknown;
  TVLMBlock* Block = nullptr;
  // Own for named connections, lent for DEFAULT; none for ODBC.
  TpFIBDatabase* Database = nullptr;
  TFIBTransaction* Transaction = nullptr;
  // The data source of an ODBC connection (no transactions there).
  TODBCDatabase* ODBCDatabase = nullptr;
  // The cursor choices every query of an ODBC connection gets.
  bool UniDirectional = true;
  TODBCCursorType CursorType = ctFwdOnly;
  // Rows the last INSERT, UPDATE or DELETE on this connection changed.
  int64_t RowsAffected = 0;

  bool IsDefault() const { return Name == DefaultConnectionName; }
  bool IsODBC() const { return ConnectionType == ctODBC; }
  bool IsFirebird() const { return ConnectionType == ctInterBase || ConnectionType == ctFirebird; }
  // Connected, and for Firebird with a transaction to work in.
  bool IsConnected() const;
  // The character set of the connection's text: a Firebird connection's
  // lc_ctype, UTF8 for ODBC (as the drivers here give text).
  std::string CharacterSet() const;
  // Text between the block's own set (its DEFAULT connection's, the
  // script's) and the connection's, either way. A block whose DEFAULT
  // connection has no database connected holds text fetched in UTF-8 and
  // sends its own as the system reads text of no set (UTF-8, else
  // Windows-1252).
  TTextConversion FromBlock() const;
  TTextConversion ToBlock() const;
  // A new query of the connection's kind on its database (and transaction),
  // converting text between the block's set and the connection's.
  std::unique_ptr<TVLMBlockConnectionQuery> NewQuery(bool paramCheck) const;
  // Starts the transaction when it is not running.
  void StartTransaction();
  // Rolls back and detaches an own database; DEFAULT stays as it is.
  // Answers false when the connection is closed, true when it stays.
  bool Disconnect();

  // Catalogue queries, each on a transaction of its own; none raises.
  void DetectPrecisionColumn();
  bool TableExists(const std::string& name);
  // Column names in position order, each with its field type code as the
  // line's object; quoted with quoteNames, else upper-cased.
  void GetTableColumns(const std::string& table, TStringList& list, bool skipComputed, bool quoteNames);
  // The primary key's columns in key order, written as GetTableColumns writes them.
  void GetPrimaryKeyColumns(const std::string& table, TStringList& list, bool quoteNames);
  // Creates table with the columns of the query's result; true on success.
  bool CreateTableFromQuery(const std::string& table, const TVLMBlockConnectionQuery& query, bool upperNames);

 private:
  void ConnectFIB(const std::string& params);
  void ConnectODBC(const std::string& params);

  std::unique_ptr<TpFIBDatabase> ownDatabase_;
  std::unique_ptr<TFIBTransaction> ownTransaction_;
  std::unique_ptr<TODBCDatabase> ownODBCDatabase_;
};

// The block's own set: its DEFAULT connection's, the script's. The text of
// its variables and datasets is in it.
std::string BlockCharacterSet(const TVLMBlock* block);

class TVLMBlockConnections {
 public:
  TVLMBlockConnections() = default;
  ~TVLMBlockConnections() { Clear(); }
  TVLMBlockConnections(const TVLMBlockConnections&) = delete;
  TVLMBlockConnections& operator=(const TVLMBlockConnections&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  TVLMBlockConnection* Items(int index) const;
  void SetBlock(TVLMBlock* block);
  // Adds DEFAULT as the first entry and makes it current.
  TVLMBlockConnection* AddDefaultConnection();
  // Connects to a Firebird database under the alias (upper-cased and
  // trimmed; a double-quoted alias keeps its case). Failures pass on.
  TVLMBlockConnection* AddFIBConnection(const std::string& alias, const std::string& dbName, int dialect,
                                        const std::string& clientLib, const std::string& lcCtype,
                                        const std::string& password, const std::string& user);
  TVLMBlockConnection* AddConnection(int32_t connectionType, const std::string& params);
  TVLMBlockConnection* AddClone(const TVLMBlockConnection& source);
  // Answers false when the connection was closed and freed, true when it
  // stays (DEFAULT).
  bool CloseConnection(TVLMBlockConnection* connection);
  // The first entry when it is named DEFAULT, else none.
  TVLMBlockConnection* DefaultConnection() const;
  TVLMBlockConnection* CurrentConnection() const { return current_; }
  // The connection of that name: trimmed, upper-cased unless written in
  // double quotes; none when there is none.
  TVLMBlockConnection* FindByName(const std::string& name) const;
  // The connection of the list whose handle value holds; none otherwise,
  // also for values that are no number.
  TVLMBlockConnection* FindByHandle(const Variant& handle) const;
  void SetCurrent(TVLMBlockConnection* connection) { current_ = connection; }
  // NULL for every name of an ODBC connection; raises for names it does
  // not know on a Firebird one.
  static Variant GetConnectionProp(TVLMBlockConnection& connection, const std::string& name);
  // TRPARAMS commits an open transaction and takes the new parameters.
  static void SetConnectionProp(TVLMBlockConnection& connection, const std::string& name, const Variant& value);
  // Frees every connection, last first.
  void Clear();

 private:
  TVLMBlockConnection* Append(std::unique_ptr<TVLMBlockConnection> connection);

  std::vector<std::unique_ptr<TVLMBlockConnection>> items_;
  TVLMBlockConnection* current_ = nullptr;
  TVLMBlock* block_ = nullptr;
};

// A connection alias as it is stored and looked up: a double-quoted alias
// keeps its case, any other is upper-cased; both trimmed.
std::string ConnectionAliasName(const std::string& alias);

}  // namespace quaver
