// vlmc_CompareMetadata over what isql-fb -x writes of real databases, as a
// user compares them: the master live or as its isql-fb -x script, the
// target empty or drifted. The update script, run through the library,
// makes the target's isql-fb -x the master's, and a second comparison
// finds nothing to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "platform/os/process.h"
#include "tests/library/compare_apply_fixture.h"
#include "tests/library/exception_messages_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

std::string Fixture(const std::string& name) {
  return (SourceDir() / "tests" / "support" / "fixtures" / "compare" / name).string();
}

// Debian's example database script (firebird3.0-examples), unpacked.
const char* const kEmployeeScript = "/usr/share/doc/firebird3.0-common-doc/examples/employee.sql.gz";

class CompareRoundTripTest : public CompareApplyTest {
 protected:
  // Compared, the script applied, compared again: nothing left to do, and
  // both databases extract alike, but for what the target keeps of its own
  // (the master's extract with its lines replaced by the target's).
  void RoundTrip(const std::string& master, const std::vector<std::pair<std::string, std::string>>& kept = {}) {
    Compare(master, "diff.sql");
    Apply("diff.sql");
    const std::string again = Compare(master, "again.sql");
    for (const std::string& word : kObjectWords)
      EXPECT_EQ(again.find(word), std::string::npos) << word << "\n" << again;
    std::string expected = IsqlMetadata(Master);
    for (const auto& [line, own] : kept) {
      const size_t at = expected.find(line);
      ASSERT_NE(at, std::string::npos) << line;
      expected.replace(at, line.size(), own);
    }
    EXPECT_EQ(IsqlMetadata(Target), expected);
    EXPECT_EQ(ColumnCollations(Target), ColumnCollations(Master));
  }
};

// A sequence the drifted target has keeps its value and start; it takes
// the master's step.
const std::vector<std::pair<std::string, std::string>> kDriftedSequences = {
    {"CREATE GENERATOR S_ID START WITH 5 INCREMENT 2;", "CREATE GENERATOR S_ID INCREMENT 2;"},
    {"CREATE GENERATOR S_MIN START WITH -9223372036854775808;", "CREATE GENERATOR S_MIN START WITH -9223372036854775807;"},
};

TEST_F(CompareRoundTripTest, EveryCharacterSetConvergesFourWays) {
  for (const char* charset : {"UTF8", "NONE", "WIN1252"}) {
    Build(Master, charset, {Fixture("round_trip.sql")});
    const std::string script = SaveExtract(Master, std::string("master-") + charset + ".sql");
    for (const bool drifted : {false, true})
      for (const std::string& master : {std::string("D"), script}) {
        SCOPED_TRACE(std::string(charset) + (drifted ? " drifted " : " empty ") + master);
        Build(Target, charset, drifted ? Texts{Fixture("round_trip_drift.sql")} : Texts{});
        RoundTrip(master, drifted ? kDriftedSequences : decltype(kDriftedSequences){});
      }
  }
}

// Exception messages have no character set: they come back as the bytes
// they are, also where those are no text of the update script's set (WIN1252
// bytes in a UTF8 database), from a live master or from its isql-fb -x
// script, into an empty target or one whose messages differ.
TEST_F(CompareRoundTripTest, ExceptionMessagesKeepTheirBytes) {
  const struct {
    const char* Charset;
    const char* Names;
    bool Drifted;
  } cases[] = {{"WIN1252", "WIN1252", false},
               {"ISO8859_1", "ISO8859_1", false},
               {"UTF8", "WIN1252", false},
               {"UTF8", "WIN1252", true}};
  const std::string drift = Dir.File("drift.sql");
  WriteFile(drift, "CREATE EXCEPTION E_SIZE 'zu hoch';\nCREATE EXCEPTION E_NEG 'negativ';\nCOMMIT;\n");
  for (const auto& c : cases) {
    Build(Master, c.Charset, {ExceptionMessagesFixture()}, c.Names);
    ASSERT_EQ(QueryRows(Master, kExceptionMessages), kExceptionMessageRows);
    const std::string script = SaveExtract(Master, std::string("master-") + c.Charset + ".sql");
    for (const std::string& master : {std::string("D"), script}) {
      SCOPED_TRACE(std::string(c.Charset) + (c.Drifted ? " drifted " : " empty ") + master);
      Build(Target, c.Charset, c.Drifted ? Texts{drift} : Texts{});
      RoundTrip(master);
      EXPECT_EQ(QueryRows(Target, kExceptionMessages), kExceptionMessageRows);
    }
  }
}

// Names above ASCII reach the update script, compared over WIN1252
// connections on both sides: an exception's name in the script's set, its
// description with it; an external file, module and entry point name as
// their bytes.
TEST_F(CompareRoundTripTest, NamesAboveAsciiComeBack) {
  const struct {
    std::string Fixture;
    const char* BuildNames;
    const char* Written;
  } cases[] = {{ExceptionNamesFixture(), "WIN1252", "CREATE EXCEPTION \"\xC4RGER\""},
               {StoredNamesFixture(), "UTF8", "MODULE_NAME X'6DC3BC'"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fixture);
    Build(Master, "WIN1252", {c.Fixture}, c.BuildNames);
    Build(Target, "WIN1252", {});
    Log() = TCallbackLog();
    const std::string master = "db_name=" + Master + ";user_name=SYSDBA;lc_ctype=WIN1252";
    ASSERT_EQ(Quaver().Connect(master.c_str(), OnConnectError), 0);
    RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE T VARIANT; BEGIN\n"
            "  T = vlmc_CreateConnection(__ctFirebird, 'DBName=" + Target + ";user=SYSDBA;names=WIN1252');\n"
            "  vlmc_CompareMetadata(vlmc_GetDefaultConnection(), T, " + Quoted("diff.sql") + ", '', '');\nEND;\n");
    Quaver().Disconnect();
    ASSERT_EQ(Errors(), Texts{});
    const std::string diff = ReadFile(Dir.File("diff.sql"));
    EXPECT_NE(diff.find("SET NAMES WIN1252"), std::string::npos) << diff;
    EXPECT_NE(diff.find(c.Written), std::string::npos) << diff;
    Apply("diff.sql");
    EXPECT_EQ(IsqlMetadata(Target), IsqlMetadata(Master));
    const std::string again = Compare("D", "again.sql");
    for (const std::string& word : kObjectWords)
      EXPECT_EQ(again.find(word), std::string::npos) << word << "\n" << again;
  }
}

// A name the database's set cannot hold ends the comparison with an error
// naming it, and no update script is written from the part that was read.
TEST_F(CompareRoundTripTest, NamesTheDatabasesSetCannotHoldAreNamed) {
  Build(Master, "WIN1252", {UnwritableNamesFixture()}, "UTF8");
  Build(Target, "WIN1252", {});
  Log() = TCallbackLog();
  RunBlock("  vlmc_CompareMetadata(D, T, " + Quoted("diff.sql") + ", '', '');");
  const Texts errors = Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find(kUnwritableNamesError), std::string::npos) << errors.front();
  EXPECT_FALSE(std::filesystem::exists(Dir.File("diff.sql")));
}

// A domain under a key, an index, a check, a view and a parameter typed by
// its column, or a column with a collation, changes its type or collation:
// the target ends with the master's collations and keeps its rows, whatever
// the database's character set.
TEST_F(CompareRoundTripTest, TypeChangesKeepTheCollation) {
  const std::string objects =
      "CREATE TABLE T (ID D NOT NULL, C %C, E D, CONSTRAINT PK_T PRIMARY KEY (ID), CONSTRAINT CK_T CHECK (E <> 'x'));\n"
      "CREATE INDEX IX_T_C ON T (C);\nCREATE INDEX IX_T_E ON T (E);\nCREATE VIEW V AS SELECT ID, C FROM T;\n"
      "SET TERM ^;\nCREATE PROCEDURE P (K TYPE OF COLUMN T.E) RETURNS (N INTEGER) AS\n"
      "BEGIN SELECT COUNT(*) FROM T WHERE E = :K INTO :N; SUSPEND; END^\nSET TERM ;^\n";
  const struct {
    const char* Label;
    const char* Charset;
    const char* MasterDomain;
    const char* TargetDomain;
    const char* MasterColumn;
    const char* TargetColumn;
  } cases[] = {
      {"longer", "UTF8", "VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE_CI",
       "VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI", "VARCHAR(20) CHARACTER SET WIN1252 COLLATE PXW_INTL",
       "VARCHAR(10) CHARACTER SET WIN1252 COLLATE PXW_INTL"},
      {"other set", "UTF8", "CHAR(12) CHARACTER SET WIN1252 COLLATE PXW_INTL",
       "CHAR(8) CHARACTER SET WIN1252 COLLATE PXW_INTL", "VARCHAR(30) COLLATE UNICODE_CI",
       "VARCHAR(10) COLLATE UNICODE_CI"},
      {"collation", "WIN1252", "VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE_CI",
       "VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE", "VARCHAR(10)", "VARCHAR(10)"},
      {"collation gone", "NONE", "VARCHAR(20) CHARACTER SET UTF8", "VARCHAR(10) CHARACTER SET UTF8 COLLATE UNICODE",
       "INTEGER", "SMALLINT"},
  };
  const auto script = [&](const std::string& name, const char* domain, const char* column, const char* rows) {
    std::string text = "CREATE DOMAIN D AS " + std::string(domain) + ";\n" + objects + rows + "COMMIT;\n";
    text.replace(text.find("%C"), 2, column);
    WriteFile(Dir.File(name), text);
    return Dir.File(name);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    Build(Master, c.Charset, {script("master.sql", c.MasterDomain, c.MasterColumn, "")});
    const std::string extract = SaveExtract(Master, "master-x.sql");
    for (const std::string& master : {std::string("D"), extract}) {
      SCOPED_TRACE(master);
      Build(Target, c.Charset,
            {script("target.sql", c.TargetDomain, c.TargetColumn,
                    "INSERT INTO T VALUES ('a', 1, 'e');\nINSERT INTO T VALUES ('B', 2, NULL);\n")});
      RoundTrip(master);
      EXPECT_EQ(QueryRows(Target, "SELECT TRIM(ID), C, TRIM(E) FROM T ORDER BY 2"), "a|1|e\nB|2|");
    }
  }
}

// Debian's example database from its isql-fb -x script into an empty one.
TEST_F(CompareRoundTripTest, TheExampleDatabaseFromItsScript) {
  if (!std::filesystem::exists(kEmployeeScript)) GTEST_SKIP() << kEmployeeScript << " is not installed";
  ProcessOptions options;
  options.CommandLine = std::string("gzip -dc ") + kEmployeeScript;
  options.UseInterpreter = false;
  const ProcessResult unpacked = RunProcess(options);
  ASSERT_EQ(unpacked.ExitCode, 0) << unpacked.Out;
  // The database is the test's, in the dialect isql-fb starts in.
  std::string text = unpacked.Out;
  for (const std::string line : {"set sql dialect 3;", "create database 'employee.fdb';"})
    text.erase(text.find(line), line.size());
  const std::string source = Dir.File("employee.sql");
  WriteFile(source, text);
  Build(Master, "NONE", {source});
  Build(Target, "NONE", {});
  RoundTrip(SaveExtract(Master, "employee-x.sql"));
}

}  // namespace
}  // namespace quaver::test
