/*
 * Engine-neutral part of a database connection: the parameter list, the event hooks, the session
 * set-up after connecting and the text that describes a server. Concrete adapters supply
 * CreateQuery and GetConnected, and this code drives the query they return by replacing its SQL
 * text and then calling Open or ExecSQL. One query object is reused for several statements in a
 * row, so a result is read out and closed before the next text is set. With the base CreateQuery,
 * which returns none, the set-up statements are skipped and the server text of the non-InterBase
 * kinds stays empty.
 */
#include "DBComparer/dbc_engine.h"

#include <cmath>

#include "DBComparer/msg_manager.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

TDBCParam* TDBCParams::FindParam(const std::string& name) const {
  for (const auto& item : items_)
    if (SameText(item->Name, name)) return item.get();
  return nullptr;
}

// A repeated name leaves the first entry as it is, spelling and value included: adding "Id" and
// then "ID" gives one parameter named "Id".
void TDBCParams::Add(const std::string& name) {
  if (FindParam(name)) return;
  // Each parameter is a heap object of its own, so pointers handed out by FindParam survive growth
  // of the vector; Clear ends them.
  items_.push_back(std::make_unique<TDBCParam>());
  items_.back()->Name = name;
}

// Only the beginning of the text is tested: "  select 1" is a select, while a text that opens with
// WITH or with a comment is not, nor is an empty one.
bool IsSelectSQL(const std::string& text) { return UpperCase(Trim(text)).starts_with("SELECT"); }

TDBCCustomConnection::TDBCCustomConnection()
    : connectionOptions_(std::make_unique<TConnectionOptions>()),
      engineOptions_(std::make_unique<TIBEngineOptions>()),
      otherServers_(std::make_unique<TOtherServers>()) {}

TDBCCustomConnection::~TDBCCustomConnection() = default;

// The types go through the virtual setters, so a derived class sees the change. The option objects
// are filled in place, which keeps references from ConnectionOptions and its siblings valid. Event
// handlers are not copied.
void TDBCCustomConnection::Assign(const TDBCCustomConnection& source) {
  SetConnectionType(source.connectionType_);
  SetDatabaseType(source.databaseType_);
  connectionOptions_->Assign(*source.connectionOptions_);
  engineOptions_->Assign(*source.engineOptions_);
  otherServers_->Assign(*source.otherServers_);
}

void TDBCCustomConnection::DoBeforeConnect() {
  // Calling an empty std::function throws, so each hook is tested before it is called.
  if (OnBeforeConnect) OnBeforeConnect(this);
}

void TDBCCustomConnection::DoBeforeDisconnect() {
  if (OnBeforeDisconnect) OnBeforeDisconnect(this);
}

void TDBCCustomConnection::DoAfterDisconnect() {
  if (OnAfterDisconnect) OnAfterDisconnect(this);
}

void TDBCCustomConnection::ExecText(TDBCQuery& query, const std::string& text) {
  query.SQL()->SetText(text);
  query.ExecSQL();
}

// Session set-up runs before the event, so an OnAfterConnect handler already works with the final
// character set or schema.
void TDBCCustomConnection::DoAfterConnect() {
  const TOtherServerOptions& mysql = otherServers_->MySQL;
  if (databaseType_ == dbMySQL && GetConnected() && (!mysql.Names.empty() || !mysql.CharSet.empty())) {
    if (std::unique_ptr<TDBCQuery> query = CreateQuery()) {
      // Names and CharSet are independent: either may be empty, and its statement is then left
      // out.
      if (!mysql.Names.empty()) ExecText(*query, "SET NAMES " + mysql.Names);
      if (!mysql.CharSet.empty()) ExecText(*query, "SET CHARACTER SET " + mysql.CharSet);
    }
  }
  if (databaseType_ == dbOracle && GetConnected()) SetUpOracleSchema();
  if (OnAfterConnect) OnAfterConnect(this);
}

// Acts only for the SYSTEM and SYS users, in any letter case, and only where a database name is
// given that is not just the host name. User "system" with database HR on host ora1 gets
// CURRENT_SCHEMA = HR; user "scott" gets no statement.
void TDBCCustomConnection::SetUpOracleSchema() {
  const TConnectionOptions& c = *connectionOptions_;
  const std::string user = UpperCase(c.UserName);
  if (c.DatabaseName.empty() || c.DatabaseName == c.HostName || (user != "SYSTEM" && user != "SYS")) return;
  const std::string text = "ALTER SESSION SET CURRENT_SCHEMA = " + c.DatabaseName;
  std::unique_ptr<TDBCQuery> query = CreateQuery();
  if (!query) return;
  // A refused ALTER SESSION is reported together with its text and goes no further, so the
  // connection stays open and OnAfterConnect still fires.
  try {
    ExecText(*query, text);
  } catch (const Exception& e) {
    DoErrorMessage(text + CRLF + e.Message());
  }
}

bool TDBCCustomConnection::CreateDatabase() {
  // ClassName is virtual, so the message names the concrete adapter that lacks the operation.
  DoErrorMessage(std::string("CREATE DATABASE not implemented (") + ClassName() + ").");
  return false;
}

void TDBCCustomConnection::DoErrorMessage(const std::string& text) {
  if (OnErrorMessage)
    OnErrorMessage(this, text);
  else
    DbcShowMessage(text);
}

// Built from the option objects alone, without a query. An empty ServerVersion yields an empty
// text, and optional values that are empty lose their whole line.
std::string TDBCCustomConnection::InterBaseServerInfo() {
  const TIBDatabaseOptions& h = engineOptions_->DatabaseOptions();
  if (h.ServerVersion.empty()) return "";
  const std::string crlf = CRLF;
  std::string text = h.ServerVersion;
  if (!h.ServerVersion2.empty()) text += " (" + h.ServerVersion2 + ")";
  text += crlf;
  if (!connectionOptions_->ClientLibrary.empty()) text += "Client library: " + connectionOptions_->ClientLibrary + crlf;
  text += "Database name : " + connectionOptions_->DatabaseName + crlf;
  if (!engineOptions_->DBCharSet().empty()) text += "Character set : " + engineOptions_->DBCharSet() + crlf;
  text += "ODS version   : " + IntToStr(h.ODSMajorVersion) + "." + IntToStr(h.ODSMinorVersion) + crlf;
  text += "SQL Dialect   : " + IntToStr(h.SQLDialect) + crlf;
  text += "Sweep interval: " + IntToStr(h.SweepInterval) + crlf;
  text += "Page size     : " + IntToStr(h.PageSize) + crlf;
  text += std::string("Read-only     : ") + (h.ReadOnly ? "True" : "False") + crlf;
  text += std::string("Forced writes : ") + (h.ForcedWrites ? "On" : "Off") + crlf;
  // Cache size in kilobytes: 2048 pages of 4096 bytes give 8192. Multiplying as double keeps a
  // large cache from overflowing an integer.
  const auto kb = static_cast<int64_t>(std::lround(static_cast<double>(h.CachePages) * h.PageSize / 1024.0));
  text += "Buffers       : " + IntToStr(h.CachePages) + " pages (" + IntToStr(kb) + " Kb)" + crlf;
  return text;
}

namespace {

// Each row's first column on a line of its own.
std::string FirstColumnLines(TDBCQuery& query, const std::string& sql) {
  query.SQL()->SetText(sql);
  query.Open();
  std::string text;
  for (; !query.Eof(); query.Next()) text += (*query.Fields())[0].AsString() + CRLF;
  query.Close();
  return text;
}

std::string FirstValue(TDBCQuery& query, const std::string& sql) {
  query.SQL()->SetText(sql);
  query.Open();
  // A result without rows gives an empty string instead of touching a field, and the value is
  // copied out before Close.
  std::string value = query.Eof() ? "" : (*query.Fields())[0].AsString();
  query.Close();
  return value;
}

// An absent column reported as null becomes an empty string. This reads AsString directly and does
// not go through the query's own FieldText.
std::string FieldText(TDBCQuery& query, const std::string& name) {
  TField* field = query.FieldByName(name);
  return field ? field->AsString() : "";
}

}  // namespace

// The database's description, a labelled line per column, and the
// database used again.
std::string TDBCCustomConnection::HelpDb(TDBCQuery& query, const std::string& sql,
                                         std::initializer_list<std::pair<const char*, const char*>> items) {
  query.SQL()->SetText(sql);
  query.Open();
  std::string text;
  // Only the row the query stands on after Open is read; the labels follow the order of the list
  // given.
  for (const auto& [label, column] : items) text += label + FieldText(query, column) + CRLF;
  query.Close();
  // The caller has switched the session to master, so the connection's own database is selected
  // again, after Close because the same query object runs it.
  ExecText(query, "Use " + connectionOptions_->DatabaseName);
  return text;
}

// The other kinds have no connection in this system; their texts are kept
// as the servers' own queries give them.
std::string TDBCCustomConnection::OtherServerInfo(TDBCQuery& query) {
  const std::string crlf = CRLF;
  const std::string& database = connectionOptions_->DatabaseName;
  // Leaves the query open on its first row; each case closes it once the columns are read.
  auto open = [&](const std::string& sql) {
    query.SQL()->SetText(sql);
    query.Open();
  };
  switch (databaseType_) {
    case dbSybaseASA: {
      open("select xp_msver('ProductName') PN, xp_msver('ProductVersion') PV, xp_msver('CompanyName') CN, "
           "xp_msver('FileDescription') FD, xp_msver('LegalCopyright') LC, xp_msver('LegalTrademarks') LT, "
           "xp_msver('Language') LG");
      std::string text = FieldText(query, "PN") + " v." + FieldText(query, "PV");
      for (const char* name : {"CN", "FD", "LC", "LT"}) text += crlf + FieldText(query, name);
      query.Close();
      return text;
    }
    case dbMySQL: return "MySQL " + FirstValue(query, "Select version()");
    case dbOracle: return FirstColumnLines(query, "select * from v$version");
    case dbPostgreSQL: return FirstValue(query, "select version()");
    case dbMSSQL: {
      // Changes the current database of the whole session; HelpDb changes it back at the end.
      ExecText(query, "Use master");
      std::string text = FirstColumnLines(query, "xp_msver 'ProductName'");
      open("Select ServerProperty('Edition') Edition, ServerProperty('ProductLevel') ProductLevel, "
           "ServerProperty('ProductVersion') ProductVersion, ServerProperty('Collation') Collation");
      for (const char* name : {"Edition", "ProductLevel", "ProductVersion", "Collation"})
        text += FieldText(query, name) + crlf;
      query.Close();
      text += FirstColumnLines(query, "xp_msver 'Language'");
      // Without a database name there is nothing to describe or to switch back to, so the server
      // lines are the whole answer.
      if (database.empty()) return text;
      return text + HelpDb(query, "sp_helpdb " + database,
                           {{"Database: ", "name"}, {"Owner   : ", "owner"}, {"Size    : ", "db_size"},
                            {"Created : ", "created"}, {"Options : ", "status"}});
    }
    case dbSybaseASE: {
      ExecText(query, "Use master");
      std::string text = FirstColumnLines(query, "select @@version");
      if (database.empty()) return text;
      return text + HelpDb(query, "exec sp_helpdb " + database,
                           {{"  Database: ", "name"}, {"  Size    : ", "db_size"}, {"  Owner   : ", "owner"},
                            {"  Created : ", "created"}, {"  Status  : ", "status"}});
    }
    // Kinds without a case of their own give an empty text; InterBase is answered in GetServerInfo
    // and does not get here.
    default: return "";
  }
}

void TDBCCustomConnection::GetServerInfo(std::string& text) {
  // Cleared first, so a caller's old text does not remain when no query can be created.
  text.clear();
  if (databaseType_ == dbInterBase) {
    text = InterBaseServerInfo();
    return;
  }
  if (std::unique_ptr<TDBCQuery> query = CreateQuery()) text = OtherServerInfo(*query);
}

}  // namespace quaver
