// A FOR SELECT over 100,000 SQLite rows read through the block's ODBC
// connection, against its peer: the sqlite3 tool writing the same rows as
// CSV. Prints both times and their ratio (the goal is 2.0 or less).
//
// Run from the build directory: bench/odbc_read. The SQLite ODBC driver is
// registered in a private driver list in a temporary directory.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/block_bench.h"

namespace quaver {
namespace {

constexpr int kRows = 100000;
constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

std::string ClientBlock(const std::string& file) {
  return "EXECUTE VLMBLOCK RETURNS (N INTEGER, S DOUBLE PRECISION) AS\n"
         "DECLARE VARIABLE C VARIANT; DECLARE VARIABLE ID INTEGER; DECLARE VARIABLE NAME VARCHAR(40);\n"
         "DECLARE VARIABLE AMOUNT DOUBLE PRECISION;\n"
         "BEGIN\n"
         "  N = 0; S = 0;\n"
         "  C = vlmc_CreateConnection(__ctODBC, 'Driver=BENCH_SQLITE3;Database=" + file + "');\n"
         "  USE C;\n"
         "  FOR SELECT ID, NAME, AMOUNT FROM T INTO :ID, :NAME, :AMOUNT DO\n"
         "  BEGIN\n"
         "    N = N + 1; S = S + AMOUNT;\n"
         "  END\n"
         "  SUSPEND;\n"
         "END";
}

int Run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace
}  // namespace quaver

int main() {
  using namespace quaver;
  char dir[] = "/tmp/odbc-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string file = std::string(dir) + "/rows.sqlite";
  std::ofstream(std::string(dir) + "/odbcinst.ini") << "[BENCH_SQLITE3]\nDriver=" << kDriver << "\n";
  setenv("ODBCSYSINI", dir, 1);
  if (Run("sqlite3 " + file + " \"CREATE TABLE T (ID INTEGER, NAME VARCHAR(40), AMOUNT DOUBLE);"
          " WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(kRows) +
          ") INSERT INTO T SELECT x, 'name ' || x, x * 0.25 FROM c;\"") != 0)
    return 1;
  RegisterBuiltins();
  auto started = std::chrono::steady_clock::now();
  const std::string client = RunClientBlock(ClientBlock(file).c_str());
  const double clientSeconds = Seconds(started);
  started = std::chrono::steady_clock::now();
  const int peer = Run("sqlite3 -csv " + file + " 'SELECT ID, NAME, AMOUNT FROM T' > " + dir + "/rows.csv");
  const double peerSeconds = Seconds(started);
  std::filesystem::remove_all(dir);
  if (peer != 0) return 1;
  std::printf("block FOR SELECT over ODBC: %.3f s  (%s)\n", clientSeconds, client.c_str());
  std::printf("sqlite3 -csv:               %.3f s\n", peerSeconds);
  std::printf("ratio:                      %.2f (goal <= 2.0)\n", clientSeconds / peerSeconds);
  return 0;
}
