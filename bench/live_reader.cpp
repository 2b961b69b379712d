// The live database reader against isql-fb -x on the database of
// extract_metadata: 2,000 tables, 500 views, 200 domains, 500 procedures and
// 1,000 triggers (the sizes can be given as arguments in that order).
// Prints both wall times and their ratio; the goal is a ratio of at most 1.5.
// To time whole processes instead: "live_reader --build PATH [sizes]" keeps
// the database at PATH, "live_reader --read PATH" only reads it, to be set
// against "isql-fb -x -ch UTF8 -user SYSDBA PATH".
#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench/fb_bench.h"
#include "bench/live_read.h"
#include "bench/metadata_schema.h"

using namespace bench;

namespace {

// Reads the whole structure; the wall time in seconds.
double TimeLiveReader(const std::string& path, int& tables) {
  const Clock::time_point start = Clock::now();
  quaver::TDBStructure structure;
  ReadLive(path, structure);
  tables = structure.Objs().Tables.Count();
  return Seconds(start);
}

// The --build and --read modes; false for a plain run.
bool RunMode(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode != "--build" && mode != "--read") return false;
  const std::string database = fs::absolute(argv[2]).string();
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  if (mode == "--build") {
    BuildMetadataDatabase(dir, database, SizesFromArguments(argc - 2, argv + 2));
  } else {
    quaver::TDBStructure structure;
    ReadLive(database, structure);
    quaver::TObjs& objs = structure.Objs();
    std::printf("read %d tables, %d views, %d domains, %d procedures, %d triggers\n", objs.Tables.Count(),
                objs.Views.Count(), objs.Domains.Count(), objs.Procedures.Count(), objs.Triggers.Count());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (RunMode(argc, argv)) return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  const MetadataSizes sizes = SizesFromArguments(argc, argv);
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  const std::string database = dir.File("bench.fdb");
  try {
    BuildMetadataDatabase(dir, database, sizes);
    const double isqlSeconds = TimeIsqlMetadata(dir, database);
    int read = 0;
    const double readerSeconds = TimeLiveReader(database, read);
    std::printf("%d tables, %d views, %d domains, %d procedures, %d triggers (%d tables read)\n"
                "isql-fb -x: %.2f s\nlive reader: %.2f s\nratio: %.2f\n",
                sizes.Tables, sizes.Views, sizes.Domains, sizes.Procedures, sizes.Triggers, read, isqlSeconds,
                readerSeconds, readerSeconds / isqlSeconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
