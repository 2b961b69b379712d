// A script file of 8,000 literal INSERT statements run through libquaver.so
// by a host that holds SIGINT and SIGTERM, with no stop signal pending and
// with one pending (the host chose to go on), the two alternately, each in
// a fresh table. Prints every pair, the medians and their ratio (the goal
// is 1: a pending signal the run knows of costs nothing per statement).
//
// Run from the build directory: bench/held_signal [rows] [rounds]
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "bench/fb_bench.h"
#include "bench/library_host.h"
#include "platform/fib/client_library.h"
#include "platform/os/shutdown_signals.h"

namespace {

int errors = 0;

int32_t OnError(const char*, const char* message) {
  if (++errors == 1) std::fprintf(stderr, "script error: %s\n", message);
  return 0;
}

// The table is made anew for each run, so both runs insert alike.
void WriteScripts(const std::string& dir, int rows) {
  std::ofstream inserts(dir + "/inserts.sql");
  inserts << "RECREATE TABLE T (A INTEGER, B VARCHAR(20));\nCOMMIT;\n";
  for (int i = 1; i <= rows; ++i) inserts << "INSERT INTO T VALUES (" << i << ", 'row " << i << "');\n";
  inserts << "COMMIT;\n";
}

double RunInserts(const bench::TQuaver& quaver, const std::string& params, const std::string& script) {
  const bench::Clock::time_point started = bench::Clock::now();
  if (quaver.Connect(params.c_str(), nullptr) != 0) throw std::runtime_error("cannot connect");
  quaver.ExecScriptFile(script.c_str(), OnError, nullptr, nullptr);
  return bench::Seconds(started);
}

double MedianOf(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 8000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  quaver::HoldShutdownSignals();
  bench::BenchDir dir(QUAVER_BENCH_FBROOT);
  try {
    const bench::TQuaver quaver = bench::LoadQuaver(QUAVER_BENCH_BUILD_DIR "/libquaver.so");
    const std::string database = dir.File("held.fdb");
    bench::CreateDatabase(database);
    WriteScripts(dir.File(""), rows);
    const std::string params = "db_name=" + database + ";user_name=SYSDBA";
    const std::string script = dir.File("inserts.sql");
    std::vector<double> quiet, pending;
    for (int round = 0; round < rounds; ++round) {
      quiet.push_back(RunInserts(quaver, params, script));
      kill(getpid(), SIGTERM);
      pending.push_back(RunInserts(quaver, params, script));
      quaver::TakePendingShutdownSignal();
      std::printf("round %d: none pending %.3f s, one pending %.3f s\n", round + 1, quiet.back(), pending.back());
    }
    std::printf("medians: none pending %.3f s, one pending %.3f s, ratio %.2f (goal 1)\n", MedianOf(quiet),
                MedianOf(pending), MedianOf(pending) / MedianOf(quiet));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  return errors == 0 ? 0 : 1;
}
