// The DIF export's peak memory beside the CSV export of the same rows: rows
// of ten columns at 100,000 and 1,000,000 rows, each export in a child
// process of its own (this program again). DIF reads the rows twice (its
// header counts them) through the buffering adapter, which keeps them in a
// temporary file: the goal is a peak that does not grow with the rows, as
// the CSV export's does not.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/export_bench.h"

int main(int argc, char** argv) {
  return bench::RunExportBench(argc, argv, [](const bench::BenchDir& dir) {
    for (const int rows : {100000, 1000000}) {
      const std::string database = dir.File("rows" + std::to_string(rows) + ".fdb");
      bench::MakeTenColumnRows(database, rows);
      const std::vector<bench::TChildRun> runs = bench::ExportEachInChild(
          dir, database, "SELECT * FROM R", {"DIF", "CSV"}, "", std::to_string(rows) + " rows");
      std::printf("DIF-CSV peak difference: %.1f MB\n", runs[0].PeakMegabytes - runs[1].PeakMegabytes);
    }
  });
}
