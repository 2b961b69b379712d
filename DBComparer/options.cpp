/*
 * Copies, resets and renders the settings kept for each server kind. Assign goes through Source,
 * which raises the assignment error on a class mismatch before a field is touched, so a failed
 * copy leaves the receiver as it was. TIBServerOptions owns its compare and database options and
 * copies into them rather than replacing them. The free functions at the end turn the same
 * settings into script header texts, where an empty result means there is nothing to write.
 */
#include "DBComparer/options.h"

#include "DBComparer/comment_text.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

void TDbcOptions::AssignError(const TDbcOptions& source) const {
  throw EConvertError(std::string("Cannot assign a ") + source.ClassName() + " to a " + ClassName());
}

void TConnectionOptions::Assign(const TDbcOptions& source) {
  const auto& s = Source<TConnectionOptions>(source);
  DatabaseName = s.DatabaseName;
  UserName = s.UserName;
  Password = s.Password;
  RoleName = s.RoleName;
  Port = s.Port;
  HostName = s.HostName;
  UseWindowsAuthentication = s.UseWindowsAuthentication;
  ConnectionString = s.ConnectionString;
  Protocol = s.Protocol;
  ClientLibrary = s.ClientLibrary;
  Extra1 = s.Extra1;
  Extra2 = s.Extra2;
  Extra3 = s.Extra3;
}

// The fresh object arrives with ptTCP as its protocol, so ptLocal has to be set after the reset,
// not before.
void TConnectionOptions::Clear() {
  *this = TConnectionOptions();
  Protocol = ptLocal;
}

void TIBCompareOptions::Assign(const TDbcOptions& source) { *this = Source<TIBCompareOptions>(source); }

// Fields are set one by one because assigning a fresh object would also reset the three switches
// that must survive.
void TIBCompareOptions::Clear() {
  UseRECONNECT = true;
  DbCharsetCompare = false;
  FldCharsetCompare = false;
  UpdateDescriptionMode = udSysTables;
  UpdateFieldPosition = true;
  ExtractOnlyComparedObjects = true;
  IgnoreVLMObjects = true;
}

void TIBDatabaseOptions::Assign(const TDbcOptions& source) { *this = Source<TIBDatabaseOptions>(source); }

TIBServerOptions::TIBServerOptions()
    : compareOptions_(std::make_unique<TIBCompareOptions>()),
      databaseOptions_(std::make_unique<TIBDatabaseOptions>()) {}

// The cast accepts descendants too, so a TIBSQLExecOptions can be copied into a
// TIBComparerOptions. Values go into the existing sub-objects, which keeps references from
// IBCompareOptions() and DatabaseOptions() valid.
void TIBServerOptions::Assign(const TDbcOptions& source) {
  const auto& s = Source<TIBServerOptions>(source);
  SQLServerVersion = s.SQLServerVersion;
  SQLDialect = s.SQLDialect;
  dbCharSet_ = s.dbCharSet_;
  compareOptions_->Assign(*s.compareOptions_);
  databaseOptions_->Assign(*s.databaseOptions_);
}

void TIBServerOptions::Clear() {
  SQLDialect = 3;
  dbCharSet_.clear();
  databaseOptions_->Clear();
  compareOptions_->Clear();
}

bool TIBServerOptions::SupportsDialect3() const {
  // Either source is enough: ODS 10 gives true whatever version is set. While no ODS is known it
  // is 0 and the version alone decides, by its position in the enum.
  return databaseOptions_->ODSMajorVersion > 9 || SQLServerVersion > st_InterBase_5x;
}

// Upper case lets GetIBScriptCharSet recognise "none" in any spelling with one exact comparison.
void TIBServerOptions::SetDBCharSet(const std::string& value) { dbCharSet_ = UpperCase(value); }

void TScriptOptions::Assign(const TDbcOptions& source) { *this = Source<TScriptOptions>(source); }

void TOtherServerOptions::Assign(const TDbcOptions& source) {
  const auto& s = Source<TOtherServerOptions>(source);
  // All other server kinds share this class, so the cast can't tell MySQL settings from Oracle
  // ones; the class name does.
  if (std::string(s.ClassName()) != ClassName()) AssignError(source);
  SQLServerVersion = s.SQLServerVersion;
  Collation = s.Collation;
  CharSet = s.CharSet;
  Names = s.Names;
  IgnoreFileGroup = s.IgnoreFileGroup;
  IgnoreSysName = s.IgnoreSysName;
  CaseSensitiveIdentifiers = s.CaseSensitiveIdentifiers;
  UpdateColumnPosition = s.UpdateColumnPosition;
  CompareDBOptions = s.CompareDBOptions;
}

void TOtherServerOptions::Clear() {
  Collation.clear();
  CharSet.clear();
  Names.clear();
  IgnoreFileGroup = false;
  IgnoreSysName = true;
  // Returns to the value given at construction, which is true for MySQL and false for the rest.
  // SQLServerVersion is left alone.
  CaseSensitiveIdentifiers = caseSensitiveDefault_;
  UpdateColumnPosition = false;
  CompareDBOptions = true;
}

void TOtherServers::Assign(const TOtherServers& source) {
  MSSQL.Assign(source.MSSQL);
  MySQL.Assign(source.MySQL);
  ASA.Assign(source.ASA);
  ASE.Assign(source.ASE);
  Oracle.Assign(source.Oracle);
  PGSQL.Assign(source.PGSQL);
  DB2.Assign(source.DB2);
}

void TOtherServers::Clear() {
  for (TOtherServerOptions* options : {&PGSQL, &DB2, &Oracle, &ASA, &ASE, &MSSQL, &MySQL}) options->Clear();
}

std::string GetStatementTerminator(TDatabaseType databaseType) {
  switch (databaseType) {
    case dbSybaseASA:
    case dbSybaseASE: return "\r\ngo\r\n";
    // The leading line break puts the separator on a line of its own, even after a statement that
    // ends without one.
    case dbMSSQL: return "\r\nGO\r\n";
    default: return ";\r\n";
  }
}

bool TryStrToInt32(const std::string& text, int32_t& value) { return TryStrToInt(text, value); }

std::string QuoteStringLiteral(const std::string& text, TDatabaseType databaseType) {
  if (databaseType != dbMySQL && databaseType != dbPostgreSQL) return QuotedStr(text);
  std::string result = "'";
  for (char c : text) {
    // The backslash goes in before the character it escapes: it's becomes 'it\'s', and a\b becomes
    // 'a\\b'.
    if (c == '\'' || c == '\\') result += '\\';
    result += c;
  }
  return result + "'";
}

std::string GetIBConnectText(const TIBServerOptions&, const TConnectionOptions& connection) {
  // Without a database there is no CONNECT at all, even if a user or role is set.
  if (connection.DatabaseName.empty()) return "";
  std::string text = "CONNECT " + QuoteStringLiteral(connection.DatabaseName);
  if (!connection.UserName.empty()) text += " USER " + QuoteStringLiteral(connection.UserName);
  if (!connection.Password.empty()) text += " PASSWORD " + QuoteStringLiteral(connection.Password);
  if (!connection.RoleName.empty()) text += " ROLE " + QuoteStringLiteral(connection.RoleName);
  return text;
}

std::string GetIBScriptCharSet(const TIBServerOptions& server) {
  return server.DBCharSet() == "NONE" ? "" : server.DBCharSet();
}

std::string GetIBSetNamesText(const TIBServerOptions& server) {
  const std::string set = GetIBScriptCharSet(server);
  return set.empty() ? "" : "SET NAMES " + set;
}

std::string GetIBSQLDialectText(const TIBServerOptions& server) {
  return server.SQLDialect == 3 ? "SET SQL DIALECT 3" : "";
}

std::string GetIBDatabaseInfoText(const TIBServerOptions& server) {
  const TIBDatabaseOptions& db = server.DatabaseOptions();
  std::string text;
  if (!db.ServerVersion.empty()) text += "   Server version: " + db.ServerVersion + " " + CRLF;
  if (db.ODSMajorVersion > 0) {
    // Widened before multiplying, since pages times page size can pass 32 bits: 1,000,000 pages of
    // 8192 bytes is over 8 billion. 2048 such pages give 16384 Kb.
    const int64_t cacheKb = int64_t(db.CachePages) * db.PageSize / 1024;
    text += "   SQLDialect: " + IntToStr(db.SQLDialect) + ". ODS: " + IntToStr(db.ODSMajorVersion) + "." +
            IntToStr(db.ODSMinorVersion) + ". Forced writes: " + (db.ForcedWrites ? "On" : "Off") +
            ". Sweep inteval: " + IntToStr(db.SweepInterval) + "." + CRLF + "   Page size: " +
            IntToStr(db.PageSize) + ". Cache pages: " + IntToStr(db.CachePages) + " (" + IntToStr(cacheKb) +
            " Kb). Read-only: " + (db.ReadOnly ? "True" : "False") + ". ";
  }
  if (text.empty()) return "";
  // Whichever part comes first starts with three spaces; cutting two leaves a single one after the
  // comment opener.
  return "/*" + CommentSafe(text.substr(2)) + "*/";
}

}  // namespace quaver
