// The option classes of the structure model: connection data, the settings
// of each server kind, and the script options of a container. Every class
// copies itself with Assign; a source of another class raises the class
// library's assignment error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "DBComparer/dbc_types.h"

namespace quaver {

class TDbcOptions {
 public:
  virtual ~TDbcOptions() = default;
  virtual const char* ClassName() const = 0;
  virtual void Assign(const TDbcOptions& source) = 0;

 protected:
  // EConvertError "Cannot assign a <source> to a <this>".
  [[noreturn]] void AssignError(const TDbcOptions& source) const;
  // The source as a T, or the assignment error.
  template <class T>
  const T& Source(const TDbcOptions& source) const {
    const T* typed = dynamic_cast<const T*>(&source);
    if (!typed) AssignError(source);
    return *typed;
  }
};

class TConnectionOptions : public TDbcOptions {
 public:
  const char* ClassName() const override { return "TConnectionOptions"; }
  void Assign(const TDbcOptions& source) override;
  // Everything empty; the protocol becomes ptLocal.
  void Clear();

  std::string DatabaseName, UserName, Password, RoleName;
  int Port = 0;
  std::string HostName;
  bool UseWindowsAuthentication = false;
  std::string ConnectionString;
  TDBCProtocol Protocol = ptTCP;
  std::string ClientLibrary;
  std::string Extra1, Extra2, Extra3;  // copied along, never read
};

class TIBCompareOptions : public TDbcOptions {
 public:
  const char* ClassName() const override { return "TIBCompareOptions"; }
  void Assign(const TDbcOptions& source) override;
  // Defaults again, except ModifySystemTables, GenerateCOMMIT and
  // AllowDataTypeConversion.
  void Clear();

  bool DbCharsetCompare = false;
  bool FldCharsetCompare = false;
  TUpdateDescriptionType UpdateDescriptionMode = udSysTables;
  bool ModifySystemTables = false;
  bool GenerateCOMMIT = false;
  bool UseRECONNECT = true;
  bool AllowDataTypeConversion = false;
  bool UpdateFieldPosition = true;
  bool ExtractOnlyComparedObjects = true;
  bool IgnoreVLMObjects = true;
};

// What the live reader learns of an attached database.
class TIBDatabaseOptions : public TDbcOptions {
 public:
  const char* ClassName() const override { return "TIBDatabaseOptions"; }
  void Assign(const TDbcOptions& source) override;
  void Clear() { *this = TIBDatabaseOptions(); }

  std::string ServerVersion;
  int ODSMajorVersion = 0;
  int ODSMinorVersion = 0;
  int PageSize = 0;
  bool ForcedWrites = false;
  int SweepInterval = 0;
  bool ReadOnly = false;
  int CachePages = 0;
  int SQLDialect = 0;
  int Implementation1 = 0, Implementation2 = 0;
  std::string ServerVersion2;
};

class TIBServerOptions : public TDbcOptions {
 public:
  TIBServerOptions();
  TIBServerOptions(const TIBServerOptions&) = delete;
  const char* ClassName() const override { return "TIBServerOptions"; }
  void Assign(const TDbcOptions& source) override;
  // Dialect 3, no character set, database options emptied, compare options
  // cleared; the server version stays.
  void Clear();
  bool SupportsDialect3() const;

  const std::string& DBCharSet() const { return dbCharSet_; }
  void SetDBCharSet(const std::string& value);  // stored upper-cased

  TIBSQLServerVersionType SQLServerVersion = st_FireBird_15;
  TIBSQLDialectType SQLDialect = 3;
  TIBCompareOptions& IBCompareOptions() { return *compareOptions_; }
  const TIBCompareOptions& IBCompareOptions() const { return *compareOptions_; }
  TIBDatabaseOptions& DatabaseOptions() { return *databaseOptions_; }
  const TIBDatabaseOptions& DatabaseOptions() const { return *databaseOptions_; }

 private:
  std::string dbCharSet_;
  std::unique_ptr<TIBCompareOptions> compareOptions_;
  std::unique_ptr<TIBDatabaseOptions> databaseOptions_;
};

// The descendants only publish differently.
class TIBComparerOptions : public TIBServerOptions {
 public:
  const char* ClassName() const override { return "TIBComparerOptions"; }
};
class TIBSQLExecOptions : public TIBServerOptions {
 public:
  const char* ClassName() const override { return "TIBSQLExecOptions"; }
};
class TIBEngineOptions : public TIBServerOptions {
 public:
  const char* ClassName() const override { return "TIBEngineOptions"; }
};

class TScriptOptions : public TDbcOptions {
 public:
  const char* ClassName() const override { return "TScriptOptions"; }
  void Assign(const TDbcOptions& source) override;

  bool GenerateScript = true;
  bool Connect = true;
  bool SQLDialect = true;
  bool DBCharSet = true;
  bool LocalSQL = false;
  std::string FloatFormat, DateFormat, TimeFormat, DateTimeFormat;
};

// The settings of the other server kinds: kept, copied and cleared, read by
// nothing on the InterBase/Firebird path.
class TOtherServerOptions : public TDbcOptions {
 public:
  TOtherServerOptions(const char* className, bool caseSensitive = false)
      : CaseSensitiveIdentifiers(caseSensitive), className_(className), caseSensitiveDefault_(caseSensitive) {}
  const char* ClassName() const override { return className_; }
  void Assign(const TDbcOptions& source) override;
  void Clear();

  int SQLServerVersion = 0;
  std::string Collation, CharSet, Names;
  bool IgnoreFileGroup = false;
  bool IgnoreSysName = true;
  bool CaseSensitiveIdentifiers = false;
  bool UpdateColumnPosition = false;
  bool CompareDBOptions = true;

 private:
  const char* className_;
  bool caseSensitiveDefault_;
};

// One options object of each other server kind, as containers, statement
// lists and comparers hold them.
struct TOtherServers {
  void Assign(const TOtherServers& source);
  void Clear();

  TOtherServerOptions MSSQL{"TMSSQLServerOptions"};
  TOtherServerOptions MySQL{"TMySQLServerOptions", true};
  TOtherServerOptions ASA{"TASAServerOptions"};
  TOtherServerOptions ASE{"TASEServerOptions"};
  TOtherServerOptions Oracle{"TOracleServerOptions"};
  TOtherServerOptions PGSQL{"TPGSQLServerOptions"};
  TOtherServerOptions DB2{"TDB2ServerOptions"};
};

// ";" CR LF; CR LF "go" CR LF for the Sybase kinds; CR LF "GO" CR LF for MSSQL.
std::string GetStatementTerminator(TDatabaseType databaseType);
bool TryStrToInt32(const std::string& text, int32_t& value);
// Single quotes, inner ones doubled (backslash escapes for MySQL and PostgreSQL).
std::string QuoteStringLiteral(const std::string& text, TDatabaseType databaseType = dbInterBase);

// The header texts of an InterBase/Firebird update script.
std::string GetIBConnectText(const TIBServerOptions& server, const TConnectionOptions& connection);
std::string GetIBSetNamesText(const TIBServerOptions& server);
// The set the SET NAMES of the header names; empty when it names none.
std::string GetIBScriptCharSet(const TIBServerOptions& server);
std::string GetIBSQLDialectText(const TIBServerOptions& server);
std::string GetIBDatabaseInfoText(const TIBServerOptions& server);

}  // namespace quaver
