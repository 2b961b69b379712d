// vlmc_CopyData copying 200,000 rows of five columns from one embedded
// database into another, against its peer: the same SELECT feeding a plain
// prepared INSERT loop through the database layer. Prints both times and
// their ratio (the goal is 1.5 or less); then the copy once more with the
// source read over WIN1252, so that every text value above ASCII is
// converted on its way into the UTF8 destination.
//
// Run from the build directory: bench/copy_data [rows].
#include <cstdio>
#include <string>

#include "bench/fb_bench.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/fib/client_library.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"

namespace {

using bench::Clock;
using bench::Seconds;

// Used both in the CommitAfter option of the block and in the INSERT loop, so the two sides are
// set to the same commit interval. Change it here only, or the comparison no longer holds.
constexpr int kCommitAfter = 10000;

void Execute(quaver::TpFIBDatabase& database, const std::string& sql) {
  quaver::TFIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  transaction.StartTransaction();
  quaver::TFIBQuery query;
  query.SetTransaction(&transaction);
  // Must be off before SetSQL: the EXECUTE BLOCK that fills the table refers to its own variable
  // as :I, which would otherwise be taken for a query parameter.
  query.ParamCheck = false;
  query.SetSQL(sql);
  query.ExecQuery();
  transaction.Commit();
}

// A database with the table T; with rows, filled on the server.
void CreateDatabase(const std::string& path, int rows) {
  bench::CreateDatabase(path);
  quaver::TpFIBDatabase database;
  bench::Attach(database, path);
  Execute(database, "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(30), AMOUNT NUMERIC(18,4), D TIMESTAMP,"
                    " NOTE VARCHAR(60))");
  // The server generates the rows itself, before any timing. The bytes C3 BC are one UTF-8 letter
  // above ASCII, which gives the WIN1252 run something to convert. The literal is split after them
  // because the "be" that follows would be read as more hex digits of the escape.
  if (rows > 0)
    Execute(database, "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(rows) +
                          ") DO BEGIN INSERT INTO T VALUES (:I, 'name ' || :I, :I / 4.0, DATEADD(:I SECOND TO"
                          " TIMESTAMP '2026-01-01 00:00:00'), 'a note \xC3\xBC" "ber row ' || :I); I = I + 1; END END");
  database.Close();
}

// Only the source's character set varies; the destination is attached as UTF8 in both runs. The
// block opens both connections itself and returns the result of vlmc_CopyData as its single output
// value.
std::string CopyBlock(const std::string& source, const std::string& target, const std::string& sourceNames) {
  return "EXECUTE VLMBLOCK RETURNS (N INTEGER) AS DECLARE VARIABLE S VARIANT; DECLARE VARIABLE D VARIANT;\n"
         "BEGIN\n"
         "  S = vlmc_CreateConnection(__ctFirebird, 'DBName=" + source + ";user=SYSDBA;names=" + sourceNames + "');\n"
         "  D = vlmc_CreateConnection(__ctFirebird, 'DBName=" + target + ";user=SYSDBA;names=UTF8');\n"
         "  N = vlmc_CopyData(S, D, 'T', 'SELECT ID, NAME, AMOUNT, D, NOTE FROM T', 'CommitAfter=" +
         std::to_string(kCommitAfter) + "', NULL);\n"
         "  SUSPEND;\n"
         "END";
}

// No default connection is lent here, since the block creates its own. Connecting is therefore
// part of the measured time, as it is in RunInsertLoop.
std::string RunCopyBlock(const std::string& text) {
  quaver::TVLMBlock block;
  std::string result;
  block.OnSuspend = [&result](quaver::TVLMBlock& sender) {
    for (quaver::TVar* var : sender.OutputVars()) result += quaver::VarToStr(var->Value());
  };
  block.SetText(text);
  block.Prepare();
  block.Execute();
  return result;
}

// The peer: the same SELECT, each row bound to a prepared INSERT.
int RunInsertLoop(const std::string& source, const std::string& target) {
  quaver::TpFIBDatabase from, to;
  bench::Attach(from, source);
  bench::Attach(to, target);
  // Two transactions on two databases: the periodic commits end only the writing one, so the
  // SELECT can go on fetching in the other.
  quaver::TFIBTransaction read, write;
  read.SetDefaultDatabase(&from);
  write.SetDefaultDatabase(&to);
  read.StartTransaction();
  write.StartTransaction();
  quaver::TFIBQuery select, insert;
  select.SetTransaction(&read);
  insert.SetTransaction(&write);
  select.SetSQL("SELECT ID, NAME, AMOUNT, D, NOTE FROM T");
  insert.SetSQL("INSERT INTO T (ID, NAME, AMOUNT, D, NOTE) VALUES (:ID, :NAME, :AMOUNT, :D, :NOTE)");
  // Prepared once ahead of the loop, so each row costs only binding and execution.
  insert.Prepare();
  int count = 0;
  for (select.ExecQuery(); !select.Eof(); select.Next()) {
    // Values are paired by position, so the SELECT list and the VALUES list must keep the same
    // five columns in the same order.
    for (int i = 0; i < 5; ++i) insert.Params(i).SetValue(select.Fields(i).Value());
    insert.ExecQuery();
    // A new transaction starts right after each commit because the next INSERT needs an active
    // one. With 200,000 rows this happens 20 times.
    if (++count % kCommitAfter == 0) {
      write.Commit();
      write.StartTransaction();
    }
  }
  // Commits the last partial batch: of 25,000 rows, 20,000 are committed in the loop and 5,000
  // here.
  write.Commit();
  read.Commit();
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
  const bench::BenchDir dir(QUAVER_BENCH_FBROOT);
  // Kept outside the try so that a failed run also reaches the library shutdown before returning
  // 1.
  int status = 0;
  try {
    quaver::RegisterBuiltins();
    const std::string source = dir.File("source.fdb");
    const std::string mine = dir.File("copy.fdb");
    const std::string theirs = dir.File("loop.fdb");
    const std::string converted = dir.File("converted.fdb");
    CreateDatabase(source, rows);
    // Each of the three runs gets an empty target of its own, so none inserts into a table another
    // has already filled.
    CreateDatabase(mine, 0);
    CreateDatabase(theirs, 0);
    CreateDatabase(converted, 0);
    Clock::time_point started = Clock::now();
    const std::string copied = RunCopyBlock(CopyBlock(source, mine, "UTF8"));
    const double copySeconds = Seconds(started);
    started = Clock::now();
    const int looped = RunInsertLoop(source, theirs);
    const double loopSeconds = Seconds(started);
    started = Clock::now();
    // Reads the same source database as the first copy; only the connection's character set
    // differs, so the extra time over that copy points to the conversion.
    const std::string convertedRows = RunCopyBlock(CopyBlock(source, converted, "WIN1252"));
    const double convertSeconds = Seconds(started);
    std::printf("vlmc_CopyData:         %.3f s  (%s rows)\n", copySeconds, copied.c_str());
    std::printf("prepared INSERT loop:  %.3f s  (%d rows)\n", loopSeconds, looped);
    std::printf("ratio:                 %.2f (goal <= 1.5)\n", copySeconds / loopSeconds);
    std::printf("WIN1252 into UTF8:     %.3f s  (%s rows), ratio to the loop %.2f\n", convertSeconds,
                convertedRows.c_str(), convertSeconds / loopSeconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "copy_data: %s\n", error.what());
    status = 1;
  }
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  return status;
}
