// The table-data comparer against its peer: the two ordered full selects
// through isql-fb. Two tables of 200,000 rows (the count can be given as
// the first argument) in two databases, 1% of the rows differing by
// updates, inserts and deletes.
// Prints the wall times and their ratio; the goal is a ratio of at most 2.0.
// Then the comparison once more with the master read over WIN1252: every
// text value above ASCII is compared and written across the two sets.
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/fb_bench.h"
#include "extract/table_comparer.h"

namespace {

using namespace bench;

// Rows 0 to rows-1; in the target every hundredth row differs: a changed
// amount, a missing row or an extra one.
std::string Schema(int rows, bool target) {
  const std::string change = target ? "IIF(MOD(:I, 300) = 0, 1, 0)" : "0";
  std::string sql =
      "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(60), AMOUNT NUMERIC(18,4),\n"
      "  CREATED TIMESTAMP, NOTE BLOB SUB_TYPE TEXT);\n"
      "SET TERM ^;\n"
      "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
      "  WHILE (I < " + std::to_string(rows) + ") DO BEGIN\n";
  if (target) sql += "    IF (MOD(:I, 300) <> 100) THEN\n";
  sql += "    INSERT INTO ORDERS VALUES (:I, 'Customer \xC3\xBC' || :I, :I * 1.25 + " + change +
         ", DATEADD(:I SECOND TO TIMESTAMP '2020-01-01 00:00:00'), IIF(MOD(:I, 10) = 0, 'note ' || :I, NULL));\n";
  if (target) sql += "    IF (MOD(:I, 300) = 200) THEN INSERT INTO ORDERS (ID) VALUES (-:I);\n";
  return sql + "    I = I + 1; END\nEND^\nSET TERM ;^\nCOMMIT;\n";
}

// One comparison into diff.sql, the master attached over names; the
// comparer's counts and its wall time.
double Compare(const BenchDir& dir, const std::string& masterPath, const std::string& targetPath,
               const std::string& names, int counts[3]) {
  const Clock::time_point start = Clock::now();
  quaver::TpFIBDatabase master, target;
  master.DBName = masterPath;
  master.DBParams.Add("user_name=SYSDBA");
  master.DBParams.Add("lc_ctype=" + names);
  master.Open();
  Attach(target, targetPath);
  quaver::TVLMTableComparer comparer(true);
  comparer.SetMasterDB(&master);
  comparer.SetTargetDB(&target);
  comparer.MasterTable = comparer.TargetTable = "ORDERS";
  comparer.SetFileName(dir.File("diff.sql"));
  comparer.CompareTableData();
  counts[0] = comparer.InsertCount();
  counts[1] = comparer.UpdateCount();
  counts[2] = comparer.DeleteCount();
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200000;
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  const std::string masterPath = dir.File("master.fdb");
  const std::string targetPath = dir.File("target.fdb");
  try {
    for (const auto& [path, target] : {std::pair{masterPath, false}, std::pair{targetPath, true}}) {
      CreateDatabase(path);
      std::ofstream(dir.File("schema.sql")) << Schema(rows, target);
      Isql("-b -i " + dir.File("schema.sql") + " " + path);
    }
    std::ofstream(dir.File("select.sql")) << "SET BLOB ALL;\nSELECT * FROM ORDERS ORDER BY ID;\n";
    const Clock::time_point peerStart = Clock::now();
    for (const std::string& path : {masterPath, targetPath})
      Isql("-o /dev/null -i " + dir.File("select.sql") + " " + path);
    const double peerSeconds = Seconds(peerStart);

    int counts[3] = {};
    const double compareSeconds = Compare(dir, masterPath, targetPath, "UTF8", counts);
    std::printf("%d rows, %d inserts, %d updates, %d deletes\ntwo ordered selects through isql-fb: %.2f s\n"
                "comparison: %.2f s\nratio: %.2f\n",
                rows, counts[0], counts[1], counts[2], peerSeconds, compareSeconds, compareSeconds / peerSeconds);
    const double crossingSeconds = Compare(dir, masterPath, targetPath, "WIN1252", counts);
    std::printf("master over WIN1252: %.2f s (%d inserts, %d updates, %d deletes), ratio %.2f\n", crossingSeconds,
                counts[0], counts[1], counts[2], crossingSeconds / peerSeconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
