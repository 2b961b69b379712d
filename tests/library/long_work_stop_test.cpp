// Stop signals in the long work and the FIFO waits of a script: INPUT of a
// FIFO without a writer or of a device without end, a block's open of a FIFO
// for reading or writing, a copy of rows, a compression of a large value or
// file, an export of rows. Each runs under the example host, which holds the
// signals, and under a C host that holds none, and is stopped by SIGTERM or
// SIGINT once the script marks that the wait or the work is under way; the
// marks come from the block just before the call, or from the server as it
// writes the copy's rows or makes the export's. A host that missed the stop
// would wait for ever (the test kills it two minutes on) or run the work to
// its end and on to its COMMIT.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <thread>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"
#include "tests/support/eventually.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/stopped_child.h"

namespace quaver::test {
namespace {

const char kBlockStopped[] = "The block was stopped by a signal";
const char kScriptStopped[] = "The script was stopped by a signal";

// Rows the copy reads and the PSQL steps its trigger takes for each: the
// copy runs for seconds unless something ends it.
constexpr int kCopyRows = 400;
constexpr int kTriggerSteps = 20000;
// Random bytes deflate at some tens of megabytes a second.
constexpr size_t kValueBytes = 32u << 20;

struct TWork {
  const char* Name;
  // The script: its table T (X INTEGER) is committed empty before it runs;
  // $DIR stands for the test's directory, $MARK for the block's marker.
  std::string Script;
  // The statement that ends with the stop error.
  const char* Stopped;
  const char* Message;
  // A file of the work, or one beginning so, that must not be left.
  const char* LeavesNo = nullptr;
};

std::string Replaced(std::string text, const std::string& name, const std::string& value) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
    text.replace(at, name.size(), value);
  return text;
}

// A block that marks that it runs, enters the call, and would go on.
std::string BlockAround(const std::string& declarations, const std::string& before, const std::string& call) {
  return "INSERT INTO T VALUES (1);\nEXECUTE VLMBLOCK AS " + declarations + "\nBEGIN\n" + before +
         "  vlmc_SaveToFile('$MARK', 'x', 0);\n  " + call + ";\n  vlmc_SaveToFile('$DIR/went-on', 'x', 0);\nEND;\n"
         "INSERT INTO T VALUES (2);\nCOMMIT;\n";
}

// Whether an error line names the work's call (or statement) with the stop
// message. A stop that comes as the call begins is told with the call's
// text, one that comes in it with its statement's.
bool StoppedAt(const std::string& out, const TWork& work) {
  const std::string stopped = work.Stopped;
  const size_t call = stopped.find("vlmc_");
  const std::string name = call == std::string::npos ? stopped : stopped.substr(call, stopped.find('(', call) - call);
  for (size_t at = out.find("ERROR\t"); at != std::string::npos; at = out.find("ERROR\t", at + 1)) {
    const std::string line = out.substr(at, out.find('\n', at) - at);
    const std::string tail = std::string("\t") + work.Message;
    if (line.find(name) != std::string::npos && line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

class LongWorkStopTest : public LibraryTest {
 protected:
  void SetUp() override {
    if (!FileExists(QuaverRun()) || !FileExists(PlainHost())) GTEST_SKIP() << "the hosts are not built";
  }

  static std::string QuaverRun() { return (BuildDir() / "quaver-run").string(); }
  static std::string PlainHost() { return (BuildDir() / "tests/plain_host").string(); }
  std::string Library() const { return (BuildDir() / "libquaver.so").string(); }

  // A fresh database with T, the copy's source and target, the trigger that
  // marks the copy's row markRow, and a procedure whose rows come slowly,
  // marking its row markRow.
  std::string Database(const std::string& name, int markRow) {
    const std::string path = Dir.File(name + ".fdb");
    CreateTestDatabase(path);
    const std::string ddl =
        "CONNECT '" + path + "';\nCREATE TABLE T (X INTEGER);\nCREATE TABLE S (ID INTEGER, NOTE VARCHAR(20));\n"
        "CREATE TABLE D (ID INTEGER, NOTE VARCHAR(20));\n" + StepMarkTableDDL(Dir) + ";\nCOMMIT;\nSET TERM ^;\n"
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kCopyRows) +
        ") DO BEGIN INSERT INTO S VALUES (:I, 'row ' || :I); I = I + 1; END END^\n"
        "CREATE TRIGGER D_SLOW FOR D AFTER INSERT AS DECLARE I INTEGER = 0; BEGIN\n"
        "  IF (NEW.ID = " + std::to_string(markRow) + ") THEN INSERT INTO STEP_MARK VALUES ('x');\n"
        "  WHILE (I < " + std::to_string(kTriggerSteps) + ") DO I = I + 1;\nEND^\n"
        "CREATE PROCEDURE SLOW_ROWS RETURNS (ID INTEGER) AS DECLARE I INTEGER; BEGIN\n  ID = 0;\n"
        "  WHILE (ID < " + std::to_string(kCopyRows) + ") DO BEGIN\n    ID = ID + 1;\n    I = 0;\n"
        "    IF (ID = " + std::to_string(markRow) + ") THEN INSERT INTO STEP_MARK VALUES ('x');\n"
        "    WHILE (I < " + std::to_string(kTriggerSteps) + ") DO I = I + 1;\n    SUSPEND;\n  END\nEND^\n"
        "SET TERM ;^\nCOMMIT;\n";
    EXPECT_EQ(RunIsqlScript(Dir, ddl), "");
    return path;
  }

  // The example host's argv, or the C host's.
  std::vector<std::string> Host(bool example, const std::string& database, const std::string& script) const {
    if (example) return {QuaverRun(), "--connect", "db_name=" + database + ";user_name=SYSDBA", script};
    return {PlainHost(), Library(), database, script};
  }

  // Runs the work in the host, stops it once it is under way and checks how
  // it ended: the stop error at the call, nothing after it, no row left.
  void RunAndStop(const TWork& work, bool example, int signal, int markRow) {
    SCOPED_TRACE(std::string(work.Name) + (example ? " in quaver-run, " : " in the C host, ") + strsignal(signal) +
                 ", marked at row " + std::to_string(markRow));
    const std::string database = Database(std::string(work.Name) + std::to_string(++runs_), markRow);
    const std::string script = Dir.File("work.sql");
    const std::string text = Replaced(work.Script, "$MARK", Dir.File("step.mark"));
    WriteFile(script, Replaced(text, "$DIR", Dir.Path().string()));
    std::filesystem::remove(Dir.File("went-on"));
    const StoppedChild host = RunStoppedBySignal(Host(example, database, script), Dir, signal);
    ASSERT_TRUE(host.Marked) << host.Out << host.Err;
    ASSERT_TRUE(host.Ended) << "the host still ran two minutes after the signal";
    ASSERT_TRUE(WIFEXITED(host.Status)) << "status " << host.Status << "\n" << host.Err;
    EXPECT_EQ(WEXITSTATUS(host.Status), example ? 3 : 0) << host.Err;
    // The mark comes from the statement before INPUT, so the stop may also
    // end the script before INPUT (quaver-run stops after the statement
    // under way), end INPUT as a statement, or end it at the server call it
    // makes before it opens the file.
    const bool atCall = StoppedAt(host.Out, work);
    const bool atInput = *work.Stopped == '\0' &&
                         ((example && host.Out.find("INPUT '") == std::string::npos) ||
                          (host.Out.find("ERROR\tINPUT ") != std::string::npos &&
                           host.Out.find(std::string("\t") + work.Message + "\n") != std::string::npos) ||
                          host.Out.find("ERROR\t\toperation was cancelled\n") != std::string::npos);
    EXPECT_TRUE(atCall || atInput) << host.Out;
    EXPECT_EQ(host.Out.find("INSERT INTO T VALUES (2)"), std::string::npos) << host.Out;
    EXPECT_EQ(host.Out.find("AFTER\t1\tCOMMIT"), std::string::npos) << host.Out;
    EXPECT_FALSE(FileExists(Dir.File("went-on")));
    if (work.LeavesNo)
      for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_NE(entry.path().filename().string().rfind(work.LeavesNo, 0), 0u) << entry.path();
    EXPECT_EQ(QueryRows(database, "SELECT COUNT(*) FROM T"), "0");
    EXPECT_EQ(QueryRows(database, "SELECT COUNT(*) FROM D"), "0");
  }

  int runs_ = 0;
};

// Each wait and each long call in both hosts, with a seeded signal and, for
// the copy, a seeded row at which it is stopped.
TEST_F(LongWorkStopTest, AStopEndsTheWaitOrTheWorkWithTheStopError) {
  const std::string fifo = Dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    std::mt19937 bytes(147);
    std::string value(kValueBytes, '\0');
    for (char& c : value) c = static_cast<char>(bytes());
    WriteFile(Dir.File("value.bin"), value);
  }
  // The calls, as the error names them.
  const std::string copy = "N = vlmc_CopyData(C, C, 'D', 'SELECT ID, NOTE FROM S', 'CommitAfter=100000', NULL)";
  const std::string compress = "Z = vlmc_CompressVar(V, '')";
  const std::string openRead = "F = vlmc_fs_OpenFile('" + fifo + "', __fmOpenRead)";
  const std::string openWrite = "F = vlmc_fs_OpenFile('" + fifo + "', __fmOpenWrite)";
  const std::string exported = "SELECT ID FROM SLOW_ROWS ";
  const std::string archive = "X = vlmc_CompressFile('" + Dir.File("value.bin") + "', '', __atZip, '" +
                              Dir.File("packed.zip") + "', '', NULL)";
  const TWork works[] = {
      {"input",
       "INSERT INTO T VALUES (1);\nSHELL touch '$MARK';\nINPUT '" + fifo + "';\nINSERT INTO T VALUES (2);\nCOMMIT;\n",
       "", kScriptStopped},
      // A statement that never ends: read in chunks, each asks.
      {"endless input",
       "INSERT INTO T VALUES (1);\nSHELL touch '$MARK';\nINPUT '/dev/zero';\nINSERT INTO T VALUES (2);\nCOMMIT;\n", "",
       kScriptStopped},
      {"read", BlockAround("DECLARE VARIABLE F VARIANT;", "", openRead), openRead.c_str(), kBlockStopped},
      {"write", BlockAround("DECLARE VARIABLE F VARIANT;", "", openWrite), openWrite.c_str(), kBlockStopped},
      {"copy",
       "INSERT INTO T VALUES (1);\nEXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE N VARIANT;\n"
       "BEGIN\n  C = vlmc_GetDefaultConnection();\n  " + copy +
           ";\n  vlmc_SaveToFile('$DIR/went-on', 'x', 0);\nEND;\nINSERT INTO T VALUES (2);\nCOMMIT;\n",
       copy.c_str(), kBlockStopped},
      {"compress",
       BlockAround("DECLARE VARIABLE V VARIANT; DECLARE VARIABLE Z VARIANT;",
                   "  V = vlmc_LoadFromFile('$DIR/value.bin');\n", compress),
       compress.c_str(), kBlockStopped},
      {"archive", BlockAround("DECLARE VARIABLE X VARIANT;", "", archive), archive.c_str(), kBlockStopped,
       "packed.zip"},
      {"export",
       "INSERT INTO T VALUES (1);\nEXECUTE VLMBLOCK AS\nBEGIN\n  " + exported + "EXPORT AS CSV INTO '$DIR/rows.csv' "
       "OPTIONS '';\n  vlmc_SaveToFile('$DIR/went-on', 'x', 0);\nEND;\nINSERT INTO T VALUES (2);\nCOMMIT;\n",
       exported.c_str(), kBlockStopped},
  };
  std::mt19937 seed(8164);
  for (const TWork& work : works)
    for (const bool example : {true, false}) {
      const int signal = seed() % 2 ? SIGTERM : SIGINT;
      RunAndStop(work, example, signal, 1 + static_cast<int>(seed() % 40));
    }
}

// A host that holds the signals lets INPUT run and sends itself SIGTERM as
// it does: the signal is pending before INPUT begins, whoever sees it first,
// and INPUT ends on it all the same instead of waiting for a writer.
TEST_F(LongWorkStopTest, AStopPendingAsTheHostLetsAStatementRunEndsItsWait) {
  const std::string fifo = Dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string database = Database("pending", 1);
  const std::string script = Dir.File("pending.sql");
  WriteFile(script, "INSERT INTO T VALUES (1);\nINPUT '" + fifo + "';\nINSERT INTO T VALUES (2);\nCOMMIT;\n");
  ProcessOptions options;
  options.Arguments = {PlainHost(), Library(), database, script, "INPUT"};
  options.TimeoutMs = 120000;
  const ProcessResult host = RunProcess(options);
  ASSERT_FALSE(host.TimedOut) << "INPUT still waited two minutes after the signal";
  EXPECT_EQ(host.ExitCode, 0) << host.Err;
  // INPUT asks the server before it opens the file: the stop may end it there.
  const bool stopped = host.Out.find(std::string("\t") + kScriptStopped + "\n") != std::string::npos ||
                       host.Out.find("\toperation was cancelled\n") != std::string::npos;
  EXPECT_TRUE(stopped) << host.Out;
  EXPECT_EQ(host.Out.find("INSERT INTO T VALUES (2)"), std::string::npos) << host.Out;
  EXPECT_EQ(QueryRows(database, "SELECT COUNT(*) FROM T"), "0");
}

// A block of very many variables takes long to parse: a stop that comes as
// the host lets it run ends the parse itself, so the error names the block
// as a whole rather than a statement of it, and nothing of it runs.
TEST_F(LongWorkStopTest, AStopEndsTheParseOfALongBlock) {
  constexpr int kVariables = 20000;
  const std::string database = Database("parse", 1);
  std::string block = "EXECUTE VLMBLOCK AS\n";
  for (int i = 0; i < kVariables; ++i)
    block += "DECLARE VARIABLE V" + std::to_string(i) + " INTEGER = " + std::to_string(i) + ";\n";
  block += "BEGIN\n";
  for (int i = 0; i < kVariables; ++i) block += "  V" + std::to_string(i) + " = V" + std::to_string(i) + " + 1;\n";
  block += "  vlmc_SaveToFile('" + Dir.File("went-on") + "', 'x', 0);\nEND;\n";
  const std::string script = Dir.File("parse.sql");
  WriteFile(script, "INSERT INTO T VALUES (1);\n" + block + "INSERT INTO T VALUES (2);\nCOMMIT;\n");
  ProcessOptions options;
  options.Arguments = {PlainHost(), Library(), database, script, "VLMBLOCK"};
  options.TimeoutMs = 120000;
  const ProcessResult host = RunProcess(options);
  ASSERT_FALSE(host.TimedOut) << "the block still parsed or ran two minutes after the signal";
  EXPECT_EQ(host.ExitCode, 0) << host.Err;
  // The error's text is the block's, lines and all, then the message.
  const size_t error = host.Out.find("ERROR\t");
  ASSERT_NE(error, std::string::npos) << host.Out.substr(0, 2000);
  EXPECT_EQ(host.Out.compare(error, 25, "ERROR\tEXECUTE VLMBLOCK AS"), 0) << host.Out.substr(error, 200);
  EXPECT_NE(host.Out.find(std::string("\t") + kBlockStopped + "\n", error), std::string::npos);
  EXPECT_EQ(host.Out.find("ERROR\t", error + 1), std::string::npos);
  EXPECT_EQ(host.Out.find("INSERT INTO T VALUES (2)"), std::string::npos);
  EXPECT_FALSE(FileExists(Dir.File("went-on")));
  EXPECT_EQ(QueryRows(database, "SELECT COUNT(*) FROM T"), "0");
}

// A FIFO whose other end comes opens as before: INPUT runs the script a
// writer sends, a block opens one a writer comes to and writes to a reader.
// The test's ends of the FIFO come once the library's end is open, so no
// open waits for ever.
class FifoPeerTest : public LibraryTest {
 protected:
  // Writes the text into the FIFO once a reader has it open, then closes.
  static std::thread Writer(const std::string& fifo, const std::string& text) {
    return std::thread([fifo, text] {
      int fd = -1;
      if (!Eventually([&] { return (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; })) return;
      fcntl(fd, F_SETFL, 0);
      EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      close(fd);
    });
  }
};

TEST_F(FifoPeerTest, AFifoWithAPeerIsReadAndWrittenAsAFile) {
  const std::string database = Dir.File("fifo.fdb");
  CreateTestDatabase(database);
  ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + database +
                                   "';\nCREATE TABLE T (X INTEGER);\nCREATE TABLE LOG (N INTEGER, S VARCHAR(40));\n"
                                   "COMMIT;\n"),
            "");
  const std::string fifo = Dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(Quaver().Connect(ConnectParams(database, "disconnect=MANUAL").c_str(), OnConnectError), 0);
  std::thread writer = Writer(fifo, "INSERT INTO T VALUES (5);\nINSERT INTO T VALUES (6);\n");
  RunText("INPUT '" + fifo + "';\nCOMMIT;\n");
  writer.join();
  writer = Writer(fifo, "sent");
  RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE F VARIANT; DECLARE VARIABLE X VARIANT; DECLARE VARIABLE S VARIANT;\n"
          "BEGIN\n  F = vlmc_fs_OpenFile('" + fifo + "', __fmOpenRead);\n"
          "  IF (F IS NULL) THEN X = 'none'; ELSE X = 'open';\n  " +
          NoteX(1) + "  X = vlmc_fs_CloseFile(F);\nEND;\nCOMMIT;\n");
  writer.join();
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE F VARIANT; DECLARE VARIABLE X VARIANT;\nBEGIN\n"
          "  F = vlmc_fs_OpenFile('" + fifo + "', __fmOpenWrite);\n  X = vlmc_fs_WriteString(F, 'back');\n"
          "  X = vlmc_fs_CloseFile(F);\nEND;\n");
  char received[16] = {};
  EXPECT_EQ(read(reader, received, sizeof received), 4);
  close(reader);
  Quaver().Disconnect();
  EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  EXPECT_EQ(std::string(received), "back");
  EXPECT_EQ(QueryRows(database, "SELECT X FROM T ORDER BY X"), "5\n6");
  EXPECT_EQ(QueryRows(database, "SELECT N, S FROM LOG"), "1|open");
}

}  // namespace
}  // namespace quaver::test
