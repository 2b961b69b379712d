// Data extraction against its peer on the same tables: isql-fb -x for the
// metadata plus isql-fb selecting every row to a file. Two tables of
// 200,000 rows in all (the count can be given as the first argument), a
// fifth of them with a blob; the extraction runs in a child process, so its
// peak memory is its own, and is repeated on half the rows to show that
// memory stays flat as the tables grow.
// Prints the median times and ratio of alternating pairs (goal: at most 1.0)
// and the peak memory of each side.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

constexpr int kRounds = 3;

struct TTimes {
  double Peer = 0;
  double Extract = 0;
  double Ratio = 0;
  double PeerPeak = 0;
  double ExtractPeak = 0;
};

TTimes Measure(const BenchDir& dir, int rows, int rounds) {
  const std::string database = dir.File("bench" + std::to_string(rows) + ".fdb");
  CreateDatabase(database);
  std::ofstream(dir.File("schema.sql")) << Schema(rows);
  Isql("-b -i " + dir.File("schema.sql") + " " + database);
  std::ofstream(dir.File("select.sql")) << "SET BLOB ALL;\nSELECT * FROM ORDERS;\nSELECT * FROM NOTES;\n";

  std::vector<double> peer, extract, ratios, peerPeaks, extractPeaks;
  for (int round = 0; round < rounds; ++round) {
    const TChildRun metadata = IsqlChild({"-x", "-o", dir.File("isql.sql"), database});
    const TChildRun select = IsqlChild({"-o", dir.File("rows.txt"), "-i", dir.File("select.sql"), database});
    const TChildRun extraction = ExtractInChild(database, dir.File("extract.sql"));
    peer.push_back(metadata.Seconds + select.Seconds);
    extract.push_back(extraction.Seconds);
    ratios.push_back(extract.back() / peer.back());
    peerPeaks.push_back(std::max(metadata.PeakMegabytes, select.PeakMegabytes));
    extractPeaks.push_back(extraction.PeakMegabytes);
  }
  return {Median(peer), Median(extract), Median(ratios), Median(peerPeaks), Median(extractPeaks)};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (RunsAsExtractionChild(argc, argv)) return 0;
    const int rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200000;
    const BenchDir dir(QUAVER_BENCH_FBROOT);
    const TTimes half = Measure(dir, rows / 2, 1);
    const TTimes full = Measure(dir, rows, kRounds);
    std::printf("%d rows, a fifth with a blob\nisql-fb -x and selects: %.2f s, peak %.1f MB\n"
                "extraction: %.2f s, peak %.1f MB\nratio: %.2f (median of %d pairs)\n",
                rows, full.Peer, full.PeerPeak, full.Extract, full.ExtractPeak, full.Ratio, kRounds);
    std::printf("(%d rows: ratio %.2f, extraction peak %.1f MB)\n", rows / 2, half.Ratio, half.ExtractPeak);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
