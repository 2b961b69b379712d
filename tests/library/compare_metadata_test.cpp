// vlmc_CompareMetadata run by a block as a host runs it: database A (the
// master, the block's DEFAULT connection, or the script that built it)
// against B (the subscriber, connection T); the update script is written,
// applied to B through the library and B read again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/fib/query.h"
#include "platform/os/process.h"
#include "platform/rtl/strings.h"
#include "tests/library/db_tools_fixture.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

std::string Fixture(const std::string& name) {
  return (SourceDir() / "tests" / "support" / "fixtures" / "compare" / name).string();
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a script that changes nothing must not hold.
const char* const kObjectWords[] = {"CREATE ", "ALTER ", "DROP ", "RECREATE ", "GRANT ",
                                    "REVOKE ", "DESCRIBE ", "COMMENT ON", "UPDATE RDB$"};

// Hands every log line to the host as progress.
const char* const kLogCallback = "EXECUTE VLMBLOCK (S VARCHAR(400)) AS BEGIN vlmc_Progress(''log '' || S); END";

class CompareMetadataTest : public DbToolsTest {
 protected:
  CompareMetadataTest() : DbToolsTest(false) {
    Fill(Master, {"a.sql"});
    Fill(Target, {"b.sql", "b_rows.sql"});
  }

  // The fixture scripts run through the library, as the update scripts
  // will be: line breaks in texts are stored alike on both sides.
  static void Fill(const std::string& path, std::initializer_list<const char*> scripts) {
    std::string text;
    for (const char* script : scripts) text += ReadFile(Fixture(script));
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunText(text);
    Quaver().Disconnect();
    ASSERT_EQ(Errors(), Texts{});
  }

  // Runs vlmc_CompareMetadata(master, subscriber, file, options, callback)
  // in a block; the arguments are block expressions.
  void Compare(const std::string& master, const std::string& subscriber, const std::string& options = "''",
               const std::string& callback = "''", const std::string& file = "diff.sql",
               const std::string& after = "", const std::string& before = "") {
    RunBlock("  vlmc_CompareMetadata(" + master + ", " + subscriber + ", " + Quoted(file) + ", " + options + ", " +
                 callback + ");\n  vlmc_Progress('compared');",
             after, before);
  }

  std::string Script(const std::string& file = "diff.sql") { return ReadFile(Dir.File(file)); }

  // The script run through the library: its CONNECT opens the subscriber.
  void Apply(const std::string& file = "diff.sql") {
    Log() = TCallbackLog();
    RunFile(Dir.File(file));
    Quaver().Disconnect();
    EXPECT_EQ(Errors(), Texts{}) << Script(file);
  }

  static void ExpectNoObjectStatements(const std::string& script) {
    for (const char* word : kObjectWords) EXPECT_FALSE(Holds(script, word)) << word << "\n" << script;
  }
};

// A's script or A itself as the master: the written script, applied, makes
// B's structure A's, keeps B's rows, and the next comparison finds nothing.
TEST_F(CompareMetadataTest, TheScriptMakesTheSubscriberTheMaster) {
  const std::string extractA = IsqlMetadata(Master);
  const std::string rowsB = QueryRows(Target, "SELECT ID, NAME, CODE, CITY, HASH(PHOTO) FROM CUSTOMER ORDER BY ID");
  for (const std::string& master : {"'" + Fixture("a.sql") + "'", std::string("D")}) {
    SCOPED_TRACE(master);
    CreateTestDatabase(Target = Dir.File("b-" + std::to_string(master.size()) + ".fdb"));
    Fill(Target, {"b.sql", "b_rows.sql"});
    ASSERT_NE(IsqlMetadata(Target), extractA);
    Compare(master, "T");
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Progress(), Texts{"compared"});
    const std::string script = Script();
    EXPECT_TRUE(Holds(script, "CONNECT '" + Target + "'")) << script;
    EXPECT_TRUE(Holds(script, "DESCRIBE ")) << script;
    Apply();
    EXPECT_EQ(IsqlMetadata(Target), extractA);
    EXPECT_EQ(QueryRows(Target, "SELECT ID, NAME, CODE, CITY, HASH(PHOTO) FROM CUSTOMER ORDER BY ID"), rowsB);
    Compare(master, "T", "''", "''", "again.sql");
    EXPECT_EQ(Errors(), Texts{});
    ExpectNoObjectStatements(Script("again.sql"));
  }
}

// The stored texts of a database: its sources as they are, its
// descriptions as the literals a script writes them in.
std::vector<std::string> StoredTexts(const std::string& path) {
  std::vector<std::string> texts;
  ForEachRow(path,
             "SELECT RDB$PROCEDURE_SOURCE, 0 FROM RDB$PROCEDURES UNION ALL "
             "SELECT RDB$TRIGGER_SOURCE, 0 FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT RDB$VIEW_SOURCE, 0 FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL UNION ALL "
             "SELECT RDB$DESCRIPTION, 1 FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
             "SELECT RDB$DESCRIPTION, 1 FROM RDB$FIELDS WHERE RDB$SYSTEM_FLAG = 0",
             [&](const TFIBQuery& row) {
               if (row.Fields(0).IsNull()) return;
               const std::string text = row.Fields(0).AsString();
               texts.push_back(row.Fields(1).AsInteger() ? QuotedStr(text) : text);
             });
  return texts;
}

// The script's own lines end in CR LF; a stored text keeps the master's
// line ends, and the subscriber stores it so. Line ends alone are no
// difference.
TEST_F(CompareMetadataTest, TheScriptIsSavedWithCrLf) {
  std::filesystem::remove(Master);
  const std::string build = Dir.File("build.sql");
  WriteFile(build, "CREATE DATABASE '" + Master + "' USER 'SYSDBA';\n" + ReadFile(Fixture("a.sql")));
  RunIsqlFb("-bail -i " + build);
  CreateTestDatabase(Target = Dir.File("empty.fdb"));
  Compare("D", "T");
  const std::string script = Script();
  ASSERT_GT(script.size(), 100u);
  EXPECT_TRUE(script.ends_with("\r\n"));
  std::string outside = script;
  for (const std::string& text : StoredTexts(Master))
    for (size_t at = outside.find(text); !text.empty() && at != std::string::npos; at = outside.find(text, at))
      outside.erase(at, text.size());
  EXPECT_NE(outside, script);
  EXPECT_NE(script.find("\n  SUSPEND;\nEND"), std::string::npos) << script;
  for (size_t at = outside.find('\n'); at != std::string::npos; at = outside.find('\n', at + 1))
    ASSERT_EQ(outside[at - 1], '\r') << outside.substr(at > 40 ? at - 40 : 0, 41);
  Apply();
  EXPECT_EQ(IsqlMetadata(Target), IsqlMetadata(Master));
  std::vector<std::string> made = StoredTexts(Target), master = StoredTexts(Master);
  std::sort(made.begin(), made.end());
  std::sort(master.begin(), master.end());
  EXPECT_EQ(made, master);
  // The same structure with CR LF in every stored text.
  CreateTestDatabase(Target = Dir.File("crlf.fdb"));
  Fill(Target, {"a.sql"});
  Compare("D", "T", "''", "''", "again.sql");
  ExpectNoObjectStatements(Script("again.sql"));
}

// A script whose CONNECT holds the subscriber's password is its owner's
// only whatever the umask; one without a password keeps the umask.
TEST_F(CompareMetadataTest, AScriptWithThePasswordIsItsOwnersOnly) {
  const mode_t umaskBefore = umask(022);
  Compare("D", "T", "''", "''", "open.sql");
  Compare("D", "vlmc_CreateConnection(__ctFirebird, 'DBName=" + Target + ";user=SYSDBA;password=secret')", "''", "''",
          "secret.sql");
  umask(umaskBefore);
  EXPECT_EQ(Errors(), Texts{});
  const struct {
    const char* File;
    bool Password;
    unsigned Mode;
  } cases[] = {{"open.sql", false, 0644}, {"secret.sql", true, 0600}};
  for (const auto& c : cases) {
    EXPECT_EQ(Holds(Script(c.File), "PASSWORD 'secret'"), c.Password) << Script(c.File);
    EXPECT_EQ(Holds(Script(c.File), "PASSWORD"), c.Password) << Script(c.File);
    EXPECT_EQ(FileMode(Dir.File(c.File)), c.Mode) << c.File;
  }
}

TEST_F(CompareMetadataTest, OptionsLeaveKindsOutAndChooseTheServerVersion) {
  const struct {
    const char* Options;
    Texts Present;
    Texts Absent;
  } cases[] = {
      {"", {"CREATE TRIGGER ON_CONNECT_A", "CREATE PROCEDURE P_ONLY_A", "DROP PROCEDURE P_ONLY_B",
            "CREATE TABLE ONLY_A", "GRANT R_ONLY_A TO U3", "ON ORDERS TO U1", "GRANT SELECT ON V_CUST TO R_ONLY_A",
            "CREATE TABLE \"TRIM\""},
       {"CREATE TABLE TRIM"}},
      {"OmitTriggers;Procedures=0", {"CREATE TABLE ONLY_A", "CREATE VIEW V_ONLY_A"},
       {"ON_CONNECT_A", "P_ONLY_A", "P_ONLY_B"}},
      {"OmitTriggers=1;Procedures=1", {"CREATE TRIGGER ON_CONNECT_A", "CREATE PROCEDURE P_ONLY_A"}, {}},
      {"omittriggers", {"CREATE PROCEDURE P_ONLY_A"}, {"ON_CONNECT_A"}},
      {"Triggers=00", {"CREATE TRIGGER ON_CONNECT_A"}, {}},
      {"OmitGrants", {"CREATE TABLE ONLY_A"}, {"GRANT ", "REVOKE "}},
      {"OmitUserGrants", {"GRANT SELECT ON V_CUST TO R_ONLY_A"}, {"ON ORDERS TO U1", "GRANT R_ONLY_A TO U3"}},
      {"RoleGrants=0", {"ON ORDERS TO U1", "GRANT R_ONLY_A TO U3"}, {"GRANT SELECT ON V_CUST TO R_ONLY_A"}},
      {"OmitDomains;Tables=0;OmitViews", {"CREATE PROCEDURE P_ONLY_A"},
       {"DOMAIN D_ONLY_A", "TABLE ONLY_A", "VIEW V_ONLY_A"}},
      {"OmitDescriptions;Indices=0", {"CREATE TABLE ONLY_A"}, {"DESCRIBE ", "INDEX IX_ONLY_A"}},
      {"OmitExceptions;Generators=0;OmitRoles;UDFs=0", {"CREATE TABLE ONLY_A"},
       {"E_ONLY_A", "E_ONLY_B", "G_ONLY_A", "G_ONLY_B", "ROLE R_ONLY_A", "ROLE R_ONLY_B", "FUNCTION F_NOW"}},
      {"OmitPrimaryKeys;ForeignKeys=0;OmitUniques;Checks=0",
       {"CREATE TABLE ONLY_A", "ADD CONSTRAINT CK_ORDERS_QTY CHECK(QTY < 100)"},
       {"PK_CUSTOMER", "FK_ORDERS_CUSTOMER", "QTY < 1000"}},
      {"ServerVersion=fb2x", {"CREATE TABLE \"TRIM\""}, {}},
      {"ServerVersion=FB2X;OmitTables", {}, {"TRIM"}},
      {"ServerVersion=fb3x", {"CREATE TABLE \"TRIM\""}, {"CREATE TABLE TRIM"}},
      {"ServerVersion=", {"CREATE TABLE \"TRIM\""}, {"CREATE TABLE TRIM"}},
  };
  RunBlock("", "", "CREATE TABLE \"TRIM\" (X INTEGER);\nCOMMIT;\n");
  ASSERT_EQ(Errors(), Texts{});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    Compare("D", "T", "'" + std::string(c.Options) + "'");
    EXPECT_EQ(Errors(), Texts{});
    const std::string script = Script();
    for (const std::string& text : c.Present) EXPECT_TRUE(Holds(script, text)) << text << "\n" << script;
    for (const std::string& text : c.Absent) EXPECT_FALSE(Holds(script, text)) << text << "\n" << script;
  }
}

// A kind left out is not compared, and it is not lost either: what another
// change drops or empties on the way (the check and the indices on the
// column whose domain changes, the view read through a changed domain with
// its trigger, the key that uses a renamed primary key, the trigger raising
// a changed exception, the grant on a view made again) comes back as the
// subscriber had it; a trigger only the subscriber's view has comes back
// only when triggers are left out too.
// Compared again with the same options, nothing is left to do.
TEST_F(CompareMetadataTest, ALeftOutKindKeepsWhatAnotherChangeDrops) {
  const std::string viewTrigger = "SET TERM ^ ;\nCREATE TRIGGER V_CUST_BU FOR V_CUST BEFORE UPDATE AS BEGIN END^\n"
                                  "SET TERM ; ^\nCOMMIT;\n";
  const struct {
    const char* Options;
    Texts Kept;
    Texts Absent;
    std::string Extra = "";  // run on the subscriber first
  } cases[] = {
      {"Checks=0", {"CONSTRAINT CK_ORDERS_QTY CHECK(QTY < 100)"}, {"QTY < 1000"}},
      {"Indices=0",
       {"CREATE INDEX IX_CUSTOMER_NAME ON CUSTOMER (NAME);", "CREATE INDEX IX_ORDERS_QTY ON ORDERS (QTY);",
        "CREATE INDEX IX_CUSTOMER_UPPER ON CUSTOMER COMPUTED BY (UPPER(NAME));"},
       {"IX_ONLY_A", "DESCENDING INDEX IX_ORDERS_QTY"}},
      {"OmitViews",
       {"CREATE VIEW V_CUST_NAMES (NAME) AS", "SELECT ID, NAME, CODE FROM CUSTOMER;",
        "CREATE TRIGGER V_CUST_BI FOR V_CUST", "GRANT SELECT ON V_CUST TO ROLE R_ONLY_A;"},
       {"V_ONLY_A", "WHERE ACTIVE"}},
      {"OmitViews", {"CREATE VIEW V_CUST_NAMES (NAME) AS"}, {"V_CUST_BU"}, viewTrigger},
      {"OmitViews;OmitTriggers", {"CREATE VIEW V_CUST_NAMES (NAME) AS", "CREATE TRIGGER V_CUST_BU FOR V_CUST"}, {},
       viewTrigger},
      {"OmitGrants", {"GRANT SELECT ON V_CUST_NAMES TO ROLE R_BOTH;"}, {"ON V_CUST TO ROLE R_ONLY_A"},
       "GRANT SELECT ON V_CUST_NAMES TO R_BOTH;\nCOMMIT;\n"},
      {"ForeignKeys=0", {"FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMER (ID);", "PRIMARY KEY (ID)"},
       {"ON DELETE CASCADE"}},
      {"OmitTriggers", {"IF (NEW.CODE < 0) THEN EXCEPTION E_MSG;", "INACTIVE BEFORE UPDATE POSITION 3"},
       {"ON_CONNECT_A"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    CreateTestDatabase(Target = Dir.File("b-" + std::to_string(&c - cases) + ".fdb"));
    Fill(Target, {"b.sql", "b_rows.sql"});
    if (!c.Extra.empty()) {
      ASSERT_EQ(Quaver().Connect(ConnectParams(Target).c_str(), OnConnectError), 0);
      RunText(c.Extra);
      Quaver().Disconnect();
      ASSERT_EQ(Errors(), Texts{});
    }
    Compare("D", "T", "'" + std::string(c.Options) + "'");
    EXPECT_EQ(Errors(), Texts{});
    Apply();
    const std::string extract = IsqlMetadata(Target);
    for (const std::string& text : c.Kept) EXPECT_TRUE(Holds(extract, text)) << text << "\n" << extract;
    for (const std::string& text : c.Absent) EXPECT_FALSE(Holds(extract, text)) << text << "\n" << extract;
    Compare("D", "T", "'" + std::string(c.Options) + "'", "''", "again.sql");
    EXPECT_EQ(Errors(), Texts{});
    ExpectNoObjectStatements(Script("again.sql"));
  }
}

// On a Firebird 3 subscriber, names that only Firebird 3 reserves are
// quoted whatever server version is chosen, and the script runs: the
// tables and the column, index and constraint named so are there after.
TEST_F(CompareMetadataTest, NamesReservedByFirebird3AreQuotedForIt) {
  RunBlock("", "",
           "CREATE TABLE \"TRIM\" (\"OFFSET\" INTEGER NOT NULL, CONSTRAINT \"RETURN\" PRIMARY KEY (\"OFFSET\"));\n"
           "CREATE INDEX \"ROW\" ON \"TRIM\" (\"OFFSET\");\nALTER TABLE ORDERS ADD \"SIMILAR\" INTEGER;\nCOMMIT;\n");
  ASSERT_EQ(Errors(), Texts{});
  for (const char* options : {"", "ServerVersion=fb15", "ServerVersion=fb2x", "ServerVersion=fb3x"}) {
    SCOPED_TRACE(options);
    CreateTestDatabase(Target = Dir.File("b-" + std::string(options) + ".fdb"));
    Fill(Target, {"b.sql", "b_rows.sql"});
    Compare("D", "T", "'" + std::string(options) + "'");
    EXPECT_EQ(Errors(), Texts{});
    const std::string script = Script();
    for (const char* quoted : {"TABLE \"TRIM\"", "ADD \"SIMILAR\"", "INDEX \"ROW\""})
      EXPECT_TRUE(Holds(script, quoted)) << quoted << "\n" << script;
    Apply();
    EXPECT_EQ(QueryRows(Target,
                        "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME IN ('OFFSET', 'SIMILAR') "
                        "UNION ALL SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'ROW' "
                        "UNION ALL SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'RETURN'"),
              "2\n1\n1");
  }
}

// The callback hears the target's lines first, then the master's, then the
// comparer's; an empty callback is no block and a broken one never runs.
TEST_F(CompareMetadataTest, TheCallbackHearsTheLogTargetFirst) {
  Compare("D", "T", "''", std::string("'") + kLogCallback + "'");
  EXPECT_EQ(Errors(), Texts{});
  const Texts lines = Progress();
  const auto at = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), "log " + line) - lines.begin();
  };
  ASSERT_LT(at("---ONLY_B"), static_cast<long>(lines.size()));
  ASSERT_LT(at("---ONLY_A"), static_cast<long>(lines.size()));
  EXPECT_LT(at("---ONLY_B"), at("---ONLY_A"));
  EXPECT_LT(at("---ONLY_A"), at("Comparing databases..."));
  EXPECT_EQ(lines.front(), "log Extracting functions...");
  EXPECT_EQ(lines.back(), "compared");

  for (const char* callback : {"''", "'   '", "'EXECUTE VLMBLOCK (S VARCHAR(400)) AS BEGIN vlmc_Progress(S) END'"}) {
    SCOPED_TRACE(callback);
    Compare("D", "T", "''", callback, "quiet.sql");
    EXPECT_EQ(Errors(), Texts{});
    EXPECT_EQ(Progress(), Texts{"compared"});
    EXPECT_TRUE(Holds(Script("quiet.sql"), "CREATE TABLE ONLY_A"));
  }
}

// Each live side is read over its connection's attachment in a transaction
// of the reader's own: the block's connections and the script's transaction
// go on with what they hold uncommitted, and commit it afterwards.
TEST_F(CompareMetadataTest, TheBlockConnectionsStayOpen) {
  RunBlock("  USE T;\n  INSERT INTO ONLY_B (Y) VALUES (7);\n"
           "  vlmc_CompareMetadata(D, T, " + Quoted("diff.sql") + ", '', '');\n"
           "  INSERT INTO ONLY_B (Y) VALUES (8);\n  COMMIT;\n"
           "  USE D;\n  INSERT INTO ONLY_A (X) VALUES (2);",
           "INSERT INTO ONLY_A (X) VALUES (3);\nCOMMIT;\n", "INSERT INTO ONLY_A (X) VALUES (1);\n");
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(QueryRows(Master, "SELECT X FROM ONLY_A ORDER BY X"), "1\n2\n3");
  EXPECT_EQ(QueryRows(Target, "SELECT Y FROM ONLY_B ORDER BY Y"), "1\n7\n8");
  EXPECT_TRUE(Holds(Script(), "CREATE TABLE ONLY_A"));
}

// A database in single-user shutdown allows SYSDBA one attachment: compared
// with itself over it, it shows no difference, and the block goes on on it.
TEST_F(CompareMetadataTest, ADatabaseInSingleUserShutdownIsComparedWithItself) {
  const auto gfix = [this](const std::string& arguments) {
    ProcessOptions options;
    options.CommandLine = "gfix -user SYSDBA " + arguments + " '" + Master + "'";
    options.MergeOutput = true;
    options.TimeoutMs = 60000;
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.ExitCode, 0) << result.Out;
  };
  gfix("-shut single -force 0");
  RunBlock("  vlmc_CompareMetadata(D, D, " + Quoted("diff.sql") + ", '', '');\n"
           "  INSERT INTO ONLY_A (X) VALUES (2);\n  COMMIT;");
  gfix("-online");
  EXPECT_EQ(Errors(), Texts{});
  ExpectNoObjectStatements(Script());
  EXPECT_EQ(QueryRows(Master, "SELECT X FROM ONLY_A ORDER BY X"), "2");
}

// A number that is no connection of the block is an empty subscriber: the
// script creates every object of the master and drops nothing.
TEST_F(CompareMetadataTest, ANumberThatIsNoConnectionIsAnEmptySubscriber) {
  Compare("D", "'98765'");
  EXPECT_EQ(Errors(), Texts{});
  const std::string script = Script();
  for (const char* made : {"CREATE DOMAIN D_ONLY_A", "DECLARE EXTERNAL FUNCTION F_OR", "CREATE EXCEPTION E_MSG",
                           "CREATE GENERATOR G_BOTH", "CREATE ROLE R_BOTH", "CREATE TABLE CUSTOMER",
                           "CREATE TABLE \"lower case\"", "INDEX IX_ORDERS_QTY ON ORDERS", "CREATE VIEW V_CUST_NAMES",
                           "CREATE PROCEDURE P_CALLER", "CREATE TRIGGER CUSTOMER_BU", "GRANT R_ONLY_A TO U3",
                           "FOREIGN KEY (CUSTOMER_ID)"})
    EXPECT_TRUE(Holds(script, made)) << made << "\n" << script;
  EXPECT_FALSE(Holds(script, "DROP ")) << script;
  // Run on a new database, it builds the master's structure.
  const std::string made = Dir.File("made.fdb");
  CreateTestDatabase(made);
  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(made).c_str(), OnConnectError), 0);
  RunFile(Dir.File("diff.sql"));
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  // Checks and sources are stored as the master has them.
  EXPECT_EQ(IsqlMetadata(made), IsqlMetadata(Master));
}

// Bad sides and files: a clear error through the block, no crash; the
// readers' errors are recorded and the script is still written.
TEST_F(CompareMetadataTest, BadInputIsAnErrorOfTheBlock) {
  TSQLiteODBCSource source;
  source.Sqlite("CREATE TABLE ITEMS (ID INTEGER PRIMARY KEY);");
  WriteFile(Dir.File("broken.sql"), "CREATE TABLE T (A INTEGER);\nCREATE TABLE (;\nCREATE TABLE U (B INTEGER);\n");
  const struct {
    std::string Master, Subscriber, File;
    const char* Error;
    bool Written;
  } cases[] = {
      {"NULL", "T", "diff.sql", "Invalid variant type conversion", false},
      {"D", "'not a number'", "diff.sql", "Invalid variant type conversion", false},
      {"D", "S", "diff.sql", "Invalid master or target database", false},
      {"S", "T", "diff.sql", "Invalid master or target database", false},
      {Quoted("broken.sql"), "T", "diff.sql", "Line:2", true},
      {"D", "T", "no-such-dir/diff.sql", "no-such-dir/diff.sql", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Master + " " + c.Subscriber + " " + c.File);
    std::filesystem::remove(Dir.File(c.File));
    RunBlock("  S = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
             "  vlmc_CompareMetadata(" + c.Master + ", " + c.Subscriber + ", " + Quoted(c.File) + ", '', '');");
    const Texts errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(Holds(errors[0], c.Error)) << errors[0];
    EXPECT_EQ(std::filesystem::exists(Dir.File(c.File)), c.Written);
  }
  // The master's broken script still gives the statements for what was read,
  // after the broken statement too, and says what it could not read.
  EXPECT_TRUE(Holds(Script(), "CREATE TABLE T(A INTEGER);")) << Script();
  EXPECT_TRUE(Holds(Script(), "CREATE TABLE U(B INTEGER);")) << Script();
  EXPECT_TRUE(Holds(Script(), "/* Not read from the master: ")) << Script();
}

}  // namespace
}  // namespace quaver::test
