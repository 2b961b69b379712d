// A replayed data extraction with blob references against the same script
// with NULL in place of each reference: 100,000 rows of an integer, a
// NUMERIC(18,4), a double, a timestamp, a VARCHAR(40) and a text blob, a
// short blob in every tenth row, extracted with its side file and run
// through libquaver.so as a host runs it, each into a fresh copy of one
// empty database, the two alternately. Prints every pair, the median times
// and their ratio (the goal is 1.3 or less), and what a blob row costs
// beyond a NULL row in the first and in the last tenth of the script, which
// should not grow.
//
// Run from the build directory: bench/blob_replay [rows] [rounds] [library]
// (the library defaults to this build's libquaver.so).

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "bench/fb_bench.h"
#include "bench/library_host.h"
#include "platform/fib/client_library.h"

namespace {

using bench::TQuaver;

int errors = 0;
// The time of every statement's end in the current run.
std::vector<bench::Clock::time_point> statementEnds;

int32_t OnError(const char*, const char* message) {
  if (++errors == 1) std::fprintf(stderr, "script error: %s\n", message);
  return 0;
}
int32_t OnBefore(const char*, const char*) { return 0; }
int32_t OnAfter(const char*, int32_t) {
  statementEnds.push_back(bench::Clock::now());
  return 0;
}
int32_t OnConnectError(const char* message) {
  std::fprintf(stderr, "connect error: %s\n", message);
  return 0;
}

std::string Schema(int rows) {
  return "CREATE TABLE ROWS_OUT (ID INTEGER NOT NULL PRIMARY KEY, AMOUNT NUMERIC(18,4), RATE DOUBLE PRECISION,\n"
         "  CREATED TIMESTAMP, NAME VARCHAR(40), NOTE BLOB SUB_TYPE TEXT);\n"
         "SET TERM ^;\n"
         "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
         "  WHILE (I < " + std::to_string(rows) + ") DO BEGIN\n"
         "    INSERT INTO ROWS_OUT VALUES (:I, :I * 1.2345, :I / 7e0,\n"
         "      DATEADD(:I SECOND TO TIMESTAMP '2020-01-01 00:00:00.1234'), 'Name ' || :I,\n"
         "      IIF(MOD(:I, 10) = 0, 'Note ' || :I || ' with a few words', NULL));\n"
         "    I = I + 1; END\n"
         "END^\nSET TERM ;^\nCOMMIT;\n";
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The same script with NULL for every blob reference.
void WriteWithoutBlobs(const std::string& script, const std::string& path) {
  static const std::regex reference(":h[0-9A-F]+_[0-9A-F]+");
  std::ofstream(path, std::ios::binary) << std::regex_replace(ReadAll(script), reference, "NULL");
}

struct TRun {
  double Seconds = 0;
  double FirstTenth = 0;
  double LastTenth = 0;
};

// The whole run, and the time of the first and of the last tenth of its
// statements.
TRun Replay(const TQuaver& quaver, const std::string& database, const std::string& script) {
  statementEnds.clear();
  const bench::Clock::time_point started = bench::Clock::now();
  const std::string params = "db_name=" + database + ";user_name=SYSDBA;lc_ctype=UTF8";
  if (quaver.Connect(params.c_str(), OnConnectError) != 0) throw std::runtime_error("cannot connect");
  quaver.ExecScriptFile(script.c_str(), OnError, OnBefore, OnAfter);
  quaver.Disconnect();
  TRun run{bench::Seconds(started)};
  const size_t count = statementEnds.size();
  if (count < 20) throw std::runtime_error("too few statements ran");
  const auto span = [](bench::Clock::time_point from, bench::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
  };
  run.FirstTenth = span(statementEnds[count / 20], statementEnds[count / 20 + count / 10]);
  // Up to the last row: the final COMMIT writes what every row left.
  run.LastTenth = span(statementEnds[count - 2 - count / 10], statementEnds[count - 2]);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string library = argc > 3 ? argv[3] : QUAVER_BENCH_BUILD_DIR "/libquaver.so";
  bench::BenchDir dir(QUAVER_BENCH_FBROOT);
  try {
    const TQuaver quaver = bench::LoadQuaver(library);
    const std::string source = dir.File("source.fdb");
    bench::CreateDatabase(source);
    std::ofstream(dir.File("schema.sql")) << Schema(rows);
    bench::Isql("-b -i " + dir.File("schema.sql") + " " + source);
    const std::string withBlobs = dir.File("blobs.sql");
    bench::TimeExtraction(source, withBlobs);
    const std::string withNulls = dir.File("nulls.sql");
    WriteWithoutBlobs(withBlobs, withNulls);
    const std::string empty = dir.File("empty.fdb");
    bench::CreateDatabase(empty);

    std::vector<double> blobTimes, nullTimes, ratios, firstCosts, lastCosts;
    const double blobsPerTenth = rows / 100.0;
    for (int round = 0; round < rounds; ++round) {
      const std::string target = dir.File("target.fdb");
      bench::fs::copy_file(empty, target, bench::fs::copy_options::overwrite_existing);
      const TRun blobs = Replay(quaver, target, withBlobs);
      bench::fs::copy_file(empty, target, bench::fs::copy_options::overwrite_existing);
      const TRun nulls = Replay(quaver, target, withNulls);
      std::printf("round %d: with blobs %.3f s, with NULLs %.3f s\n", round + 1, blobs.Seconds, nulls.Seconds);
      blobTimes.push_back(blobs.Seconds);
      nullTimes.push_back(nulls.Seconds);
      ratios.push_back(blobs.Seconds / nulls.Seconds);
      firstCosts.push_back((blobs.FirstTenth - nulls.FirstTenth) / blobsPerTenth * 1e6);
      lastCosts.push_back((blobs.LastTenth - nulls.LastTenth) / blobsPerTenth * 1e6);
    }
    std::printf("%d rows, a blob in every tenth\n", rows);
    std::printf("medians: with blobs %.3f s, with NULLs %.3f s\n", bench::Median(blobTimes),
                bench::Median(nullTimes));
    std::printf("ratio:   %.2f (goal <= 1.3)\n", bench::Median(ratios));
    std::printf("a blob row beyond a NULL row: %.0f us in the first tenth, %.0f us in the last\n",
                bench::Median(firstCosts), bench::Median(lastCosts));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  return errors == 0 ? 0 : 1;
}
