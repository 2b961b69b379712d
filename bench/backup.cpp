// vlmc_BackupDatabase with a callback block (so every verbose line runs a
// block) against gbak -b -v -se service_mgr on the same database of 500 MB
// unless a size in MB is given. Prints the wall times and the ratio; the
// goal is at most 1.1.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/os/process.h"
#include "bench/fb_bench.h"
#include "platform/rtl/exceptions.h"

namespace {

using bench::Clock;
using bench::Seconds;
namespace fs = std::filesystem;

// Rows of about 1 KB of mixed columns, with an index, until the file has
// the size.
void MakeDatabase(const std::string& path, size_t megabytes) {
  quaver::TpFIBDatabase database;
  database.DBName = path;
  database.DBParams.Add("USER 'SYSDBA'");
  database.DBParams.Add("PAGE_SIZE 8192");
  database.CreateDatabase();
  auto run = [&](const std::string& sql) { bench::RunStatement(database, sql); };
  run("CREATE TABLE FACTS (ID INTEGER NOT NULL PRIMARY KEY, AMOUNT NUMERIC(15,2), NOTE VARCHAR(1000), "
      "MADE TIMESTAMP)");
  for (int batch = 0; fs::file_size(path) < megabytes * 1024 * 1024; ++batch)
    run("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 50000) DO BEGIN "
        "INSERT INTO FACTS VALUES (" + std::to_string(batch) + " * 50000 + :I, :I * 1.25, "
        "LPAD(:I, 900, 'note '), DATEADD(:I SECOND TO TIMESTAMP '2020-01-01 00:00:00')); I = I + 1; END END");
  database.Close();
}

double BlockBackup(const std::string& path, const std::string& backup, int& lines) {
  quaver::TVLMBlock block;
  block.OnError = [](quaver::TVLMBlock&, quaver::TVLMProcStatement*, const quaver::Exception& e, bool) {
    std::fprintf(stderr, "block failed: %s\n", e.Message().c_str());
  };
  block.OnProgress = [&lines](quaver::TVLMBlock&, const std::string&) { ++lines; };
  block.SetText("EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN R = vlmc_BackupDatabase('" + path + "', '" +
                backup + "', 'USER=SYSDBA', 'EXECUTE VLMBLOCK (L VARCHAR(32000)) AS BEGIN vlmc_Progress(L); END');"
                " IF (R IS NOT NULL) THEN vlmc_Progress('failed: ' || R); END");
  block.Prepare();
  const auto start = Clock::now();
  block.Execute();
  return Seconds(start);
}

double GbakBackup(const std::string& path, const std::string& backup) {
  quaver::ProcessOptions options;
  options.CommandLine = "gbak -b -v -se service_mgr -user SYSDBA " + path + " " + backup;
  options.UseInterpreter = false;
  options.MergeOutput = true;
  std::string last;
  options.OnOutput = [&last](quaver::TOutputStream, std::string_view bytes) { last = std::string(bytes); };
  const auto start = Clock::now();
  const quaver::ProcessResult result = quaver::RunProcess(options);
  const double seconds = Seconds(start);
  // Debian's gbak may crash on its way out after a finished backup.
  if (result.ExitCode != 0 && last.find("committing, and finishing") == std::string::npos)
    std::fprintf(stderr, "gbak failed (%d): %s\n", result.ExitCode, last.c_str());
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  const bench::BenchDir dir(QUAVER_BENCH_FBROOT);
  quaver::RegisterBuiltins();
  const std::string path = dir.File("big.fdb");
  MakeDatabase(path, megabytes);
  std::printf("database:        %.0f MB\n", static_cast<double>(fs::file_size(path)) / 1048576.0);
  // A warm cache for both.
  GbakBackup(path, dir.File("warm.fbk"));
  int lines = 0;
  const double block = BlockBackup(path, dir.File("block.fbk"), lines);
  const double gbak = GbakBackup(path, dir.File("gbak.fbk"));
  std::printf("vlmc_BackupDatabase: %.3f s (%d lines to the callback block)\n", block, lines);
  std::printf("gbak -se service_mgr: %.3f s\n", gbak);
  std::printf("ratio:           %.2f (goal <= 1.1)\n", block / gbak);
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  return 0;
}
