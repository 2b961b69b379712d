// The generated database of the metadata benchmarks: domains, tables, views,
// procedures and triggers in the numbers given, as an isql script.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/fb_bench.h"

namespace bench {

inline std::string MetadataCode(int tables, int procedures, int triggers) {
  std::string sql = "SET TERM ^;\n";
  for (int p = 0; p < procedures; ++p) {
    const std::string table = "T" + std::to_string(p % tables);
    sql += "CREATE PROCEDURE P" + std::to_string(p) +
           " (MINIMUM NUMERIC(18,4) = 0) RETURNS (ID INTEGER, NAME VARCHAR(60)) AS\n"
           "DECLARE VARIABLE N INTEGER = 0;\nBEGIN\n  FOR SELECT ID, NAME FROM " + table +
           " WHERE AMOUNT >= :MINIMUM INTO :ID, :NAME DO\n  BEGIN\n    N = N + 1;\n    SUSPEND;\n  END\nEND^\n";
  }
  for (int t = 0; t < triggers; ++t)
    sql += "CREATE TRIGGER TR" + std::to_string(t) + " FOR T" + std::to_string(t % tables) + " ACTIVE BEFORE " +
           (t % 2 ? "UPDATE" : "INSERT") + " POSITION " + std::to_string(t / tables) +
           " AS\nBEGIN\n  IF (NEW.CREATED IS NULL) THEN NEW.CREATED = CURRENT_TIMESTAMP;\nEND^\n";
  return sql + "SET TERM ;^\n";
}

inline std::string MetadataSchema(int tables, int views, int domains, int procedures, int triggers) {
  // One transaction: committing every statement makes the build slow.
  std::string sql = "SET AUTODDL OFF;\n";
  for (int d = 0; d < domains; ++d)
    sql += "CREATE DOMAIN D" + std::to_string(d) + " AS VARCHAR(" + std::to_string(10 + d % 50) +
           ") DEFAULT 'x' NOT NULL CHECK (VALUE <> '');\n";
  for (int t = 0; t < tables; ++t)
    sql += "CREATE TABLE T" + std::to_string(t) + " (ID INTEGER NOT NULL, NAME D" + std::to_string(t % domains) +
           ", AMOUNT NUMERIC(18,4) DEFAULT 0, NOTE VARCHAR(200), CREATED TIMESTAMP, DATA BLOB SUB_TYPE TEXT);\n";
  for (int v = 0; v < views; ++v)
    sql += "CREATE VIEW V" + std::to_string(v) + " (ID, NAME) AS SELECT ID, NAME FROM T" + std::to_string(v % tables) +
           " WHERE AMOUNT > " + std::to_string(v) + ";\n";
  return sql + MetadataCode(tables, procedures, triggers) + "COMMIT;\n";
}

struct MetadataSizes {
  int Tables, Views, Domains, Procedures, Triggers;
};

// The sizes given as arguments in the order above; 2,000 tables, 500
// views, 200 domains, 500 procedures and 1,000 triggers by default.
inline MetadataSizes SizesFromArguments(int argc, char** argv) {
  auto arg = [&](int index, int fallback) { return argc > index ? std::atoi(argv[index]) : fallback; };
  return {std::max(1, arg(1, 2000)), arg(2, 500), std::max(1, arg(3, 200)), arg(4, 500), arg(5, 1000)};
}

// Creates the database and builds the schema in it with isql-fb.
inline void BuildMetadataDatabase(const BenchDir& dir, const std::string& database, const MetadataSizes& s) {
  CreateDatabase(database);
  std::ofstream(dir.File("schema.sql")) << MetadataSchema(s.Tables, s.Views, s.Domains, s.Procedures, s.Triggers);
  Isql("-b -i " + dir.File("schema.sql") + " " + database);
}

// isql-fb -x of the database into a file; the wall time in seconds.
inline double TimeIsqlMetadata(const BenchDir& dir, const std::string& database) {
  const Clock::time_point start = Clock::now();
  Isql("-x -o " + dir.File("isql.sql") + " " + database);
  return Seconds(start);
}

}  // namespace bench
