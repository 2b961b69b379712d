// What the database benchmarks share: a fresh embedded database in a
// directory of their own, isql-fb runs, wall times and the peak memory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/reserved_words.h"
#include "extract/fib_extract.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/os/process.h"

namespace bench {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

inline double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The peak resident memory of this process in MB.
inline double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A finished child process: its wall time, its own peak resident memory and
// its CPU time (user and system).
struct TChildRun {
  double Seconds = 0;
  double PeakMegabytes = 0;
  double CpuSeconds = 0;
};

// Runs the program (found on PATH) with its arguments, standard output to
// /dev/null, and waits for it; a failure to start or an exit code other
// than the expected one raises.
inline TChildRun RunChild(const std::vector<std::string>& arguments, int expectedExit = 0) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int failure = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) throw std::runtime_error("cannot start " + arguments[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto cpu = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  const TChildRun run{Seconds(start), static_cast<double>(usage.ru_maxrss) / 1024.0,
                      cpu(usage.ru_utime) + cpu(usage.ru_stime)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedExit) throw std::runtime_error(arguments[0] + " failed");
  return run;
}

// isql-fb as SYSDBA in UTF8 with the arguments, run as a child of its own.
inline TChildRun IsqlChild(std::vector<std::string> arguments, int expectedExit = 0) {
  arguments.insert(arguments.begin(), {"isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA"});
  return RunChild(arguments, expectedExit);
}

// isql-fb as SYSDBA in UTF8; its output is dropped.
inline quaver::ProcessResult Isql(const std::string& arguments) {
  quaver::ProcessOptions options;
  options.CommandLine = "isql-fb -q -ch UTF8 -user SYSDBA " + arguments;
  options.UseInterpreter = false;
  options.CaptureLimit = 1;
  return quaver::RunProcess(options);
}

// A directory under the system's temporary directory, removed at the end.
class BenchDir {
 public:
  explicit BenchDir(const char* fbroot) : path_(fs::temp_directory_path() / ("quaver-bench-" + std::to_string(getpid()))) {
    if (!std::getenv("FIREBIRD")) setenv("FIREBIRD", fbroot, 1);
    fs::create_directories(path_);
  }
  ~BenchDir() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Creates an empty UTF8 database, detached.
inline void CreateDatabase(const std::string& path) {
  quaver::TpFIBDatabase create;
  create.DBName = path;
  create.DBParams.Add("USER 'SYSDBA'");
  create.DBParams.Add("PAGE_SIZE 8192");
  create.DBParams.Add("DEFAULT CHARACTER SET UTF8");
  create.CreateDatabase();
  create.Close();
}

// Runs a statement in a transaction of its own and commits it.
inline void RunStatement(quaver::TpFIBDatabase& database, const std::string& sql) {
  quaver::TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  quaver::TFIBQuery query;
  query.SetTransaction(&transaction);
  query.SetSQL(sql);
  query.ExecuteImmediate();
  transaction.Commit();
}

// Attaches as SYSDBA in UTF8.
inline void Attach(quaver::TpFIBDatabase& database, const std::string& path) {
  database.DBName = path;
  database.DBParams.Add("user_name=SYSDBA");
  database.DBParams.Add("lc_ctype=UTF8");
  database.Open();
}

// Extracts every object (and, with data, every table's data) of the
// database into the file; the wall time in seconds.
inline double TimeExtraction(const std::string& databasePath, const std::string& file, bool data = true) {
  const Clock::time_point start = Clock::now();
  quaver::TpFIBDatabase connection;
  Attach(connection, databasePath);
  quaver::TpFIBExtract extract;
  extract.SetDatabase(&connection);
  extract.SetFileName(file);
  quaver::BuildReservedWords(extract.KeyWords);
  for (int kind = 0; kind < quaver::ExtractListKinds; ++kind) extract.SetExtractAll(kind, data || kind != quaver::eoData);
  extract.Extract();
  connection.Close();
  return Seconds(start);
}

// The extraction of TimeExtraction in a child process (this program again,
// started with "--extract" or "--extract-metadata"), so that the peak memory
// is the extraction's own.
inline TChildRun ExtractInChild(const std::string& database, const std::string& file, bool data = true) {
  return RunChild({"/proc/self/exe", data ? "--extract" : "--extract-metadata", database, file});
}

// Called first in main: when this process is such a child, it extracts and
// the answer is true.
inline bool RunsAsExtractionChild(int argc, char** argv) {
  if (argc != 4) return false;
  const std::string mode = argv[1];
  if (mode != "--extract" && mode != "--extract-metadata") return false;
  TimeExtraction(argv[2], argv[3], mode == "--extract");
  return true;
}

}  // namespace bench
