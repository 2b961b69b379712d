// Backup, restore, shutdown and online run by blocks through the library:
// the embedded service manager of the test's Firebird root, and a real
// server on a loopback port where credentials matter.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/process.h"
#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/fb_server.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Doubles each quote so that the text can stand as a string literal in block code: it's becomes
// 'it''s'. Literals nest this way: kReportLines holds 'line ' with its quotes doubled inside the
// outer pair.
std::string Literal(const std::string& text) { return "'" + StringReplace(text, "'", "''", {true, false}) + "'"; }

// Reports every line it gets.
const std::string kReportLines =
    Literal("EXECUTE VLMBLOCK (L VARCHAR(32000)) AS BEGIN vlmc_Progress('line ' || L); END");

// Returns what fbstat prints of the database header. The exit code is not looked at, so a failed
// run shows only in the text, and callers have to check for what they expect.
std::string StatOf(const std::string& path) {
  ProcessOptions options;
  UseTestFirebirdRoot();
  options.CommandLine = "fbstat -h " + path;
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  return RunProcess(options).Out;
}

// The state is read from words in the header dump. A failed dump would hold neither word and pass
// for an online database, which is why the text must first show Attributes.
bool ShutDown(const std::string& path) {
  const std::string stat = StatOf(path);
  EXPECT_NE(stat.find("Attributes"), std::string::npos) << stat;
  // Firebird 3 takes the classic shutdown for its multi-user maintenance mode.
  return stat.find("shutdown") != std::string::npos || stat.find("maintenance") != std::string::npos;
}

// Dir comes from the base class, so it exists before Source takes its path from it. Each test gets
// a new fixture object and with it a source.fdb of two rows.
class ServerServicesTest : public BlockBuiltinTest {
 protected:
  // The services work on a database of their own: the block's database is
  // attached while the block runs.
  ServerServicesTest() : Source(Dir.File("source.fdb")) {
    CreateTestDatabase(Source);
    // isql commits DDL by itself unless told otherwise, so the INSERTs find table T without a
    // COMMIT after CREATE TABLE.
    RunIsqlScript(Dir, "CONNECT '" + Source + "';\nCREATE TABLE T (ID INTEGER, NAME VARCHAR(20));\n"
                  "INSERT INTO T VALUES (1, 'one');\nINSERT INTO T VALUES (2, 'two');\nCOMMIT;\n");
  }

  // The result of the call: its text, or NULL; then the lines reported.
  Lines Call(const std::string& call) {
    Log() = TCallbackLog();
    // A text gets 'text ' in front, so an answer that reads NULL would still differ from a real
    // NULL. This report follows the call and is therefore the last line, after anything the
    // callback reported.
    RunBody("X = " + call + ";\nIF (X IS NULL) THEN vlmc_Progress('NULL'); ELSE vlmc_Progress('text ' || X);");
    EXPECT_TRUE(Errors().empty()) << call;
    return Progress();
  }
  // Only the result.
  std::string Result(const std::string& call) {
    const Lines lines = Call(call);
    return lines.empty() ? std::string() : lines.back();
  }
  // Columns are joined by a bar and rows by a line break, with none at the end. The ORDER BY keeps
  // the comparison independent of storage order.
  std::string Rows(const std::string& path) { return QueryRows(path, "SELECT ID, NAME FROM T ORDER BY ID"); }

  std::string Source;
};

TEST_F(ServerServicesTest, BackupAndRestoreKeepTheRows) {
  const std::string backup = Dir.File("one.fbk");
  EXPECT_EQ(Result("vlmc_BackupDatabase(" + Literal(Source) + ", " + Literal(backup) + ", 'user=SYSDBA; ig', NULL)"),
            "NULL");
  EXPECT_TRUE(fs::file_size(backup) > 0);
  const std::string restored = Dir.File("restored.fdb");
  EXPECT_EQ(Result("vlmc_RestoreDatabase(" + Literal(backup) + ", " + Literal(restored) + ", 'USER=SYSDBA;C', '')"),
            "NULL");
  EXPECT_EQ(Rows(restored), "1|one\n2|two");
  const std::string isql = RunIsqlScript(Dir, "CONNECT '" + restored + "';\nSELECT NAME FROM T ORDER BY ID;\n");
  EXPECT_LT(isql.find("one"), isql.find("two")) << isql;
}

// Option words reach the service: a metadata-only backup restores the
// table without its rows; words the tables do not hold are ignored.
TEST_F(ServerServicesTest, OptionWordsSelectTheServiceOptions) {
  const std::string backup = Dir.File("meta.fbk");
  EXPECT_EQ(Result("vlmc_BackupDatabase(" + Literal(Source) + ", " + Literal(backup) +
                   ", 'USER=SYSDBA; META_DATA; NoSuchWord; Other=1', NULL)"),
            "NULL");
  const std::string restored = Dir.File("meta.fdb");
  EXPECT_EQ(Result("vlmc_RestoreDatabase(" + Literal(backup) + ", " + Literal(restored) +
                   ", 'USER=SYSDBA; create_database; i', NULL)"),
            "NULL");
  // A count of 0 needs the table to exist: a restore without its definition would give an error
  // instead.
  EXPECT_EQ(QueryRows(restored, "SELECT COUNT(*) FROM T"), "0");
  // Without a word that creates or replaces, the target that is there stays.
  const std::string again = Result("vlmc_RestoreDatabase(" + Literal(backup) + ", " + Literal(restored) +
                                   ", 'USER=SYSDBA', NULL)");
  EXPECT_NE(again, "NULL");
  EXPECT_EQ(QueryRows(restored, "SELECT COUNT(*) FROM T"), "0");
}

TEST_F(ServerServicesTest, CallbackAndLogFileGetTheSameVerboseLines) {
  const std::string log = Dir.File("backup.log");
  const Lines lines = Call("vlmc_BackupDatabase(" + Literal(Source) + ", " + Literal(Dir.File("v.fbk")) +
                           ", 'USER=SYSDBA; LogFile=" + log + "', " + kReportLines + ")");
  // Rules out a list that holds the result alone, with which the loop below would compare nothing.
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines.back(), "NULL");
  std::string expected;
  // The last entry is the result and stays out. Writing the bound as i + 1 avoids subtracting from
  // an unsigned size.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_TRUE(StartsStr("line ", lines[i])) << lines[i];
    // Takes off the five characters of 'line ' that kReportLines put in front and adds the CR LF
    // that ends each log line. The prefix is asserted first because substr throws when the entry
    // is shorter than that.
    expected += lines[i].substr(5) + "\r\n";
  }
  EXPECT_NE(expected.find("T"), std::string::npos);
  EXPECT_EQ(ReadFile(log), expected);

  // A log file alone is verbose too; the restore writes its own lines.
  const std::string restoreLog = Dir.File("restore.log");
  EXPECT_EQ(Result("vlmc_RestoreDatabase(" + Literal(Dir.File("v.fbk")) + ", " + Literal(Dir.File("v.fdb")) +
                   ", 'USER=SYSDBA; CreateDatabase; LOGFILE=" + restoreLog + "', NULL)"),
            "NULL");
  EXPECT_NE(ReadFile(restoreLog).find("restoring"), std::string::npos) << ReadFile(restoreLog);
  EXPECT_EQ(Rows(Dir.File("v.fdb")), "1|one\n2|two");
}

TEST_F(ServerServicesTest, BackupSplitIntoSizedFilesRestoresFromAll) {
  RunIsqlScript(Dir, "CONNECT '" + Source + "';\nCREATE TABLE BIG (S VARCHAR(8000));\n"
                "INSERT INTO BIG SELECT LPAD('', 8000, 'x') FROM RDB$TYPES;\nCOMMIT;\n");
  // A size after the equals sign limits that file; the last one has none and takes the rest. 1M
  // counts as 1024 * 1024 = 1048576 bytes.
  const std::string files = Dir.File("p1.fbk") + "=1M;" + Dir.File("p2.fbk");
  EXPECT_EQ(Result("vlmc_BackupDatabase(" + Literal(Source) + ", " + Literal(files) + ", 'USER=SYSDBA', NULL)"),
            "NULL");
  EXPECT_LE(fs::file_size(Dir.File("p1.fbk")), 1048576u);
  EXPECT_GT(fs::file_size(Dir.File("p2.fbk")), 0u);
  const std::string restored = Dir.File("parts.fdb");
  // The parts are named in the order they were written, now without sizes. PageSize and
  // PageBuffers belong to the new database, and its header, read below, has to show both.
  EXPECT_EQ(Result("vlmc_RestoreDatabase(" + Literal(Dir.File("p1.fbk") + ";" + Dir.File("p2.fbk")) + ", " +
                   Literal(restored) + ", 'USER=SYSDBA; C; PageSize=16384; PageBuffers=300', NULL)"),
            "NULL");
  EXPECT_EQ(Rows(restored), "1|one\n2|two");
  const std::string stat = StatOf(restored);
  EXPECT_NE(stat.find("Page size\t\t16384\n"), std::string::npos) << stat;
  EXPECT_NE(stat.find("Page buffers\t\t300\n"), std::string::npos) << stat;
}

// A backup cut short: the server ends the restore without an error of its
// own, the target unfinished. Verbose or not, that is a failure.
TEST_F(ServerServicesTest, TruncatedBackupIsNoSuccess) {
  RunIsqlScript(Dir, "CONNECT '" + Source + "';\nCREATE TABLE BIG (S VARCHAR(100));\nCOMMIT;\n"
                "INSERT INTO BIG SELECT LPAD('', 100, 'x') FROM RDB$TYPES A, RDB$TYPES B ROWS 5000;\nCOMMIT;\n");
  const std::string whole = Dir.File("whole.fbk"), cut = Dir.File("cut.fbk");
  EXPECT_EQ(Result("vlmc_BackupDatabase(" + Literal(Source) + ", " + Literal(whole) + ", 'USER=SYSDBA', NULL)"),
            "NULL");
  const std::string bytes = ReadFile(whole);
  // The first half keeps the beginning of the file, so the server recognises a backup and starts
  // restoring before the data runs out.
  WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  for (const std::string& callback : {std::string("NULL"), kReportLines}) {
    // The length of the callback text makes the names differ: NULL gives cut4.fdb, kReportLines a
    // larger number. The second restore then does not run into what the first one left.
    const std::string target = Dir.File("cut" + std::to_string(callback.size()) + ".fdb");
    const Lines lines = Call("vlmc_RestoreDatabase(" + Literal(cut) + ", " + Literal(target) + ", 'USER=SYSDBA; C', " +
                             callback + ")");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "text Backup incomplete") << callback;
  }
  // The whole backup still restores, its lines only where asked for.
  EXPECT_EQ(Call("vlmc_RestoreDatabase(" + Literal(whole) + ", " + Literal(Dir.File("whole.fdb")) +
                 ", 'USER=SYSDBA; C', NULL)"),
            Lines{"NULL"});
  EXPECT_EQ(Rows(Dir.File("whole.fdb")), "1|one\n2|two");
}

TEST_F(ServerServicesTest, WrongInputIsAnsweredAsText) {
  const std::string db = Literal(Source);
  const std::string a = Dir.File("a.fbk"), b = Dir.File("b.fbk");
  // For 5G the number and unit are understood but the size is too large; 12Q has no known unit, so
  // the whole text is refused as an integer. The restore cases put a bad number in PageSize and
  // after the database name.
  const struct {
    std::string Call;
    std::string Expected;
  } cases[] = {
      {"vlmc_BackupDatabase(" + db + ", " + Literal(a + "=5G;" + b) + ", 'USER=SYSDBA', NULL)",
       "text Backup file size out of range: 5G"},
      {"vlmc_BackupDatabase(" + db + ", " + Literal(a + "=12Q;" + b) + ", 'USER=SYSDBA', NULL)",
       "text '12Q' is not a valid integer value"},
      {"vlmc_RestoreDatabase('x.fbk', " + Literal(Dir.File("n.fdb")) + ", 'USER=SYSDBA;C;PageSize=abc', NULL)",
       "text 'abc' is not a valid integer value"},
      {"vlmc_RestoreDatabase('x.fbk', " + Literal(Dir.File("n.fdb") + "=abc") + ", 'USER=SYSDBA;C', NULL)",
       "text 'abc' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Result(c.Call), c.Expected) << c.Call;
  }
  // Nothing was started.
  EXPECT_FALSE(fs::exists(Dir.File("n.fdb")));
  // The first file of the list must not exist either: the sizes are checked before the backup
  // creates its files.
  EXPECT_FALSE(fs::exists(a));
  // NULL arguments and a missing database come back as the server's message.
  EXPECT_TRUE(StartsStr("text ", Result("vlmc_BackupDatabase(NULL, NULL, NULL, NULL)")));
  EXPECT_TRUE(StartsStr("text ", Result("vlmc_ShutdownDatabase(NULL, NULL)")));
  EXPECT_TRUE(StartsStr("text ", Result("vlmc_OnlineDatabase(" + Literal(Dir.File("none.fdb")) + ", '')")));
}

TEST_F(ServerServicesTest, ShutdownAndOnline) {
  EXPECT_FALSE(ShutDown(Source));
  const struct {
    // The last case has a WAIT that is no number, and the shutdown still succeeds, unlike
    // PageSize=abc, which makes a restore fail.
    std::string Options;
  } cases[] = {{""}, {"USER=SYSDBA; DenyAttachment; WAIT=1"}, {"DenyTransaction; WAIT=x"}};
  // Each round ends with the database online again, so the next check cannot pass on a shutdown
  // left by the round before.
  for (const auto& c : cases) {
    EXPECT_EQ(Result("vlmc_ShutdownDatabase(" + Literal(Source) + ", " + Literal(c.Options) + ")"), "NULL")
        << c.Options;
    EXPECT_TRUE(ShutDown(Source)) << c.Options << StatOf(Source);
    EXPECT_EQ(Result("vlmc_OnlineDatabase(" + Literal(Source) + ", 'USER=SYSDBA')"), "NULL");
    EXPECT_FALSE(ShutDown(Source)) << c.Options;
  }
}

TEST_F(ServerServicesTest, AnUnreachableServerIsAnsweredAsText) {
  // Has to live until the calls are done, so that the port stays reserved.
  const ReservedLoopbackPort closed;
  const std::string nowhere = "127.0.0.1/" + std::to_string(closed.Port()) + ":/x.fdb";
  for (const std::string& call : {"vlmc_BackupDatabase('" + nowhere + "', '/tmp/x.fbk', 'USER=SYSDBA', NULL)",
                                  "vlmc_ShutdownDatabase('" + nowhere + "', '')"}) {
    const std::string result = Result(call);
    EXPECT_NE(result.find("127.0.0.1"), std::string::npos) << result;
  }
}

class LoopbackServicesTest : public ServerServicesTest {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running, so the tests can use
  // server_ without a null check.
  void SetUp() override {
    if (!TestFbServer::Available()) GTEST_SKIP() << "no Firebird server program";
    server_ = std::make_unique<TestFbServer>();
  }
  // Destroyed before the base class members, so the server object goes while Dir still exists.
  std::unique_ptr<TestFbServer> server_;
};

TEST_F(LoopbackServicesTest, CredentialsDecide) {
  const std::string db = Literal(server_->DatabaseString(Source));
  const std::string backup = Literal(Dir.File("net.fbk"));
  // Item names are found in any case; without a user the server refuses.
  EXPECT_EQ(Result("vlmc_ShutdownDatabase(" + db + ", 'user=SYSDBA; password=masterkey')"), "NULL");
  EXPECT_EQ(Result("vlmc_OnlineDatabase(" + db + ", 'User=SYSDBA; Password=masterkey')"), "NULL");
  EXPECT_NE(Result("vlmc_ShutdownDatabase(" + db + ", 'password=masterkey')"), "NULL");
  // An empty PASSWORD lets PAS through.
  EXPECT_EQ(Result("vlmc_BackupDatabase(" + db + ", " + backup + ", 'USER=SYSDBA; PASSWORD=; PAS=masterkey', NULL)"),
            "NULL");
  // The callbacks see the statement with the password masked.
  ASSERT_FALSE(Log().Of("BEFORE").empty());
  // Log() holds the backup call alone, since Call clears it each time, so this loop has to come
  // before the next Result.
  for (const std::string& line : Log().Lines) EXPECT_EQ(line.find("masterkey"), std::string::npos) << line;
  EXPECT_GT(fs::file_size(Dir.File("net.fbk")), 0u);

  const std::string log = Dir.File("wrong.log");
  const std::string wrong =
      Result("vlmc_BackupDatabase(" + db + ", " + backup + ", 'USER=SYSDBA; PASSWORD=NotTheSecret; LogFile=" + log +
             "', " + kReportLines + ")");
  EXPECT_NE(wrong.find("password"), std::string::npos) << wrong;
  EXPECT_EQ(wrong.find("NotTheSecret"), std::string::npos) << wrong;
  // The log is made only after the attachment, which failed.
  EXPECT_FALSE(fs::exists(log));

  // Restores net.fbk, the file the failed backup was also aimed at, which shows that the wrong
  // password left the earlier backup usable.
  const std::string stillThere = Result("vlmc_RestoreDatabase(" + backup + ", " +
                                        Literal(server_->DatabaseString(Dir.File("net.fdb"))) +
                                        ", 'USER=SYSDBA; PASSWORD=masterkey; C', NULL)");
  EXPECT_EQ(stillThere, "NULL");
  EXPECT_EQ(Rows(Dir.File("net.fdb")), "1|one\n2|two");
}

TEST_F(LoopbackServicesTest, ShutdownOverTcp) {
  const std::string db = Literal(server_->DatabaseString(Source));
  EXPECT_EQ(Result("vlmc_ShutdownDatabase(" + db + ", 'USER=SYSDBA; PASSWORD=masterkey; DenyAttachment; WAIT=0')"),
            "NULL");
  EXPECT_EQ(Result("vlmc_OnlineDatabase(" + db + ", 'USER=SYSDBA; PASSWORD=masterkey')"), "NULL");
  // The database is already online at this point, so the text about the password can come only
  // from the refused login.
  EXPECT_NE(Result("vlmc_OnlineDatabase(" + db + ", 'USER=SYSDBA; PASSWORD=wrong')").find("password"),
            std::string::npos);
}

}  // namespace
}  // namespace quaver::test
