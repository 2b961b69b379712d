// A script file of 100,000 literal INSERT statements and a COMMIT, run
// through libquaver.so as a host runs it (Connect, ExecScriptFile, its
// callbacks) and by isql-fb -i, each on a fresh copy of one empty database,
// the two alternately. Prints every pair, the medians of the wall and CPU
// times and their ratios (the goal is 0.7 or less), and the peak memory of
// this process and of the largest isql-fb.
//
// Run from the build directory: bench/script_insert [rows] [rounds] [library]
// (the library defaults to this build's libquaver.so).
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "bench/fb_bench.h"
#include "bench/library_host.h"
#include "platform/fib/client_library.h"

namespace {

using bench::TQuaver;

// Shared by every round and never reset, so one script error in any round makes the whole run exit
// with 1.
int errors = 0;

// Only the first error is printed: a script failing on each of its 100,000 rows would otherwise
// flood stderr and distort the timing.
int32_t OnError(const char*, const char* message) {
  if (++errors == 1) std::fprintf(stderr, "script error: %s\n", message);
  return 0;
}
int32_t OnBefore(const char*, const char*) { return 0; }
int32_t OnAfter(const char*, int32_t) { return 0; }
int32_t OnConnectError(const char* message) {
  std::fprintf(stderr, "connect error: %s\n", message);
  return 0;
}

// Row 1234 becomes (1234, 'name 1234', 234.5). The single COMMIT at the end leaves all rows to one
// transaction, and the stream closes on return, so the file is complete before anything reads it.
void WriteScript(const std::string& path, int rows) {
  std::ofstream script(path);
  for (int i = 1; i <= rows; ++i)
    script << "INSERT INTO T (A, B, C) VALUES (" << i << ", 'name " << i << "', " << i % 1000 << ".5);\n";
  script << "COMMIT;\n";
}

// User plus system time, accumulated since the process began, so callers subtract an earlier
// reading. RUSAGE_CHILDREN covers only children that have ended and been waited for.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct TTimes {
  double Wall = 0;
  double Cpu = 0;
};

// Connecting and disconnecting are inside the measured time, because isql-fb also attaches and
// detaches within its own run.
TTimes RunQuaver(const TQuaver& quaver, const std::string& database, const std::string& script) {
  const double cpu = CpuSeconds(RUSAGE_SELF);
  const bench::Clock::time_point started = bench::Clock::now();
  // The same user and character set as the isql-fb command line, so that both sides do the same
  // work.
  const std::string params = "db_name=" + database + ";user_name=SYSDBA;lc_ctype=UTF8";
  if (quaver.Connect(params.c_str(), OnConnectError) != 0) throw std::runtime_error("cannot connect");
  quaver.ExecScriptFile(script.c_str(), OnError, OnBefore, OnAfter);
  quaver.Disconnect();
  return {bench::Seconds(started), CpuSeconds(RUSAGE_SELF) - cpu};
}

// GNU time reports the peak of isql-fb itself: this process's own rusage
// of children would count the memory a spawned child shares at first.
TTimes RunIsql(const std::string& database, const std::string& script, double& peakMegabytes) {
  // Without GNU time isql-fb runs bare, the peak is left untouched and main prints it as 0.0 MB.
  const bool timed = bench::fs::exists("/usr/bin/time");
  quaver::ProcessOptions options;
  options.CommandLine = std::string(timed ? "/usr/bin/time -f %M " : "") +
                        "isql-fb -q -b -ch UTF8 -user SYSDBA -i " + script + " " + database;
  options.UseInterpreter = false;
  const double cpu = CpuSeconds(RUSAGE_CHILDREN);
  const bench::Clock::time_point started = bench::Clock::now();
  const quaver::ProcessResult result = quaver::RunProcess(options);
  const TTimes times{bench::Seconds(started), CpuSeconds(RUSAGE_CHILDREN) - cpu};
  if (result.ExitCode != 0) throw std::runtime_error("isql-fb failed: " + result.Err);
  if (timed) {
    // GNU time writes its %M figure, in kilobytes, as the last line of stderr. Starting at size -
    // 2 steps over the closing newline: in "warn\n51200\n" the search finds the newline at 4, and
    // the number read from 5 is 51200, or 50 MB. With no earlier newline the text is read from its
    // start.
    const size_t line = result.Err.find_last_of('\n', result.Err.size() - 2);
    const double kilobytes = std::atof(result.Err.c_str() + (line == std::string::npos ? 0 : line + 1));
    peakMegabytes = std::max(peakMegabytes, kilobytes / 1024.0);
  }
  return times;
}

// With headings off the count is the first thing printed, and atol skips the blank space before
// it. Output without a number gives 0, which main then rejects as missing rows.
long RowCount(const std::string& database) {
  quaver::ProcessOptions options;
  options.CommandLine = "isql-fb -q -user SYSDBA " + database;
  options.UseInterpreter = false;
  options.Input = "SET HEADING OFF;\nSELECT COUNT(*) FROM T;\n";
  return std::atol(quaver::RunProcess(options).Out.c_str());
}

// Takes a copy because it sorts. The list must hold at least one value; an even count averages the
// middle two, so 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string library = argc > 3 ? argv[3] : QUAVER_BENCH_BUILD_DIR "/libquaver.so";
  bench::BenchDir dir(QUAVER_BENCH_FBROOT);
  try {
    const TQuaver quaver = bench::LoadQuaver(library);
    const std::string empty = dir.File("empty.fdb");
    bench::CreateDatabase(empty);
    {
      quaver::TpFIBDatabase database;
      bench::Attach(database, empty);
      quaver::TFIBTransaction transaction;
      transaction.SetDefaultDatabase(&database);
      transaction.StartTransaction();
      quaver::TFIBQuery query;
      query.SetTransaction(&transaction);
      query.SetSQL("CREATE TABLE T (A INTEGER, B VARCHAR(20), C NUMERIC(15,2))");
      query.ExecuteImmediate();
      // The table must be committed and the database closed before the file is copied, or the
      // copies might lack it.
      transaction.Commit();
      database.Close();
    }
    const std::string script = dir.File("insert.sql");
    WriteScript(script, rows);
    std::vector<double> ourWall, ourCpu, theirWall, theirCpu;
    double isqlPeak = 0;
    for (int round = 0; round < rounds; ++round) {
      const std::string mine = dir.File("mine.fdb");
      const std::string theirs = dir.File("theirs.fdb");
      // Both names are reused each round; overwriting puts the empty table back, so the row count
      // starts from zero again.
      bench::fs::copy_file(empty, mine, bench::fs::copy_options::overwrite_existing);
      bench::fs::copy_file(empty, theirs, bench::fs::copy_options::overwrite_existing);
      const TTimes ours = RunQuaver(quaver, mine, script);
      const TTimes isql = RunIsql(theirs, script, isqlPeak);
      // Counted outside the timed parts, so that a run which lost rows cannot pass as a fast one.
      if (RowCount(mine) != rows || RowCount(theirs) != rows) throw std::runtime_error("rows missing");
      std::printf("round %d: library %.3f s wall %.3f s CPU, isql-fb %.3f s wall %.3f s CPU\n", round + 1, ours.Wall,
                  ours.Cpu, isql.Wall, isql.Cpu);
      ourWall.push_back(ours.Wall);
      ourCpu.push_back(ours.Cpu);
      theirWall.push_back(isql.Wall);
      theirCpu.push_back(isql.Cpu);
    }
    std::printf("medians: library %.3f s wall %.3f s CPU, isql-fb %.3f s wall %.3f s CPU\n", Median(ourWall),
                Median(ourCpu), Median(theirWall), Median(theirCpu));
    // Below 1 the library is the faster: 1.4 s against 2.0 s prints 0.70. The goal is only printed
    // and does not affect the exit status.
    std::printf("ratios:  %.2f wall, %.2f CPU (goal <= 0.7)\n", Median(ourWall) / Median(theirWall),
                Median(ourCpu) / Median(theirCpu));
    std::printf("peak:    library %.1f MB, isql-fb %.1f MB\n", bench::PeakMegabytes(), isqlPeak);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  // Runs after the try block, when the database, transaction and query objects are already
  // destroyed.
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  return errors == 0 ? 0 : 1;
}
