// Data extraction against its peer on the same tables: isql-fb -x for the
// metadata plus isql-fb selecting every row to /dev/null. Two tables of
// 200,000 rows in all (the count can be given as the first argument), a
// fifth of them with a blob; the run is repeated on half the rows to show
// that memory stays flat as the tables grow.
// Prints the wall times, their ratio (goal: at most 1.0) and the peak memory.
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/fb_bench.h"

namespace {

using namespace bench;

std::string Schema(int rows) {
  return "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), AMOUNT NUMERIC(18,4),\n"
         "  RATE DOUBLE PRECISION, CREATED TIMESTAMP, OK BOOLEAN);\n"
         "CREATE TABLE NOTES (ID INTEGER NOT NULL PRIMARY KEY, NOTE BLOB SUB_TYPE TEXT);\n"
         "SET TERM ^;\n"
         "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
         "  WHILE (I < " + std::to_string(rows * 4 / 5) + ") DO BEGIN\n"
         "    INSERT INTO ORDERS VALUES (:I, 'Customer ''' || :I || '''', :I * 1.2345, :I / 7.0,\n"
         "      DATEADD(:I SECOND TO TIMESTAMP '2020-01-01 00:00:00.1234'), MOD(:I, 2) = 0);\n"
         "    I = I + 1; END\n"
         "  I = 0;\n"
         "  WHILE (I < " + std::to_string(rows / 5) + ") DO BEGIN\n"
         "    INSERT INTO NOTES VALUES (:I, 'Note ' || :I || ' ' || LPAD('', MOD(:I, 2000), 'x'));\n"
         "    I = I + 1; END\n"
         "END^\nSET TERM ;^\nCOMMIT;\n";
}

struct TTimes {
  double Peer = 0;
  double Extract = 0;
};

TTimes Measure(const BenchDir& dir, int rows) {
  const std::string database = dir.File("bench" + std::to_string(rows) + ".fdb");
  CreateDatabase(database);
  std::ofstream(dir.File("schema.sql")) << Schema(rows);
  Isql("-b -i " + dir.File("schema.sql") + " " + database);
  std::ofstream(dir.File("select.sql")) << "SET BLOB ALL;\nSELECT * FROM ORDERS;\nSELECT * FROM NOTES;\n";

  TTimes times;
  const Clock::time_point peerStart = Clock::now();
  Isql("-x -o /dev/null " + database);
  Isql("-o /dev/null -i " + dir.File("select.sql") + " " + database);
  times.Peer = Seconds(peerStart);

  times.Extract = TimeExtraction(database, dir.File("extract.sql"));
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200000;
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  try {
    const TTimes half = Measure(dir, rows / 2);
    const double halfPeak = PeakMegabytes();
    const TTimes full = Measure(dir, rows);
    std::printf("%d rows, a fifth with a blob\nisql-fb -x and selects: %.2f s\nextraction: %.2f s\nratio: %.2f\n"
                "peak memory after %d rows: %.1f MB, after %d rows: %.1f MB\n",
                rows, full.Peer, full.Extract, full.Extract / full.Peer, rows / 2, halfPeak, rows,
                PeakMegabytes());
    std::printf("(%d rows: ratio %.2f)\n", rows / 2, half.Extract / half.Peer);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
