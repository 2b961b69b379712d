// The XML export's peak memory by row count beside the HTML export of the
// same rows: 250,000 and 1,000,000 short rows, and 200 rows of 1 MB memos,
// each export in a child process of its own (this program again), so the
// peak printed is the export's. The goal: the XML export's peak about the
// HTML export's, whatever the number of rows.

#include <cstdio>
#include <string>
#include <vector>

#include "bench/export_bench.h"

namespace {

void MakeRows(const std::string& path, int rows, int memoBytes) {
  bench::CreateDatabase(path);
  quaver::TpFIBDatabase database;
  bench::Attach(database, path);
  bench::RunStatement(database, "CREATE TABLE R (ID INTEGER, S VARCHAR(40), M BLOB SUB_TYPE TEXT)");
  bench::RunStatement(database,
                      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE M BLOB SUB_TYPE TEXT = ''; "
                      "BEGIN WHILE (CHAR_LENGTH(M) < " +
                          std::to_string(memoBytes) + ") DO M = M || RPAD('', 1000, 'm'); WHILE (I < " +
                          std::to_string(rows) +
                          ") DO BEGIN INSERT INTO R VALUES (:I, 'row ' || :I, :M); I = I + 1; END END");
  database.Close();
}

}  // namespace

int main(int argc, char** argv) {
  return bench::RunExportBench(argc, argv, [](const bench::BenchDir& dir) {
    struct TLoad {
      int Rows;
      int MemoBytes;
    };
    for (const TLoad load : {TLoad{250000, 0}, TLoad{1000000, 0}, TLoad{200, 1000000}}) {
      const std::string database = dir.File("rows" + std::to_string(load.Rows) + ".fdb");
      MakeRows(database, load.Rows, load.MemoBytes);
      const std::vector<bench::TChildRun> runs = bench::ExportEachInChild(
          dir, database, "SELECT ID, S, M FROM R", {"XML", "HTML"}, "Encoding=UTF-8;StringAsText;MemoAsText",
          std::to_string(load.Rows) + " rows, memos of " + std::to_string(load.MemoBytes) + " bytes");
      std::printf("XML/HTML peak ratio: %.2f (goal: about 1)\n", runs[0].PeakMegabytes / runs[1].PeakMegabytes);
    }
  });
}
