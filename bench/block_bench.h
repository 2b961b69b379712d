// What the block benchmarks share: a client block run on its own and an
// EXECUTE BLOCK peer run on a fresh embedded database, timed in alternate
// rounds; both give the values of their SUSPEND.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"

namespace quaver {

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline std::string RunClientBlock(const char* text) {
  TVLMBlock block;
  std::string result;
  block.OnSuspend = [&result](TVLMBlock& sender) {
    for (TVar* var : sender.OutputVars()) result += VarToStr(var->Value()) + " ";
  };
  block.SetText(text);
  block.Prepare();
  block.Execute();
  return result;
}

// Runs the block in a child process of its own, so that its peak memory is
// its own; the wall time, what the block returned and the child's peak
// resident memory in bytes.
inline double RunBlockInChild(const std::string& text, std::string& output, long long& peakBytes) {
  int ends[2];
  if (pipe(ends) != 0) return 0;
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    const std::string result = RunClientBlock(text.c_str());
    if (write(ends[1], result.data(), result.size()) < 0) _exit(1);
    _exit(0);
  }
  close(ends[1]);
  output.clear();
  char buffer[256];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(got));
  close(ends[0]);
  rusage usage{};
  wait4(child, nullptr, 0, &usage);
  peakBytes = usage.ru_maxrss * 1024LL;
  return Seconds(started);
}

// A fresh embedded database on which the EXECUTE BLOCK peers run; the
// database goes when the object does.
class TPeerDatabase {
 public:
  explicit TPeerDatabase(const std::string& path) {
    database_.DBName = path;
    database_.SQLDialect = 3;
    database_.DBParams.Add("USER 'SYSDBA'");
    database_.DBParams.Add("PAGE_SIZE 8192");
    database_.CreateDatabase();
  }
  ~TPeerDatabase() { database_.DropDatabase(); }
  TPeerDatabase(const TPeerDatabase&) = delete;
  TPeerDatabase& operator=(const TPeerDatabase&) = delete;

  // Runs the block in a transaction of its own and gives its two values.
  std::string Run(const char* text) {
    TFIBTransaction transaction;
    transaction.SetDefaultDatabase(&database_);
    transaction.StartTransaction();
    TFIBQuery query;
    query.SetTransaction(&transaction);
    query.SetSQL(text);
    query.ExecQuery();
    const std::string result = query.Fields(0).AsString() + " " + query.Fields(1).AsString() + " ";
    query.Close();
    transaction.Commit();
    return result;
  }

 private:
  TpFIBDatabase database_;
};

// One loop shape: a client block, its EXECUTE BLOCK peer (none: the client
// block is timed against the goal in seconds) and the goal.
struct TBlockShape {
  const char* Name;
  const char* Client;
  const char* Server;
  double Goal;
};

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Runs every shape's client block and peer in turn, kRounds times, on one
// database opened beforehand (so that neither side pays for it), and prints
// the median times and the median of the pairs' ratios; with the argument
// "client" only the client blocks run, once (for profiling), and a number
// after it picks one shape (from 1).
inline int RunBlockShapes(int argc, char** argv, const std::vector<TBlockShape>& shapes) {
  constexpr int kRounds = 5;
  char dir[] = "/tmp/block-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  RegisterBuiltins();
  const bool clientOnly = argc > 1 && std::string(argv[1]) == "client";
  {
    TPeerDatabase peer(std::string(dir) + "/peer.fdb");
    const size_t picked = clientOnly && argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
      if (picked != 0 && picked != i + 1) continue;
      const TBlockShape& shape = shapes[i];
      std::vector<double> clientTimes, serverTimes, ratios;
      std::string client, server;
      for (int round = 0; round < (clientOnly ? 1 : kRounds); ++round) {
        auto started = std::chrono::steady_clock::now();
        client = RunClientBlock(shape.Client);
        clientTimes.push_back(Seconds(started));
        if (clientOnly || !shape.Server) continue;
        started = std::chrono::steady_clock::now();
        server = peer.Run(shape.Server);
        serverTimes.push_back(Seconds(started));
        ratios.push_back(clientTimes.back() / serverTimes.back());
      }
      if (*shape.Name) std::printf("%s\n", shape.Name);
      std::printf("  client block:   %.3f s  (%s)\n", Median(clientTimes), client.c_str());
      if (clientOnly) continue;
      if (!shape.Server) {
        std::printf("  goal:           <= %.1f s\n", shape.Goal);
        continue;
      }
      std::printf("  EXECUTE BLOCK:  %.3f s  (%s)\n", Median(serverTimes), server.c_str());
      std::printf("  ratio:          %.2f (median of %d pairs; goal <= %.1f)\n", Median(ratios), kRounds, shape.Goal);
    }
  }
  TFIBClientLibrary::ShutdownDefaultLibrary();
  std::filesystem::remove_all(dir);
  return 0;
}

// One shape under no name.
inline int RunBlockBenchmark(int argc, char** argv, const char* clientBlock, const char* serverBlock, double goal) {
  return RunBlockShapes(argc, argv, {{"", clientBlock, serverBlock, goal}});
}

}  // namespace quaver
