// The structure round trip on Firebird 3: databases A and B built by scripts
// through the library, read live (or from A's script), compared with the
// compare built-in's settings, the update statements applied to B, and B
// read and compared again.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "platform/fib/query.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "platform/fib/xsqlvar.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"
#include "tests/support/structure/round_trip.h"

namespace quaver::test {
namespace {

std::string Fixture(const std::string& name) {
  return (SourceDir() / "tests" / "support" / "fixtures" / "compare" / name).string();
}

// The lines of a script that hold the text.
int CountLines(const std::string& script, const std::string& text) {
  int count = 0;
  for (size_t at = script.find(text); at != std::string::npos; at = script.find(text, at + 1)) ++count;
  return count;
}

// Every row of the tables as "TABLE|column=value|...", the value of a
// double with 17 digits and blobs by their bytes; ordered by the key.
std::vector<std::string> Rows(const std::string& path, const std::map<std::string, std::string>& selects) {
  std::vector<std::string> rows;
  for (const auto& entry : selects) {
    const std::string& table = entry.first;
    ForEachRow(path, entry.second, [&](const TFIBQuery& row) {
      std::string line = table;
      for (int i = 0; i < row.FieldCount(); ++i) {
        const Variant value = row.Fields(i).Value();
        std::string text = value.IsNull() ? "<null>" : value.AsString();
        if (value.IsFloat()) {
          char digits[40];
          std::snprintf(digits, sizeof digits, "%.17g", value.AsDouble());
          text = digits;
        }
        line += "|" + row.Fields(i).Name() + "=" + text;
      }
      rows.push_back(line);
    });
  }
  return rows;
}

// The columns B keeps through the comparison, with their rows.
const std::map<std::string, std::string> kKeptColumns = {
    {"CUSTOMER",
     "SELECT ID, NAME, CODE, ACTIVE, FLAG, NOTE, PHOTO, AMOUNT, CITY, RATE, BORN, SEEN FROM CUSTOMER ORDER BY ID"},
    {"ORDERS", "SELECT ID, CUSTOMER_ID, QTY, MASK FROM ORDERS ORDER BY ID"},
    {"lower case", "SELECT \"select\", \"dq\"\"col\" FROM \"lower case\" ORDER BY 1"},
};

class StructureRoundTripTest : public LibraryTest {
 protected:
  StructureRoundTripTest() : PathA(Dir.File("a.fdb")), PathB(Dir.File("b.fdb")) {
    Build(PathA, {"a.sql"});
    Build(PathB, {"b.sql", "b_rows.sql"});
  }

  // A database made by scripts run through the exports as a host runs them.
  void Build(const std::string& path, std::initializer_list<const char*> scripts) {
    CreateTestDatabase(path);
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    std::string text;
    for (const char* script : scripts) text += ReadFile(Fixture(script));
    RunText(text);
    Quaver().Disconnect();
    ASSERT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  }

  // The written script run through the exports as a host runs it: its
  // CONNECT opens the target; any error callback fails the test.
  void Apply(TIBSQLExec& exec) {
    TStringList lines;
    exec.GetScript(lines, true);
    Script = lines.Text();
    Log() = TCallbackLog();
    RunText(Script);
    Quaver().Disconnect();
    EXPECT_EQ(Log().Of("ERROR"), std::vector<std::string>{}) << Script;
  }

  // Compares master with the target database, applies the script to the
  // target, and compares again: isql-fb's extract of the target becomes
  // the master's, the rows of B keep their values, and the second
  // comparison holds the header and the comments it may repeat.
  void RoundTrip(const CompareSettings& settings, const StructureSource& master, const std::string& masterPath,
                 const std::string& targetPath, const std::vector<std::string>& repeated = {}) {
    const std::string extractMaster = IsqlMetadata(masterPath);
    ASSERT_NE(IsqlMetadata(targetPath), extractMaster);
    const std::vector<std::string> rowsBefore = Rows(targetPath, kKeptColumns);
    StructureComparison comparison(settings);
    ASSERT_TRUE(comparison.Run(master, StructureSource::Live(targetPath)))
        << testing::PrintToString(comparison.Errors);
    Apply(comparison.Exec);
    EXPECT_EQ(IsqlMetadata(targetPath), extractMaster);
    EXPECT_EQ(Rows(targetPath, kKeptColumns), rowsBefore);

    StructureComparison again(settings);
    ASSERT_TRUE(again.Run(master, StructureSource::Live(targetPath))) << testing::PrintToString(again.Errors);
    EXPECT_EQ(again.BeyondHeader(), repeated) << Script;
  }

  std::string Script;
  std::string PathA, PathB;
};

// The compare built-in's settings and the options a user may change.
TEST_F(StructureRoundTripTest, LiveBBecomesAUnderEveryDescriptionModeAndCommitOption) {
  const struct {
    const char* Name;
    CompareSettings Settings;
    const char* ScriptHolds;
    const char* ScriptLacks;
  } cases[] = {
      {"the built-in's own", {udDescribe, false, st_FireBird_15}, "DESCRIBE ", "COMMENT ON"},
      {"COMMENT ON", {udComment, false, st_FireBird_15}, "COMMENT ON ", "DESCRIBE "},
      {"system tables on ODS 12", {udSysTables, false, st_FireBird_15}, "COMMENT ON ", "RDB$DESCRIPTION"},
      {"generated COMMITs", {udDescribe, true, st_FireBird_15}, "COMMIT WORK", "SET AUTODDL"},
      {"the Firebird 3 version", {udComment, false, st_FireBird_3x}, "COMMENT ON ", "UPDATE RDB$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    PathB = Dir.File(std::string("b-") + std::to_string(&c - cases) + ".fdb");
    Build(PathB, {"b.sql", "b_rows.sql"});
    RoundTrip(c.Settings, StructureSource::Live(PathA), PathA, PathB);
    EXPECT_NE(Script.find(c.ScriptHolds), std::string::npos) << Script;
    EXPECT_EQ(Script.find(c.ScriptLacks), std::string::npos) << Script;
  }
}

// With generated COMMITs every DDL statement is committed at once.
TEST_F(StructureRoundTripTest, GeneratedCommitsFollowEveryStatement) {
  StructureComparison comparison({udDescribe, true, st_FireBird_15});
  ASSERT_TRUE(comparison.Run(StructureSource::Live(PathA), StructureSource::Live(PathB)));
  TStringList lines;
  comparison.Exec.GetScript(lines, true);
  int ddl = 0;
  for (int i = 0; i < comparison.Exec.GetStatementCount(); ++i) {
    const TStatement& s = *comparison.Exec.GetStatement(i);
    if (s.StatementKind != skStatement && s.StatementKind != skProcedure && s.StatementKind != skTrigger) continue;
    ++ddl;
    int next = s.ScriptLine;
    while (next < lines.Count() && lines[next].rfind("COMMIT WORK", 0) != 0) ++next;
    ASSERT_LT(next, lines.Count()) << s.Lines.Text();
    for (int between = s.ScriptLine + 1; between < next; ++between)
      EXPECT_EQ(Trim(lines[between]).rfind("/*", 0), std::string::npos) << s.Lines.Text();
  }
  EXPECT_GT(ddl, 40);
  EXPECT_GE(CountLines(lines.Text(), "COMMIT WORK"), ddl);
}

// A copy of A made equal to B: every kind the other way round. What A
// widened Firebird 3 cannot narrow back: those changes stay comments, and
// the comparison after the script repeats them and nothing else.
TEST_F(StructureRoundTripTest, ACopyOfABecomesB) {
  const std::string copyA = Dir.File("a-copy.fdb");
  Build(copyA, {"a.sql"});
  StructureComparison comparison;
  ASSERT_TRUE(comparison.Run(StructureSource::Live(PathB), StructureSource::Live(copyA)));
  Apply(comparison.Exec);
  std::vector<std::string> refused;
  for (const std::string& line : comparison.Statements())
    if (line.find("not supported") != std::string::npos) refused.push_back(line);
  EXPECT_EQ(refused.size(), 4u) << testing::PrintToString(refused);
  StructureComparison again;
  ASSERT_TRUE(again.Run(StructureSource::Live(PathB), StructureSource::Live(copyA)));
  EXPECT_EQ(again.BeyondHeader(), refused);
  const std::string extractB = IsqlMetadata(PathB), extractCopy = IsqlMetadata(copyA);
  for (const char* kept : {"CREATE DOMAIN D_CODE AS INTEGER;", "CREATE DOMAIN D_NAME AS VARCHAR(60);",
                           "CITY VARCHAR(40)", "AMOUNT NUMERIC(15, 2)"})
    EXPECT_NE(extractCopy.find(kept), std::string::npos) << kept;
  for (const char* made : {"CREATE EXCEPTION E_MSG 'Wrong';", "CONSTRAINT PK_CUST PRIMARY KEY",
                           "DROPPED_B VARCHAR(5)", "GRANT R_ONLY_B TO U4;", "CREATE TRIGGER ONLY_B_BI FOR ONLY_B"})
    EXPECT_NE(extractCopy.find(made), std::string::npos) << made << "\n" << extractCopy;
  EXPECT_EQ(extractCopy.find("ON_CONNECT_A"), std::string::npos);
}

// The script that built A, read as the master, makes B equal to A too; A
// against itself, live or from its script, gives the header only.
TEST_F(StructureRoundTripTest, CrossReaders) {
  RoundTrip({}, StructureSource::Script(Fixture("a.sql")), PathA, PathB);
  for (const StructureSource& master : {StructureSource::Live(PathA), StructureSource::Script(Fixture("a.sql"))}) {
    StructureComparison self;
    ASSERT_TRUE(self.Run(master, StructureSource::Live(PathA))) << testing::PrintToString(self.Errors);
    EXPECT_EQ(self.BeyondHeader(), std::vector<std::string>{}) << master.Path;
  }
}

// What Firebird 3 has no DDL for stays a comment, in the script and in the
// comparison after it.
TEST_F(StructureRoundTripTest, ChangesWithoutDdlStayComments) {
  const std::string c = Dir.File("c.fdb"), d = Dir.File("d.fdb");
  auto build = [&](const std::string& path, const std::string& script) {
    CreateTestDatabase(path);
    ASSERT_EQ(Quaver().Connect(ConnectParams(path).c_str(), OnConnectError), 0);
    RunText(script);
    Quaver().Disconnect();
  };
  build(c, "CREATE TABLE T (K INTEGER, NAME VARCHAR(10) COLLATE UNICODE_CI, DATA BLOB SUB_TYPE TEXT, "
           "CODE VARCHAR(5));");
  build(d, "CREATE TABLE T (K INTEGER, NAME VARCHAR(10), DATA BLOB SUB_TYPE 0, CODE VARCHAR(20));"
           "INSERT INTO T VALUES (1, 'x', 'y', 'z'); COMMIT;");
  ASSERT_EQ(Log().Of("ERROR"), std::vector<std::string>{});
  StructureComparison comparison;
  ASSERT_TRUE(comparison.Run(StructureSource::Live(c), StructureSource::Live(d)));
  const std::vector<std::string> comments = comparison.BeyondHeader();
  std::string shown;
  for (const std::string& comment : comments) {
    EXPECT_EQ(comment.rfind("7|/*", 0), 0u) << comment;
    shown += comment;
  }
  for (const char* what : {"T.NAME - collation not supported", "T.DATA - blob sub type not supported",
                           "String-length truncation not supported:\r\nALTER TABLE T ALTER COLUMN CODE"})
    EXPECT_EQ(CountLines(shown, what), 1) << what << "\n" << shown;
  Apply(comparison.Exec);
  EXPECT_EQ(QueryRows(d, "SELECT K, NAME, DATA, CODE FROM T"), "1|x|y|z");
  StructureComparison again;
  ASSERT_TRUE(again.Run(StructureSource::Live(c), StructureSource::Live(d)));
  EXPECT_EQ(again.BeyondHeader(), comments);
}

// The connection's password is written in the script's CONNECT and
// nowhere else: log lines, errors and captions show '***'.
TEST_F(StructureRoundTripTest, ThePasswordIsInTheConnectOnly) {
  const std::string password = "s3cr#t-pw";
  StructureComparison comparison;
  ASSERT_TRUE(comparison.Run(StructureSource::Live(PathA, password), StructureSource::Live(PathB, password)));
  Apply(comparison.Exec);
  EXPECT_EQ(CountLines(Script, password), 1);
  EXPECT_NE(Script.find("CONNECT '" + PathB + "' USER 'SYSDBA' PASSWORD '" + password + "'"), std::string::npos)
      << Script;
  std::vector<std::string> shown = comparison.LogLines;
  shown.insert(shown.end(), comparison.Errors.begin(), comparison.Errors.end());
  shown.insert(shown.end(), Log().Lines.begin(), Log().Lines.end());
  for (int i = 0; i < comparison.Exec.GetStatementCount(); ++i)
    shown.push_back(comparison.Exec.GetStatement(i)->GetCaption());
  for (const std::string& line : shown) EXPECT_EQ(line.find(password), std::string::npos) << line;
  EXPECT_NE(testing::PrintToString(Log().Lines).find("PASSWORD '***'"), std::string::npos)
      << testing::PrintToString(Log().Lines);
}

}  // namespace
}  // namespace quaver::test
