// Reading a DDL script into a structure model against isql-fb -x, on the
// script that metadata extraction writes for bench/extract_metadata's
// generated database (the sizes can be given as arguments in the same
// order). Prints the wall times, their ratio (goal: at most 0.25) and the
// time per copy when the script is read four times in one run, which stays
// flat when reading is linear in the script's size.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/script_extract.h"
#include "bench/fb_bench.h"
#include "bench/metadata_schema.h"

namespace {

using namespace bench;

// Reads the files the name list gives; the wall time in seconds.
double TimeReadingOnce(const std::string& names, int& tables) {
  const Clock::time_point start = Clock::now();
  quaver::TDBStructure structure;
  structure.Objs().IBServerOptions().SQLServerVersion = quaver::st_FireBird_3x;
  quaver::TIBScriptExtract reader;
  reader.OnErrorMessage = [](quaver::TComponent*, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
  reader.SetDBStructure(&structure);
  reader.SetScriptFileName(names);
  if (!reader.ExtractDatabase()) throw std::runtime_error("the script did not read cleanly");
  tables = structure.Objs().Tables.Count();
  return Seconds(start);
}

// The best of three runs: the machine's other work only ever adds time.
double TimeReading(const std::string& names, int& tables) {
  double best = TimeReadingOnce(names, tables);
  for (int run = 0; run < 2; ++run) best = std::min(best, TimeReadingOnce(names, tables));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const MetadataSizes sizes = SizesFromArguments(argc, argv);
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  const std::string database = dir.File("bench.fdb");
  try {
    BuildMetadataDatabase(dir, database, sizes);
    const double isqlSeconds = TimeIsqlMetadata(dir, database);

    const std::string script = dir.File("extract.sql");
    TimeExtraction(database, script);
    int read = 0;
    const double readSeconds = TimeReading(script, read);
    const std::string quoted = "\"" + script + "\"";
    const double fourSeconds = TimeReading(quoted + " " + quoted + " " + quoted + " " + quoted, read);

    std::printf("%d tables, %d views, %d domains, %d procedures, %d triggers (%d tables read)\n"
                "isql-fb -x: %.2f s\nscript reading: %.2f s\nratio: %.2f\n"
                "four copies in one run: %.2f s, %.2f s a copy\n",
                sizes.Tables, sizes.Views, sizes.Domains, sizes.Procedures, sizes.Triggers, read, isqlSeconds, readSeconds,
                readSeconds / isqlSeconds, fourSeconds, fourSeconds / 4);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
