// What the block benchmarks share: a client block run on its own and an
// EXECUTE BLOCK peer run on a fresh embedded database; both give the
// values of their SUSPEND.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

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

inline std::string RunServerBlock(const std::string& path, const char* text) {
  TpFIBDatabase database;
  database.DBName = path;
  database.SQLDialect = 3;
  database.DBParams.Add("USER 'SYSDBA'");
  database.DBParams.Add("PAGE_SIZE 8192");
  database.CreateDatabase();
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  TFIBQuery query;
  query.SetTransaction(&transaction);
  query.SetSQL(text);
  query.ExecQuery();
  const std::string result = query.Fields(0).AsString() + " " + query.Fields(1).AsString() + " ";
  query.Close();
  transaction.Commit();
  database.DropDatabase();
  return result;
}

// Runs both blocks and prints their times and ratio against the goal; with
// the argument "client" only the client block runs.
inline int RunBlockBenchmark(int argc, char** argv, const char* clientBlock, const char* serverBlock, double goal) {
  char dir[] = "/tmp/block-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  RegisterBuiltins();
  auto started = std::chrono::steady_clock::now();
  const std::string client = RunClientBlock(clientBlock);
  const double clientSeconds = Seconds(started);
  if (argc > 1 && std::string(argv[1]) == "client") {
    std::printf("client block:   %.3f s  (%s)\n", clientSeconds, client.c_str());
    return 0;
  }
  started = std::chrono::steady_clock::now();
  const std::string server = RunServerBlock(std::string(dir) + "/peer.fdb", serverBlock);
  const double serverSeconds = Seconds(started);
  TFIBClientLibrary::ShutdownDefaultLibrary();
  std::filesystem::remove_all(dir);
  std::printf("client block:   %.3f s  (%s)\n", clientSeconds, client.c_str());
  std::printf("EXECUTE BLOCK:  %.3f s  (%s)\n", serverSeconds, server.c_str());
  std::printf("ratio:          %.2f (goal <= %.1f)\n", clientSeconds / serverSeconds, goal);
  return 0;
}

}  // namespace quaver
