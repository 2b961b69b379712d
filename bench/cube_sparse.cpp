// vlmc_BuildCube on a sparse cube: 1,000 fact rows over three dimensions of
// 99 values each and ten measures, so that almost none of the combinations
// the dimensions allow holds a row; then the same with 101 values. Each
// cube is built in a child process of its own (this program again), so the
// peak memory printed is the build's. The goal: both builds of about the
// same time and memory, as only the cells that hold rows take room.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/cube_bench.h"
#include "builtins/builtins.h"
#include "platform/fib/client_library.h"
#include "platform/fib/database.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000;

void MakeFacts(const std::string& path, int values) {
  bench::CreateDatabase(path);
  quaver::TpFIBDatabase database;
  bench::Attach(database, path);
  bench::RunStatement(database, "CREATE TABLE FACTS (A INTEGER, B INTEGER, C INTEGER, QUANTITY INTEGER)");
  const std::string n = std::to_string(values);
  bench::RunStatement(database, "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kRows) +
                                    ") DO BEGIN INSERT INTO FACTS VALUES (MOD(:I, " + n + "), MOD(:I * 7, " + n +
                                    "), MOD(:I * 13, " + n + "), MOD(:I * 31, 97)); I = I + 1; END END");
  database.Close();
}

// The child's work: the cube of the facts with ten measures of QUANTITY.
void BuildCube(const std::string& path, const std::string& file) {
  quaver::RegisterBuiltins();
  quaver::TpFIBDatabase database;
  bench::Attach(database, path);
  std::string settings = "D[0] = 'FieldName=A'; D[1] = 'FieldName=B'; D[2] = 'FieldName=C';";
  const char* const calcTypes[] = {"ctSumma", "ctCount",  "ctAverage",   "ctMax",       "ctMin",
                                   "ctMedian", "ctVariance", "ctDeviation", "ct1stQuartile", "ct3rdQuartile"};
  for (int m = 0; m < 10; ++m)
    settings += " M[" + std::to_string(m) + "] = 'FieldName=QUANTITY; CalcType=" + calcTypes[m] + "';";
  bench::BuildCubeInBlock(database, file, settings, "SELECT * FROM FACTS");
  database.Close();
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "--build") == 0) {
      BuildCube(argv[2], argv[3]);
      return 0;
    }
    const bench::BenchDir dir(QUAVER_BENCH_FBROOT);
    std::printf("%d rows, three dimensions, ten measures\n", kRows);
    double peaks[2] = {};
    int at = 0;
    for (int values : {99, 101}) {
      const std::string database = dir.File("facts" + std::to_string(values) + ".fdb");
      const std::string file = dir.File("facts" + std::to_string(values) + ".cube");
      MakeFacts(database, values);
      const bench::TChildRun run = bench::RunChild({"/proc/self/exe", "--build", database, file});
      peaks[at++] = run.PeakMegabytes;
      std::printf("%d values a dimension: %.2f s, peak %.1f MB, file %.1f KB\n", values, run.Seconds,
                  run.PeakMegabytes, static_cast<double>(fs::file_size(file)) / 1024.0);
    }
    std::printf("peak ratio:  %.2f (goal: a few at most)\n", peaks[0] / peaks[1]);
    quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
