// The dBase export's wall time beside the CSV export of the same rows: rows
// of ten columns (integers, texts, a number, a double, a date, a time stamp)
// at 200,000 and 1,000,000 rows, each export in a child process of its own
// (this program again). The goal: a dBase export costs at most about twice
// the CSV export.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/export_bench.h"

namespace {

void MakeRows(const std::string& path, int rows) {
  bench::CreateDatabase(path);
  quaver::TpFIBDatabase database;
  bench::Attach(database, path);
  bench::RunStatement(database,
                      "CREATE TABLE R (ID INTEGER, S VARCHAR(40), N NUMERIC(15,2), D DOUBLE PRECISION, DT DATE, "
                      "TS TIMESTAMP, SM SMALLINT, B BIGINT, C CHAR(10), T VARCHAR(100))");
  bench::RunStatement(database, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows) +
                                    ") DO BEGIN INSERT INTO R VALUES (:I, 'row ' || :I, :I / 7.0, :I * 1.5, "
                                    "DATE '2024-01-01' + MOD(:I, 3000), TIMESTAMP '2024-01-01 10:20:30' + :I / 86.4, "
                                    "MOD(:I, 30000), :I * 1000003, 'c' || MOD(:I, 100), RPAD('text ', 40, :I)); "
                                    "I = I + 1; END END");
  database.Close();
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunExportBench(argc, argv, [](const bench::BenchDir& dir) {
    for (const int rows : {200000, 1000000}) {
      const std::string database = dir.File("rows" + std::to_string(rows) + ".fdb");
      MakeRows(database, rows);
      const std::vector<bench::TChildRun> runs = bench::ExportEachInChild(
          dir, database, "SELECT * FROM R", {"DBF", "CSV"}, "", std::to_string(rows) + " rows");
      std::printf("DBF/CSV time ratio: %.2f (goal: at most about 2)\n", runs[0].Seconds / runs[1].Seconds);
    }
  });
}
