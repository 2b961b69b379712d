// The XML export's peak memory by row count beside the HTML export of the
// same rows: 250,000 and 1,000,000 short rows, and 200 rows of 1 MB memos,
// each export in a child process of its own (this program again), so the
// peak printed is the export's. The goal: the XML export's peak about the
// HTML export's, whatever the number of rows.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/fb_bench.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/transaction.h"

namespace {

namespace fs = std::filesystem;

void MakeRows(const std::string& path, int rows, int memoBytes) {
  bench::CreateDatabase(path);
  quaver::TpFIBDatabase database;
  bench::Attach(database, path);
  bench::RunStatement(database, "CREATE TABLE R (ID INTEGER, S VARCHAR(40), M BLOB SUB_TYPE TEXT)");
  bench::RunStatement(database, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE M BLOB SUB_TYPE TEXT = ''; "
                                "BEGIN WHILE (CHAR_LENGTH(M) < " + std::to_string(memoBytes) +
                                    ") DO M = M || RPAD('', 1000, 'm'); WHILE (I < " + std::to_string(rows) +
                                    ") DO BEGIN INSERT INTO R VALUES (:I, 'row ' || :I, :M); I = I + 1; END END");
  database.Close();
}

// The child's work: the rows exported in the format by a block.
void Export(const std::string& path, const std::string& format, const std::string& file) {
  quaver::RegisterBuiltins();
  quaver::TpFIBDatabase database;
  bench::Attach(database, path);
  quaver::TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  quaver::TVLMBlock block;
  block.OnError = [](quaver::TVLMBlock&, quaver::TVLMProcStatement*, const quaver::Exception& e, bool) {
    std::fprintf(stderr, "block failed: %s\n", e.Message().c_str());
  };
  block.SetText("EXECUTE VLMBLOCK AS BEGIN SELECT ID, S, M FROM R EXPORT AS " + format + " INTO '" + file +
                "' OPTIONS 'Encoding=UTF-8;StringAsText;MemoAsText'; END");
  block.Prepare();
  block.DefaultConnection()->Database = &database;
  block.DefaultConnection()->Transaction = &transaction;
  block.Execute();
  transaction.Commit();
  database.Close();
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 5 && std::strcmp(argv[1], "--export") == 0) {
      Export(argv[2], argv[3], argv[4]);
      return 0;
    }
    const bench::BenchDir dir(QUAVER_BENCH_FBROOT);
    struct TLoad {
      int Rows;
      int MemoBytes;
    };
    for (const TLoad load : {TLoad{250000, 0}, TLoad{1000000, 0}, TLoad{200, 1000000}}) {
      const std::string database = dir.File("rows" + std::to_string(load.Rows) + ".fdb");
      MakeRows(database, load.Rows, load.MemoBytes);
      double peaks[2] = {};
      int at = 0;
      for (const char* format : {"XML", "HTML"}) {
        const std::string file = dir.File("rows." + std::string(format));
        const bench::TChildRun run = bench::RunChild({"/proc/self/exe", "--export", database, format, file});
        peaks[at++] = run.PeakMegabytes;
        std::printf("%d rows, memos of %d bytes, %s: %.2f s, peak %.1f MB, file %.1f MB\n", load.Rows,
                    load.MemoBytes, format, run.Seconds, run.PeakMegabytes,
                    static_cast<double>(fs::file_size(file)) / 1048576.0);
      }
      std::printf("XML/HTML peak ratio: %.2f (goal: about 1)\n", peaks[0] / peaks[1]);
    }
    quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
