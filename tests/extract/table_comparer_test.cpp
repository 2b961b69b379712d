// The table-data comparer against two real databases: the statements it
// writes, its refusals, and its scripts run on the target through the
// library's exports until a second comparison finds nothing.
#include "extract/table_comparer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Holds two open databases, the inherited Database as master and a second file as target, and
// points the comparer at both. A test fills them with BuildBoth, names a table to Compare, which
// hands back the script as it lies on disk, and checks that text, the counters and the messages
// gathered in Errors. To prove a script it is run on the target and the table compared again.
// Target is closed while another connection builds or changes its file and opened again before the
// next comparison. Errors grows until a test clears it.
class TableComparerTest : public ExtractTest {
 protected:
  // The target file has to exist before Open. With OnError set, a refused or failed run reports
  // its message and returns; tests that expect an exception take the handler away first.
  TableComparerTest() : TargetPath(Dir.File("target.fdb")), ScriptPath(Dir.File("diff.sql")), Comparer(true) {
    CreateTestDatabase(TargetPath);
    Target.DBName = TargetPath;
    SetTestParams(Target);
    Target.Open();
    Comparer.SetMasterDB(&Database);
    Comparer.SetTargetDB(&Target);
    Comparer.SetFileName(ScriptPath);
    Comparer.OnError = [this](const std::string& message) { Errors.push_back(message); };
  }

  // The same SQL in both databases, then the master's and the target's own.
  void BuildBoth(const std::string& both, const std::string& master, const std::string& target) {
    // The shared part comes first because the inserts of either side may need its tables. The
    // target is built over a connection of its own, so Target lets go of the file for that time.
    Build(both + master);
    Target.Close();
    BuildDatabase(TargetPath, both + target);
    Target.Open();
  }

  // The result is the whole file, so in append mode it also holds what earlier runs left. An empty
  // string means that the run made a script without statements, "<no file>" that no script is
  // there; equal tables give the first, refusals the second.
  std::string Compare(const std::string& table) {
    Comparer.MasterTable = Comparer.TargetTable = table;
    Comparer.CompareTableData();
    return fs::exists(ScriptPath) ? ReadFile(ScriptPath) : "<no file>";
  }

  // Runs the comparer's script through the library as a host does.
  void ApplyToTarget() {
    Target.Close();
    // A fresh log, so that an error from an earlier run in the same test is not counted against
    // this one.
    Log() = TCallbackLog();
    EXPECT_EQ(Quaver().Connect(ConnectParams(TargetPath).c_str(), OnConnectError), 0);
    RunFile(ScriptPath);
    Quaver().Disconnect();
    EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
    Target.Open();
  }

  // The opening of a script for a UTF8 target without password or role. Tests that set either of
  // these spell the CONNECT line out themselves.
  std::string Header() const {
    return "SET SQL DIALECT 3;\r\n\r\nSET NAMES UTF8;\r\n\r\n\r\nCONNECT " + QuotedStr(TargetPath) +
           " USER 'SYSDBA' PASSWORD '';\r\n\r\n";
  }

  std::string TargetPath;
  std::string ScriptPath;
  TpFIBDatabase Target;
  // Declared after Target and so destroyed before it, as the comparer holds a pointer to that
  // database.
  TVLMTableComparer Comparer;
  std::vector<std::string> Errors;
};

TEST_F(TableComparerTest, IdenticalTablesGiveAnEmptyScript) {
  const std::string table = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(10), B BLOB);\n"
                            "INSERT INTO T VALUES (1, 'x', 'blob');\nINSERT INTO T VALUES (2, NULL, NULL);\n";
  BuildBoth(table, "", "");
  std::vector<int> steps;
  Comparer.OnRecordsComparedEx = [&](TVLMTableComparer& sender, int result, const std::string& text) {
    // Packs the pair's number and its result into one value: an equal pair gives 0, so 10 and 20
    // are pairs one and two, reported in order and both equal.
    steps.push_back(sender.PairCount() * 10 + result);
    EXPECT_EQ(text, "");
  };
  EXPECT_EQ(Compare("T"), "");
  EXPECT_EQ(Comparer.DiffCount(), 0);
  EXPECT_EQ(steps, (std::vector<int>{10, 20}));
  EXPECT_TRUE(Errors.empty());
}

TEST_F(TableComparerTest, MissingTablesAndKeysAreRefusedBeforeAnyFile) {
  BuildBoth("CREATE TABLE NOKEY (ID INTEGER);\n"
            "CREATE TABLE CI (NAME VARCHAR(10) CHARACTER SET UTF8 NOT NULL PRIMARY KEY COLLATE UNICODE_CI);\n",
            "CREATE TABLE ONLY_MASTER (ID INTEGER);\n", "");
  // ONLY_MASTER has no primary key either, yet the message is about the target: both tables are
  // looked up before the key is. The texts are compared whole, so a change of wording has to be
  // made here too.
  const struct {
    const char* table;
    const char* message;
  } cases[] = {
      {"NOKEY", "There is no primary key in master table!"},
      {"MISSING", "There is no MISSING table in Master database!"},
      {"ONLY_MASTER", "There is no ONLY_MASTER table in Target database!"},
      {"CI", "Key column NAME of table CI has the collation UNICODE_CI, which does not order by bytes: the rows "
             "cannot be matched by their keys"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    Errors.clear();
    EXPECT_EQ(Compare(c.table), "<no file>");
    EXPECT_EQ(Errors, std::vector<std::string>{c.message});
  }
  // Without OnError the refusal raises.
  Comparer.OnError = nullptr;
  EXPECT_THROW(Compare("NOKEY"), Exception);
  EXPECT_FALSE(fs::exists(ScriptPath));
}

// The merge orders keys as the server does: FALSE before TRUE, OCTETS
// padded with zero bytes (X'61' before X'6101').
TEST_F(TableComparerTest, KeysMergeInTheServersOrder) {
  BuildBoth("CREATE TABLE T (B BOOLEAN NOT NULL, N INTEGER NOT NULL, PRIMARY KEY (B, N));\n"
            "CREATE TABLE O (K VARCHAR(4) CHARACTER SET OCTETS NOT NULL PRIMARY KEY);\n",
            "INSERT INTO T VALUES (FALSE, 1);\nINSERT INTO T VALUES (TRUE, 1);\n"
            "INSERT INTO O VALUES (x'61');\nINSERT INTO O VALUES (x'6101');\n",
            "INSERT INTO T VALUES (TRUE, 1);\nINSERT INTO O VALUES (x'6101');\n");
  // The master's first key (FALSE, 1) is below the target's (TRUE, 1), so it becomes an insert and
  // the two TRUE rows then meet as a pair. With TRUE ordered first the merge would not come down
  // to this single statement.
  EXPECT_EQ(Compare("T"), Header() + "INSERT INTO T (B, N)\r\n  VALUES (FALSE, 1);\r\n\r\n\r\nCOMMIT WORK;\r\n\r\n");
  EXPECT_EQ(Compare("O"), Header() + "INSERT INTO O (K)\r\n  VALUES (X'61');\r\n\r\n\r\nCOMMIT WORK;\r\n\r\n");
  // The streamed part is evaluated only when the expectation fails, so Errors[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(Errors.empty()) << Errors[0];
}

// Names with quotes are bound as values; the CONNECT line doubles quotes.
TEST_F(TableComparerTest, QuotesInNamesAndConnectValues) {
  BuildBoth("CREATE TABLE \"It's\" (ID INTEGER NOT NULL PRIMARY KEY);\n", "INSERT INTO \"It's\" VALUES (1);\n", "");
  Target.DBParams.Add("password=pa'ss");
  // The blanks around the value are dropped before it is quoted, so this comes out as 'R''OLE'.
  Target.DBParams.Add("sql_role= R'OLE ");
  EXPECT_EQ(Compare("It's"), "SET SQL DIALECT 3;\r\n\r\nSET NAMES UTF8;\r\n\r\n\r\nCONNECT " + QuotedStr(TargetPath) +
                                 " USER 'SYSDBA' PASSWORD 'pa''ss' ROLE 'R''OLE';\r\n\r\n"
                                 "INSERT INTO \"It's\" (ID)\r\n  VALUES (1);\r\n\r\n\r\nCOMMIT WORK;\r\n\r\n");
  EXPECT_TRUE(Errors.empty());
}

TEST_F(TableComparerTest, LowerCaseNamesFindTheTable) {
  BuildBoth("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);\n", "INSERT INTO T VALUES (1);\n", "");
  EXPECT_EQ(Compare("t"), Header() + "INSERT INTO T (ID)\r\n  VALUES (1);\r\n\r\n\r\nCOMMIT WORK;\r\n\r\n");
  // The run puts the name it found in place of the one it was given.
  EXPECT_EQ(Comparer.MasterTable, "T");
  EXPECT_EQ(Comparer.TargetTable, "T");
}

TEST_F(TableComparerTest, KeyOnlyTablesGetInsertsAndDeletes) {
  BuildBoth("CREATE TABLE K (A INTEGER NOT NULL, B VARCHAR(5) NOT NULL, PRIMARY KEY (A, B));\n",
            "INSERT INTO K VALUES (1, 'x');\nINSERT INTO K VALUES (2, 'y');\n",
            "INSERT INTO K VALUES (1, 'x');\nINSERT INTO K VALUES (3, 'z');\n");
  // (1, 'x') is in both and gives nothing. Next the master's (2, 'y') is below the target's (3,
  // 'z') and is inserted; the master is then at its end, so the target's remaining row is deleted.
  // Without columns outside the key there is nothing to update.
  EXPECT_EQ(Compare("K"), Header() +
                              "INSERT INTO K (A, B)\r\n  VALUES (2, 'y');\r\n\r\n"
                              "DELETE FROM K\r\nWHERE (A = 3) AND (B = 'z');\r\n"
                              "\r\nCOMMIT WORK;\r\n\r\n");
  EXPECT_EQ(Comparer.InsertCount(), 1);
  EXPECT_EQ(Comparer.DeleteCount(), 1);
  EXPECT_EQ(Comparer.UpdateCount(), 0);
}

TEST_F(TableComparerTest, UpdatesSetTheModifiedColumnsOrAllFromTheFirst) {
  BuildBoth("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, B INTEGER, C INTEGER, D INTEGER);\n",
            "INSERT INTO T VALUES (1, 1, 2, 3, 4);\n", "INSERT INTO T VALUES (1, 1, 9, 3, 9);\n");
  EXPECT_EQ(Compare("T"), Header() + "UPDATE T\r\nSET B = 2,\r\n    D = 4\r\nWHERE (ID = 1);\r\n\r\n" +
                              "\r\nCOMMIT WORK;\r\n\r\n");
  Comparer.CompareActions &= ~CompareActionBit(caUpdateModifiedOnly);
  // B is the first column that differs. From there on the columns are set whether they differ or
  // not, so C = 3 joins in, while A, which stands before B and is equal, stays out.
  EXPECT_EQ(Compare("T"), Header() + "UPDATE T\r\nSET B = 2,\r\n    C = 3,\r\n    D = 4\r\nWHERE (ID = 1);\r\n\r\n" +
                              "\r\nCOMMIT WORK;\r\n\r\n");
  // Without the update action the pair is still reported as different.
  Comparer.CompareActions = CompareActionBit(caInsert);
  int different = 0;
  // An equal pair adds 0 and a different one 1, so the sum is the number of differing pairs.
  Comparer.OnRecordsCompared = [&](int result) { different += result; };
  EXPECT_EQ(Compare("T"), "");
  EXPECT_EQ(different, 1);
}

TEST_F(TableComparerTest, CommitLinesEveryFiveHundredStatements) {
  BuildBoth("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY);\n",
            "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 500) DO BEGIN "
            "INSERT INTO T VALUES (:I); I = I + 1; END END^\nSET TERM ;^\n",
            "");
  const std::string script = Compare("T");
  EXPECT_EQ(Comparer.InsertCount(), 500);
  // The 500th insert brings on the commit for a full batch, and the end of the script adds its
  // own, so two commits follow each other with no statement between them.
  const std::string end = "INSERT INTO T (ID)\r\n  VALUES (500);\r\n\r\n\r\nCOMMIT WORK;\r\n\r\n\r\nCOMMIT WORK;\r\n\r\n";
  EXPECT_EQ(script.substr(script.size() - end.size()), end);
  const std::string last = "INSERT INTO T (ID)\r\n  VALUES (500);\r\n\r\n\r\n";
  // The first commit in the script has to stand right behind insert 500: the end text begins at
  // size minus its length, and the insert takes up the bytes before the commit.
  EXPECT_EQ(script.find("COMMIT WORK"), script.size() - end.size() + last.size());
}

TEST_F(TableComparerTest, TimestampsIntoDateColumnsAreDates) {
  BuildBoth("", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S TIMESTAMP);\n"
            "INSERT INTO T VALUES (1, '2009-01-05 13:14:15.1234');\n",
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S DATE);\n");
  // The target's column type decides the form of the literal: the master's time of day is left
  // out.
  EXPECT_NE(Compare("T").find("VALUES (1, '5-JAN-2009');"), std::string::npos);
}

TEST_F(TableComparerTest, AppendModeRunsShareTheScriptAndTheBlobFile) {
  BuildBoth("CREATE TABLE A (ID INTEGER NOT NULL PRIMARY KEY, B BLOB);\n"
            "CREATE TABLE C (ID INTEGER NOT NULL PRIMARY KEY, B BLOB);\n",
            "INSERT INTO A VALUES (1, 'first');\nINSERT INTO C VALUES (1, 'second');\n", "");
  Comparer.AppendMode = true;
  Compare("A");
  const std::string script = Compare("C");
  const std::string run = Header() + "SET BLOBFILE 'diff.lob';\r\n\r\n";
  // A blob stands in the script as its offset and length in the blob file: 'first' is 5 bytes at
  // 0, 'second' 6 bytes at 5. The second run has to count on from the bytes already there, and it
  // writes its own header although the script has one.
  EXPECT_EQ(script, run + "INSERT INTO A (ID, B)\r\n  VALUES (1, :h0_5);\r\n\r\n\r\nCOMMIT WORK;\r\n\r\n" + run +
                        "INSERT INTO C (ID, B)\r\n  VALUES (1, :h5_6);\r\n\r\n\r\nCOMMIT WORK;\r\n\r\n");
  EXPECT_EQ(ReadFile(Dir.File("diff.lob")), "firstsecond");
  ApplyToTarget();
  EXPECT_EQ(ExactRows(TargetPath, "A") + ExactRows(TargetPath, "C"), "[1]|[first]\n[1]|[second]\n");
}

// The script's CONNECT holds the target's password: the script is its
// owner's only whatever the umask, made so or, when it was there before,
// made so before it is written; the blob file beside it keeps the umask.
TEST_F(TableComparerTest, TheScriptIsItsOwnersOnly) {
  BuildBoth("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, B BLOB);\n", "INSERT INTO T VALUES (1, 'x');\n", "");
  Target.DBParams.Add("password=secret");
  // With 022 a file made in the plain way gets 0644, so the 0600 expected below must come from the
  // comparer itself. The mask belongs to the process and is put back at the end; an ASSERT in the
  // loop could return before that.
  const mode_t umaskBefore = umask(022);
  const struct {
    bool Existed, AppendMode;
  } cases[] = {{false, false}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Existed ? "over a file there before" : "new") + (c.AppendMode ? ", appended" : ""));
    fs::remove(ScriptPath);
    fs::remove(Dir.File("diff.lob"));
    if (c.Existed) {
      WriteFile(ScriptPath, "earlier run\r\n");
      // Readable by others on purpose, so that the run has a mode to narrow.
      fs::permissions(ScriptPath, static_cast<fs::perms>(0644));
    }
    Comparer.AppendMode = c.AppendMode;
    EXPECT_NE(Compare("T").find("PASSWORD 'secret'"), std::string::npos);
    EXPECT_EQ(FileMode(ScriptPath), 0600u);
    EXPECT_EQ(FileMode(Dir.File("diff.lob")), 0644u);
  }
  umask(umaskBefore);
  EXPECT_TRUE(Errors.empty());
}

// A failed run leaves no script: the select's failure, the blob file's, and
// keys that stop arriving in order after statements were written.
TEST_F(TableComparerTest, FailuresOfTheSelectsAndTheBlobFile) {
  // GONE is in the master alone, so a select that takes its columns from the master's table fails
  // on the target, and the message names the column.
  BuildBoth("", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, GONE INTEGER, B BLOB);\n"
            "INSERT INTO T VALUES (1, 2, 'x');\n",
            "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, B BLOB);\n");
  EXPECT_EQ(Compare("T"), "<no file>");
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("GONE"), std::string::npos) << Errors[0];
  Comparer.OnError = nullptr;
  EXPECT_THROW(Compare("T"), Exception);
  EXPECT_FALSE(fs::exists(ScriptPath));

  // Now both tables have GONE and the run gets as far as its files. A directory in the blob file's
  // place makes creating that file fail.
  Target.Close();
  BuildDatabase(TargetPath, "ALTER TABLE T ADD GONE INTEGER;\n");
  Target.Open();
  fs::create_directories(Dir.File("diff.lob"));
  EXPECT_THROW(Compare("T"), EFCreateError);
  EXPECT_FALSE(fs::exists(ScriptPath));
  // A script the run could not open is not the run's to remove.
  fs::remove(Dir.File("diff.lob"));
  // An empty directory can be removed like a file, so a cleanup that deleted whatever lies at the
  // script's path would take this one away. It has to be still there afterwards.
  fs::create_directories(ScriptPath);
  EXPECT_THROW(Compare("T"), EFCreateError);
  EXPECT_TRUE(fs::is_directory(ScriptPath));
}

TEST_F(TableComparerTest, AFailedRunLeavesNoScript) {
  // The target's table has no key and holds ID 3 twice. Master row 1 is missing there and gives an
  // insert, row 2 differs and gives an update; the second 3 is then not above the first, and the
  // run fails with statements already written.
  BuildBoth("", "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER);\n"
            "INSERT INTO T VALUES (1, 1);\nINSERT INTO T VALUES (2, 2);\nINSERT INTO T VALUES (3, 3);\n",
            "CREATE TABLE T (ID INTEGER, V INTEGER);\n"
            "INSERT INTO T VALUES (2, 0);\nINSERT INTO T VALUES (3, 0);\nINSERT INTO T VALUES (3, 3);\n");
  const std::string twice = "The keys of the target table do not arrive in ascending order: the rows cannot be "
                            "matched by their keys";
  const std::string denied = "no permission for SELECT access to TABLE T";
  const struct {
    const char* user;
    bool appendMode;
    const char* before;  // the script there before the run, or nullptr
    // Refers to one of the two strings above, which live longer than this array.
    const std::string& error;
  } cases[] = {
      {"SYSDBA", false, nullptr, twice},
      {"SYSDBA", false, "earlier run\r\n", twice},
      {"SYSDBA", true, "earlier run\r\n", twice},
      {"NOBODY", false, nullptr, denied},
      {"NOBODY", true, "earlier run\r\n", denied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.user) + (c.appendMode ? ", appended" : "") + (c.before ? ", file there" : ""));
    Target.Close();
    // The user is taken up when the database is opened, so it is changed while closed.
    Target.DBParams.SetValues("user_name", c.user);
    Target.Open();
    fs::remove(ScriptPath);
    if (c.before) WriteFile(ScriptPath, c.before);
    Comparer.AppendMode = c.appendMode;
    Errors.clear();
    const std::string script = Compare("T");
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find(c.error), std::string::npos) << Errors[0];
    // Earlier text survives only in append mode. Without it a failed run leaves no file, also
    // where one lay before: the second case starts with "earlier run" and ends with "<no file>".
    EXPECT_EQ(script, c.before && c.appendMode ? c.before : "<no file>");
  }
}

// Keys the server orders its own way: text with control characters below
// the blank, which an index orders before a sort does; timestamps before
// 1899-12-30; a subscriber without a key whose key column holds NULL. The
// script, run by isql-fb, makes the target equal; the next finds nothing.
TEST_F(TableComparerTest, KeyShapesConverge) {
  // Each case sets rows whose order is easy to get wrong. In TS, a day count from 1899-12-30 with
  // the time counted away from zero, as in Delphi's TDateTime, makes 10:00 on the 29th -1.4167 and
  // noon -1.5, so comparing the numbers would put noon first. In X the master holds only key 1, so
  // the script must also delete the two target rows whose key is NULL.
  const struct {
    const char* table;
    const char* master;
    const char* target;
  } cases[] = {
      {"TXT",
       "CREATE TABLE TXT (K VARCHAR(5) NOT NULL PRIMARY KEY, V INTEGER);\n"
       "INSERT INTO TXT VALUES ('a', 1);\nINSERT INTO TXT VALUES ('a' || ASCII_CHAR(10), 2);\n"
       "INSERT INTO TXT VALUES ('a' || ASCII_CHAR(9), 3);\nINSERT INTO TXT VALUES ('a' || ASCII_CHAR(1) || 'b', 4);\n"
       "INSERT INTO TXT VALUES ('a b', 5);\nINSERT INTO TXT VALUES ('\xC3\xA9', 6);\n",
       "CREATE TABLE TXT (K VARCHAR(5) NOT NULL PRIMARY KEY, V INTEGER);\n"
       "INSERT INTO TXT VALUES ('a' || ASCII_CHAR(10), 2);\nINSERT INTO TXT VALUES ('a', 9);\n"
       "INSERT INTO TXT VALUES ('a' || ASCII_CHAR(31), 7);\nINSERT INTO TXT VALUES ('\xC3\xA9', 6);\n"},
      // Without an index the server sorts, with blanks padding the text.
      {"UNINDEXED",
       "CREATE TABLE UNINDEXED (K VARCHAR(5) CHARACTER SET WIN1252 NOT NULL PRIMARY KEY, V INTEGER);\n"
       "INSERT INTO UNINDEXED VALUES ('a', 1);\nINSERT INTO UNINDEXED VALUES ('a' || ASCII_CHAR(10), 2);\n"
       "INSERT INTO UNINDEXED VALUES ('\xC3\xA9' || ASCII_CHAR(9), 3);\n",
       "CREATE TABLE UNINDEXED (K VARCHAR(5) CHARACTER SET WIN1252, V INTEGER);\n"
       "INSERT INTO UNINDEXED VALUES ('a' || ASCII_CHAR(10), 9);\nINSERT INTO UNINDEXED VALUES ('a', 1);\n"
       "INSERT INTO UNINDEXED VALUES ('\xC3\xA9', 3);\n"},
      {"TS",
       "CREATE TABLE TS (K TIMESTAMP NOT NULL PRIMARY KEY, V INTEGER);\n"
       "INSERT INTO TS VALUES ('1899-12-29 10:00', 1);\nINSERT INTO TS VALUES ('1899-12-29 12:00', 2);\n"
       "INSERT INTO TS VALUES ('0001-01-01 00:00', 3);\nINSERT INTO TS VALUES ('0001-01-01 23:59:59.9999', 4);\n"
       "INSERT INTO TS VALUES ('1899-12-30 00:00', 5);\nINSERT INTO TS VALUES ('1899-12-28 23:59:59.9999', 6);\n",
       "CREATE TABLE TS (K TIMESTAMP NOT NULL PRIMARY KEY, V INTEGER);\n"
       "INSERT INTO TS VALUES ('1899-12-29 12:00', 9);\nINSERT INTO TS VALUES ('0001-01-01 12:00', 8);\n"
       "INSERT INTO TS VALUES ('1899-12-29 10:00', 1);\nINSERT INTO TS VALUES ('1899-12-29 11:00', 7);\n"},
      {"X", "CREATE TABLE X (A INTEGER NOT NULL PRIMARY KEY, V INTEGER);\nINSERT INTO X VALUES (1, 1);\n",
       "CREATE TABLE X (A INTEGER, V INTEGER);\nINSERT INTO X VALUES (NULL, 0);\nINSERT INTO X VALUES (1, 1);\n"
       "INSERT INTO X VALUES (NULL, 5);\nINSERT INTO X VALUES (2, 2);\n"},
  };
  std::string master, target;
  for (const auto& c : cases) {
    master += c.master;
    target += c.target;
  }
  BuildBoth("", master, target);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    Compare(c.table);
    EXPECT_TRUE(Errors.empty()) << Errors[0];
    // Makes sure that the case had differences to begin with; otherwise the checks after it would
    // hold without the script doing anything.
    EXPECT_GT(Comparer.DiffCount(), 0);
    Target.Close();
    // No database is named on the command line: the script's own CONNECT line opens the target.
    // Whether the run worked is judged by the rows compared below.
    RunIsqlFb("-b -i \"" + ScriptPath + "\"");
    Target.Open();
    // By V: without an index text keys come in another order.
    EXPECT_EQ(ExactRows(TargetPath, c.table, "V"), ExactRows(DatabasePath, c.table, "V"));
    EXPECT_EQ(Compare(c.table), "");
    EXPECT_EQ(Comparer.DiffCount(), 0);
    Errors.clear();
  }
}

// A master value the target's set cannot hold refuses the run, which takes
// back what it wrote: appended files keep their earlier bytes.
TEST_F(TableComparerTest, AValueTheTargetsSetCannotHoldTakesTheRunBack) {
  // Row 1 fits and has a blob, so by the time row 2 is refused there is output of this run behind
  // the earlier bytes of both files.
  BuildBoth("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(10), B BLOB);\n",
            "INSERT INTO T VALUES (1, 'fits', 'blob');\n"
            "INSERT INTO T VALUES (2, '\xD0\x96\xD1\x83\xD0\xBA', NULL);\n",
            "");
  Target.Close();
  Target.DBParams.SetValues("lc_ctype", "WIN1252");
  Target.Open();
  WriteFile(ScriptPath, "earlier run\r\n");
  WriteFile(Dir.File("diff.lob"), "earlier blob");
  Comparer.AppendMode = true;
  EXPECT_EQ(Compare("T"), "earlier run\r\n");
  EXPECT_EQ(Errors, std::vector<std::string>{
                        "Character set WIN1252 cannot hold the value of column NAME of table T in the row with ID = 2."});
  EXPECT_EQ(ReadFile(Dir.File("diff.lob")), "earlier blob");
}

// The refusal names the row by its key in UTF-8, whatever set the
// master's connection reads it in.
TEST_F(TableComparerTest, ARefusalShowsTheKeyInUtf8) {
  // The value of V can be read in the master's WIN1252 but not written in the target's ISO8859_1,
  // so the refusal comes after the key was read. The key then has to be turned from WIN1252 back
  // into UTF-8 for the message.
  BuildBoth("CREATE TABLE T (K VARCHAR(5) NOT NULL PRIMARY KEY, V VARCHAR(5));\n",
            "INSERT INTO T VALUES ('\xC3\xB6', '\xE2\x82\xAC');\n", "");
  for (auto [database, set] : {std::pair{&Database, "WIN1252"}, std::pair{&Target, "ISO8859_1"}}) {
    database->Close();
    database->DBParams.SetValues("lc_ctype", set);
    database->Open();
  }
  EXPECT_EQ(Compare("T"), "<no file>");
  EXPECT_EQ(Errors, std::vector<std::string>{"Character set ISO8859_1 cannot hold the value of column V of table T "
                                             "in the row with K = \xC3\xB6."});
}

// Inserts, updates of every kind of value and deletes: the script makes the
// target equal to the master, and a second comparison finds nothing.
TEST_F(TableComparerTest, ScriptsMakeTheTargetEqual) {
  const std::string table =
      "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20) NOT NULL, V VARCHAR(40), N NUMERIC(18,4),\n"
      "  N2 NUMERIC(4,1), D DOUBLE PRECISION, OK BOOLEAN, S TIMESTAMP, TM TIME, DT DATE, TXT BLOB SUB_TYPE TEXT,\n"
      "  BIN BLOB, PRIMARY KEY (ID, NAME));\n";
  // Kept apart from the table because the second pass inserts these rows again. In row (1, 'a')
  // some values differ by their last stored digit. The master's N is the largest NUMERIC(18,4) a
  // 64-bit integer holds, and a double could not tell it from ...5806. Row (1, 'b') sets an empty
  // text blob against NULL.
  const std::string targetRows =
      "INSERT INTO T VALUES (1, 'a', 'OBrien', 922337203685477.5806, -12.4, 0.10000000000000001, FALSE,\n"
      "  '2009-01-05 13:14:15.1234', '23:59:59.9998', '0045-01-06', 'Grösse', x'00FE');\n"
      "INSERT INTO T VALUES (1, 'b', 'Ærø', 1, 1, 1, FALSE, NULL, NULL, NULL, NULL, x'02');\n"
      "INSERT INTO T VALUES (2, 'x', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);\n";
  BuildBoth(table,
            "INSERT INTO T VALUES (1, 'a', 'O''Brien', 922337203685477.5807, -12.5, 0.1, TRUE,\n"
            "  '2009-01-05 13:14:15.1235', '23:59:59.9999', '0045-01-05', 'Größe', x'00FF');\n"
            "INSERT INTO T VALUES (1, 'b', 'Ærø', 1, 1, 1, FALSE, NULL, NULL, NULL, '', NULL);\n"
            "INSERT INTO T VALUES (3, 'c', NULL, NULL, NULL, NULL, NULL, NULL, NULL, '9999-12-31', NULL, x'01');\n",
            targetRows);
  // Both sets of actions have to give the same counts: (3, 'c') is inserted, (1, 'a') and (1, 'b')
  // are updated and (2, 'x') is deleted.
  for (TVLMCompareActions actions : {DefaultCompareActions, TVLMCompareActions{7}}) {
    SCOPED_TRACE(actions);
    Comparer.CompareActions = actions;
    Compare("T");
    EXPECT_EQ(Comparer.InsertCount(), 1);
    EXPECT_EQ(Comparer.UpdateCount(), 2);
    EXPECT_EQ(Comparer.DeleteCount(), 1);
    ApplyToTarget();
    EXPECT_EQ(ExactRows(TargetPath, "T"), ExactRows(DatabasePath, "T"));
    EXPECT_EQ(Compare("T"), "");
    Target.Close();
    // The script has just made the target equal to the master, so its rows are put back for the
    // next set of actions to have the same work.
    BuildDatabase(TargetPath, "DELETE FROM T;\n" + targetRows);
    Target.Open();
  }
}

}  // namespace
}  // namespace quaver::test
