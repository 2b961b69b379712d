// Reading a DDL script whose tables each have a primary key, an index and a
// foreign key to the table before, into a structure model: at two sizes, the
// larger ten times the smaller. Each foreign key finds its target's key and
// each primary key looks for one held on its table, so the ratio of the two
// times is near 10 when those lookups cost the same whatever the number of
// keys (near 100 is quadratic).
//
// Run from the build directory: bench/script_keys [SMALL]; SMALL is the
// smaller table count (default 1000).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/script_extract.h"

namespace {

using namespace quaver;

std::string Script(int tables) {
  std::string sql;
  for (int t = 0; t < tables; ++t) {
    const std::string n = std::to_string(t);
    sql += "CREATE TABLE T" + n + " (ID INTEGER NOT NULL, PARENT INTEGER, NAME VARCHAR(60));\n";
    sql += "ALTER TABLE T" + n + " ADD CONSTRAINT PK_T" + n + " PRIMARY KEY (ID);\n";
    sql += "CREATE INDEX IX_T" + n + " ON T" + n + " (NAME);\n";
    if (t > 0)
      sql += "ALTER TABLE T" + n + " ADD CONSTRAINT FK_T" + n + " FOREIGN KEY (PARENT) REFERENCES T" +
             std::to_string(t - 1) + " (ID);\n";
  }
  return sql;
}

// Seconds to read the script; the tables read come back.
double ReadSeconds(const std::string& file, int& tables) {
  const auto start = std::chrono::steady_clock::now();
  TDBStructure structure;
  structure.Objs().IBServerOptions().SQLServerVersion = st_FireBird_3x;
  TIBScriptExtract reader;
  reader.OnErrorMessage = [](TComponent*, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
  reader.SetDBStructure(&structure);
  reader.SetScriptFileName(file);
  if (!reader.ExtractDatabase()) {
    std::fprintf(stderr, "the script did not read cleanly\n");
    std::exit(1);
  }
  tables = structure.Objs().Tables.Count();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double BestOfThree(int count, int& tables) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("script_keys_" + std::to_string(getpid()) + ".sql");
  std::ofstream(file, std::ios::binary) << Script(count);
  double best = ReadSeconds(file.string(), tables);
  for (int run = 0; run < 2; ++run) best = std::min(best, ReadSeconds(file.string(), tables));
  std::filesystem::remove(file);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  int smallTables = 0, largeTables = 0;
  const double first = BestOfThree(small, smallTables), second = BestOfThree(10 * small, largeTables);
  std::printf("%6d tables: %.3f s\n%6d tables: %.3f s\nratio: %.2f (best of three; linear is about 10)\n",
              smallTables, first, largeTables, second, second / first);
  return 0;
}
