// A million turns of a FOR loop with arithmetic, an IF and a concatenation,
// in a client block and, as its peer, in EXECUTE BLOCK on the embedded
// engine. Prints both times and their ratio (the goal is 1.0 or less).
//
// Run from the build directory: FIREBIRD=$PWD/fbroot bench/block_loop; with
// the argument "client" only the client block runs (for profiling).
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
namespace {

const char* const kClientBlock =
    "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), X DOUBLE PRECISION) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "BEGIN\n"
    "  X = 0;\n"
    "  FOR I = 1 TO 1000000 DO\n"
    "  BEGIN\n"
    "    X = X + I * 2 - 1;\n"
    "    IF (X > 1000) THEN X = X - 1000;\n"
    "    S = 'n' || I;\n"
    "  END\n"
    "  SUSPEND;\n"
    "END";

const char* const kServerBlock =
    "EXECUTE BLOCK RETURNS (S VARCHAR(100), X DOUBLE PRECISION) AS\n"
    "DECLARE I INTEGER = 1;\n"
    "BEGIN\n"
    "  X = 0;\n"
    "  WHILE (I <= 1000000) DO\n"
    "  BEGIN\n"
    "    X = X + I * 2 - 1;\n"
    "    IF (X > 1000) THEN X = X - 1000;\n"
    "    S = 'n' || I;\n"
    "    I = I + 1;\n"
    "  END\n"
    "  SUSPEND;\n"
    "END";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string RunClientBlock() {
  TVLMBlock block;
  std::string result;
  block.OnSuspend = [&result](TVLMBlock& sender) {
    for (TVar* var : sender.OutputVars()) result += VarToStr(var->Value()) + " ";
  };
  block.SetText(kClientBlock);
  block.Prepare();
  block.Execute();
  return result;
}

std::string RunServerBlock(const std::string& path) {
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
  query.SetSQL(kServerBlock);
  query.ExecQuery();
  const std::string result = query.Fields(0).AsString() + " " + query.Fields(1).AsString() + " ";
  query.Close();
  transaction.Commit();
  database.DropDatabase();
  return result;
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using namespace quaver;
  char dir[] = "/tmp/block-loop-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  RegisterBuiltins();
  auto started = std::chrono::steady_clock::now();
  const std::string client = RunClientBlock();
  const double clientSeconds = Seconds(started);
  if (argc > 1 && std::string(argv[1]) == "client") {
    std::printf("client block:   %.3f s  (%s)\n", clientSeconds, client.c_str());
    return 0;
  }
  started = std::chrono::steady_clock::now();
  const std::string server = RunServerBlock(std::string(dir) + "/peer.fdb");
  const double serverSeconds = Seconds(started);
  TFIBClientLibrary::ShutdownDefaultLibrary();
  std::filesystem::remove_all(dir);
  std::printf("client block:   %.3f s  (%s)\n", clientSeconds, client.c_str());
  std::printf("EXECUTE BLOCK:  %.3f s  (%s)\n", serverSeconds, server.c_str());
  std::printf("ratio:          %.2f (goal <= 1.0)\n", clientSeconds / serverSeconds);
  return 0;
}
