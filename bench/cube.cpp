// vlmc_BuildCube over 1,000,000 fact rows (unless a count is given): three
// dimensions, one a date wrapped to months, and two measures (sum and
// average), against the embedded server's SELECT grouped by the same three
// dimensions. Prints the wall times and the ratio; the goal is at most 2.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/cube_bench.h"
#include "builtins/builtins.h"
#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"

namespace {

using bench::Clock;
using bench::Seconds;
namespace fs = std::filesystem;

// Every column is computed from I, so each run builds the same facts. Row 13 gets Region 1,
// Product 41 (91 mod 50), 14 January 2021, amount 4.03 and quantity 13. The 1461 days span 2021 to
// 2024, which is 48 months. Region and product form 300 pairs, so a million rows make 14,400
// groups.
void MakeFacts(quaver::TpFIBDatabase& database, long rows) {
  bench::RunStatement(database, "CREATE TABLE FACTS (REGION VARCHAR(20), PRODUCT VARCHAR(20), SOLD TIMESTAMP, "
                                "AMOUNT NUMERIC(15,2), QUANTITY INTEGER)");
  bench::RunStatement(database,
                      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(rows) +
                          ") DO BEGIN INSERT INTO FACTS VALUES ('Region ' || MOD(:I, 12), 'Product ' || MOD(:I * 7, 50), "
                          "DATEADD(MOD(:I, 1461) DAY TO TIMESTAMP '2021-01-01 08:00:00'), MOD(:I * 31, 100000) / 100.00, "
                          "MOD(:I, 97)); I = I + 1; END END");
}

double ServerGroups(quaver::TpFIBDatabase& database) {
  quaver::TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  quaver::TFIBQuery query;
  query.SetTransaction(&transaction);
  // Year and month are grouped together, or the same month of different years would merge. The
  // cast keeps the fraction of the average, since AVG over an INTEGER yields an integer in
  // Firebird.
  query.SetSQL("SELECT REGION, PRODUCT, EXTRACT(YEAR FROM SOLD), EXTRACT(MONTH FROM SOLD), SUM(AMOUNT), "
               "AVG(CAST(QUANTITY AS DOUBLE PRECISION)) FROM FACTS GROUP BY 1, 2, 3, 4");
  const auto start = Clock::now();
  long groups = 0;
  // Every group is fetched within the timing, so the measured time includes delivery of the whole
  // result.
  for (query.ExecQuery(); !query.Eof(); query.Next()) ++groups;
  const double seconds = Seconds(start);
  std::printf("server groups:   %ld\n", groups);
  transaction.Commit();
  return seconds;
}

// The block receives the ungrouped rows of FACTS, so the grouping is done while the cube is built
// and not by the server's SQL.
double BlockCube(quaver::TpFIBDatabase& database, const std::string& file) {
  return bench::BuildCubeInBlock(database, file,
                                 "D[0] = 'FieldName=REGION'; D[1] = 'FieldName=PRODUCT'; "
                                 "D[2] = 'FieldName=SOLD; WrapTo=wtMonths'; M[0] = 'FieldName=AMOUNT'; "
                                 "M[1] = 'FieldName=QUANTITY; CalcType=ctAverage';",
                                 "SELECT * FROM FACTS");
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  const bench::BenchDir dir(QUAVER_BENCH_FBROOT);
  quaver::RegisterBuiltins();
  // Declared outside the inner scope because they are printed after the database object is gone.
  double server = 0, cube = 0;
  {
    // The scope destroys the database object before ShutdownDefaultLibrary is called below.
    quaver::TpFIBDatabase database;
    database.DBName = dir.File("facts.fdb");
    database.DBParams.Add("USER 'SYSDBA'");
    database.DBParams.Add("PAGE_SIZE 8192");
    database.CreateDatabase();
    MakeFacts(database, rows);
    server = ServerGroups(database);
    cube = BlockCube(database, dir.File("facts.cube"));
  }
  std::printf("cube file:       %.1f KB\n", static_cast<double>(fs::file_size(dir.File("facts.cube"))) / 1024.0);
  std::printf("vlmc_BuildCube:  %.3f s\n", cube);
  std::printf("GROUP BY:        %.3f s\n", server);
  // Cube time over server time: 3 s against 2 s prints 1.50, within the goal.
  std::printf("ratio:           %.2f (goal <= 2)\n", cube / server);
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  return 0;
}
