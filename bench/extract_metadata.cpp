// Metadata extraction against isql-fb -x on a generated database of 2,000
// tables, 500 views, 200 domains, 500 procedures and 1,000 triggers (the
// sizes can be given as arguments in that order).
// Prints both wall times and their ratio; the goal is a ratio of at most 1.0.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/fb_bench.h"

namespace {

using namespace bench;

std::string Code(int tables, int procedures, int triggers) {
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

std::string Schema(int tables, int views, int domains, int procedures, int triggers) {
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
  return sql + Code(tables, procedures, triggers) + "COMMIT;\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int tables = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int views = argc > 2 ? std::atoi(argv[2]) : 500;
  const int domains = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
  const int procedures = argc > 4 ? std::atoi(argv[4]) : 500;
  const int triggers = argc > 5 ? std::atoi(argv[5]) : 1000;
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  const std::string database = dir.File("bench.fdb");
  try {
    CreateDatabase(database);
    std::ofstream(dir.File("schema.sql")) << Schema(std::max(1, tables), views, domains, procedures, triggers);
    Isql("-b -i " + dir.File("schema.sql") + " " + database);

    const Clock::time_point isqlStart = Clock::now();
    Isql("-x -o " + dir.File("isql.sql") + " " + database);
    const double isqlSeconds = Seconds(isqlStart);

    const double extractSeconds = TimeExtraction(database, dir.File("extract.sql"));

    std::printf("%d tables, %d views, %d domains, %d procedures, %d triggers\n"
                "isql-fb -x: %.2f s\nextraction: %.2f s\nratio: %.2f\n",
                tables, views, domains, procedures, triggers, isqlSeconds, extractSeconds, extractSeconds / isqlSeconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
