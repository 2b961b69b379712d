// The dBase export's wall time beside the CSV export of the same rows: rows
// of ten columns (integers, texts, a number, a double, a date, a time stamp)
// at 200,000 and 1,000,000 rows, each export in a child process of its own
// (this program again). The goal: a dBase export costs at most about twice
// the CSV export.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/export_bench.h"

int main(int argc, char** argv) {
  return bench::RunExportBench(argc, argv, [](const bench::BenchDir& dir) {
    for (const int rows : {200000, 1000000}) {
      const std::string database = dir.File("rows" + std::to_string(rows) + ".fdb");
      bench::MakeTenColumnRows(database, rows);
      const std::vector<bench::TChildRun> runs = bench::ExportEachInChild(
          dir, database, "SELECT * FROM R", {"DBF", "CSV"}, "", std::to_string(rows) + " rows");
      std::printf("DBF/CSV time ratio: %.2f (goal: at most about 2)\n", runs[0].Seconds / runs[1].Seconds);
    }
  });
}
