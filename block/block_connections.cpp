/*
 * Keeps the list of database connections a running block works with, and settles how text is
 * converted between the block and each connection. An entry is built and opened first and joins
 * the list only then, so a failed open raises and leaves the list as it was. The list owns its
 * entries; the current entry, queries and handles refer to them by plain pointer, so closing one
 * moves the current pointer away before the entry is freed. The text conversions depend on the
 * DEFAULT entry at the front of the list, which connections reach through their block pointer.
 */
#include "block/block_connections.h"

#include <ibase.h>

#include "block/block_error.h"
#include "block/connection_query.h"
#include "block/vlm_block.h"
#include "engine/my_string_list.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"
#include "platform/odbc/odbc_database.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The dialect item of a parameter string: 1 when it is no number.
int DialectOf(const std::string& text) { return StrToIntDef(Trim(text), 1); }

// Values of a parameter string by name, the first of each name counting.
std::string OptionValue(const TMyStringList& options, const std::string& name) {
  // A missing item and an item with an empty value both give an empty string; callers that must
  // tell them apart test IndexOfName themselves, as ConnectFIB does.
  const int index = options.IndexOfName(name);
  return index < 0 ? std::string() : options.ValueFromIndex(index);
}

// The role as the option text writes it: a name in double quotes keeps
// them, so that the server takes it as written, as it takes a quoted name
// in SQL; any other keeps the value the option list reads.
std::string RoleAsWritten(const std::string& params, const TMyStringList& options) {
  // Begin and End are offsets into params, so the raw text is cut out before the option list has
  // read its quotes. For role="Sales" the value is "Sales" with its quotes, and it is returned so;
  // for role=Sales the list's reading is returned. The first item named role, in any case,
  // decides.
  for (const TOptionItem& item : ReadOptionItems(params)) {
    const std::string written = params.substr(item.Begin, item.End - item.Begin);
    const size_t equals = written.find('=');
    if (equals == std::string::npos || !SameText(Trim(written.substr(0, equals)), "role")) continue;
    const std::string value = Trim(written.substr(equals + 1));
    return StartsStr("\"", value) ? value : OptionValue(options, "role");
  }
  return OptionValue(options, "role");
}

// A parameter that was never set reads as an empty string, not as NULL, so GetConnectionProp
// answers text for it either way.
std::string DatabaseParam(const TpFIBDatabase& database, const std::string& name) {
  const int index = database.DBParams.IndexOfName(name);
  return index < 0 ? std::string() : database.DBParams.ValueFromIndex(index);
}

// The found flag keeps a reported 0 apart from no answer: a sweep interval of 0 comes back as 0,
// an item the server did not report as NULL.
Variant InfoInt(TpFIBDatabase& database, int item) {
  bool found = false;
  const int64_t value = database.DatabaseInfoInt(item, &found);
  return found ? Variant(value) : Variant::Null();
}

// A block whose script has no database (or one not connected) holds the
// system's text: what it fetches in UTF-8, so that text crossing two
// connections keeps its characters.
bool HoldsSystemText(const TVLMBlock* block) {
  // False without a block or a DEFAULT entry, so true means that DEFAULT exists but has no
  // connected database.
  const TVLMBlockConnection* script = block ? block->DefaultConnection() : nullptr;
  return script && !(script->Database && script->Database->Connected());
}

}  // namespace

// Without a block, or a script database, there is no set to convert from.
std::string BlockCharacterSet(const TVLMBlock* block) {
  const TVLMBlockConnection* script = block ? block->DefaultConnection() : nullptr;
  return script && !HoldsSystemText(block) ? script->CharacterSet() : "NONE";
}

// Storing and looking up both go through here, so the two forms must stay the same. Inside quotes
// a doubled quote stands for one: "My ""Db""" becomes My "Db", while plain mydb becomes MYDB. The
// size test keeps a lone quote character from counting as both the opening and the closing one.
std::string ConnectionAliasName(const std::string& alias) {
  const std::string name = Trim(alias);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    std::string inner;
    for (size_t i = 1; i + 1 < name.size(); ++i) {
      inner += name[i];
      if (name[i] == '"' && name[i + 1] == '"') ++i;
    }
    return inner;
  }
  return UpperCase(name);
}

// ---------------------------------------------------------------------------
// TVLMBlockConnection

TVLMBlockConnection::TVLMBlockConnection(std::string name, int32_t connectionType, bool ownDatabase)
    : Name(std::move(name)), ConnectionType(connectionType) {
  // Without an own database both pointers stay null, and Disconnect later takes the missing owner
  // as the sign that there is nothing here to close.
  if (ownDatabase) {
    ownDatabase_ = std::make_unique<TpFIBDatabase>();
    ownTransaction_ = std::make_unique<TFIBTransaction>();
    ownTransaction_->SetDefaultDatabase(ownDatabase_.get());
    Database = ownDatabase_.get();
    Transaction = ownTransaction_.get();
  }
  RegisterHandle(this);
}

// The transaction goes first: it rolls back what is open, then the
// database detaches.
TVLMBlockConnection::~TVLMBlockConnection() {
  ownTransaction_.reset();
  ownDatabase_.reset();
  ownODBCDatabase_.reset();
}

// The new connection has an empty name, so block code reaches it by its handle rather than by an
// alias. ODBC is built without an own Firebird database, since ConnectODBC makes the data source
// itself. When opening raises, the unique_ptr frees the half-built connection.
std::unique_ptr<TVLMBlockConnection> TVLMBlockConnection::CreateFromParams(int32_t connectionType,
                                                                           const std::string& params) {
  if (connectionType == ctODBC) {
    auto connection = std::make_unique<TVLMBlockConnection>("", ctODBC);
    connection->ConnectODBC(params);
    return connection;
  }
  if (connectionType != ctInterBase && connectionType != ctFirebird)
    throw EVLMBlockError("Unknown connection type: " + IntToStr(connectionType));
  auto connection = std::make_unique<TVLMBlockConnection>("", connectionType, true);
  connection->ConnectFIB(params);
  return connection;
}

// The cursor items are taken out, last first; the rest reach the driver, a
// value in braces as written.
void TVLMBlockConnection::ConnectODBC(const std::string& params) {
  TStringList options;
  for (const TOptionItem& item : ReadBracedOptionItems(params)) options.Add(item.Text);
  // Counting down lets Delete remove a line without shifting those still to be visited. It also
  // means the earliest of repeated items is applied last: with
  // CursorType=Static;CursorType=Dynamic the result is ctStatic.
  for (int i = options.Count() - 1; i >= 0; --i) {
    const std::string name = UpperCase(Trim(options.Names(i)));
    const std::string value = UpperCase(Trim(options.ValueFromIndex(i)));
    // The name is matched by its beginning, so a longer name starting with this word is taken out
    // too. FALSE is the one value with an effect; any other leaves the default of true.
    if (name.starts_with("UNIDIRECTIONAL")) {
      if (value == "FALSE") UniDirectional = false;
      options.Delete(i);
    } else if (name.starts_with("CURSORTYPE")) {
      // A word not in this table leaves CursorType as it was, yet the item is still removed, so
      // the driver does not see it.
      const struct {
        const char* word;
        TODBCCursorType type;
      } types[] = {{"FWDONLY", ctFwdOnly}, {"STATIC", ctStatic}, {"KEYSET", ctKeySet}, {"DYNAMIC", ctDynamic}};
      for (const auto& type : types)
        if (value == type.word) CursorType = type.type;
      options.Delete(i);
    }
  }
  // The public pointer is set after Open has succeeded, so it does not point to a data source that
  // failed to open.
  ownODBCDatabase_ = std::make_unique<TODBCDatabase>();
  ownODBCDatabase_->Params.Assign(options);
  ownODBCDatabase_->Open();
  ODBCDatabase = ownODBCDatabase_.get();
}

void TVLMBlockConnection::ConnectFIB(const std::string& params) {
  TMyStringList options;
  options.SetOptionText(params);
  TpFIBDatabase& database = *ownDatabase_;
  database.DBName = OptionValue(options, "DBName");
  const std::string clientLib = OptionValue(options, "ClientLib");
  if (!clientLib.empty()) database.ClientLib = clientLib;
  const struct {
    const char* option;
    const char* line;
  } lines[] = {{"user", "user_name="}, {"password", "password="}, {"names", "lc_ctype="}};
  // Presence is tested, not the value: an item given as "password=" is still passed on empty,
  // while one left out adds no line. For instance names=UTF8 becomes lc_ctype=UTF8.
  for (const auto& item : lines)
    if (options.IndexOfName(item.option) >= 0) database.DBParams.Add(item.line + OptionValue(options, item.option));
  if (options.IndexOfName("role") >= 0) database.DBParams.Add("sql_role_name=" + RoleAsWritten(params, options));
  // A given dialect is set before opening, with sqldialect winning over sql_dialect. Without one,
  // the database's own dialect is taken, which has to wait until Open has attached.
  const bool hasDialect = options.IndexOfName("sqldialect") >= 0 || options.IndexOfName("sql_dialect") >= 0;
  if (hasDialect)
    database.SQLDialect = DialectOf(options.IndexOfName("sqldialect") >= 0 ? OptionValue(options, "sqldialect")
                                                                           : OptionValue(options, "sql_dialect"));
  database.Open();
  if (!hasDialect) database.SQLDialect = database.DBSQLDialect();
}

// Copies the settings, not the state: the clone attaches anew, has its own transaction, not yet
// started, and counts its affected rows from zero.
std::unique_ptr<TVLMBlockConnection> TVLMBlockConnection::CreateClone(const TVLMBlockConnection& source) {
  if (source.IsODBC()) {
    if (!source.ODBCDatabase) throw EVLMBlockError("There is no active connection.");
    auto clone = std::make_unique<TVLMBlockConnection>("", ctODBC);
    // ConnectODBC took the cursor items out of the parameters, so copying Params below would not
    // carry these two choices over.
    clone->UniDirectional = source.UniDirectional;
    clone->CursorType = source.CursorType;
    clone->ownODBCDatabase_ = std::make_unique<TODBCDatabase>();
    clone->ownODBCDatabase_->Params.Assign(source.ODBCDatabase->Params);
    clone->ownODBCDatabase_->Open();
    clone->ODBCDatabase = clone->ownODBCDatabase_.get();
    return clone;
  }
  if (!source.Database) throw EVLMBlockError("There is no active connection.");
  auto clone = std::make_unique<TVLMBlockConnection>("", source.ConnectionType, true);
  // The clone goes to the same server, so what is already known about its precision column holds
  // there too.
  clone->PrecisionColumn = source.PrecisionColumn;
  TpFIBDatabase& database = *clone->ownDatabase_;
  database.DBName = source.Database->DBName;
  database.ClientLib = source.Database->ClientLib;
  database.DBParams.Assign(source.Database->DBParams);
  database.SQLDialect = source.Database->SQLDialect;
  database.Open();
  return clone;
}

// The transaction has to exist but need not be active; StartTransaction starts it when work
// begins.
bool TVLMBlockConnection::IsConnected() const {
  if (IsODBC()) return ODBCDatabase && ODBCDatabase->Connected();
  return Database && Database->Connected() && Transaction;
}

std::string TVLMBlockConnection::CharacterSet() const {
  if (IsODBC()) return "UTF8";
  return Database ? ConnectionCharacterSet(*Database) : "NONE";
}

// With a script in WIN1252 and this connection in UTF8, the pair reads from WIN1252 to UTF8. The
// system-text case must be tested first, because BlockCharacterSet answers NONE for it and the
// text would then have no set to convert from.
TTextConversion TVLMBlockConnection::FromBlock() const {
  if (HoldsSystemText(Block)) return TTextConversion::FromSystemText(CharacterSet());
  return {BlockCharacterSet(Block), CharacterSet()};
}

// The reverse of FromBlock, but not its mirror for a block holding system text: what arrives there
// is turned into UTF8, whereas what leaves may be UTF-8 or Windows-1252.
TTextConversion TVLMBlockConnection::ToBlock() const {
  return {CharacterSet(), HoldsSystemText(Block) ? "UTF8" : BlockCharacterSet(Block)};
}

// The query borrows the connection's database and transaction, so it must not be used after the
// connection is freed. Both conversions are worked out here, from the state of DEFAULT at this
// moment.
std::unique_ptr<TVLMBlockConnectionQuery> TVLMBlockConnection::NewQuery(bool paramCheck) const {
  auto query = IsODBC() ? std::make_unique<TVLMBlockConnectionQuery>(ODBCDatabase, UniDirectional, CursorType)
                        : std::make_unique<TVLMBlockConnectionQuery>(Database, Transaction);
  query->SetParamCheck(paramCheck);
  query->ConnectionName = Name;
  query->SetTextConversions(FromBlock(), ToBlock());
  return query;
}

// Does nothing on an ODBC connection, whose Transaction is null, so callers need not ask for the
// kind first.
void TVLMBlockConnection::StartTransaction() {
  if (Transaction && !Transaction->Active()) Transaction->StartTransaction();
}

// Ownership decides, not the name: a connection without a database of its own answers true and is
// left untouched. Open work is rolled back before the database closes under it. The object itself
// lives on until CloseConnection or Clear frees it.
bool TVLMBlockConnection::Disconnect() {
  if (ownODBCDatabase_) {
    ownODBCDatabase_->Close();
    return false;
  }
  if (!ownDatabase_) return true;
  if (ownTransaction_->Active()) ownTransaction_->Rollback();
  ownDatabase_->Close();
  return false;
}

// ---------------------------------------------------------------------------
// TVLMBlockConnections

TVLMBlockConnection* TVLMBlockConnections::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

// The block is handed to the entries already there and remembered for those Append adds later;
// without it their text conversions would find no script set.
void TVLMBlockConnections::SetBlock(TVLMBlock* block) {
  block_ = block;
  for (const auto& item : items_) item->Block = block;
}

// The returned pointer stays valid as the list grows, since the vector moves the unique_ptrs and
// not the connections.
TVLMBlockConnection* TVLMBlockConnections::Append(std::unique_ptr<TVLMBlockConnection> connection) {
  connection->Block = block_;
  items_.push_back(std::move(connection));
  return items_.back().get();
}

// DEFAULT has to go to the front even when other entries exist, because DefaultConnection looks at
// the first entry alone. It starts without a database, and until one is lent and connected the
// block counts as holding system text.
TVLMBlockConnection* TVLMBlockConnections::AddDefaultConnection() {
  auto connection = std::make_unique<TVLMBlockConnection>(DefaultConnectionName, ctInterBase);
  connection->Block = block_;
  items_.insert(items_.begin(), std::move(connection));
  current_ = items_.front().get();
  return current_;
}

// A dialect of 0 stands for "not given": the database's own is then read once it is open. An empty
// client library or character set likewise leaves the setting alone.
TVLMBlockConnection* TVLMBlockConnections::AddFIBConnection(const std::string& alias, const std::string& dbName,
                                                            int dialect, const std::string& clientLib,
                                                            const std::string& lcCtype, const std::string& password,
                                                            const std::string& user) {
  auto connection = std::make_unique<TVLMBlockConnection>(ConnectionAliasName(alias), ctInterBase, true);
  TpFIBDatabase& database = *connection->Database;
  database.DBName = dbName;
  if (!clientLib.empty()) database.ClientLib = clientLib;
  database.DBParams.Add("user_name=" + user);
  database.DBParams.Add("password=" + password);
  if (!lcCtype.empty()) database.DBParams.Add("lc_ctype=" + lcCtype);
  if (dialect != 0) database.SQLDialect = dialect;
  database.Open();
  if (dialect == 0) database.SQLDialect = database.DBSQLDialect();
  return Append(std::move(connection));
}

TVLMBlockConnection* TVLMBlockConnections::AddConnection(int32_t connectionType, const std::string& params) {
  return Append(TVLMBlockConnection::CreateFromParams(connectionType, params));
}

TVLMBlockConnection* TVLMBlockConnections::AddClone(const TVLMBlockConnection& source) {
  return Append(TVLMBlockConnection::CreateClone(source));
}

// Null and DEFAULT both answer true with nothing changed. Otherwise current_ falls back to
// DEFAULT, or to null without one, before the entry is erased; afterwards the caller's pointer is
// dead.
bool TVLMBlockConnections::CloseConnection(TVLMBlockConnection* connection) {
  if (!connection || connection->Disconnect()) return true;
  if (current_ == connection) current_ = DefaultConnection();
  std::erase_if(items_, [connection](const auto& item) { return item.get() == connection; });
  return false;
}

TVLMBlockConnection* TVLMBlockConnections::DefaultConnection() const {
  if (items_.empty() || !items_.front()->IsDefault()) return nullptr;
  return items_.front().get();
}

// Should two entries share a name, the one nearer the front is found.
TVLMBlockConnection* TVLMBlockConnections::FindByName(const std::string& name) const {
  const std::string wanted = ConnectionAliasName(name);
  for (const auto& item : items_)
    if (item->Name == wanted) return item.get();
  return nullptr;
}

// The object behind the handle is accepted only if its address is in this list, so a connection
// belonging to another block's list gives null.
TVLMBlockConnection* TVLMBlockConnections::FindByHandle(const Variant& handle) const {
  TVLMBlockConnection* connection = nullptr;
  try {
    connection = BlockObjectOf<TVLMBlockConnection>(handle);
  } catch (const EVariantError&) {
    return nullptr;  // no number, so no handle
  }
  for (const auto& item : items_)
    if (item.get() == connection) return connection;
  return nullptr;
}

void TVLMBlockConnections::Clear() {
  // Entries are popped from the back one at a time because the vector's own clear promises no
  // order; DEFAULT, at the front, goes last.
  current_ = nullptr;
  while (!items_.empty()) items_.pop_back();
}

// Properties kept on the client side are answered first and need no attachment; the others ask the
// server.
Variant TVLMBlockConnections::GetConnectionProp(TVLMBlockConnection& connection, const std::string& name) {
  if (connection.ConnectionType != ctInterBase && connection.ConnectionType != ctFirebird) return Variant::Null();
  const std::string key = UpperCase(Trim(name));
  TpFIBDatabase* database = connection.Database;
  if (!database) throw EVLMBlockError("There is no active connection.");
  if (key == "CLIENTLIB") return Variant(database->ClientLib);
  if (key == "DBNAME") return Variant(database->DBName);
  if (key == "PASSWORD") return Variant(DatabaseParam(*database, "password"));
  if (key == "USERNAME" || key == "USER_NAME" || key == "USER") return Variant(DatabaseParam(*database, "user_name"));
  if (key == "NAMES" || key == "LC_CTYPE") return Variant(DatabaseParam(*database, "lc_ctype"));
  if (key == "ROWSAFFECTED") return Variant(connection.RowsAffected);
  // Names are checked before the connection is, so a misspelt PAGESIZ raises as unknown even when
  // the database is closed. A property added below must be added here as well, or it is refused.
  const bool known = key == "DBSQLDIALECT" || key == "SERVERNAME" || key == "HOSTNAME" || key == "FILENAME" ||
                     key == "SERVERVERSION" || key == "PAGESIZE" || key == "PAGE_SIZE" || key == "SWEEP" ||
                     key == "SWEEPINTERVAL" || key == "ODSMINORVERSION" || key == "ODSMAJORVERSION";
  if (!known) throw EVLMBlockError("Unknown connection property: " + name);
  // The rest is what the server reports of the attachment.
  database->CheckConnected();
  if (key == "DBSQLDIALECT") return Variant(static_cast<int32_t>(database->DBSQLDialect()));
  // One reply to isc_info_db_id holds both texts, the database file at index 0 and the host at
  // index 1.
  if (key == "SERVERNAME" || key == "HOSTNAME") return Variant(database->DatabaseInfoText(isc_info_db_id, 1));
  if (key == "FILENAME") return Variant(database->DatabaseInfoText(isc_info_db_id, 0));
  if (key == "SERVERVERSION") {
    // A server that does not report the Firebird version item gives empty text here, and the older
    // InterBase item is asked instead.
    const std::string version = database->DatabaseInfoText(isc_info_firebird_version, 0);
    return Variant(version.empty() ? database->DatabaseInfoText(isc_info_version, 0) : version);
  }
  if (key == "PAGESIZE" || key == "PAGE_SIZE") return InfoInt(*database, isc_info_page_size);
  if (key == "SWEEP" || key == "SWEEPINTERVAL") return InfoInt(*database, isc_info_sweep_interval);
  if (key == "ODSMINORVERSION") return InfoInt(*database, isc_info_ods_minor_version);
  // ODSMAJORVERSION is the one known name left at this point.
  return InfoInt(*database, isc_info_ods_version);
}

// Unlike reading, setting an unknown name is ignored without an error.
void TVLMBlockConnections::SetConnectionProp(TVLMBlockConnection& connection, const std::string& name,
                                             const Variant& value) {
  if (connection.ConnectionType != ctInterBase && connection.ConnectionType != ctFirebird) return;
  if (UpperCase(Trim(name)) != "TRPARAMS" || !connection.Transaction) return;
  // Parameters take effect when a transaction starts, so a running one is ended first, and
  // committing keeps its work. No new one is started here. The value is a comma list:
  // "read_committed,nowait" becomes two parameter lines.
  if (connection.Transaction->Active()) connection.Transaction->Commit();
  connection.Transaction->TRParams.SetCommaText(VarToStr(value));
}

}  // namespace quaver
