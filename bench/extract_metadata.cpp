// Metadata extraction against isql-fb -x on a generated database of 2,000
// tables, 500 views, 200 domains, 500 procedures and 1,000 triggers (the
// sizes can be given as arguments in that order).
// Prints both wall times and their ratio; the goal is a ratio of at most 1.0.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/fb_bench.h"
#include "bench/metadata_schema.h"

using namespace bench;

int main(int argc, char** argv) {
  const MetadataSizes sizes = SizesFromArguments(argc, argv);
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  const std::string database = dir.File("bench.fdb");
  try {
    BuildMetadataDatabase(dir, database, sizes);
    const double isqlSeconds = TimeIsqlMetadata(dir, database);

    const double extractSeconds = TimeExtraction(database, dir.File("extract.sql"));

    std::printf("%d tables, %d views, %d domains, %d procedures, %d triggers\n"
                "isql-fb -x: %.2f s\nextraction: %.2f s\nratio: %.2f\n",
                sizes.Tables, sizes.Views, sizes.Domains, sizes.Procedures, sizes.Triggers, isqlSeconds, extractSeconds, extractSeconds / isqlSeconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
