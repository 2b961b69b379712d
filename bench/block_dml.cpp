// 100,000 parameterised INSERTs from a FOR ... TO loop of a client block,
// then a FOR SELECT over the rows, against isql-fb running 100,000 literal
// INSERTs and the SELECT on a database of its own. Prints each pair of wall
// times and its ratio (the goal is 1.0 or less for each).
//
// Run from the build directory: bench/block_dml [rows]; with a second
// argument "client" only the blocks run (for profiling).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

const char* const kTable = "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(30), AMOUNT NUMERIC(18,4))";

// The row count is pasted into the text as the loop's upper bound, so a single Prepare covers all
// the INSERTs and the loop itself runs inside the block. Each turn hands I, N and A to the INSERT
// as named parameters.
std::string InsertBlock(int rows) {
  return "EXECUTE VLMBLOCK AS\n"
         "DECLARE VARIABLE I INTEGER;\n"
         "DECLARE VARIABLE N VARCHAR(30);\n"
         "DECLARE VARIABLE A NUMERIC(18,4);\n"
         "BEGIN\n"
         "  FOR I = 1 TO " + std::to_string(rows) + " DO\n"
         "  BEGIN\n"
         "    N = 'name ' || I;\n"
         "    A = I / 4;\n"
         "    INSERT INTO T (ID, NAME, AMOUNT) VALUES (:I, :N, :A);\n"
         "  END\n"
         "END";
}

// SUSPEND stands after the loop, so the block yields one row however many it reads: C counts the
// rows and S sums their IDs. For 100,000 rows that is 100000 and 5000050000, which is past the
// 32-bit range and needs the BIGINT.
const char* const kSelectBlock =
    "EXECUTE VLMBLOCK RETURNS (C INTEGER, S BIGINT) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "DECLARE VARIABLE N VARCHAR(30);\n"
    "DECLARE VARIABLE A NUMERIC(18,4);\n"
    "BEGIN\n"
    "  C = 0;\n"
    "  S = 0;\n"
    "  FOR SELECT ID, NAME, AMOUNT FROM T INTO :I, :N, :A DO\n"
    "  BEGIN\n"
    "    C = C + 1;\n"
    "    S = S + I;\n"
    "  END\n"
    "  SUSPEND;\n"
    "END";

// Both contenders get their database from here, so page size, character set and table are the
// same. The commit comes before Close so that later attachments find table T.
void CreateDatabase(const std::string& path) {
  quaver::TpFIBDatabase database;
  database.DBName = path;
  // These entries are clauses of a CREATE DATABASE statement, unlike the name=value parameters
  // main uses to attach.
  database.DBParams.Add("USER 'SYSDBA'");
  database.DBParams.Add("PAGE_SIZE 8192");
  database.DBParams.Add("DEFAULT CHARACTER SET UTF8");
  database.CreateDatabase();
  quaver::TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  quaver::TFIBQuery query;
  query.SetTransaction(&transaction);
  query.SetSQL(kTable);
  query.ExecQuery();
  transaction.Commit();
  database.Close();
}

// Runs a block on the database as the script engine does: DEFAULT lent the
// attachment and a transaction, committed afterwards.
std::string RunBlock(quaver::TpFIBDatabase& database, const std::string& text) {
  // Declared before the block, which is given a pointer to it: locals are destroyed in reverse
  // order, so the transaction outlives the block.
  quaver::TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  quaver::TVLMBlock block;
  std::string result;
  // Appends each output value and a space for every SUSPEND. The INSERT block has no SUSPEND and
  // so returns an empty string.
  block.OnSuspend = [&result](quaver::TVLMBlock& sender) {
    for (quaver::TVar* var : sender.OutputVars()) result += quaver::VarToStr(var->Value()) + " ";
  };
  block.OnError = [](quaver::TVLMBlock&, quaver::TVLMProcStatement*, const quaver::Exception& e, bool) {
    std::fprintf(stderr, "block error: %s\n", e.Message().c_str());
  };
  block.SetText(text);
  block.Prepare();
  // The connection must be lent before Execute, since the block's SQL runs through this attachment
  // and transaction.
  block.DefaultConnection()->Database = &database;
  block.DefaultConnection()->Transaction = &transaction;
  block.Execute();
  // The commit falls inside the caller's timing, just as the script's COMMIT falls inside isql's.
  // It also makes the inserted rows visible to the transaction of the next run.
  transaction.Commit();
  return result;
}

// The time covers the whole process: start, attach, reading the script and running it. The -b
// switch makes isql stop at the first error.
double RunIsql(const fs::path& script, const std::string& database) {
  quaver::ProcessOptions options;
  options.CommandLine = "isql-fb -q -b -ch UTF8 -user SYSDBA -i " + script.string() + " " + database;
  options.UseInterpreter = false;
  options.CaptureLimit = 1;
  const Clock::time_point started = Clock::now();
  quaver::RunProcess(options);
  return Seconds(started);
}

}  // namespace

int main(int argc, char** argv) {
  // The row count has to be given for "client" to be recognised, because that word is looked for
  // only in the second argument.
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  const bool clientOnly = argc > 2 && std::string(argv[2]) == "client";
  // A FIREBIRD already in the environment wins. It has to be set before the first database call,
  // as the client library finds its root through it.
  if (!std::getenv("FIREBIRD")) setenv("FIREBIRD", QUAVER_BENCH_FBROOT, 1);
  // The process id keeps the files of simultaneous runs apart.
  const fs::path dir = fs::temp_directory_path() / ("quaver-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  try {
    quaver::RegisterBuiltins();
    const std::string mine = (dir / "block.fdb").string();
    CreateDatabase(mine);
    quaver::TpFIBDatabase database;
    database.DBName = mine;
    database.DBParams.Add("user_name=SYSDBA");
    database.DBParams.Add("lc_ctype=UTF8");
    // Attaching happens before the clock starts, so the block times hold only the transaction,
    // Prepare, Execute and the commit.
    database.Open();
    Clock::time_point started = Clock::now();
    RunBlock(database, InsertBlock(rows));
    const double insertSeconds = Seconds(started);
    started = Clock::now();
    const std::string selected = RunBlock(database, kSelectBlock);
    const double selectSeconds = Seconds(started);
    database.Close();
    std::printf("block INSERTs:     %.3f s\nblock FOR SELECT:  %.3f s  (%s)\n", insertSeconds, selectSeconds,
                selected.c_str());
    if (!clientOnly) {
      const std::string theirs = (dir / "isql.fdb").string();
      CreateDatabase(theirs);
      {
        // The inner scope closes this stream before isql starts; otherwise the buffered end of the
        // script, COMMIT included, might not be on disk yet.
        std::ofstream script(dir / "insert.sql");
        for (int i = 1; i <= rows; ++i)
          script << "INSERT INTO T (ID, NAME, AMOUNT) VALUES (" << i << ", 'name " << i << "', " << i / 4 << ");\n";
        script << "COMMIT;\n";
        std::ofstream(dir / "select.sql") << "SELECT ID, NAME, AMOUNT FROM T;\n";
      }
      // The order matters: the SELECT script reads the rows this run commits.
      const double isqlInsert = RunIsql(dir / "insert.sql", theirs);
      const double isqlSelect = RunIsql(dir / "select.sql", theirs);
      std::printf("isql-fb INSERTs:   %.3f s\nisql-fb SELECT:    %.3f s\n", isqlInsert, isqlSelect);
      // Block time over isql time, so 0.8 s against 1.0 s prints 0.80 and meets the goal.
      std::printf("ratios:            %.2f INSERT, %.2f SELECT (goal <= 1.0 each)\n", insertSeconds / isqlInsert,
                  selectSeconds / isqlSelect);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    fs::remove_all(dir);
    return 1;
  }
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  fs::remove_all(dir);
  return 0;
}
