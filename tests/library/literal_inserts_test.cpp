// Runs of INSERT statements with literals only go to the server as one
// prepared statement. Each script here runs twice on a fresh database made
// by isql-fb: as it is, and with a statement of another kind before every
// statement, which leaves each INSERT to the server as its text reads. Both
// runs must leave the same rows and report the same callbacks and errors;
// a trigger notes which rows a prepared statement inserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/fib/query.h"
#include "platform/rtl/windows_1252.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

struct TConnection {
  const char* DatabaseCharset;
  const char* Charset;  // lc_ctype, empty for none
  int Dialect;
};

struct TOutcome {
  std::vector<std::string> Lines;  // what the callbacks received
  std::string Rows;
  std::string Prepared;  // IDs of the rows a prepared statement inserted
};

// A statement of its own kind that changes nothing.
constexpr const char* kSeparator = "SET SEPARATOR";

// Notes in HOW whether the statement inserting the row is a prepared one.
std::string HowTrigger(const std::string& table, const std::string& id) {
  return "CREATE TRIGGER " + table + "_HOW FOR " + table + " BEFORE INSERT POSITION 0 AS\n"
         "BEGIN\n"
         "  IN AUTONOMOUS TRANSACTION DO\n"
         "    INSERT INTO HOW SELECT NEW." + id + ", IIF(MON$SQL_TEXT CONTAINING 'CAST(?', 1, 0)\n"
         "    FROM MON$STATEMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION AND MON$STATE = 1;\n"
         "END^\n";
}

class LiteralInsertsTest : public LibraryTest {
 protected:
  // Runs the statements both ways and expects the same; the outcome of the
  // run as it is.
  TOutcome Compare(const std::string& name, const TConnection& connection, const std::string& schema,
                   const std::vector<std::string>& statements, const std::string& rowsQuery) {
    const TOutcome asIs = Run(name, connection, schema, statements, false, rowsQuery);
    const TOutcome separated = Run(name, connection, schema, statements, true, rowsQuery);
    EXPECT_EQ(asIs.Lines, separated.Lines) << name;
    EXPECT_EQ(asIs.Rows, separated.Rows) << name;
    EXPECT_EQ(separated.Prepared, "") << name;
    return asIs;
  }

  TOutcome Run(const std::string& name, const TConnection& connection, const std::string& schema,
               const std::vector<std::string>& statements, bool separated, const std::string& rowsQuery) {
    const std::string path = Dir.File(name + (separated ? "-separated" : "") + ".fdb");
    EXPECT_EQ(RunIsqlScript(Dir, "SET SQL DIALECT " + std::to_string(connection.Dialect) + ";\nCREATE DATABASE '" +
                                     path + "' USER 'SYSDBA' DEFAULT CHARACTER SET " + connection.DatabaseCharset +
                                     ";\nCREATE TABLE HOW (ID INTEGER, PREPARED SMALLINT);\nSET TERM ^;\n" + schema +
                                     "SET TERM ;^\nCOMMIT;\n"),
              "");
    std::string script;
    // Directives test the statement before them: none goes between.
    for (const std::string& statement : statements)
      script += (separated && statement.rfind("{$", 0) != 0 ? std::string(kSeparator) + ";\n" : "") + statement + ";\n";
    const std::string charset = connection.Charset;
    if (charset == "WIN1252") script = Utf8ToAnsi(script);
    const std::string params =
        "db_name=" + path + ";user_name=SYSDBA" + (charset.empty() ? "" : ";lc_ctype=" + charset);
    Log() = TCallbackLog();
    EXPECT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    RunText(script);
    Quaver().Disconnect();
    TOutcome outcome;
    for (const std::string& line : Log().Lines)
      if (line.find(kSeparator) == std::string::npos) outcome.Lines.push_back(line);
    outcome.Rows = QueryRows(path, rowsQuery);
    outcome.Prepared = QueryRows(path, "SELECT ID FROM HOW WHERE PREPARED = 1 ORDER BY ID");
    return outcome;
  }
};

// Every column type a literal meets, a default and a trigger of its own.
const char* const kWideTable =
    "CREATE TABLE T (ID INTEGER, I INTEGER, BI BIGINT, SI SMALLINT, N92 NUMERIC(9,2), N184 NUMERIC(18,4),\n"
    "  DP DOUBLE PRECISION, FL FLOAT, C5 CHAR(5), VC VARCHAR(24), VCW VARCHAR(20) CHARACTER SET WIN1252,\n"
    "  VCU VARCHAR(20) CHARACTER SET UTF8, CU CHAR(3) CHARACTER SET UTF8, OCT CHAR(4) CHARACTER SET OCTETS,\n"
    "  BT BLOB SUB_TYPE TEXT, BTW BLOB SUB_TYPE TEXT CHARACTER SET WIN1252, BB BLOB SUB_TYPE BINARY,\n"
    "  D DATE, TS TIMESTAMP, TM TIME, BOOL BOOLEAN, DFT VARCHAR(10) DEFAULT 'dflt', TRG VARCHAR(40))^\n"
    "CREATE TRIGGER T_SET FOR T BEFORE INSERT POSITION 1 AS\n"
    "BEGIN NEW.TRG = COALESCE(NEW.VC, '-') || '/' || COALESCE(CAST(NEW.I AS VARCHAR(12)), '-'); END^\n"
    "CREATE TABLE S (A INTEGER, B VARCHAR(10), C NUMERIC(5,2) DEFAULT 0)^\n";

TEST_F(LiteralInsertsTest, LiteralsStoreWhatTheirTextStores) {
  const struct {
    const char* Column;
    const char* Literal;
    bool Prepared;  // the server types it the way a parameter can take it
  } cases[] = {
      {"I", "2147483647", true},
      {"I", "-2147483648", true},
      {"I", "2.5", true},
      {"I", "-2.5", true},
      {"I", "0.49999", true},
      {"I", "-0", true},
      {"I", "'42'", true},
      {"I", "' 42 '", true},
      {"I", "NULL", true},
      {"BI", "999999999999999999", true},
      {"BI", "-2147483649", true},
      {"BI", "12.5", true},
      {"SI", "-32768", true},
      {"SI", "1.5", true},
      {"N92", "1.005", true},
      {"N92", "-1.005", true},
      {"N92", "12.3", true},
      {"N92", "'12.345'", true},
      {"N92", "7", true},
      {"N184", "1.23456", true},
      {"N184", "12345678901234.5678", true},
      {"DP", "2.5", true},
      {"DP", "0.1", true},
      {"DP", "123456789012.345678", true},
      {"DP", "1", true},
      {"DP", "'1e3'", true},
      {"DP", "-0.000000000000000001", true},
      {"DP", "1e3", true},
      {"DP", "1e23", false},
      {"FL", "0.1", true},
      {"FL", "16777217", true},
      {"C5", "'ab'", true},
      {"C5", "'ab   '", true},
      {"C5", "'abcde     '", true},
      {"C5", "12", true},
      {"C5", "2.50", true},
      {"VC", "'it''s'", true},
      {"VC", "''", true},
      {"VC", "'é€'", true},
      {"VC", "-7.25", true},
      {"VC", "'abcdefghijklmnopqrstuvwx    '", true},
      {"VC", "'  lead'", true},
      {"VC", "_UTF8 'x'", false},
      {"VCW", "'é€ü'", true},
      {"VCU", "'日本語'", true},
      {"VCU", "'😀'", true},
      {"CU", "'é'", true},
      {"CU", "'ab'", true},
      {"OCT", "'ab'", true},
      {"OCT", "X'41'", false},
      {"BT", "'long text é'", true},
      {"BT", "''", true},
      {"BT", "5", true},
      {"BT", "2.5", true},
      {"BTW", "'é€'", true},
      {"BB", "'bytes'", true},
      {"D", "'2020-02-29'", true},
      {"D", "'29.02.2020'", true},
      {"D", "DATE '2020-01-01'", false},
      {"TS", "'2020-01-02 03:04:05.6789'", true},
      {"TS", "'2020-01-02'", true},
      {"TM", "'12:34:56.789'", true},
      {"BOOL", "'TRUE'", true},
      {"BOOL", "'false'", true},
  };
  std::vector<std::string> statements;
  std::string prepared;
  int id = 0;
  for (const auto& c : cases) {
    // The second of two INSERT statements of one shape is the first the
    // prepared statement runs; the COMMIT ends the run.
    for (int n = 0; n < 2; ++n)
      statements.push_back("INSERT INTO T (ID, " + std::string(c.Column) + ") VALUES (" + std::to_string(++id) + ", " +
                           c.Literal + ")");
    statements.push_back("COMMIT");
    if (c.Prepared) prepared += (prepared.empty() ? "" : "\n") + std::to_string(id);
  }
  // Without a column list, and into a table without the trigger.
  statements.push_back("INSERT INTO S VALUES (1001, 'x', 1.5)");
  statements.push_back("INSERT INTO S VALUES (1002, 'y', 2.5)");
  statements.push_back("COMMIT");
  prepared += "\n1002";
  const char* const rows = "SELECT T.*, NULL, S.* FROM T FULL JOIN S ON S.A = T.ID ORDER BY T.ID, S.A";
  const TConnection connections[] = {
      {"UTF8", "UTF8", 3}, {"UTF8", "WIN1252", 3}, {"WIN1252", "UTF8", 3}, {"WIN1252", "", 3}};
  for (const TConnection& connection : connections) {
    const std::string name = std::string(connection.DatabaseCharset) + "-" + connection.Charset;
    const TOutcome outcome =
        Compare(name, connection, kWideTable + HowTrigger("T", "ID") + HowTrigger("S", "A"), statements, rows);
    EXPECT_EQ(outcome.Prepared, prepared) << name;
    EXPECT_EQ(std::count_if(outcome.Lines.begin(), outcome.Lines.end(),
                            [](const std::string& line) { return line.rfind("ERROR", 0) == 0; }),
              0)
        << name;
  }
}

size_t ErrorCount(const TOutcome& outcome) {
  return static_cast<size_t>(std::count_if(outcome.Lines.begin(), outcome.Lines.end(),
                                           [](const std::string& line) { return line.rfind("ERROR", 0) == 0; }));
}

const TConnection kUtf8{"UTF8", "UTF8", 3};

// A failing INSERT run by the prepared statement fails as its text does:
// the same message and codes, and the rows before and after it as they were.
TEST_F(LiteralInsertsTest, FailuresAreThoseOfTheText) {
  const char* const schema =
      "CREATE EXCEPTION E13 'thirteen'^\n"
      "CREATE TABLE E (ID INTEGER, VC5 VARCHAR(5), I INTEGER, SI SMALLINT, N92 NUMERIC(9,2), U INTEGER UNIQUE,\n"
      "  NN INTEGER DEFAULT 1 NOT NULL, CK INTEGER CHECK (CK > 0), D DATE, W VARCHAR(5) CHARACTER SET WIN1252,\n"
      "  BOOL BOOLEAN, C2 CHAR(2), X INTEGER)^\n"
      "CREATE TRIGGER E_13 FOR E BEFORE INSERT POSITION 1 AS BEGIN IF (NEW.X = 13) THEN EXCEPTION E13; END^\n"
      "CREATE TABLE CODES (ID INTEGER)^\n";
  const struct {
    const char* Column;
    const char* Good;
    const char* Bad;
    const char* Codes;  // the SQLCODE and the gds code
  } cases[] = {
      {"VC5", "'ab'", "'abcdefgh'", "-802 335544321"},
      {"I", "'1'", "'abc'", "-413 335544334"},
      {"I", "-2147483648", "2147483648", "-802 335544321"},
      {"SI", "1", "40000", "-802 335544321"},
      {"N92", "1.5", "21474836.5", "-802 335544321"},
      {"U", "1", "1", "-803 335544665"},
      {"NN", "2", "NULL", "-625 335544347"},
      {"CK", "1", "-1", "-297 335544558"},
      {"D", "'2020-02-28'", "'2020-02-30'", "-413 335544334"},
      {"W", "'é'", "'ā'", "-802 335544321"},
      {"BOOL", "'true'", "'maybe'", "-413 335544334"},
      {"C2", "'ab'", "'abc'", "-802 335544321"},
      {"X", "1", "13", "-836 335544517"},
  };
  std::vector<std::string> statements;
  std::string matched;
  int id = 0;
  for (const auto& c : cases) {
    for (const char* literal : {c.Good, c.Bad})
      statements.push_back("INSERT INTO E (ID, " + std::string(c.Column) + ") VALUES (" + std::to_string(++id) +
                           ", " + literal + ")");
    // The directives test the codes of the statement just before them.
    const std::string codes = c.Codes;
    statements.push_back("{$IFSQLCODE " + codes.substr(0, codes.find(' ')) + "}{$IFGDSCODE " +
                         codes.substr(codes.find(' ') + 1) + "}\nINSERT INTO CODES VALUES (" + std::to_string(id) +
                         ");\n{$ENDIF}{$ENDIF}\nCOMMIT");
    matched += (matched.empty() ? "" : ",") + std::to_string(id);
  }
  // Texts the server cannot prepare fail as they are, every time.
  for (int n = 0; n < 3; ++n) statements.push_back("INSERT INTO E (ID) VALUES (1, 2)");
  for (int n = 0; n < 3; ++n) statements.push_back("INSERT INTO NOWHERE (ID) VALUES (1)");
  statements.push_back("COMMIT");
  const TOutcome outcome =
      Compare("errors", kUtf8, schema + HowTrigger("E", "ID"), statements,
              "SELECT E.*, (SELECT LIST(ID) FROM (SELECT ID FROM CODES ORDER BY ID)) FROM E ORDER BY ID");
  EXPECT_EQ(ErrorCount(outcome), std::size(cases) + 6);
  EXPECT_NE(outcome.Rows.find("|" + matched + "\n"), std::string::npos) << outcome.Rows;
  // The trigger sees only the failures that come after it: the unique key,
  // NOT NULL, the check and the exception.
  EXPECT_EQ(outcome.Prepared, "12\n14\n16\n26");
}

// A failing INSERT runs once: a generator it moves, and an identity
// column, move as far as by its text.
TEST_F(LiteralInsertsTest, FailuresMoveGeneratorsOnce) {
  const char* const schema =
      "CREATE SEQUENCE SQ^\n"
      "CREATE TABLE G (ID INTEGER GENERATED BY DEFAULT AS IDENTITY, U INTEGER UNIQUE, N INTEGER)^\n"
      "CREATE TRIGGER G_N FOR G BEFORE INSERT POSITION 1 AS BEGIN NEW.N = NEXT VALUE FOR SQ; END^\n";
  const TOutcome outcome = Compare("generators", kUtf8, schema + HowTrigger("G", "U"),
                                   {"INSERT INTO G (U) VALUES (1)", "INSERT INTO G (U) VALUES (2)",
                                    "INSERT INTO G (U) VALUES (2)", "INSERT INTO G (U) VALUES (3)",
                                    "INSERT INTO G (U) VALUES (4)", "INSERT INTO G (U) VALUES (4)",
                                    "INSERT INTO G (U) VALUES (5)", "COMMIT"},
                                   "SELECT ID, U, N, GEN_ID(SQ, 0) FROM G ORDER BY ID");
  EXPECT_EQ(outcome.Rows, "1|1|1|7\n2|2|2|7\n4|3|4|7\n5|4|5|7\n7|5|7|7");
  EXPECT_EQ(outcome.Prepared, "2\n2\n4\n4");
}

// Any statement of another kind ends the run: a table changed in between
// takes the next INSERT statements with their new shape.
TEST_F(LiteralInsertsTest, TableChangesBetweenRuns) {
  const TOutcome outcome =
      Compare("ddl", kUtf8, "CREATE TABLE A (ID INTEGER, V VARCHAR(5))^\n" + HowTrigger("A", "ID"),
              {"INSERT INTO A (ID, V) VALUES (1, 'a')", "INSERT INTO A (ID, V) VALUES (2, 'b')",
               "ALTER TABLE A ADD W VARCHAR(5) DEFAULT 'w'", "INSERT INTO A (ID, V) VALUES (3, 'c')",
               "INSERT INTO A (ID, V) VALUES (4, 'd')", "INSERT INTO A VALUES (5, 'e', 'x')",
               "INSERT INTO A VALUES (6, 'f', 'y')", "ALTER TABLE A DROP V", "INSERT INTO A VALUES (7, 'z')",
               "INSERT INTO A VALUES (8, 'z')", "COMMIT"},
              "SELECT * FROM A ORDER BY ID");
  EXPECT_EQ(outcome.Rows, "1|\n2|\n3|w\n4|w\n5|x\n6|y\n7|z\n8|z");
  EXPECT_EQ(outcome.Prepared, "2\n4\n6\n8");
  EXPECT_EQ(ErrorCount(outcome), 0u);
}

// REINSERT runs like the INSERT it repeats; NULL takes the place of any
// literal, and a number column that was NULL every time takes a number
// later, an integer where a decimal was.
TEST_F(LiteralInsertsTest, ReinsertAndNulls) {
  const TOutcome outcome =
      Compare("reinsert", kUtf8, "CREATE TABLE A (ID INTEGER, V VARCHAR(5), N NUMERIC(5,1))^\n" + HowTrigger("A", "ID"),
              {"INSERT INTO A (ID, V, N) VALUES (1, 'a', NULL)", "REINSERT (2, 'b', NULL)", "REINSERT (3, NULL, NULL)",
               "REINSERT (4, 'd', 1.5)", "REINSERT (5, 'e', NULL)", "REINSERT (6, NULL, 2.5)",
               "REINSERT (7, 'g', 25)", "REINSERT (8, 'h', 25)", "COMMIT"},
              "SELECT * FROM A ORDER BY ID");
  EXPECT_EQ(outcome.Rows, "1|a|\n2|b|\n3||\n4|d|1.5\n5|e|\n6||2.5\n7|g|25.0\n8|h|25.0");
  EXPECT_EQ(outcome.Prepared, "3\n4\n5\n6\n7\n8");
}

// Each row of NUMS with the bits of its double and its FLOAT.
std::string NumberBits(const std::string& path) {
  std::string rows;
  ForEachRow(path, "SELECT ID, DP, FL, N, I FROM NUMS ORDER BY ID", [&](const TFIBQuery& row) {
    char line[128];
    std::snprintf(line, sizeof line, "%d|%016" PRIx64 "|%08" PRIx32 "|%s|%s\n", row.Fields(0).AsInteger(),
                  std::bit_cast<uint64_t>(row.Fields(1).AsDouble()),
                  std::bit_cast<uint32_t>(static_cast<float>(row.Fields(2).AsDouble())),
                  row.Fields(3).AsString().c_str(), row.Fields(4).AsString().c_str());
    rows += line;
  });
  return rows;
}

// A number column takes every form of number on one prepared statement:
// integers and decimals of any scale (their digits past 2^53 too),
// exponents, powers of two and FLOAT casts go into DOUBLE PRECISION and
// FLOAT as their text puts them, bit for bit; integers and decimals up to
// the scale prepared go into exact columns, a longer decimal as its text.
TEST_F(LiteralInsertsTest, NumbersOfEveryFormShareOneStatement) {
  const char* const rows[] = {
      "1, 1, 1, 1, 1",
      "2, 0.5, 2.5, 2.25, 3",
      "3, 1e3, 16777217, 7, -4",
      "4, 2573485501354569*POWER(2,-54), 0.1, 12345678901234.5678, 2147483647",
      "5, 61.8227913935318852, 123456789012.345678, -99999999999999, -2147483648",
      "6, -0.000000000000000001, 9007199254740993, 0.0001, 0",
      "7, 9007199254740993, -0.000000000000000001, -0, -0",
      "8, 999999999999999999, 999999999999999999, 1.2345, 12",
      "9, 0.7142857142857143, 0.7142857142857143, 1.23456, 13",
      "10, CAST(0.1 AS FLOAT), CAST(0.1 AS FLOAT), 1.2346, 14",
      "11, -0, -0.0, NULL, 2.5",
      "12, 74154815093123.7104, 2.5E-8, 3, 15",
      "13, -POWER(2,-1074), 16777215*POWER(2,104), 99999999999999.9999, 16",
      "14, 8*POWER(2,1020), 1*POWER(2,1000), 1, 17",
      "15, 1.5, 2.5, 3.5, 18",
      "16, 4.5, -0.25, 4.5, 19",
  };

  std::vector<std::string> statements;
  for (const char* row : rows) statements.push_back("INSERT INTO NUMS (ID, DP, FL, N, I) VALUES (" + std::string(row) + ")");
  statements.push_back("COMMIT");
  const TOutcome outcome =
      Compare("numbers", kUtf8,
              "CREATE TABLE NUMS (ID INTEGER, DP DOUBLE PRECISION, FL FLOAT, N NUMERIC(18,4), I INTEGER)^\n" +
                  HowTrigger("NUMS", "ID"),
              statements, "SELECT COUNT(*) FROM NUMS");
  EXPECT_EQ(NumberBits(Dir.File("numbers.fdb")), NumberBits(Dir.File("numbers-separated.fdb")));
  // Row 9's fifth decimal is a text; with row 11 it prepares the run
  // again at five decimals and one, which row 13's digits do not fit.
  // 2^1000 in a FLOAT fails as its text does and ends the run.
  EXPECT_EQ(outcome.Prepared, "2\n3\n4\n5\n6\n7\n8\n10\n11\n12\n16");
  EXPECT_EQ(ErrorCount(outcome), 1u);
  EXPECT_EQ(outcome.Rows, "15");
}

// A blob column that was NULL in the statements that prepared the run
// takes a blob reference of the side file later, and NULL again.
TEST_F(LiteralInsertsTest, BlobReferencesJoinARunBegunWithNulls) {
  WriteFile(Dir.File("notes.lob"), "first noteseconde\xCC\x81");
  const TOutcome outcome = Compare(
      "blobs", kUtf8, "CREATE TABLE B (ID INTEGER, NOTE BLOB SUB_TYPE TEXT, BIN BLOB SUB_TYPE BINARY)^\n" + HowTrigger("B", "ID"),
      {"SET BLOBFILE '" + Dir.File("notes.lob") + "'", "INSERT INTO B (ID, NOTE, BIN) VALUES (1, NULL, NULL)",
       "INSERT INTO B (ID, NOTE, BIN) VALUES (2, NULL, NULL)", "INSERT INTO B (ID, NOTE, BIN) VALUES (3, :h0_A, :hA_9)",
       "INSERT INTO B (ID, NOTE, BIN) VALUES (4, NULL, :h0_0)", "INSERT INTO B (ID, NOTE, BIN) VALUES (5, :hA_9, NULL)",
       "COMMIT"},
      "SELECT ID, NOTE, OCTET_LENGTH(BIN), BIN FROM B ORDER BY ID");
  EXPECT_EQ(outcome.Rows, "1|||\n2|||\n3|first note|9|seconde\xCC\x81\n4||0|\n5|seconde\xCC\x81||");
  EXPECT_EQ(outcome.Prepared, "2\n3\n4\n5");
}

// Dialect 1 reads decimals and large integers as DOUBLE PRECISION: those
// stay texts for the server.
TEST_F(LiteralInsertsTest, DialectOne) {
  const TOutcome outcome = Compare(
      "dialect1", {"UTF8", "UTF8", 1},
      "CREATE TABLE A (ID INTEGER, V VARCHAR(5), N NUMERIC(9,2), DP DOUBLE PRECISION)^\n" + HowTrigger("A", "ID"),
      {"INSERT INTO A (ID, V) VALUES (1, 'a')", "INSERT INTO A (ID, V) VALUES (2, 'b')",
       "INSERT INTO A (ID, N) VALUES (3, 2.5)", "INSERT INTO A (ID, N) VALUES (4, 2.5)",
       "INSERT INTO A (ID, DP) VALUES (5, 3000000000)", "INSERT INTO A (ID, DP) VALUES (6, 3000000000)",
       "INSERT INTO A (ID, N) VALUES (7, -2147483647)", "INSERT INTO A (ID, N) VALUES (8, 12)", "COMMIT"},
      "SELECT * FROM A ORDER BY ID");
  EXPECT_EQ(outcome.Prepared, "2\n8");
  EXPECT_EQ(ErrorCount(outcome), 1u);  // -2147483647 does not fit NUMERIC(9,2)
}

// An error that stops the run stops it at the same statement.
TEST_F(LiteralInsertsTest, StopOnError) {
  const TOutcome outcome =
      Compare("stop", kUtf8, "CREATE TABLE A (ID INTEGER, V VARCHAR(2))^\n" + HowTrigger("A", "ID"),
              {"SET STOPONERROR ON", "INSERT INTO A (ID, V) VALUES (1, 'a')", "INSERT INTO A (ID, V) VALUES (2, 'b')",
               "INSERT INTO A (ID, V) VALUES (3, 'ccc')", "INSERT INTO A (ID, V) VALUES (4, 'd')", "COMMIT"},
              "SELECT COUNT(*) FROM A");
  EXPECT_EQ(outcome.Rows, "0");
  EXPECT_EQ(ErrorCount(outcome), 1u);
}

}  // namespace
}  // namespace quaver::test
