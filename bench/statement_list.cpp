// The statement-list executor against isql-fb -i: a list of 10,000
// statements (tables, procedures, descriptions and inserts; the count can
// be given as the argument) run by Execute into a fresh database, and the
// script GetScript writes for the same list run by isql-fb into another.
// Prints both wall times and their ratio; the goal is a ratio of at most 1.2.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "DBComparer/dbc_connection_fib.h"
#include "DBComparer/sql_exec.h"
#include "bench/fb_bench.h"

using namespace bench;

namespace {

// One table, procedure and description in every hundred statements; the
// rest insert rows into the tables made so far.
void BuildList(quaver::TIBSQLExec& exec, int count) {
  int tables = 0;
  for (int i = 0; i < count; ++i) {
    const std::string table = "T" + std::to_string(tables);
    switch (i % 100) {
      case 0:
        exec.AddStatement("CREATE TABLE " + table + " (\r\n  ID INTEGER NOT NULL PRIMARY KEY,\r\n  NAME VARCHAR(40),\r\n"
                          "  AMOUNT NUMERIC(15,2)\r\n)", quaver::skStatement, table, 1, 1, "", "");
        break;
      case 1:
        exec.AddStatement("CREATE PROCEDURE P" + std::to_string(tables) + " (X INTEGER)\r\nRETURNS (Y INTEGER)\r\n"
                          "AS\r\nBEGIN\r\n  SELECT COUNT(*) FROM " + table + " WHERE ID > :X INTO :Y;\r\n  SUSPEND;\r\nEND",
                          quaver::skProcedure, "P" + std::to_string(tables), 2, 1, "", "");
        break;
      case 2: {
        const std::string text = "Rows of " + table;
        quaver::TStatement* statement = exec.AddStatement("COMMENT ON TABLE " + table + " IS '" + text + "'",
                                                          quaver::skDescription, table, 1, 11, "", "");
        statement->DescriptionText = text;
        ++tables;
        break;
      }
      default: {
        const std::string owner = "T" + std::to_string(tables - 1);
        exec.AddStatement("INSERT INTO " + owner + " (ID, NAME, AMOUNT) VALUES (" + std::to_string(i) + ", 'name " +
                              std::to_string(i) + "', " + std::to_string(i) + ".25)",
                          quaver::skInsert, owner, 1, 12, "", "");
      }
    }
  }
  exec.AddCommit();
}

double TimeIsql(const std::string& script, const std::string& database) {
  const Clock::time_point start = Clock::now();
  const quaver::ProcessResult result = Isql("-b -i \"" + script + "\" \"" + database + "\"");
  if (result.ExitCode != 0) throw std::runtime_error("isql-fb failed on the script");
  return Seconds(start);
}

double TimeExecute(quaver::TIBSQLExec& exec, const std::string& path) {
  const Clock::time_point start = Clock::now();
  quaver::TpFIBDatabase database;
  Attach(database, path);
  quaver::TDBCConnectionFIB connection;
  connection.SetDatabase(&database);
  exec.SetDBCConnection(&connection);
  exec.OnErrorMessage = [](quaver::TComponent*, const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
  if (!exec.Execute()) throw std::runtime_error("Execute failed");
  const double seconds = Seconds(start);
  exec.SetDBCConnection(nullptr);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::stoi(argv[1]) : 10000;
  const BenchDir dir(QUAVER_BENCH_FBROOT);
  try {
    quaver::TIBSQLExec exec;
    BuildList(exec, count);
    quaver::TStringList lines;
    exec.GetScript(lines, false);
    const std::string script = dir.File("update.sql");
    std::ofstream(script, std::ios::binary) << lines.Text();
    CreateDatabase(dir.File("isql.fdb"));
    CreateDatabase(dir.File("exec.fdb"));
    const double isqlSeconds = TimeIsql(script, dir.File("isql.fdb"));
    const double execSeconds = TimeExecute(exec, dir.File("exec.fdb"));
    std::printf("%d statements\nisql-fb -i: %.2f s\nExecute: %.2f s\nratio: %.2f\n", exec.GetStatementCount(),
                isqlSeconds, execSeconds, execSeconds / isqlSeconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
