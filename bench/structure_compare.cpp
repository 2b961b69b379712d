// The structure comparison of two live databases against isql-fb -x of both.
// Each database holds N tables (10 columns, an index and a foreign key each),
// N/5 views, N/5 procedures and N/2 grants; the second differs in a tenth of
// its objects. N is 1,000 unless given as the argument. Prints isql-fb's time,
// the readers' and the comparer's, their ratio, and the comparison time again
// at 2N; the goals: reading and comparing within 2x isql-fb, and doubling N
// at most doubling the comparison time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "DBComparer/comparer.h"
#include "DBComparer/sql_exec.h"
#include "bench/fb_bench.h"
#include "bench/live_read.h"

using namespace bench;

namespace {

// Every tenth object of the second database differs, every twentieth of
// those exists in one database only.
bool Differs(int n, bool second) { return second && n % 10 == 0; }
bool Kept(int n, bool second) { return !(n % 20 == 5 && second); }

std::string Schema(int tables, bool second) {
  std::string sql = "SET AUTODDL OFF;\n";
  for (int t = 0; t < tables; ++t) {
    if (!Kept(t, second)) continue;
    const std::string n = std::to_string(t);
    sql += "CREATE TABLE T" + n + " (ID INTEGER NOT NULL PRIMARY KEY, PARENT INTEGER, NAME VARCHAR(" +
           (Differs(t, second) ? "80" : "60") +
           "), AMOUNT NUMERIC(18,4), NOTE VARCHAR(200), CREATED TIMESTAMP, FLAG SMALLINT, RATE DOUBLE PRECISION, "
           "CODE CHAR(8), DATA BLOB SUB_TYPE TEXT" + (Differs(t + 5, second) ? ", EXTRA INTEGER" : "") + ");\n";
    sql += "CREATE INDEX IX_T" + n + " ON T" + n + (Differs(t + 3, second) ? " (NAME, CODE);\n" : " (NAME);\n");
  }
  for (int t = 0; t < tables; ++t)
    if (Kept(t, second) && Kept(t / 2, second))
      sql += "ALTER TABLE T" + std::to_string(t) + " ADD CONSTRAINT FK_T" + std::to_string(t) +
             " FOREIGN KEY (PARENT) REFERENCES T" + std::to_string(t / 2) + " (ID);\n";
  for (int v = 0; v < tables / 5; ++v)
    if (Kept(v, second))
      sql += "CREATE VIEW V" + std::to_string(v) + " (ID, NAME) AS SELECT ID, NAME FROM T" +
             std::to_string(v * 5 + 1) + " WHERE AMOUNT > " + std::to_string(Differs(v, second) ? v + 1 : v) + ";\n";
  sql += "SET TERM ^;\n";
  for (int p = 0; p < tables / 5; ++p)
    if (Kept(p, second))
      sql += "CREATE PROCEDURE P" + std::to_string(p) + " (MINIMUM NUMERIC(18,4)) RETURNS (ID INTEGER) AS\nBEGIN\n"
             "  FOR SELECT ID FROM T" + std::to_string(p * 5 + 1) + " WHERE AMOUNT >= :MINIMUM" +
             (Differs(p, second) ? " + 1" : "") + " INTO :ID DO SUSPEND;\nEND^\n";
  sql += "SET TERM ;^\n";
  for (int g = 0; g < tables / 2; ++g)
    if (Kept(g, second) && Kept(g * 2 + 1, second))
      sql += std::string("GRANT ") + (Differs(g, second) ? "SELECT, UPDATE" : "SELECT") + " ON T" +
             std::to_string(g * 2 + 1) + " TO USER U" + std::to_string(g % 50) + ";\n";
  return sql + "COMMIT;\n";
}

void Build(const BenchDir& dir, const std::string& database, int tables, bool second) {
  CreateDatabase(database);
  const std::string script = dir.File(second ? "b.sql" : "a.sql");
  std::ofstream(script) << Schema(tables, second);
  if (Isql("-b -i " + script + " " + database).ExitCode != 0) throw std::runtime_error("isql-fb failed on " + script);
}

struct Timing {
  double Isql, Read, Compare;
  int Statements;
};

Timing Measure(const BenchDir& dir, int tables) {
  const std::string a = dir.File("a" + std::to_string(tables) + ".fdb");
  const std::string b = dir.File("b" + std::to_string(tables) + ".fdb");
  Build(dir, a, tables, false);
  Build(dir, b, tables, true);
  Timing timing{};
  Clock::time_point start = Clock::now();
  Isql("-x -o " + dir.File("a.out") + " " + a);
  Isql("-x -o " + dir.File("b.out") + " " + b);
  timing.Isql = Seconds(start);

  quaver::TDBStructure master, target;
  quaver::TIBSQLExec exec;
  quaver::TDBComparer comparer;
  comparer.DatabaseType = quaver::dbInterBase;
  comparer.SetDBStructureMaster(&master);
  comparer.SetDBStructureTarget(&target);
  comparer.SetSQLExec(&exec);
  comparer.IBServerOptions().IBCompareOptions().UpdateDescriptionMode = quaver::udDescribe;
  comparer.IBServerOptions().IBCompareOptions().FldCharsetCompare = true;
  comparer.OnErrorMessage = [](quaver::TComponent*, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
  start = Clock::now();
  ReadLive(b, target);
  ReadLive(a, master);
  timing.Read = Seconds(start);
  start = Clock::now();
  comparer.Compare();
  timing.Compare = Seconds(start);
  timing.Statements = exec.GetStatementCount();
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  const int tables = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  try {
    const Timing once = Measure(dir, tables);
    const Timing twice = Measure(dir, tables * 2);
    std::printf("%d tables, %d views, %d procedures, %d grants; a tenth differs\n"
                "isql-fb -x of both: %.2f s\nread both: %.2f s\ncompare: %.3f s (%d statements)\n"
                "ratio (read + compare) / isql-fb: %.2f\n"
                "at %d tables: compare %.3f s (%d statements), growth %.2f\n",
                tables, tables / 5, tables / 5, tables / 2, once.Isql, once.Read, once.Compare, once.Statements,
                (once.Read + once.Compare) / once.Isql, tables * 2, twice.Compare, twice.Statements,
                twice.Compare / once.Compare);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
