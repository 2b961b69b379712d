// Reading a database file into a structure with the live reader, as SYSDBA
// in UTF8, for the structure benchmarks.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "DBComparer/dbc_connection_fib.h"
#include "DBComparer/ib_db_extract.h"
#include "DBComparer/objs.h"

namespace bench {

inline void ReadLive(const std::string& path, quaver::TDBStructure& structure) {
  quaver::TpFIBDatabase database;
  database.DBName = path;
  database.DBParams.Add("user_name=SYSDBA");
  database.DBParams.Add("lc_ctype=UTF8");
  quaver::TDBCConnectionFIB connection;
  connection.ReadStoredTexts = true;
  connection.SetDatabase(&database);
  quaver::TIBDBExtract reader;
  reader.OnErrorMessage = [](quaver::TComponent*, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
  };
  reader.SetDBCConnection(&connection);
  reader.SetDBStructure(&structure);
  if (!reader.ExtractDatabase()) throw std::runtime_error("the live reader failed on " + path);
}

}  // namespace bench
