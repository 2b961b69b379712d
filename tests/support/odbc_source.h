// A SQLite file served by the SQLite ODBC driver through a private driver
// registry: odbcinst.ini names the drivers (SQLite's, MariaDB's and
// PostgreSQL's), odbc.ini holds a DSN over the file. ODBCSYSINI and ODBCINI point the driver manager at them for the
// rest of the process, never at the machine's own files. The driver
// manager reads them once a process, so every source of a process is the
// same file in one directory, empty again for each source.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace quaver::test {

// The registry's directory, made and named to the driver manager on first use.
const TempDir& ODBCRegistryDir();

class TSQLiteODBCSource {
 public:
  TSQLiteODBCSource();
  ~TSQLiteODBCSource();
  TSQLiteODBCSource(const TSQLiteODBCSource&) = delete;
  TSQLiteODBCSource& operator=(const TSQLiteODBCSource&) = delete;

  // The SQLite file, the DSN's name, and connection strings with and
  // without the DSN.
  const std::string& DatabasePath() const { return databasePath_; }
  static constexpr const char* DSN = "QUAVER_SQLITE";
  std::string DSNString() const { return std::string("DSN=") + DSN; }
  std::string DriverString() const { return "Driver=QUAVER_SQLITE3;Database=" + databasePath_; }

  // Runs SQL through the sqlite3 tool; its output as text (columns "|").
  std::string Sqlite(const std::string& sql) const;

 private:
  std::string databasePath_;
};

}  // namespace quaver::test
