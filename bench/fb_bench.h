// What the database benchmarks share: a fresh embedded database in a
// directory of their own, isql-fb runs, wall times and the peak memory.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/reserved_words.h"
#include "extract/fib_extract.h"
#include "platform/fib/database.h"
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

// Attaches as SYSDBA in UTF8.
inline void Attach(quaver::TpFIBDatabase& database, const std::string& path) {
  database.DBName = path;
  database.DBParams.Add("user_name=SYSDBA");
  database.DBParams.Add("lc_ctype=UTF8");
  database.Open();
}

// Extracts every object (and every table's data) of the database into the
// file; the wall time in seconds.
inline double TimeExtraction(const std::string& databasePath, const std::string& file) {
  const Clock::time_point start = Clock::now();
  quaver::TpFIBDatabase connection;
  Attach(connection, databasePath);
  quaver::TpFIBExtract extract;
  extract.SetDatabase(&connection);
  extract.SetFileName(file);
  quaver::BuildReservedWords(extract.KeyWords);
  for (int kind = 0; kind < quaver::ExtractListKinds; ++kind) extract.SetExtractAll(kind, true);
  extract.Extract();
  connection.Close();
  return Seconds(start);
}

}  // namespace bench
