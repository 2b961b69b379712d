// What the export benchmarks share: exports of a block's select, each run in
// a child process of its own (the benchmark again, started with "--export"),
// so that the wall time and the peak memory printed are the export's.
#pragma once

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/lent_block.h"
#include "builtins/builtins.h"
#include "platform/fib/client_library.h"
#include "platform/fib/database.h"

namespace bench {

// A new database at path with the table R of ten columns (integers, texts,
// a number, a double, a date, a time stamp) holding the rows.
inline void MakeTenColumnRows(const std::string& path, int rows) {
  CreateDatabase(path);
  quaver::TpFIBDatabase database;
  Attach(database, path);
  RunStatement(database,
               "CREATE TABLE R (ID INTEGER, S VARCHAR(40), N NUMERIC(15,2), D DOUBLE PRECISION, DT DATE, "
               "TS TIMESTAMP, SM SMALLINT, B BIGINT, C CHAR(10), T VARCHAR(100))");
  RunStatement(database, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows) +
                             ") DO BEGIN INSERT INTO R VALUES (:I, 'row ' || :I, :I / 7.0, :I * 1.5, "
                             "DATE '2024-01-01' + MOD(:I, 3000), TIMESTAMP '2024-01-01 10:20:30' + :I / 86.4, "
                             "MOD(:I, 30000), :I * 1000003, 'c' || MOD(:I, 100), RPAD('text ', 40, :I)); "
                             "I = I + 1; END END");
  database.Close();
}

// The child's work: the select's rows exported in the format by a block.
inline void ExportRows(const std::string& path, const std::string& select, const std::string& format,
                       const std::string& file, const std::string& options) {
  quaver::RegisterBuiltins();
  quaver::TpFIBDatabase database;
  Attach(database, path);
  ExecuteLentBlock(database, "EXECUTE VLMBLOCK AS BEGIN " + select + " EXPORT AS " + format + " INTO '" + file +
                                 "' OPTIONS '" + options + "'; END");
  database.Close();
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
}

// Exports in a child: this program with "--export", the database, the
// select, the format, the file and the options.
inline TChildRun ExportInChild(const std::string& path, const std::string& select, const std::string& format,
                               const std::string& file, const std::string& options) {
  return RunChild({"/proc/self/exe", "--export", path, select, format, file, options});
}

// Exports the select once in each format, each in a child, into the file
// "rows.<format>" of the directory, and prints each run after the label:
// its wall time, its peak memory and the file's size.
inline std::vector<TChildRun> ExportEachInChild(const BenchDir& dir, const std::string& path, const std::string& select,
                                                const std::vector<std::string>& formats, const std::string& options,
                                                const std::string& label) {
  std::vector<TChildRun> runs;
  for (const std::string& format : formats) {
    const std::string file = dir.File("rows." + format);
    runs.push_back(ExportInChild(path, select, format, file, options));
    std::printf("%s, %s: %.2f s, peak %.1f MB, file %.1f MB\n", label.c_str(), format.c_str(), runs.back().Seconds,
                runs.back().PeakMegabytes, static_cast<double>(std::filesystem::file_size(file)) / 1048576.0);
  }
  return runs;
}

// The main of an export benchmark: as a child it exports, otherwise it runs
// its loads in a directory of its own. A failure is printed and exits 1.
inline int RunExportBench(int argc, char** argv, const std::function<void(const BenchDir& dir)>& loads) {
  try {
    if (argc == 7 && std::strcmp(argv[1], "--export") == 0) {
      ExportRows(argv[2], argv[3], argv[4], argv[5], argv[6]);
      return 0;
    }
    const BenchDir dir(QUAVER_BENCH_FBROOT);
    loads(dir);
    quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}

}  // namespace bench
