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
#include "platform/rtl/strings.h"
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
  void Build(const std::string& path, const std::string& charset, const Texts& scripts,
             const std::string& names = "") {
    if (path == Master) masterMetadata_.clear();
    CompareApplyTest::Build(path, charset, scripts, names);
  }

  // Compared, the script applied, compared again: nothing left to do, and
  // both databases extract alike, but for what the target keeps of its own
  // (the master's extract with its lines replaced by the target's).
  void RoundTrip(const std::string& master, const std::vector<std::pair<std::string, std::string>>& kept = {}) {
    Compare(master, "diff.sql");
    Apply("diff.sql");
    const std::string again = Compare(master, "again.sql");
    for (const std::string& word : kObjectWords)
      EXPECT_EQ(again.find(word), std::string::npos) << word << "\n" << again;
    // The master, only read, is extracted once per build.
    if (masterMetadata_.empty()) masterMetadata_ = IsqlMetadata(Master);
    std::string expected = masterMetadata_;
    for (const auto& [line, own] : kept) {
      const size_t at = expected.find(line);
      ASSERT_NE(at, std::string::npos) << line;
      expected.replace(at, line.size(), own);
    }
    EXPECT_EQ(IsqlMetadata(Target), expected);
    EXPECT_EQ(ColumnCollations(Target), ColumnCollations(Master));
  }

 private:
  std::string masterMetadata_;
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

// The update script past its header (options comment, SET, CONNECT):
// what the comparison found to change.
std::string PastHeader(const std::string& script) {
  const std::string last = "SET AUTODDL ON;\r\n";
  const size_t at = script.find(last);
  return at == std::string::npos ? script : script.substr(at + last.size());
}

// Each side live or as its isql-fb -x script: the master's column or
// domain narrower than the subscriber's is said in a "... not supported"
// comment, a wider one (or one of another sub-type the server converts)
// altered, in one update script whichever side is a script. Run on the
// subscriber, the script given for its own script makes the widenings,
// and the next comparison finds only the narrowings.
TEST_F(CompareRoundTripTest, TypeChangesReadAlikeFromScripts) {
  const struct {
    bool Domain;  // a domain, and a column of it; else a column
    const char* Master;
    const char* Subscriber;
    const char* Refused;  // the reason a narrowing is said; "" for a change made
  } cases[] = {
      // Narrowings: integers, exact numerics (their storage, a lowered
      // scale), text.
      {false, "SMALLINT", "INTEGER", "DataType conversion"},
      {false, "INTEGER", "BIGINT", "DataType conversion"},
      {false, "NUMERIC(9,2)", "NUMERIC(15,2)", "DataType conversion"},
      {false, "NUMERIC(4,1)", "NUMERIC(9,1)", "DataType conversion"},
      {false, "DECIMAL(9,2)", "DECIMAL(18,2)", "DataType conversion"},
      {false, "NUMERIC(4,2)", "DECIMAL(4,2)", "DataType conversion"},
      {false, "NUMERIC(9,2)", "NUMERIC(9,4)", "DataType conversion"},
      {false, "VARCHAR(40)", "VARCHAR(60)", "String-length truncation"},
      {false, "VARCHAR(40) CHARACTER SET WIN1252", "VARCHAR(60) CHARACTER SET WIN1252", "String-length truncation"},
      {false, "CHAR(5)", "CHAR(10)", "String-length truncation"},
      {false, "BLOB SUB_TYPE 1", "BLOB SUB_TYPE 0", "BLOB-datatype conversion"},
      {true, "SMALLINT", "INTEGER", "conversion"},
      {true, "INTEGER", "BIGINT", "conversion"},
      {true, "NUMERIC(9,2)", "NUMERIC(15,2)", "conversion"},
      {true, "DECIMAL(4,1)", "DECIMAL(12,1)", "conversion"},
      {true, "NUMERIC(9,2)", "NUMERIC(9,4)", "conversion"},
      {true, "VARCHAR(40)", "VARCHAR(60)", "shortening"},
      {true, "CHAR(5)", "CHAR(10)", "shortening"},
      // Widenings, and a sub-type the server changes in place.
      {false, "INTEGER", "SMALLINT", ""},
      {false, "BIGINT", "INTEGER", ""},
      {false, "NUMERIC(15,2)", "NUMERIC(9,2)", ""},
      {false, "NUMERIC(9,1)", "NUMERIC(4,1)", ""},
      {false, "DECIMAL(18,4)", "DECIMAL(4,4)", ""},
      {false, "DECIMAL(9,2)", "NUMERIC(9,2)", ""},
      {false, "VARCHAR(60)", "VARCHAR(40)", ""},
      {false, "VARCHAR(60) CHARACTER SET WIN1252", "VARCHAR(40) CHARACTER SET WIN1252", ""},
      {false, "CHAR(10)", "CHAR(5)", ""},
      {true, "INTEGER", "SMALLINT", ""},
      {true, "BIGINT", "INTEGER", ""},
      {true, "NUMERIC(15,2)", "NUMERIC(9,2)", ""},
      {true, "DECIMAL(18,2)", "DECIMAL(9,2)", ""},
      {true, "VARCHAR(60)", "VARCHAR(40)", ""},
      {true, "CHAR(60)", "CHAR(40)", ""},
  };
  std::vector<std::string> written;
  for (const auto& c : cases) {
    const std::string n = std::to_string(&c - cases);
    // A column's set stays through ALTER ... TYPE, which names none.
    const std::string type = std::string(c.Master).substr(0, std::string(c.Master).find(" CHARACTER SET"));
    const std::string ddl = (c.Domain ? "ALTER DOMAIN D" + n : "ALTER TABLE T ALTER COLUMN C" + n) + " TYPE " + type;
    const std::string refused = c.Refused;
    written.push_back(refused.empty() ? ddl + ";\r\n"
                      : c.Domain      ? "Alter Domain: D" + n + " - " + refused + " not supported: " + ddl + " */"
                                      : refused + " not supported:\r\n" + ddl + " */");
  }
  const auto fixture = [&](const std::string& name, bool isMaster) {
    std::string domains, table = "CREATE TABLE T (ID INTEGER";
    for (const auto& c : cases) {
      const std::string n = std::to_string(&c - cases), type = isMaster ? c.Master : c.Subscriber;
      if (c.Domain) domains += "CREATE DOMAIN D" + n + " AS " + type + ";\n";
      table += ", C" + n + " " + (c.Domain ? "D" + n : type);
    }
    // A role of the master alone: its owner is said as the live one's.
    WriteFile(Dir.File(name), domains + table + ");\n" + (isMaster ? "CREATE ROLE \"Clerk\";\n" : "") + "COMMIT;\n");
    return Dir.File(name);
  };
  Build(Master, "UTF8", {fixture("master.sql", true)});
  Build(Target, "UTF8", {fixture("subscriber.sql", false)});
  const std::string masterScript = SaveExtract(Master, "master-x.sql");
  const std::string targetScript = SaveExtract(Target, "target-x.sql");
  const std::string live = Compare("D", "live.sql");
  EXPECT_NE(live.find("/* Role: Clerk, Owner: SYSDBA */\r\nCREATE ROLE \"Clerk\""), std::string::npos) << live;
  for (const std::string& text : written) EXPECT_NE(live.find(text), std::string::npos) << text << "\n" << live;
  const struct {
    std::string Master, Subscriber;
  } sides[] = {{masterScript, "T"}, {"D", targetScript}, {masterScript, targetScript}};
  for (const auto& side : sides) {
    SCOPED_TRACE(side.Master + " against " + side.Subscriber);
    EXPECT_EQ(PastHeader(Compare(side.Master, "sides.sql", side.Subscriber)), PastHeader(live));
  }
  Compare("D", "from-script.sql", targetScript);
  Apply("from-script.sql", true);
  const std::string again = Compare("D", "again.sql");
  for (size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(again.find(written[i]) != std::string::npos, *cases[i].Refused != 0) << written[i] << "\n" << again;
}

// A subscriber given as its isql-fb -x script holds no names of the keys
// and checks the server named: the update script finds each on the
// subscriber by what it is and drops it there, and only it (a unique on
// other columns, a check with another source, stay).
TEST_F(CompareRoundTripTest, UnnamedConstraintsOfAScriptSubscriberAreDropped) {
  const std::string tables =
      "CREATE TABLE \"K'1\" (ID INTEGER NOT NULL%P, A INTEGER NOT NULL, B INTEGER NOT NULL, UNIQUE (B)%U, "
      "CHECK (B <> 1)%C);\n"
      "CREATE TABLE R (K_ID INTEGER%F, C INTEGER);\nCOMMIT;\n";
  const auto fixture = [&](const std::string& name, bool keys) {
    std::string text = tables;
    for (const auto& [mark, key] : std::vector<std::pair<std::string, std::string>>{
             {"%P", " PRIMARY KEY"},
             {"%U", ", UNIQUE (A, B)"},
             {"%C", ", CHECK (A > 0\n  AND A < 1000)"},
             {"%F", " REFERENCES \"K'1\""}})
      text.replace(text.find(mark), mark.size(), keys ? key : "");
    WriteFile(Dir.File(name), text);
    return Dir.File(name);
  };
  const std::string constraints =
      "SELECT TRIM(RDB$RELATION_NAME) || ' ' || TRIM(RDB$CONSTRAINT_TYPE) FROM RDB$RELATION_CONSTRAINTS "
      "WHERE RDB$CONSTRAINT_TYPE <> 'NOT NULL' AND RDB$RELATION_NAME NOT STARTING 'RDB$' ORDER BY 1";
  Build(Master, "UTF8", {fixture("master.sql", false)});
  Build(Target, "UTF8", {fixture("subscriber.sql", true)});
  ASSERT_EQ(QueryRows(Target, constraints),
            "K'1 CHECK\nK'1 CHECK\nK'1 PRIMARY KEY\nK'1 UNIQUE\nK'1 UNIQUE\nR FOREIGN KEY");
  const std::string script =
      Compare(SaveExtract(Master, "master-x.sql"), "diff.sql", SaveExtract(Target, "subscriber-x.sql"));
  EXPECT_EQ(UpperCase(script).find("DELETE FROM RDB$"), std::string::npos) << script;
  EXPECT_NE(script.find("EXECUTE BLOCK AS"), std::string::npos) << script;
  Apply("diff.sql", true);
  EXPECT_EQ(QueryRows(Target, constraints), "K'1 CHECK\nK'1 UNIQUE");
  EXPECT_EQ(IsqlMetadata(Target), IsqlMetadata(Master));
}

// The system's own extraction joins a procedure's lines with CR LF: read as
// the master, it gives the update script the live master gives, and the
// target stores the master's sources (isql-fb -x shows them as stored).
TEST_F(CompareRoundTripTest, BodiesFromTheSystemsOwnExtraction) {
  const std::string source = Dir.File("code.sql");
  WriteFile(source,
            "CREATE TABLE T (A INTEGER, B VARCHAR(10));\n"
            "CREATE VIEW V AS\nSELECT A\nFROM T\nWHERE A > 0;\nSET TERM ^;\n"
            "CREATE PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS\nBEGIN\n  -- it's one more\n"
            "  Y = X + 1;\n  SUSPEND;\nEND^\n"
            "CREATE TRIGGER TR FOR T BEFORE INSERT AS\nBEGIN\n  NEW.B = 'x';\nEND^\nSET TERM ;^\nCOMMIT;\n");
  Build(Master, "UTF8", {source});
  Build(Target, "UTF8", {});
  RunBlock("  vlmc_ExtractMetadata(D, " + Quoted("extract.sql") + ", 'Tables=ALL', '');");
  ASSERT_EQ(Errors(), Texts{});
  ASSERT_NE(ReadFile(Dir.File("extract.sql")).find("BEGIN\r\n  -- it's one more\r\n"), std::string::npos);
  EXPECT_EQ(Compare(Quoted("extract.sql"), "from-extract.sql"), Compare("D", "live.sql"));
  RoundTrip(Quoted("extract.sql"));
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
