// Block values reach the server as the values the block holds, typed as
// declared, bound or written in: each program runs as a block on one pair
// of tables and as isql-fb's PSQL (EXECUTE BLOCK) over the same
// declarations on an equal pair, and both leave the same rows and notes.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string_view>

#include "platform/rtl/strings.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// A program: its declarations and body in the block's words. $T and $L
// stand for the tables of the side; "$TRY s $EXCEPT h $END" handles a
// failure of s by h on both sides.
struct TProgram {
  // Each declaration must end with a semicolon and a line break, because ForSide puts BEGIN
  // straight after the last one.
  std::string Declarations;
  // The statements without the outer BEGIN and END, which ForSide adds. The tables must be written
  // $T and $L here, since a fixed name would make both sides write to the same table.
  std::string Body;
};

// Replaces every occurrence, inside longer words too, so callers have to mind markers that begin
// alike, as $T and $TRY do.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return StringReplace(text, from, to, {.ReplaceAll = true});
}

// Writes one program in the words of one side. For the block, "$TRY s $EXCEPT h $END" becomes "TRY
// s EXCEPT h END"; for PSQL it becomes "BEGIN s WHEN ANY DO BEGIN h END END". The PSQL text ends
// with ^, as its body holds semicolons that must not end the statement, and the block ends with a
// plain semicolon. Both texts come from the same program, so any difference in the tables comes
// from how the sides run it.
std::string ForSide(const TProgram& program, bool psql) {
  std::string text = std::string(psql ? "EXECUTE BLOCK" : "EXECUTE VLMBLOCK") + " AS\n" + program.Declarations +
                     "BEGIN\n" + program.Body + "\nEND" + (psql ? "^\n" : ";\n");
  if (psql) {
    // $END stands for two ENDs here, one for the handler's BEGIN and one for the BEGIN that
    // replaced $TRY; with one the block would stay open.
    text = Replaced(Replaced(Replaced(text, "$TRY", "BEGIN"), "$EXCEPT", "WHEN ANY DO BEGIN"), "$END", "END END");
    // The keyword VARIABLE is optional in PSQL, so the server reads the shorter form as the same
    // declaration.
    text = Replaced(text, "DECLARE VARIABLE ", "DECLARE ");
  }
  // Changes nothing on the PSQL side, where the three markers are already gone.
  text = Replaced(Replaced(Replaced(text, "$TRY", "TRY"), "$EXCEPT", "EXCEPT"), "$END", "END");
  // This has to come after $TRY is replaced: $T is the beginning of $TRY, and the other order
  // would turn "$TRY" into "T1RY".
  return Replaced(Replaced(text, "$T", psql ? "T2" : "T1"), "$L", psql ? "L2" : "L1");
}

// A declared type and values to give a variable of it. Known: whether a
// text variable assigned the value writes it as the server does (a CHAR's
// padding is not kept).
struct TTypeValues {
  // The type as it stands in a DECLARE, with its length or its precision and scale.
  const char* Type;
  // Values in source form, so text and dates carry their own apostrophes. The list must not be
  // empty, because a random number is taken modulo its size.
  std::vector<const char*> Values;
  // True unless a list says otherwise; the CHAR(6) entry of RandomTypedTextMatchesPsql does, and
  // its statement maker then avoids copying the value into a text variable.
  bool Known = true;
};

// A variable of the type with a random one of its values.
std::string Declared(const std::string& name, const TTypeValues& type, std::mt19937& random) {
  // Takes one number from the generator, so a call also decides what the calls after it will draw.
  return "DECLARE VARIABLE " + name + " " + type.Type + " = " + type.Values[random() % type.Values.size()] + ";\n";
}

// The statement, its failure noted on both sides.
std::string Noted(const std::string& statement, int note) {
  // Wraps the statement so that its failure leaves the row (note, 'refused') in $L. A caller that
  // also inserts a result puts that INSERT after the step in the same statement: a failing step
  // skips it, and the number then stands beside 'refused' and not beside a value. A step refused
  // on one side alone thus shows as different notes.
  return "$TRY " + statement + " $EXCEPT INSERT INTO $L VALUES (" + std::to_string(note) + ", 'refused'); $END\n";
}

// Random statement n for a variable of the type.
using TStatementMaker = std::function<std::string(const TTypeValues& type, std::mt19937& random, int n)>;

// count programs of three statements on a variable V of a random type,
// declared with the other declarations; each statement follows a random
// value (or NULL), and its failure is noted on both sides (data statements:
// a failed SELECT INTO ends a block whatever TRY says).
std::vector<TProgram> RandomPrograms(std::mt19937& random, int count, int firstNote,
                                     const std::vector<TTypeValues>& types, const std::string& declarations,
                                     const TStatementMaker& make) {
  // Statements are numbered on from firstNote across all programs, the first one getting firstNote
  // + 1. With count 36 and firstNote 100 the numbers run from 101 to 208, so a differing note
  // leads to one statement.
  std::vector<TProgram> programs;
  int n = firstNote;
  for (int p = 0; p < count; ++p) {
    const TTypeValues& type = types[random() % types.size()];
    // V has no default, since each statement is preceded by an assignment; the extra declarations
    // hold the helper variables that the maker's statements name.
    TProgram program{std::string("DECLARE VARIABLE V ") + type.Type + ";\n" + declarations, ""};
    for (int s = 0; s < 3; ++s) {
      // About one value in eight is NULL. A second number is drawn just in the other case, so this
      // choice also shifts the draws that follow.
      const char* value = random() % 8 == 0 ? "NULL" : type.Values[random() % type.Values.size()];
      const std::string statement = make(type, random, ++n);
      // The assignment stands outside the guarded part, so the values listed for a type must fit
      // that type: a refused assignment would end the block and leave its later statements undone.
      // Only the statement after it may fail.
      program.Body += std::string("V = ") + value + ";\n" + Noted(statement, n);
    }
    programs.push_back(program);
  }
  return programs;
}

// The columns in the order of the tables. The expected rows in the tests count their bars by this
// order: "\n10|||||||" is row 10 with the six columns from SI to TS empty, followed by B. A column
// added in the middle would shift them all.
const char* const kColumns = "ID, SI, N2, V5, V50, DT, TS, B, N4, TM, F, BO, C6, C1, BT";

// Holds a database with two equal pairs of tables, T1 and L1 for the blocks, T2 and L2 for PSQL.
// RunBoth runs a list of programs on both pairs and compares them; RunRefused runs one program
// that has to fail on both sides. The T tables take typed columns and the L tables numbered notes
// as text, so a value is seen both as stored and as the server writes it.
class BlockValuesTest : public LibraryTest {
 protected:
  BlockValuesTest() : Path(Dir.File("values.fdb")) {
    std::string fill = "CREATE DATABASE '" + Path + "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n";
    // Both sides are filled by the same text with just the digit changed, so they start equal and
    // a later difference must come from the programs.
    for (const char* side : {"1", "2"}) {
      const std::string t = std::string("T") + side;
      // The rows are picked for the conditions in the tests. N2 is 0.12 so that a wrongly rounded
      // 0.123 would hit it, row 3 is NULL apart from ID and BT, and BT holds the text of a TIME
      // alone, inside other text, and of a NUMERIC, '1.50'. The first COMMIT puts the tables in
      // place before the INSERTs use them. A changed value here moves counts in several tests.
      fill += "CREATE TABLE " + t +
              " (ID INTEGER, SI SMALLINT, N2 NUMERIC(9,2), V5 VARCHAR(5), V50 VARCHAR(50), DT DATE,"
              " TS TIMESTAMP, B BIGINT, N4 NUMERIC(18,4), TM TIME, F DOUBLE PRECISION, BO BOOLEAN, C6 CHAR(6),"
              " C1 CHAR(1), BT BLOB SUB_TYPE TEXT);\n"
              "CREATE TABLE L" + side + " (N INTEGER, S VARCHAR(60));\nCOMMIT;\n"
              "INSERT INTO " + t + " VALUES (1, 0, 0.12, 'a', NULL, '2024-01-05', NULL, 3, NULL, '10:00', 0.5, TRUE,"
              " 'ab', 'x', '13:14:15.9990');\n"
              "INSERT INTO " + t + " VALUES (2, 3, 1.00, 'b', '3', '2024-01-06', '2024-01-05 10:00', NULL, 2, NULL,"
              " NULL, FALSE, 'cd', NULL, 'x 1899-12-30 13:14:15');\n"
              "INSERT INTO " + t + " VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
              " NULL, 'at 13:14:15.9990');\n"
              "INSERT INTO " + t + " (ID, BT) VALUES (4, '1.50');\n";
    }
    // isql-fb must have nothing to report; a database that was not filled would make every later
    // comparison meaningless.
    EXPECT_EQ(RunIsqlScript(Dir, fill + "COMMIT;\n"), "");
  }

  // Runs the programs as blocks over a connection in the set and as PSQL;
  // expects equal tables and notes and gives the block's: rows, then notes.
  std::string RunBoth(const std::vector<TProgram>& programs, const std::string& set, const std::string& context) {
    // The programs are joined into one script for each side and run in order on the same tables,
    // which are not refilled in between. A program thus sees the rows that the earlier ones
    // changed or deleted, and moving one can change what the others give.
    std::string blocks, psql;
    for (const TProgram& program : programs) {
      blocks += ForSide(program, false);
      psql += ForSide(program, true);
    }
    // Clears the log, so that the check for errors below is about these blocks alone.
    Log() = TCallbackLog();
    const std::string script = Dir.File("values.sql");
    WriteFile(script, blocks + "COMMIT;\n");
    // The connection uses the character set asked for, and the isql-fb script below names the same
    // one, so text is converted alike on both sides.
    EXPECT_EQ(Quaver().Connect(("db_name=" + Path + ";user_name=SYSDBA;lc_ctype=" + set).c_str(), OnConnectError), 0);
    RunFile(script);
    // A refusal that a program expects is caught by its own TRY and noted. An error that gets as
    // far as the log has ended a block early, which the tables alone might not show.
    EXPECT_EQ(Log().Of("ERROR"), Lines{}) << context;
    // The block side is finished and closed before isql-fb opens the same database for its half.
    Quaver().Disconnect();
    // ^ becomes the terminator before the first program, and each PSQL text ends with it. The
    // empty result matters as much as on the other side: a program that isql-fb rejects would
    // leave T2 and L2 unchanged.
    EXPECT_EQ(RunIsqlScript(Dir, "SET NAMES " + set + ";\nCONNECT '" + Path + "';\nSET TERM ^;\n" + psql + "COMMIT^\n"),
              "")
        << context;
    const std::string select = std::string("SELECT ") + kColumns + " FROM ";
    // Both queries sort, since SQL promises no order without ORDER BY and the results are compared
    // as plain text. Notes are sorted by S as well, because some statements write several rows
    // under one number.
    const std::string rows = QueryRows(Path, select + "T1 ORDER BY ID");
    const std::string notes = QueryRows(Path, "SELECT N, S FROM L1 ORDER BY N, S");
    // PSQL is the measure for the block, row by row and note by note; the context names the seed
    // or the case list when they differ.
    EXPECT_EQ(QueryRows(Path, select + "T2 ORDER BY ID"), rows) << context;
    EXPECT_EQ(QueryRows(Path, "SELECT N, S FROM L2 ORDER BY N, S"), notes) << context;
    // The line "--" parts the rows from the notes, so a test can also ask what the last row ends
    // with by searching for text in front of it.
    return rows + "\n--\n" + notes;
  }

  // Runs the program (declarations, then BEGIN ... END) as a block, whose
  // first error must hold message, and as PSQL; gives what isql-fb reports.
  std::string RunRefused(const std::string& program, const std::string& message) {
    // For programs that fail as a whole and so cannot go through RunBoth. The program comes with
    // its own BEGIN and END and names L1 directly, so both sides aim at the same table; it has to
    // stay empty, which the callers check at the end.
    Log() = TCallbackLog();
    const std::string script = Dir.File("refused.sql");
    // The COMMIT would make a wrongly accepted INSERT permanent, so that a count on another
    // connection could see it.
    WriteFile(script, "EXECUTE VLMBLOCK AS\n" + program + ";\nCOMMIT;\n");
    EXPECT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunFile(script);
    Quaver().Disconnect();
    const Lines errors = Log().Of("ERROR");
    // Just the first error is compared, and just for holding the message, so text around it does
    // not matter. Testing for an empty list first keeps front() from being called without an
    // element.
    EXPECT_TRUE(!errors.empty() && errors.front().find(message) != std::string::npos)
        << program << "\n" << testing::PrintToString(errors);
    // The same program follows as PSQL, and the text that isql-fb prints is returned unchecked.
    // The caller decides how closely to look: at some message, or at the exact wording.
    return RunIsqlScript(Dir, "CONNECT '" + Path + "';\nSET TERM ^;\nEXECUTE BLOCK AS\n" +
                                  Replaced(program, "DECLARE VARIABLE", "DECLARE") + "^\n");
  }

  std::string Path;
};

// Known cases: doubles against exact columns, integers, BIGINT's
// range, NUMERIC's 18 digits, fractions of 1/10000 s, date-times as text,
// BOOLEAN into INTEGER, OCTETS bytes, CHAR padding, a NUMERIC NULL, the
// author's "= NULL", and a CHAR pattern longer than the column it is LIKE,
// on a WIN1252 connection to a UTF8 database.
TEST_F(BlockValuesTest, CasesMatchPsql) {
  // Many cases show by what does not happen. D = 0.123 must not delete the row whose N2 is 0.12,
  // as it would if the value were rounded to the column's scale. 3000000000 lies past INTEGER, so
  // in the IN list it must match no ID, and V5 = NULL is never true, so that DELETE removes
  // nothing. 9007199254740993 is 2^53 + 1, which a double cannot hold, so its sum with 1 shows
  // whether BIGINT stays exact. I = 3.5 gives 4 and N = 1.005 at scale 2 gives 1.01, both rounded
  // up from the half.
  const std::vector<TProgram> programs = {
      {"DECLARE VARIABLE D DOUBLE PRECISION = 0.123;\nDECLARE VARIABLE E DOUBLE PRECISION;\n"
       "DECLARE VARIABLE F DOUBLE PRECISION;\n",
       "DELETE FROM $T WHERE N2 = :D;\nE = 1.5;\nUPDATE $T SET V5 = 'hitE' WHERE ID = :E;\n"
       "F = 0.1;\nUPDATE $T SET V5 = 'hitF' WHERE SI = :F;\nD = 0.5;\nUPDATE $T SET V50 = 'halfF' WHERE F = :D;"},
      {"DECLARE VARIABLE I INTEGER;\nDECLARE VARIABLE A INTEGER = 2;\nDECLARE VARIABLE C INTEGER;\n"
       "DECLARE VARIABLE S SMALLINT;\nDECLARE VARIABLE G BIGINT;\nDECLARE VARIABLE K INTEGER;\n",
       "I = 3;\nUPDATE $T SET V50 = :I WHERE ID = 1;\nUPDATE $T SET V5 = :I WHERE ID = 2;\n"
       "SELECT COUNT(*) FROM $T WHERE SI STARTING WITH :I INTO :K;\nINSERT INTO $L VALUES (1, :K);\n"
       "C = A + 1;\nS = 4;\nG = 5;\nINSERT INTO $L VALUES (2, :C);\nINSERT INTO $L VALUES (3, :S);\n"
       "INSERT INTO $L VALUES (4, :G);\nI = 3.5;\nINSERT INTO $L VALUES (5, :I);"},
      {"DECLARE VARIABLE B BIGINT;\nDECLARE VARIABLE B2 BIGINT = 9007199254740993;\n",
       "B = 9223372036854775807;\nUPDATE $T SET B = :B WHERE ID = 1;\nUPDATE $T SET B = :B2 WHERE ID = 2;\n"
       "B = -9223372036854775807;\nINSERT INTO $L VALUES (10, :B);\nB2 = B2 + 1;\nINSERT INTO $L VALUES (11, :B2);"},
      {"DECLARE VARIABLE X NUMERIC(18,4) = 12345678901234.5678;\nDECLARE VARIABLE Y NUMERIC(18,4);\n"
       "DECLARE VARIABLE Z NUMERIC(18,4);\nDECLARE VARIABLE D DOUBLE PRECISION = 12345678901234.57;\n"
       "DECLARE VARIABLE N NUMERIC(18,2);\n",
       "Y = 12345678901234.5678;\nUPDATE $T SET N4 = :X WHERE ID = 1;\nINSERT INTO $L VALUES (20, :Y);\n"
       "SELECT N4 FROM $T WHERE ID = 1 INTO :Z;\nZ = Z + 0.0001;\nINSERT INTO $L VALUES (21, :Z);\n"
       "N = D;\nUPDATE $T SET N4 = :N WHERE ID = 3;\nN = 1.005;\nINSERT INTO $L VALUES (22, :N);"},
      {"DECLARE VARIABLE S VARCHAR(30) = '2020-01-01 02:03:04.9999';\nDECLARE VARIABLE V TIMESTAMP;\n"
       "DECLARE VARIABLE TM TIME;\nDECLARE VARIABLE DV DATE = '2024-01-05';\n"
       "DECLARE VARIABLE TS TIMESTAMP = '2024-01-05 10:00';\nDECLARE VARIABLE K INTEGER;\n",
       "V = S;\nUPDATE $T SET TS = :V WHERE ID = 1;\nTM = '02:03:04.1234';\nUPDATE $T SET TM = :TM WHERE ID = 2;\n"
       "INSERT INTO $L VALUES (30, :DV);\nINSERT INTO $L VALUES (31, :TM);\nINSERT INTO $L VALUES (32, :TS);\n"
       "UPDATE $T SET V50 = 'dateTS' WHERE DT = :TS;\nTM = '10:00';\n"
       "SELECT COUNT(*) FROM $T WHERE CAST(TM AS VARCHAR(20)) CONTAINING :TM INTO :K;\nINSERT INTO $L VALUES (33, :K);"},
      {"DECLARE VARIABLE BV BOOLEAN = TRUE;\nDECLARE VARIABLE N NUMERIC(18,4) = 2;\n"
       "DECLARE VARIABLE D DOUBLE PRECISION = 2.5;\nDECLARE VARIABLE S VARCHAR(5) = '2';\n",
       "$TRY UPDATE $T SET SI = :BV WHERE ID = 1; $EXCEPT INSERT INTO $L VALUES (40, 'refused'); $END\n"
       "UPDATE $T SET V5 = :N WHERE ID = 99;\nUPDATE $T SET V5 = :D WHERE ID = 99;\n"
       "UPDATE $T SET TS = :S WHERE ID = 99;\nUPDATE $T SET V50 = :N || '/' || :D WHERE ID = 3;"},
      {"DECLARE VARIABLE O VARCHAR(3) CHARACTER SET OCTETS;\nDECLARE VARIABLE X CHAR(4) = 'ab';\n",
       "SELECT x'41FF42' FROM RDB$DATABASE INTO :O;\n"
       "$TRY INSERT INTO $L VALUES (50, :O); $EXCEPT INSERT INTO $L VALUES (50, 'refused'); $END\n"
       "UPDATE $T SET V50 = :X || '|' WHERE ID = 2;\nINSERT INTO $L VALUES (51, :X);"},
      {"DECLARE VARIABLE N NUMERIC(9,2);\nDECLARE VARIABLE R VARCHAR(30);\n",
       "R = COALESCE(N, 1) / 3;\nINSERT INTO $L VALUES (60, :R);\n"
       "SELECT COALESCE(:N, 0) FROM RDB$DATABASE INTO :R;\nINSERT INTO $L VALUES (61, :R);"},
      {"DECLARE VARIABLE B BIGINT = 3000000000;\n", "DELETE FROM $T WHERE ID IN (-5, :B) OR V5 = NULL;"},
      {"DECLARE VARIABLE D DATE;\nDECLARE VARIABLE TM TIME;\nDECLARE VARIABLE D1 DATE;\n",
       "SELECT CAST('1800-01-01 10:00' AS TIMESTAMP), CAST('1800-01-01 10:00' AS TIMESTAMP) FROM RDB$DATABASE"
       " INTO :D, :TM;\nINSERT INTO $L VALUES (70, :D);\nINSERT INTO $L VALUES (71, :TM);\n"
       "SELECT CAST('1800-01-01 10:00' AS TIMESTAMP) FROM RDB$DATABASE INTO :D1;\nINSERT INTO $L VALUES (72, :D1);"},
      {"DECLARE VARIABLE Z CHAR(6) = 'x\xE2\x82\xAC';\nDECLARE VARIABLE P VARCHAR(6) = 'x%';\n"
       "DECLARE VARIABLE K INTEGER;\n",
       "SELECT COUNT(*) FROM $T WHERE C1 LIKE :Z INTO :K;\nINSERT INTO $L VALUES (130, :K);\n"
       "SELECT COUNT(*) FROM $T WHERE C1 LIKE :P INTO :K;\nINSERT INTO $L VALUES (131, :K);"},
  };
  // On a WIN1252 connection, while the database is UTF8, so that text and parameters cross a
  // conversion on the way.
  const std::string both = RunBoth(programs, "WIN1252", "cases");
  // What PSQL gives, so that neither side is wrong alike.
  for (const char* expected :
       {"1|1\n2|3\n3|4\n4|5\n5|4\n", "10|-9223372036854775807\n11|9007199254740994\n",
        "20|12345678901234.5678\n21|12345678901234.5679\n22|1.01\n", "30|2024-01-05\n31|02:03:04.1234\n",
        "32|2024-01-05 10:00:00.0000\n33|1\n", "40|refused\n", "50|refused\n51|ab  \n", "60|0.33\n61|0.00",
        "70|1800-01-01\n71|10:00:00.0000\n72|1800-01-01", "130|0\n131|1"})
    EXPECT_NE(both.find(expected), std::string::npos) << expected << "\n" << both;
  EXPECT_NE(both.find("9223372036854775807"), std::string::npos) << both;
  // D holds 12345678901234.57 as a double; through NUMERIC(18,2) it has to arrive in the
  // four-decimal column with just two zeros added.
  EXPECT_NE(both.find("12345678901234.5700"), std::string::npos) << both;
  // 'ab' in a CHAR(4) keeps its two blanks when joined with '|'.
  EXPECT_NE(both.find("ab  |"), std::string::npos) << both;
}

// Each step a typed value takes: NUMERIC's least values as literals and
// defaults, products whose scales add up past 18, a DATE moved by a
// fraction of a day, FLOAT values, arithmetic and text, and typed values
// joined by || (also onto a variable's own text), beside what PSQL gives.
TEST_F(BlockValuesTest, TypedStepsMatchPsql) {
  // Exact values count as 64-bit integers of their last decimal, and a product adds the scales. P
  // * Q at scale 36 is 5 * 10^18 units and fits, so R gets 0.000000000000000005; 0.5 * 0.5 at that
  // scale is 2.5 * 10^35 units and is refused, though 0.25 itself is small. A DATE moves by whole
  // days, the fraction being rounded first: D + 0.75 is the next day, D - 0.5 the day before, D +
  // -0.25 the same day.
  const std::vector<TProgram> programs = {
      {"DECLARE VARIABLE E NUMERIC(18,8);\nDECLARE VARIABLE F NUMERIC(18,4) = -922337203685477.5808;\n"
       "DECLARE VARIABLE B BIGINT = -9223372036854775808;\n",
       "E = -92233720368.54775808;\nINSERT INTO $L VALUES (1, :E);\nINSERT INTO $L VALUES (2, :F);\n"
       "INSERT INTO $L VALUES (3, :B);\nINSERT INTO $T (ID, N4, B) VALUES (10, :F, :B);"},
      {"DECLARE VARIABLE A NUMERIC(17,15) = 99.999999999999999;\nDECLARE VARIABLE B NUMERIC(10,9) = -0.000000001;\n"
       "DECLARE VARIABLE C NUMERIC(15,7);\nDECLARE VARIABLE A2 NUMERIC(18,15) = 0;\n"
       "DECLARE VARIABLE B2 NUMERIC(15,7) = 922337203685.4775807;\nDECLARE VARIABLE C2 NUMERIC(12,2);\n"
       "DECLARE VARIABLE X NUMERIC(18,10) = 12345678.0000000005;\nDECLARE VARIABLE N4 NUMERIC(18,4);\n"
       "DECLARE VARIABLE P NUMERIC(18,18) = 0.000000001;\nDECLARE VARIABLE Q NUMERIC(18,18) = 0.000000005;\n"
       "DECLARE VARIABLE R NUMERIC(18,18);\n",
       "C = A * B;\nINSERT INTO $L VALUES (10, :C);\nC2 = A2 * B2;\nINSERT INTO $L VALUES (11, :C2);\n"
       "N4 = X * 0.5;\nINSERT INTO $L VALUES (12, :N4);\nR = P * Q;\nINSERT INTO $L VALUES (13, :R);\n"
       "R = 0.5;\n$TRY R = R * R; $EXCEPT INSERT INTO $L VALUES (14, 'refused'); $END"},
      {"DECLARE VARIABLE D DATE = '2024-01-05';\nDECLARE VARIABLE D2 DATE;\nDECLARE VARIABLE TS TIMESTAMP;\n"
       "DECLARE VARIABLE E DATE = '1899-12-29';\n",
       "D2 = D + 0.75;\nINSERT INTO $L VALUES (20, :D2);\nTS = D + 0.75;\nINSERT INTO $L VALUES (21, :TS);\n"
       "TS = D + -0.25;\nINSERT INTO $L VALUES (22, :TS);\nD2 = D - 0.5;\nINSERT INTO $L VALUES (23, :D2);\n"
       "D2 = E + 0.5;\nINSERT INTO $L VALUES (24, :D2);\nTS = E - 0.25;\nINSERT INTO $L VALUES (25, :TS);\n"
       "D2 = 1.5 + D;\nINSERT INTO $L VALUES (26, :D2);\nD2 = E - 0.75;\nINSERT INTO $L VALUES (27, :D2);\n"
       "INSERT INTO $T (ID, DT, TS) VALUES (20, :D2, :TS);"},
      {"DECLARE VARIABLE F FLOAT = 99.49;\nDECLARE VARIABLE G FLOAT = 0.1;\nDECLARE VARIABLE H FLOAT = 3.4e38;\n"
       "DECLARE VARIABLE V VARCHAR(30);\nDECLARE VARIABLE N NUMERIC(12,2);\nDECLARE VARIABLE N9 NUMERIC(18,9);\n",
       "V = F;\nINSERT INTO $L VALUES (30, :V);\nN = G * 100000000;\nINSERT INTO $L VALUES (31, :N);\n"
       "N9 = G;\nINSERT INTO $L VALUES (32, :N9);\nV = 'x' || F;\nINSERT INTO $L VALUES (33, :V);\n"
       "$TRY H = H * 10; $EXCEPT INSERT INTO $L VALUES (34, 'refused'); $END\nV = -H;\n"
       "INSERT INTO $L VALUES (35, :V);\nUPDATE $T SET F = :G WHERE ID = 1;"},
      {"DECLARE VARIABLE T TIME = '23:59:59.9999';\nDECLARE VARIABLE TT TIMESTAMP = '0001-01-01 00:00:00.0001';\n"
       "DECLARE VARIABLE BO BOOLEAN = TRUE;\nDECLARE VARIABLE N2 NUMERIC(9,2) = 1.50;\n"
       "DECLARE VARIABLE D DATE = '2024-01-05';\nDECLARE VARIABLE DB DOUBLE PRECISION = 0.5;\n"
       "DECLARE VARIABLE G FLOAT = 0.1;\nDECLARE VARIABLE V VARCHAR(60);\nDECLARE VARIABLE N NUMERIC(9,2);\n",
       "V = 'x' || T;\nINSERT INTO $L VALUES (40, :V);\nV = 'x' || TT;\nINSERT INTO $L VALUES (41, :V);\n"
       "V = 'x' || BO;\nINSERT INTO $L VALUES (42, :V);\nV = 'x' || N2;\nINSERT INTO $L VALUES (43, :V);\n"
       "V = D || 'x';\nINSERT INTO $L VALUES (44, :V);\nV = 'x' || DB || G;\nINSERT INTO $L VALUES (45, :V);\n"
       "V = 'x' || 1.5 || (N2 * 2);\nINSERT INTO $L VALUES (46, :V);\nV = 'x' || (DB * 2) || (D + 1);\n"
       "INSERT INTO $L VALUES (47, :V);\nV = 'a';\nV = V || N2 || T;\nINSERT INTO $L VALUES (48, :V);\n"
       "$TRY N = N2 || N2; $EXCEPT INSERT INTO $L VALUES (49, 'refused'); $END"},
  };
  const std::string both = RunBoth(programs, "UTF8", "typed steps");
  // The lists give PSQL's results, so the test also fails when both sides change alike. A FLOAT is
  // written with 8 significant digits (99.49 becomes 99.489998) and a double with 16. 0.1 as a
  // FLOAT is a little more than 0.1, so times 100000000 it gives 10000000.15. N2 || N2 makes the
  // text 1.501.50, which is no number, so note 49 is a refusal. Row 20 shows a midnight timestamp
  // as a bare date, while the notes carry the server's full text.
  for (const char* expected :
       {"1|-92233720368.54775808\n2|-922337203685477.5808\n3|-9223372036854775808\n",
        "10|-0.0000001\n11|0.00\n12|6172839.0000\n13|0.000000000000000005\n14|refused\n",
        "20|2024-01-06\n21|2024-01-06 00:00:00.0000\n22|2024-01-05 00:00:00.0000\n23|2024-01-04\n"
        "24|1899-12-30\n25|1899-12-29 00:00:00.0000\n26|2024-01-07\n27|1899-12-28\n",
        "30|99.489998\n31|10000000.15\n32|0.100000001\n33|x99.489998\n34|refused\n35|-3.4000000e+38\n",
        "40|x23:59:59.9999\n41|x0001-01-01 00:00:00.0001\n42|xTRUE\n43|x1.50\n44|2024-01-05x\n"
        "45|x0.50000000000000000.10000000\n46|x1.53.00\n47|x1.0000000000000002024-01-06\n"
        "48|a1.5023:59:59.9999\n49|refused",
        "\n10|||||||-9223372036854775808|-922337203685477.5808|", "\n20|||||1899-12-28|1899-12-29|"})
    EXPECT_NE(both.find(expected), std::string::npos) << expected << "\n" << both;
}

// Literals and defaults past the 64-bit scaled range are refused where
// they are written, as PSQL refuses them, never taken as another number.
TEST_F(BlockValuesTest, LiteralsPastTheRangeAreRefused) {
  // Each literal is too long once its point is left out. 92233720.36854775808 reads as
  // 9223372036854775808, one more than the greatest 64-bit value, and -92233720368547758.09 as one
  // less than the least. The last two have 20 and 23 digits: rounding them to the target's scale
  // would make them fit, but the literal is refused before that.
  const char* const literals[][2] = {
      {"DECIMAL(11,11)", "92233720.36854775808"},   {"NUMERIC(14,0)", "-9223372036854775809"},
      {"NUMERIC(18,8)", "92233720368.54775808"},    {"NUMERIC(18,4)", "922337203685477.5808"},
      {"BIGINT", "9223372036854775808"},            {"NUMERIC(18,2)", "-92233720368547758.09"},
      {"NUMERIC(18,0)", "999999999999999999.45"},   {"NUMERIC(18,9)", "12345678.123456789123456"},
  };
  for (const auto& [type, literal] : literals) {
    // Each literal is tried as a default and in an assignment, since the two stand in different
    // parts of a block. From isql-fb any report will do here; its wording is not compared.
    for (const std::string& program :
         {std::string("DECLARE VARIABLE A ") + type + " = " + literal + ";\nBEGIN\nINSERT INTO L1 VALUES (1, :A);\nEND",
          std::string("DECLARE VARIABLE A ") + type + ";\nBEGIN\nA = " + literal +
              ";\nINSERT INTO L1 VALUES (1, :A);\nEND"})
      EXPECT_NE(RunRefused(program, "numeric value is out of range"), "") << program;
  }
  // Neither side may have reached its INSERT, in any of the programs.
  EXPECT_EQ(QueryRows(Path, "SELECT COUNT(*) FROM L1"), "0");
}

// Integer literals of 10 to 15 digits keep every digit into NUMERIC and
// DECIMAL variables of any scale (by '=', as a default, through a sum, on
// into a copy, a comparison and a column), and products of integer
// literals past 32 bits are exact, beside what PSQL gives.
TEST_F(BlockValuesTest, IntegerLiteralsMatchPsql) {
  // The literals are longer than 32 bits can hold, and the products go up to 19 digits, where a
  // double would lose the last ones. 2147483647 * 2147483647 is 4611686014132420609; less
  // 4611686014132420608 it has to be exactly 1, while doubles near 2^62 are hundreds apart and
  // could not tell the two numbers from each other. 3037000499 is the greatest integer whose
  // square fits 64 bits.
  const std::vector<TProgram> programs = {
      {"DECLARE VARIABLE V NUMERIC(18,6);\nDECLARE VARIABLE W NUMERIC(18,6);\nDECLARE VARIABLE A NUMERIC(18,3);\n"
       "DECLARE VARIABLE D DECIMAL(18,5) = 7283908651515;\nDECLARE VARIABLE E NUMERIC(18,9);\n"
       "DECLARE VARIABLE F NUMERIC(18,4);\nDECLARE VARIABLE G DECIMAL(18,4) = 99999999999999;\n",
       "V = 892953110603;\nINSERT INTO $L VALUES (1, :V);\nW = V;\nINSERT INTO $L VALUES (2, :W);\n"
       "IF (V = 892953110603) THEN INSERT INTO $L VALUES (3, 'T');\nA = 999999999999997;\n"
       "INSERT INTO $L VALUES (4, :A);\nINSERT INTO $L VALUES (5, :D);\nE = 5434783747;\n"
       "INSERT INTO $L VALUES (6, :E);\nF = 22448380057949 + 0;\nINSERT INTO $L VALUES (7, :F);\n"
       "UPDATE $T SET N4 = :F WHERE ID = 1;\nINSERT INTO $T (ID, N4) VALUES (10, :G);\nF = -(+22448380057949);\n"
       "INSERT INTO $L VALUES (8, :F);"},
      {"DECLARE VARIABLE B BIGINT;\nDECLARE VARIABLE N NUMERIC(18,2);\n",
       "B = 2147483647 * 2147483647;\nINSERT INTO $L VALUES (20, :B);\nB = 1000000007 * 1000000009;\n"
       "INSERT INTO $L VALUES (21, :B);\nB = 892953110603 * 1000003;\nINSERT INTO $L VALUES (22, :B);\n"
       "B = 3000000000 * 3000000001;\nINSERT INTO $T (ID, B) VALUES (20, :B);\n"
       "B = 3037000499 * 3037000499 + 1 - 2;\nINSERT INTO $L VALUES (23, :B);\n"
       "N = 46116860184273 * 1000 + 879;\nINSERT INTO $L VALUES (24, :N);\n"
       "IF (2147483647 * 2147483647 - 4611686014132420608 = 1) THEN INSERT INTO $L VALUES (25, 'T');"},
  };
  const std::string both = RunBoth(programs, "UTF8", "integer literals");
  // Notes 1 to 8 show each literal padded with zeros to the scale of its variable and with no
  // digit changed. The text for row 1 spans the columns from ID to N4, so it also proves that the
  // UPDATE touched N4 alone. Note 24 is 46116860184273 * 1000 + 879 at scale 2, which has 19
  // digits as units and still fits.
  for (const char* expected :
       {"1|892953110603.000000\n2|892953110603.000000\n3|T\n4|999999999999997.000\n5|7283908651515.00000\n"
        "6|5434783747.000000000\n7|22448380057949.0000\n8|-22448380057949.0000\n",
        "1|0|0.12|a||2024-01-05||3|22448380057949.0000|", "\n10||||||||99999999999999.0000|",
        "20|4611686014132420609\n21|1000000016000000063\n22|892955789462331809\n23|9223372030926249000\n"
        "24|46116860184273879.00\n25|T",
        "\n20|||||||9000000003000000000|"})
    EXPECT_NE(both.find(expected), std::string::npos) << expected << "\n" << both;
}

// Exact arithmetic past 64 bits fails with the server's own error, integer
// literals alone too: it is never taken on in floating point.
TEST_F(BlockValuesTest, IntegerOverflowFailsAsPsql) {
  const char* const programs[] = {
      "DECLARE VARIABLE B BIGINT;\nBEGIN\nB = 3037000500 * 3037000500;\nINSERT INTO L1 VALUES (1, :B);\nEND",
      "DECLARE VARIABLE B BIGINT;\nBEGIN\nB = 9223372036854775807 + 1;\nINSERT INTO L1 VALUES (1, :B);\nEND",
      ("DECLARE VARIABLE I INTEGER = 2147483647;\nDECLARE VARIABLE B BIGINT;\nBEGIN\nB = I * I * I;\n"
       "INSERT INTO L1 VALUES (1, :B);\nEND"),
  };
  // Compared letter by letter, with the two blanks after "overflow.", so it has to stay exactly
  // the server's text.
  const std::string message =
      "Integer overflow.  The result of an integer operation caused the most significant bit of the result to carry.";
  for (const char* program : programs) {
    // The message must appear on both sides: RunRefused looks for it in the block's first error,
    // and the line below in what isql-fb printed.
    const std::string psql = RunRefused(program, message);
    EXPECT_NE(psql.find(message), std::string::npos) << program << "\n" << psql;
  }
  // No overflowed product may have been stored as some other number.
  EXPECT_EQ(QueryRows(Path, "SELECT COUNT(*) FROM L1"), "0");
}

// Literals read as written (16-digit integers, decimals of 19 digits,
// exponent literals, the least BIGINT beside a variable), a FLOAT beside
// exact numbers, differences of dates and timestamps as numbers of days,
// a DATE and a TIME joined before 1899-12-30, and NUMERIC products of more
// than 18 decimals, beside what PSQL gives.
TEST_F(BlockValuesTest, LiteralsFloatsAndDateDifferencesMatchPsql) {
  // The second program checks in which precision a FLOAT is compared. 16777217 is 2^24 + 1, which
  // a FLOAT rounds to 16777216, yet I = G holds because exact numbers are compared as FLOATs. The
  // double D and the exponent literal 1e-1 keep their own precision, so F = D and F = 1e-1 are
  // false. In the last program the products have more than 18 decimals and must not become 0: P *
  // Q is 4 * 10^-20, and row 2 is deleted when it is greater than 0.
  const std::vector<TProgram> programs = {
      {"DECLARE VARIABLE B BIGINT;\nDECLARE VARIABLE BD BIGINT = 7987315550125839;\n"
       "DECLARE VARIABLE N0 NUMERIC(18,0) = 5069745505916865;\nDECLARE VARIABLE V VARCHAR(40);\n"
       "DECLARE VARIABLE R NUMERIC(18,18);\nDECLARE VARIABLE N9 NUMERIC(18,9) = 123456789.123456789;\n"
       "DECLARE VARIABLE X NUMERIC(18,9) = 12345678.123456789;\n",
       "B = 8797914500801901;\nINSERT INTO $T (ID, B) VALUES (10, :B);\nINSERT INTO $L VALUES (1, :BD);\n"
       "INSERT INTO $L VALUES (2, :N0);\nB = -8797914500801901 * 1 + 0;\nINSERT INTO $L VALUES (3, :B);\n"
       "V = 8797914500801901;\nINSERT INTO $L VALUES (4, :V);\nR = 0.1234567890123456789;\n"
       "INSERT INTO $L VALUES (5, :R);\n"
       "X = N9 * 1e-9 * 1e9;\nINSERT INTO $L VALUES (7, :X);\nV = N9 * 1e-9 * 1e9;\nINSERT INTO $L VALUES (8, :V);\n"
       "V = 1e-9;\nINSERT INTO $L VALUES (9, :V);\nV = 1.50 || 'x';\nINSERT INTO $L VALUES (10, :V);\n"
       "$TRY B = -9223372036854775807 + 47835785.2437; $EXCEPT INSERT INTO $L VALUES (11, 'refused'); $END"},
      {"DECLARE VARIABLE F FLOAT = 0.1;\nDECLARE VARIABLE N NUMERIC(18,2) = 0.10;\n"
       "DECLARE VARIABLE I INTEGER = 16777217;\nDECLARE VARIABLE G FLOAT = 16777217;\n"
       "DECLARE VARIABLE D DOUBLE PRECISION = 0.1;\n",
       "IF (F = 0.1) THEN INSERT INTO $L VALUES (20, 'T');\nIF (F = N) THEN INSERT INTO $L VALUES (21, 'T');\n"
       "IF (I = G) THEN INSERT INTO $L VALUES (22, 'T');\nIF (F > 0.1) THEN INSERT INTO $L VALUES (23, 'T');\n"
       "IF (F = D) THEN INSERT INTO $L VALUES (24, 'T');\nIF (-F = -0.1) THEN INSERT INTO $L VALUES (25, 'T');\n"
       "IF (F IN (0.1, 2)) THEN INSERT INTO $L VALUES (26, 'T');\nIF (G = 16777217) THEN UPDATE $T SET V5 = 'g' "
       "WHERE ID = 1; ELSE DELETE FROM $T WHERE ID = 1;\nIF (F = 1e-1) THEN INSERT INTO $L VALUES (27, 'T');"},
      {"DECLARE VARIABLE D1 DATE = '2024-01-10';\nDECLARE VARIABLE D2 DATE = '2024-01-05';\n"
       "DECLARE VARIABLE T1 TIMESTAMP = '2024-01-10 00:00';\nDECLARE VARIABLE T2 TIMESTAMP = '2024-01-04 12:00';\n"
       "DECLARE VARIABLE D3 DATE = '0001-01-01';\nDECLARE VARIABLE D4 DATE = '9999-12-31';\n"
       "DECLARE VARIABLE T3 TIMESTAMP = '0001-01-01';\nDECLARE VARIABLE T4 TIMESTAMP = '9999-12-31 23:59:59.9999';\n"
       "DECLARE VARIABLE V VARCHAR(40);\nDECLARE VARIABLE N NUMERIC(18,4);\nDECLARE VARIABLE K INTEGER;\n",
       "V = D1 - D2;\nINSERT INTO $L VALUES (30, :V);\nV = 'n=' || (D2 - D1);\nINSERT INTO $L VALUES (31, :V);\n"
       "V = T1 - T2;\nINSERT INTO $L VALUES (32, :V);\nN = T1 - T2;\nINSERT INTO $L VALUES (33, :N);\n"
       "K = T1 - T2;\nINSERT INTO $L VALUES (34, :K);\nV = D3 - D4;\nINSERT INTO $L VALUES (35, :V);\n"
       "V = T3 - T4;\nINSERT INTO $L VALUES (36, :V);\nV = (D3 - D4) + 0.5;\nINSERT INTO $L VALUES (37, :V);"},
      {"DECLARE VARIABLE D DATE = '1899-12-29';\nDECLARE VARIABLE T TIME = '06:00:00';\n"
       "DECLARE VARIABLE D0 DATE = '0001-01-01';\nDECLARE VARIABLE T0 TIME = '12:34:56.789';\n"
       "DECLARE VARIABLE S0 TIMESTAMP = '0001-01-01 12:34:56.789';\nDECLARE VARIABLE TS TIMESTAMP;\n"
       "DECLARE VARIABLE V VARCHAR(40);\nDECLARE VARIABLE P NUMERIC(18,10) = 0.0000000001;\n"
       "DECLARE VARIABLE Q NUMERIC(18,10) = 0.0000000004;\nDECLARE VARIABLE A DECIMAL(12,10) = -99.9999999999;\n"
       "DECLARE VARIABLE B DECIMAL(12,10) = -0.0000000005;\nDECLARE VARIABLE R NUMERIC(18,18);\n"
       "DECLARE VARIABLE G BIGINT = 0;\nDECLARE VARIABLE K BIGINT;\n",
       "TS = D + T;\nINSERT INTO $L VALUES (40, :TS);\nTS = T + D;\nINSERT INTO $T (ID, TS) VALUES (40, :TS);\n"
       "V = D0 + T0;\nINSERT INTO $L VALUES (41, :V);\nIF (D0 + T0 = S0) THEN INSERT INTO $L VALUES (42, 'T');\n"
       "V = P * Q;\nINSERT INTO $L VALUES (43, :V);\nIF (P * Q = 0) THEN INSERT INTO $L VALUES (44, 'zero');\n"
       "IF (P * Q > 0) THEN DELETE FROM $T WHERE ID = 2;\nV = A * B;\nINSERT INTO $L VALUES (45, :V);\n"
       "IF (A * B = 0.00000005) THEN INSERT INTO $L VALUES (46, 'T');\nR = A * B;\nINSERT INTO $L VALUES (47, :R);\n"
       "V = P * Q * Q;\nINSERT INTO $L VALUES (48, :V);\n"
       "$TRY V = A * A * A; $EXCEPT INSERT INTO $L VALUES (49, 'refused'); $END\n"
       "K = -9223372036854775808 * G;\nINSERT INTO $L VALUES (50, :K);\nK = 1 - -9223372036854775808 * G;\n"
       "INSERT INTO $L VALUES (51, :K);"},
  };
  const std::string both = RunBoth(programs, "UTF8", "literals, floats, date differences");
  // A statement that must not run shows as a gap between neighbours: 22 is followed by 25, and 26
  // by 30, so 23, 24 and 27 were not written; likewise 44 and 46. A difference of timestamps is a
  // number of days with nine decimals, 5.500000000, and becomes 6 in an INTEGER. A * B is
  // 0.00000004999999999995 as text and is rounded to 0.000000050000000000 at scale 18. Note 11 is
  // refused because the BIGINT brought to four decimals passes 64 bits.
  for (const char* expected :
       {"\n10|||||||8797914500801901|", "\n1|7987315550125839\n2|5069745505916865\n3|-8797914500801901\n"
        "4|8797914500801901\n5|0.123456789012345679\n7|123456789.123456784\n8|123456789.1234568\n"
        "9|1.000000000000000e-09\n10|1.50x\n11|refused\n",
        "20|T\n21|T\n22|T\n25|T\n26|T\n30|5\n31|n=-5\n32|5.500000000\n33|5.5000\n34|6\n35|-3652058\n"
        "36|-3652058.999999999\n37|-3652057.5", "1|0|0.12|g|",
        "40|1899-12-29 06:00:00.0000\n41|0001-01-01 12:34:56.7890\n42|T\n43|0.00000000000000000004\n"
        "45|0.00000004999999999995\n47|0.000000050000000000\n48|0.000000000000000000000000000016\n49|refused\n"
        "50|0\n51|1", "\n40||||||1899-12-29 06:00:00|"})
    EXPECT_NE(both.find(expected), std::string::npos) << expected << "\n" << both;
}

// Values at the edges of their types: literals of 19 digits, results that
// leave the declared type (each refusal noted on both sides), and
// date-times moved across 1899-12-30.
TEST_F(BlockValuesTest, EdgesMatchPsql) {
  const std::vector<TProgram> programs = {
      {"DECLARE VARIABLE A NUMERIC(18,4) = 922337203685477.5807;\nDECLARE VARIABLE B NUMERIC(18,4);\n"
       "DECLARE VARIABLE C NUMERIC(18,4) = 900000000000000.0001;\nDECLARE VARIABLE D NUMERIC(18,18);\n"
       "DECLARE VARIABLE E NUMERIC(18,9) = 9223372036.854775807;\nDECLARE VARIABLE F BIGINT;\n",
       "B = -922337203685477.5807;\nINSERT INTO $T (ID, N4) VALUES (10, :A);\n"
       "INSERT INTO $T (ID, N4) VALUES (11, :B);\nINSERT INTO $T (ID, N4) VALUES (12, :C);\n"
       "B = 123456789012345.6789;\nINSERT INTO $T (ID, N4) VALUES (13, :B);\nD = 9.223372036854775807;\n"
       "INSERT INTO $L VALUES (10, :D);\nINSERT INTO $L VALUES (11, :E);\nF = -9223372036854775808;\n"
       "INSERT INTO $T (ID, B) VALUES (14, :F);"},
      {"DECLARE VARIABLE S SMALLINT;\nDECLARE VARIABLE I INTEGER = 2147483647;\n"
       "DECLARE VARIABLE B BIGINT = 9223372036854775807;\nDECLARE VARIABLE N NUMERIC(18,4) = 922337203685477.5807;\n"
       "DECLARE VARIABLE P NUMERIC(4,2) = 327.67;\n",
       "$TRY S = 70000; $EXCEPT INSERT INTO $L VALUES (20, 'refused'); $END\n"
       "S = 32767;\n$TRY S = S + 1; $EXCEPT INSERT INTO $L VALUES (21, 'refused'); $END\n"
       "S = 1;\n$TRY S = I; $EXCEPT INSERT INTO $L VALUES (22, 'refused'); $END\n"
       "$TRY B = B + 1; $EXCEPT INSERT INTO $L VALUES (23, 'refused'); $END\n"
       "$TRY B = 0 - B - 2; $EXCEPT INSERT INTO $L VALUES (24, 'refused'); $END\n"
       "$TRY N = N + 0.0001; $EXCEPT INSERT INTO $L VALUES (25, 'refused'); $END\n"
       "$TRY I = I + 1; $EXCEPT INSERT INTO $L VALUES (26, 'refused'); $END\n"
       "$TRY P = P + 0.01; $EXCEPT INSERT INTO $L VALUES (27, 'refused'); $END\n"
       "B = I * I;\nS = -32768;\nP = -327.67;\nP = P - 0.01;\nINSERT INTO $T (ID, SI, B, N4, N2) VALUES (20, :S, :B, :N, :P);"},
      {"DECLARE VARIABLE A TIMESTAMP = '1899-12-30 21:56:17';\nDECLARE VARIABLE B TIMESTAMP = '1899-12-29 06:00';\n"
       "DECLARE VARIABLE E TIMESTAMP = '1899-12-31 03:00';\nDECLARE VARIABLE D DATE = '1899-12-29';\n"
       "DECLARE VARIABLE K INTEGER;\nDECLARE VARIABLE X NUMERIC(18,4);\n",
       "A = A - 1;\nINSERT INTO $T (ID, TS) VALUES (30, :A);\nB = B + 2;\nINSERT INTO $T (ID, TS) VALUES (31, :B);\n"
       "E = E - 2;\nINSERT INTO $T (ID, TS) VALUES (32, :E);\nD = D + 2;\nINSERT INTO $T (ID, DT) VALUES (33, :D);\n"
       "K = D - CAST('1899-12-28' AS DATE);\nINSERT INTO $L VALUES (30, :K);\nX = E - A;\n"
       "INSERT INTO $L VALUES (31, :X);\nIF (B > E) THEN INSERT INTO $L VALUES (32, 'later');"},
      {"DECLARE VARIABLE T TIME = '10:00:00';\nDECLARE VARIABLE U TIME = '23:59:50';\n"
       "DECLARE VARIABLE X NUMERIC(18,4);\nDECLARE VARIABLE W VARCHAR(30);\nDECLARE VARIABLE D DOUBLE PRECISION = 2.5;\n",
       "T = T + 30;\nINSERT INTO $L VALUES (40, :T);\nT = U + 20;\nINSERT INTO $L VALUES (41, :T);\n"
       "T = T - 36001;\nINSERT INTO $L VALUES (42, :T);\nT = 30 + T - 0.00005 + 1.23456789;\n"
       "INSERT INTO $L VALUES (43, :T);\nT = U + 86400 * 3 + 5 - D;\nINSERT INTO $T (ID, TM) VALUES (44, :T);\n"
       "INSERT INTO $L VALUES (44, :T);\nT = '10:00:00';\nX = U - T;\nINSERT INTO $L VALUES (45, :X);\n"
       "W = T - U;\nINSERT INTO $L VALUES (46, :W);\nW = (U - T) * 2;\nINSERT INTO $L VALUES (47, :W);\n"
       "W = T + 0.00015;\nINSERT INTO $L VALUES (48, :W);\n"
       "IF (T + 50390 = U) THEN INSERT INTO $L VALUES (49, 'equal');"},
  };
  const std::string both = RunBoth(programs, "UTF8", "edges");
  // 1899-12-30 21:56:17 less one day is 21:56:17 on the 29th. A TIME wraps at midnight: 23:59:50 +
  // 20 is 00:00:10, and 36001 seconds less, that is 10:00:01, gives 14:00:09. The difference of
  // two TIMEs is a number of seconds with four decimals, negative when the earlier one stands
  // first. 0.00015 s is rounded to 0.0002. Rows show times without their fraction, so row 44 ends
  // at 23:59:52 where the note has 23:59:52.5000.
  for (const char* expected :
       {"\n10||||||||922337203685477.5807|", "\n11||||||||-922337203685477.5807|", "\n12||||||||900000000000000.0001|",
        "\n13||||||||123456789012345.6789|", "|-9223372036854775808||", "20|-32768|-327.68|||||4611686014132420609|",
        "30||||||1899-12-29 21:56:17|", "31||||||1899-12-31 06:00:00|", "32||||||1899-12-29 03:00:00|",
        "33|||||1899-12-31|", "10|9.223372036854775807\n11|9223372036.854775807\n",
        "20|refused\n21|refused\n22|refused\n23|refused\n24|refused\n25|refused\n26|refused\n27|refused\n"
        "30|3\n31|-0.7891\n32|later", "\n44|||||||||23:59:52|",
        "40|10:00:30.0000\n41|00:00:10.0000\n42|14:00:09.0000\n43|14:00:40.2345\n44|23:59:52.5000\n"
        "45|50390.0000\n46|-50390.0000\n47|100780.0000\n48|10:00:00.0002\n49|equal"})
    EXPECT_NE(both.find(expected), std::string::npos) << expected << "\n" << both;
}

// Arithmetic of typed values at their edges into a target of the left
// operand's type, refused where the result leaves it, and date-times
// moved by days on both sides of 1899-12-30.
TEST_F(BlockValuesTest, RandomEdgeArithmeticMatchesPsql) {
  // Each list holds the ends of the type's storage and values that just step over them. 16384 +
  // 16384 is one past SMALLINT, 46341 is the least integer whose square passes INTEGER, and
  // 3037000500 the least whose square passes BIGINT. 21474836.47 and 3276.7 are the greatest
  // 32-bit and 16-bit numbers of units at their scales.
  const TTypeValues types[] = {
      {"SMALLINT", {"32767", "-32768", "1", "-1", "0", "16384", "255"}},
      {"INTEGER", {"2147483647", "-2147483648", "1", "-1", "2", "65536", "46341"}},
      {"BIGINT", {"9223372036854775807", "-9223372036854775807", "1", "-1", "2", "4294967296", "3037000500"}},
      {"NUMERIC(18,4)", {"922337203685477.5807", "-922337203685477.5807", "0.0001", "-1.5", "3037000.5"}},
      {"NUMERIC(9,2)", {"21474836.47", "-21474836.48", "0.01", "1.5", "-2.25"}},
      {"NUMERIC(4,1)", {"3276.7", "-3276.8", "0.1", "-1.5"}},
  };
  const char* const stamps[] = {"1899-12-30 21:56:17", "1899-12-29 06:00", "1899-12-31 03:00", "1899-12-30 00:00",
                                "1899-12-28 23:59:59.9999", "1900-01-01 12:00"};
  // The first five are whole days; a step below picks among these five alone, so keep them in
  // front.
  const char* const days[] = {"1", "2", "-1", "-2", "3", "0.5", "0.25", "-0.75"};
  // A fixed seed repeats the same programs on each run, and it is named in the context so that a
  // failure can be traced to it.
  constexpr unsigned seed = 143;
  std::mt19937 random(seed);
  std::vector<TProgram> programs;
  int n = 100;
  for (int p = 0; p < 8; ++p) {
    // Each program gets its own variables, A0 to A3 and B0 to B3, so that an overflow in one step
    // cannot change the operands of the next.
    TProgram program;
    for (int s = 0; s < 4; ++s) {
      const auto& left = types[random() % std::size(types)];
      const auto& right = types[random() % std::size(types)];
      const std::string a = "A" + std::to_string(s), b = "B" + std::to_string(s);
      program.Declarations += Declared(a, left, random);
      program.Declarations += Declared(b, right, random);
      // Modulo 3 picks one of the three signs and never the zero character that ends the string.
      const char op = "+-*"[random() % 3];
      ++n;
      // The result goes back into the left operand, so it must fit the type of a whatever the type
      // of b. SMALLINT 32767 + 1 is refused although the sum itself is an ordinary integer; the
      // INSERT behind it is then skipped and the note says 'refused'.
      program.Body += Noted(a + " = " + a + " " + op + " " + b + "; INSERT INTO $L VALUES (" + std::to_string(n) +
                                ", :" + a + ");",
                            n);
    }
    const std::string t = "TS" + std::to_string(p);
    program.Declarations += "DECLARE VARIABLE " + t + " TIMESTAMP = '" + stamps[random() % std::size(stamps)] +
                            "';\nDECLARE VARIABLE D" + t + " DATE;\n";
    const char sign = "+-"[random() % 2];
    // Left unguarded, since moving these stamps by a few days stays far inside the range of dates.
    // The timestamp may move by a part of a day, while the DATE made from it takes one of the five
    // whole numbers. The blank after the sign matters: "- -1" is a subtraction, but "--1" would
    // start a comment.
    program.Body += t + " = " + t + " " + sign + " " + days[random() % std::size(days)] + ";\nD" + t + " = " + t +
                    ";\nD" + t + " = D" + t + " - " + days[random() % 5] + ";\nINSERT INTO $T (ID, TS, DT) VALUES (" +
                    std::to_string(++n) + ", :" + t + ", :D" + t + ");\n";
    programs.push_back(program);
  }
  // No expected text here: the two sides are compared with each other inside RunBoth.
  RunBoth(programs, "UTF8", "seed " + std::to_string(seed));
}

// Doubles beside doubles, integers, whole literals and integer results:
// arithmetic kept in a double, overflow refused, and comparisons.
TEST_F(BlockValuesTest, RandomDoubleArithmeticMatchesPsql) {
  // The first entry is the type of the left operand in each step, so it must stay DOUBLE
  // PRECISION. 1e308 times 1000 leaves the range of a double and has to be refused.
  // 9223372036854775807 and 9007199254740993 have no exact double, so they show how a BIGINT is
  // rounded when it meets one.
  const TTypeValues types[] = {
      {"DOUBLE PRECISION", {"0.1", "-2.5", "3", "1e308", "-1e-300", "0", "123456789.123", "4503599627370497"}},
      {"INTEGER", {"2147483647", "-7", "0", "3"}},
      {"BIGINT", {"9223372036854775807", "-9007199254740993", "2"}},
  };
  // B stands for the step's own right variable and is replaced by its name; the other operands are
  // literals.
  const char* const operands[] = {"B", "2", "1000", "B * 3", "0.25", "B - 1"};
  const char* const comparisons[] = {"<", ">", "=", "<>", "<=", ">="};
  constexpr unsigned seed = 148;
  std::mt19937 random(seed);
  std::vector<TProgram> programs;
  int n = 100;
  for (int p = 0; p < 8; ++p) {
    TProgram program;
    for (int s = 0; s < 4; ++s) {
      const auto& right = types[random() % std::size(types)];
      const std::string a = "A" + std::to_string(s), b = "B" + std::to_string(s);
      program.Declarations += Declared(a, types[0], random);
      program.Declarations += Declared(b, right, random);
      // B becomes B0 to B3. The new name holds a B itself, but the text is gone through once, so
      // it is not replaced again.
      const std::string operand = Replaced(operands[random() % std::size(operands)], "B", b);
      const std::string op(1, "+-*"[random() % 3]);
      const std::string comparison = comparisons[random() % std::size(comparisons)];
      // Each step takes two numbers, one for the result and one for the comparison.
      const int note = ++n, truth = ++n;
      program.Body += Noted(a + " = " + a + " " + op + " " + operand + "; INSERT INTO $L VALUES (" +
                                std::to_string(note) + ", :" + a + ");",
                            note);
      // Guarded apart from the arithmetic, so the comparison runs even when the step before was
      // refused. Both outcomes write a note, which tells a false condition from a statement that
      // did not run.
      program.Body += Noted("IF (" + a + " " + comparison + " " + operand + ") THEN INSERT INTO $L VALUES (" +
                                std::to_string(truth) + ", 'true'); ELSE INSERT INTO $L VALUES (" +
                                std::to_string(truth) + ", 'not true');",
                            truth);
    }
    programs.push_back(program);
  }
  RunBoth(programs, "UTF8", "seed " + std::to_string(seed));
}

// Literals of 16 to 19 digits as defaults and in expressions (the least
// BIGINT's among them, negated where it stands), exponent literals beside
// NUMERIC values, FLOAT comparisons and products of small NUMERIC values
// deciding which data statement runs, such products into text and exact
// variables, differences of dates and timestamps into text, a DATE
// joined with a TIME on any day, and integer literals of every size into
// NUMERIC and DECIMAL variables of every scale and into products.
TEST_F(BlockValuesTest, RandomLiteralsComparisonsAndDifferencesMatchPsql) {
  // One seed gives three generators: random, later (seed + 1) and sizes (seed + 2). Drawing from
  // one leaves the sequence of the others as it is, so a statement that uses later or sizes can be
  // changed without giving all the others new values.
  constexpr unsigned seed = 161;
  std::mt19937 random(seed);
  // Returns a reference into the list, so it is meant for the arrays declared here and not for a
  // temporary.
  const auto pick = [&random](const auto& list) -> const auto& { return list[random() % std::size(list)]; };
  // digits of which the first is 1 to 8, with a point after `whole` of them
  // (none when whole is the count): they fit 64 bits as PSQL asks.
  const auto literal = [&random](int count, int whole) {
    // A first digit of at most 8 keeps even 19 digits below 9 * 10^18 and so under the 64-bit
    // limit of about 9.22 * 10^18; with a 9 in front some literals would be refused outright.
    std::string text(1, static_cast<char>('1' + random() % 8));
    for (int d = 1; d < count; ++d) text += static_cast<char>('0' + random() % 10);
    // With count 17 and whole 5 this puts 5 digits before the point and 12 after it. whole must be
    // at least 1, or the literal would begin with the point.
    if (whole < count) text.insert(static_cast<size_t>(whole), ".");
    return text;
  };
  const char* const targets[] = {"BIGINT", "NUMERIC(18,0)", "NUMERIC(18,4)", "NUMERIC(18,9)",
                                 "NUMERIC(18,18)", "VARCHAR(40)", "DOUBLE PRECISION"};
  // L is replaced by a literal. The shapes that multiply by 1 or add 0 must not change its value,
  // so they show whether arithmetic keeps its digits.
  const char* const shapes[] = {"L", "-L", "L * 1", "L + 0", "0 - L", "'x' || L"};
  // The later statements draw from a round of their own.
  std::mt19937 later(seed + 1);
  const auto pickLater = [&later](const auto& list) -> const auto& { return list[later() % std::size(list)]; };
  // Z is declared as 0 below, so the products with it are 0 for any literal. What they test is
  // whether the digits behind the minus sign are read at all.
  const char* const negated[] = {"-L * Z", "-L * 2", "1 - -L * Z", "-L"};
  const char* const exponents[] = {"1e-9", "1e9", "2.5E3", "1E0", "3e-2", "1.5e10", "4E-4"};
  const char* const floats[] = {"0.1", "16777217", "1.5", "-2.5", "0.3", "99.49", "3.4e38"};
  const char* const others[] = {"0.1", "N", "I", "16777217", "0.3", "99.49", "1.5", "B", "0.1e0", "-0.3"};
  const char* const comparisons[] = {"=", "<>", "<", ">", "<=", ">="};
  const char* const dates[] = {"'2024-01-10'", "'2024-01-05'", "'0001-01-01'", "'9999-12-31'", "'1899-12-29'"};
  const char* const stamps[] = {"'2024-01-10 00:00'", "'2024-01-04 12:00'", "'0001-01-01'",
                                "'9999-12-31 23:59:59.9999'", "'1850-06-15 12:34:56.7891'", "'1899-12-30 06:00'"};
  const char* const times[] = {"'06:00'", "'00:00'", "'23:59:59.9999'", "'12:34:56.789'", "'00:00:00.0001'"};
  const char* const exactTargets[] = {"NUMERIC(18,18)", "NUMERIC(18,9)", "NUMERIC(18,4)", "BIGINT", "VARCHAR(40)"};
  // Bounds on both sides of zero, down to 1e-20, so that a tiny product taken for 0 would change
  // the outcome of a comparison.
  const char* const bounds[] = {"0", "0.00000005", "0.000000000000000001", "-0.000000000000000001", "1e-20"};
  // A NUMERIC(18,s) of a few digits, s from 9 to 18, that two multiply
  // into more than 18 decimals.
  // count digits of the later round, the first 1 to 9.
  const auto laterDigits = [&later](int count) {
    // The first digit is 1 to 9, so the number has exactly count digits and no leading zero.
    std::string text(1, static_cast<char>('1' + later() % 9));
    for (int d = 1; d < count; ++d) text += static_cast<char>('0' + later() % 10);
    return text;
  };
  const auto small = [&later, &laterDigits](std::string& type) {
    // Scale 9 to 18 with 1 to 9 digits that are not leading zeros, so the count of zeros in front
    // is never negative. Scale 12 with 3 digits gives "0.", nine zeros and the three digits. As
    // units both factors stay below 10^9, so their product is below 10^18 and fits 64 bits at
    // whatever scale the two add up to.
    const int scale = 9 + static_cast<int>(later() % 10);
    const int digits = 1 + static_cast<int>(later() % 9);
    // The declared type goes back through the parameter, because it has to match the scale of the
    // value returned.
    type = "NUMERIC(18," + std::to_string(scale) + ")";
    const std::string sign = later() % 3 == 0 ? "-" : "";
    return sign + "0." + std::string(static_cast<size_t>(scale - digits), '0') + laterDigits(digits);
  };
  // Integer literals of every size draw from a round of their own.
  std::mt19937 sizes(seed + 2);
  const auto pickSize = [&sizes](const auto& list) -> const auto& { return list[sizes() % std::size(list)]; };
  const auto sizeDigits = [&sizes](int count) {
    std::string text(1, static_cast<char>('1' + sizes() % 9));
    for (int d = 1; d < count; ++d) text += static_cast<char>('0' + sizes() % 10);
    return text;
  };
  // "default" is no expression: the loop below takes it as the sign to give the literal in the
  // declaration.
  const char* const integerShapes[] = {"L", "L + 0", "L * 1", "0 - L", "L - 1 + 1", "2 * L - L", "default"};
  std::vector<TProgram> programs;
  // Counts the notes up through all programs; each statement takes the next number before it is
  // written.
  int n = 700;
  for (int p = 0; p < 12; ++p) {
    TProgram program;
    // 16 to 18 digits, which a BIGINT holds in any case.
    const int count = 16 + static_cast<int>(random() % 3);
    program.Declarations += "DECLARE VARIABLE A BIGINT = " + literal(count, count) + ";\n";
    const int scale = static_cast<int>(random() % 10);
    // The literal has 18 - scale digits, up to two of them after the point, so its whole part fits
    // a NUMERIC(18,scale). With scale 3 it has 15 digits and at least 13 of them stand before the
    // point.
    program.Declarations += "DECLARE VARIABLE C NUMERIC(18," + std::to_string(scale) +
                            ") = " + literal(18 - scale, 18 - scale - static_cast<int>(random() % 3)) + ";\n";
    program.Declarations += "DECLARE VARIABLE R " + std::string(pick(targets)) + ";\nDECLARE VARIABLE W VARCHAR(60);\n";
    program.Declarations += "DECLARE VARIABLE X NUMERIC(18,9) = " + literal(18, 9) + ";\n";
    program.Declarations += "DECLARE VARIABLE F FLOAT = " + std::string(pick(floats)) + ";\n";
    program.Declarations += "DECLARE VARIABLE N NUMERIC(18,2) = 0.10;\nDECLARE VARIABLE I INTEGER = 16777217;\n"
                            "DECLARE VARIABLE B BIGINT = 99;\nDECLARE VARIABLE Z BIGINT = 0;\n";
    // P and Q each get a scale of their own, so the scales of their product vary from program to
    // program.
    for (const char* factor : {"P", "Q"}) {
      std::string type;
      const std::string value = small(type);
      program.Declarations += "DECLARE VARIABLE " + std::string(factor) + " " + type + " = " + value + ";\n";
    }
    program.Declarations += "DECLARE VARIABLE E " + std::string(pickLater(exactTargets)) +
                            ";\nDECLARE VARIABLE TM TIME = " + pickLater(times) + ";\nDECLARE VARIABLE TS TIMESTAMP;\n";
    for (const char* d : {"D1", "D2"})
      program.Declarations += "DECLARE VARIABLE " + std::string(d) + " DATE = " + pick(dates) + ";\n";
    for (const char* t : {"T1", "T2"})
      program.Declarations += "DECLARE VARIABLE " + std::string(t) + " TIMESTAMP = " + pick(stamps) + ";\n";
    // Puts a statement and the INSERT of its target under one new number, so a refused statement
    // leaves 'refused' where the value would have been.
    const auto note = [&](const std::string& statement, const char* target) {
      ++n;
      program.Body += Noted(statement + " INSERT INTO $L VALUES (" + std::to_string(n) + ", :" + target + ");", n);
    };
    ++n;
    // Reads the defaults of A and C before any assignment, joined in one text, so one note covers
    // both.
    program.Body += Noted("INSERT INTO $L VALUES (" + std::to_string(n) + ", :A || '/' || :C);", n);
    for (int s = 0; s < 2; ++s) {
      const int digits = 16 + static_cast<int>(random() % 4);
      // Half of the literals are integers; the others have the point at a random place with at
      // least one digit on each side.
      const int whole = random() % 2 == 0 ? digits : 1 + static_cast<int>(random() % (digits - 1));
      note("R = " + Replaced(pick(shapes), "L", literal(digits, whole)) + ";", "R");
    }
    // The digits of 2^63 PSQL reads only after a minus sign.
    const std::string shape = pickLater(negated);
    // 9223372036854775808 is 2^63, one more than the greatest BIGINT, and is valid just as the
    // number behind a minus sign. The other half are ordinary numbers of 16 to 18 digits in the
    // same shapes.
    const std::string digits = later() % 2 == 0 ? "9223372036854775808" : laterDigits(16 + later() % 3);
    note("R = " + Replaced(shape, "L", digits) + ";", "R");
    // The same product goes first into text, where all its decimals show, and then into E, where
    // it is rounded to E's scale or, for a VARCHAR, written out again.
    note("W = P * Q;", "W");
    note("E = P * Q;", "E");
    ++n;
    // The comparison decides between an UPDATE and a DELETE, so a wrong answer changes the rows
    // and needs no note of its own. The deleted rows stay away for the programs that follow, on
    // both sides alike.
    program.Body += Noted("IF (P * Q " + std::string(pickLater(comparisons)) + " " + pickLater(bounds) +
                              ") THEN UPDATE $T SET V5 = 'p" + std::to_string(n) + "' WHERE ID = " +
                              std::to_string(1 + later() % 3) + "; ELSE DELETE FROM $T WHERE ID = " +
                              std::to_string(1 + later() % 4) + ";",
                          n);
    // A DATE and a TIME may be added in either order, and both orders are tried.
    note(std::string("TS = ") + (later() % 2 == 0 ? "D1 + TM;" : "TM + D2;"), "TS");
    note("W = D1 + TM;", "W");
    // An exponent literal makes the result a double, so this shows how an exact value enters
    // floating point and how the result is rounded into R's type.
    note(std::string("R = X * ") + pick(exponents) + " * " + pick(exponents) + ";", "R");
    note(std::string("W = C ") + "*+-"[random() % 3] + " " + pick(exponents) + ";", "W");
    const std::string f = random() % 4 == 0 ? "-F" : "F";
    ++n;
    // As with P * Q above, the outcome is seen in the rows: the UPDATE leaves 'h' and the
    // statement's number in V50, and the DELETE removes a row.
    program.Body += Noted("IF (" + f + " " + pick(comparisons) + " " + pick(others) + ") THEN UPDATE $T SET V50 = 'h" +
                              std::to_string(n) + "' WHERE ID = " + std::to_string(1 + random() % 3) +
                              "; ELSE DELETE FROM $T WHERE ID = " + std::to_string(1 + random() % 4) + ";",
                          n);
    note("W = D1 - D2;", "W");
    note("W = 'n=' || (T1 - T2);", "W");
    // R has a random type, so the same difference of days may have to become an integer, a scaled
    // number, a double or text.
    note(std::string("R = ") + (random() % 2 == 0 ? "T1 - T2;" : "D2 - D1;"), "R");
    for (int k = 0; k < 8; ++k) {
      // An integer literal of any size into any scale, by '=', through a
      // sum or a product, or as a default (of a BIGINT's storage, so that
      // it fits).
      const int scale = 1 + static_cast<int>(sizes() % 18);
      // Digits and scale together make at most 18, apart from scale 18, where max keeps the modulo
      // from being 0 and leaves one digit. Even 9 at scale 18 is 9 * 10^18 units and still fits 64
      // bits.
      const int digits = 1 + static_cast<int>(sizes() % std::max(1, 18 - scale));
      const std::string shape = pickSize(integerShapes);
      const bool asDefault = shape == "default";
      // The least precision that holds the value, and at least 10 for a default, because from 10
      // digits on a NUMERIC is stored in 64 bits. For 3 digits at scale 4 it is 7, or 10 as a
      // default; the precision is then drawn from there up to 18.
      const int least = std::min(18, std::max(digits + scale, asDefault ? 10 : 1));
      const int precision = least + static_cast<int>(sizes() % (19 - least));
      // DECIMAL(1..4) is left out: its range is the server's INTEGER's.
      const bool decimal = sizes() % 2 == 0 && precision >= 5;
      const std::string name = "S" + std::to_string(k), value = sizeDigits(digits);
      program.Declarations += "DECLARE VARIABLE " + name + (decimal ? " DECIMAL(" : " NUMERIC(") +
                              std::to_string(precision) + "," + std::to_string(scale) + ")" +
                              (asDefault ? " = " + value : "") + ";\n";
      // For a default there is nothing to assign, so the statement is empty and the note just
      // reads the variable.
      note(asDefault ? "" : name + " = " + Replaced(shape, "L", value) + ";", name.c_str());
    }
    // A product of integer literals of any sizes (past 64 bits refused on
    // both sides).
    const int left = 1 + static_cast<int>(sizes() % 18);
    note("R = " + sizeDigits(left) + " * " + sizeDigits(1 + static_cast<int>(sizes() % (19 - left))) + ";", "R");
    programs.push_back(program);
  }
  RunBoth(programs, "UTF8", "seed " + std::to_string(seed));
}

// Random declared types and values, fitting their parameters or not, in
// random statement shapes.
TEST_F(BlockValuesTest, RandomProgramsMatchPsql) {
  // The values are in the range of their own type, because V is assigned outside the guarded part;
  // it is the column a value meets that may not accept it, as with 'abcde' against a number.
  const std::vector<TTypeValues> types = {
      {"INTEGER", {"0", "1", "3", "-7", "2147483647", "100000"}},
      {"SMALLINT", {"0", "3", "-1", "32767"}},
      {"BIGINT", {"3", "3000000000", "9223372036854775807", "9007199254740993"}},
      {"NUMERIC(9,2)", {"0.12", "1.00", "1.5", "3", "-2.25", "1234567.89"}},
      {"NUMERIC(18,4)", {"12345678901234.5678", "0.0001", "3", "1.12"}},
      {"DOUBLE PRECISION", {"0.123", "1.5", "0.1", "3", "1e20", "0.12", "0.5"}},
      {"VARCHAR(5)", {"'a'", "'b'", "'3'", "'0.12'", "'abcde'", "''"}},
      {"VARCHAR(20)", {"'2024-01-05'", "'10:00:00'", "'x''y'", "'1.00'", "'TRUE'", "'abcdefghij'"}},
      {"CHAR(4)", {"'ab'", "'a'", "'3'"}},
      {"DATE", {"CAST('2024-01-05' AS DATE)", "CAST('2024-01-06' AS DATE)"}},
      {"TIME", {"CAST('10:00:00' AS TIME)", "CAST('10:00:00.1234' AS TIME)"}},
      {"TIMESTAMP",
       {"CAST('2024-01-05 10:00:00' AS TIMESTAMP)", "CAST('2024-01-05 00:00:00' AS TIMESTAMP)",
        "CAST('2020-01-01 02:03:04.9999' AS TIMESTAMP)"}},
      {"BOOLEAN", {"TRUE", "FALSE"}},
  };
  const char* const columns[] = {"ID", "SI", "N2", "V5", "V50", "DT", "TS", "B", "N4", "TM", "F", "BO"};
  // "SET SI = SI" changes nothing and serves to count: ROW_COUNT tells how many rows met the
  // condition, and K keeps it for the note. 'h$N' writes the statement's number into the rows it
  // hit. The conditions cover equality, IN, STARTING WITH and "less than", each of which may
  // convert the parameter in its own way.
  const char* const shapes[] = {
      "UPDATE $T SET $C = :V WHERE ID = $I;",
      "UPDATE $T SET V50 = 'h$N' WHERE $C = :V;",
      "UPDATE $T SET SI = SI WHERE $C = :V; K = ROW_COUNT; INSERT INTO $L VALUES ($N, :K);",
      "UPDATE $T SET SI = SI WHERE $C IN (-5, :V); K = ROW_COUNT; INSERT INTO $L VALUES ($N, :K);",
      "INSERT INTO $L VALUES ($N, :V);",
      "UPDATE $T SET SI = SI WHERE $C STARTING WITH :V; K = ROW_COUNT; INSERT INTO $L VALUES ($N, :K);",
      "UPDATE $T SET SI = SI WHERE $C < :V; K = ROW_COUNT; INSERT INTO $L VALUES ($N, :K);",
      "DELETE FROM $T WHERE $C = :V AND ID = $I;",
  };
  // The 36 programs of three statements get the notes 101 to 208.
  constexpr unsigned seed = 136;
  std::mt19937 random(seed);
  const std::vector<TProgram> programs = RandomPrograms(
      random, 36, 100, types, "DECLARE VARIABLE K INTEGER;\n", [&](const TTypeValues&, std::mt19937& r, int n) {
        // Fills in column, row and number, in that order. $T and $L are left in the text, since
        // they differ between the sides and ForSide replaces them.
        std::string statement = shapes[r() % std::size(shapes)];
        statement = Replaced(statement, "$C", columns[r() % std::size(columns)]);
        statement = Replaced(statement, "$I", std::to_string(1 + r() % 3));
        return Replaced(statement, "$N", std::to_string(n));
      });
  RunBoth(programs, "UTF8", "seed " + std::to_string(seed));
}

// Typed values meet text as the server writes them: bound to a blob or a
// text parameter, fetched into text and blob variables, a NUMERIC assigned
// to text; a
// parameter is of its variable's type beside a column of another in
// COALESCE, IIF and CASE, and a binary blob becomes blank-padded CHAR.
TEST_F(BlockValuesTest, TypedValuesAsTextMatchPsql) {
  // The counts follow from the BT texts of the fixture. X is written as 13:14:15.9990, which
  // equals row 1 and is also contained in row 3, so the notes are 1 and 2; N is written as 1.50
  // and equals row 4. In COALESCE, IIF and CASE the parameter must stay a VARCHAR: '[ab]' would
  // have blanks inside if it took the type of the CHAR(6) column. Note 123 is 2 because row 3,
  // filled from the binary blob, now equals 'ab' as row 1 does.
  const std::vector<TProgram> programs = {
      {"DECLARE VARIABLE X TIME;\nDECLARE VARIABLE N NUMERIC(15,2);\nDECLARE VARIABLE BV BOOLEAN = TRUE;\n"
       "DECLARE VARIABLE K INTEGER;\n",
       "X = CAST('13:14:15.999' AS TIME);\nN = 1.5;\n"
       "SELECT COUNT(*) FROM $T WHERE BT = :X INTO :K;\nINSERT INTO $L VALUES (100, :K);\n"
       "SELECT COUNT(*) FROM $T WHERE BT CONTAINING :X INTO :K;\nINSERT INTO $L VALUES (101, :K);\n"
       "SELECT COUNT(*) FROM $T WHERE BT = :N INTO :K;\nINSERT INTO $L VALUES (102, :K);\n"
       "SELECT COUNT(*) FROM $T WHERE :BV = TRUE AND BT STARTING WITH 'x' INTO :K;\nINSERT INTO $L VALUES (103, :K);"},
      {"DECLARE VARIABLE V VARCHAR(40);\nDECLARE VARIABLE BL BLOB SUB_TYPE TEXT;\nDECLARE VARIABLE TSV TIMESTAMP;\n"
       "DECLARE VARIABLE BV BOOLEAN;\nDECLARE VARIABLE N NUMERIC(15,2);\n",
       "SELECT TM FROM $T WHERE ID = 1 INTO :V;\nINSERT INTO $L VALUES (110, :V);\n"
       "SELECT TS FROM $T WHERE ID = 2 INTO :BL;\nINSERT INTO $L VALUES (111, :BL);\n"
       "SELECT BO, N2 FROM $T WHERE ID = 2 INTO :V, :BL;\nINSERT INTO $L VALUES (112, :V || '/' || :BL);\n"
       "SELECT F FROM $T WHERE ID = 1 INTO :V;\nINSERT INTO $L VALUES (113, :V);\n"
       "SELECT CAST('23:59:59.9999' AS TIME) FROM RDB$DATABASE INTO :V;\nINSERT INTO $L VALUES (114, :V);\n"
       "SELECT CAST('1850-06-15 12:34:56.7891' AS TIMESTAMP) FROM RDB$DATABASE INTO :V;\n"
       "INSERT INTO $L VALUES (115, :V);\n"
       "SELECT CAST('0001-01-01 00:00:00.0001' AS TIMESTAMP) FROM RDB$DATABASE INTO :BL;\n"
       "INSERT INTO $L VALUES (116, :BL);\n"
       "TSV = CAST('1850-06-15 12:34:56.7891' AS TIMESTAMP);\nINSERT INTO $L VALUES (117, :TSV);\n"
       "BV = TRUE;\nINSERT INTO $L VALUES (118, :BV);\n"
       "N = 1.5;\nV = N;\nINSERT INTO $L VALUES (119, :V);"},
      {"DECLARE VARIABLE X VARCHAR(10) = 'ab';\nDECLARE VARIABLE Y VARCHAR(20);\n"
       "DECLARE VARIABLE BB BLOB SUB_TYPE BINARY;\nDECLARE VARIABLE K INTEGER;\n",
       "SELECT COALESCE(:X, C6) FROM $T WHERE ID = 2 INTO :Y;\nINSERT INTO $L VALUES (120, '[' || :Y || ']');\n"
       "SELECT IIF(ID = 2, :X, C6) FROM $T WHERE ID = 2 INTO :Y;\nINSERT INTO $L VALUES (121, '[' || :Y || ']');\n"
       "SELECT CASE WHEN ID = 2 THEN :X ELSE C6 END FROM $T WHERE ID = 2 INTO :Y;\n"
       "INSERT INTO $L VALUES (122, '[' || :Y || ']');\n"
       "BB = 'ab';\nUPDATE $T SET C6 = COALESCE(C6, :BB) WHERE ID = 3;\n"
       "SELECT COUNT(*) FROM $T WHERE C6 = 'ab' INTO :K;\nINSERT INTO $L VALUES (123, :K);"},
      {"DECLARE VARIABLE N NUMERIC(15,2) = 1.5;\n", "DELETE FROM $T WHERE BT = :N;"},
      {"DECLARE VARIABLE V VARCHAR(40);\nDECLARE VARIABLE BL BLOB SUB_TYPE TEXT;\n"
       "DECLARE VARIABLE TSV TIMESTAMP = '0001-01-01 00:00:00.0001';\nDECLARE VARIABLE DV DATE = '2024-01-05';\n"
       "DECLARE VARIABLE TM TIME = '13:14:15.999';\nDECLARE VARIABLE BV BOOLEAN = TRUE;\n"
       "DECLARE VARIABLE D DOUBLE PRECISION = 2;\nDECLARE VARIABLE F FLOAT = 1.5;\n",
       "V = TSV;\nINSERT INTO $L VALUES (130, :V);\nBL = TSV;\nINSERT INTO $L VALUES (131, :BL);\n"
       "V = DV;\nINSERT INTO $L VALUES (132, :V);\nV = TM;\nINSERT INTO $L VALUES (133, :V);\n"
       "BL = TM;\nINSERT INTO $L VALUES (134, :BL);\nV = BV;\nINSERT INTO $L VALUES (135, :V);\n"
       "V = D;\nINSERT INTO $L VALUES (136, :V);\nV = F;\nINSERT INTO $L VALUES (137, :V);\n"
       "V = TSV + 1;\nINSERT INTO $L VALUES (138, :V);\nV = DV + TM;\nINSERT INTO $L VALUES (139, :V);\n"
       "V = D / 4;\nINSERT INTO $L VALUES (140, :V);\nV = F + 1;\nINSERT INTO $L VALUES (141, :V);\n"
       "V = NOT BV;\nINSERT INTO $L VALUES (142, :V);\nV = -D;\nINSERT INTO $L VALUES (143, :V);\n"
       "BL = DV - 1;\nINSERT INTO $L VALUES (144, :BL);\nTM = NULL;\nV = TM;\nINSERT INTO $L VALUES (145, :V);"},
  };
  const std::string both = RunBoth(programs, "UTF8", "typed values as text");
  // 1.5 as a FLOAT is written 1.5000000, but F + 1 comes out as 2.500000000000000, since a FLOAT's
  // arithmetic gives a double. A whole 2 in a double also gets its fifteen zeros. Note 145 has
  // nothing after the bar: a TIME set to NULL stays NULL when it is assigned to text.
  for (const char* expected :
       {"100|1\n101|2\n102|1\n103|1\n", "110|10:00:00.0000\n111|2024-01-05 10:00:00.0000\n112|FALSE/1.00\n",
        "113|0.5000000000000000\n114|23:59:59.9999\n115|1850-06-15 12:34:56.7891\n116|0001-01-01 00:00:00.0001\n",
        "117|1850-06-15 12:34:56.7891\n118|TRUE\n119|1.50\n", "120|[ab]\n121|[ab]\n122|[ab]\n123|2",
        "130|0001-01-01 00:00:00.0001\n131|0001-01-01 00:00:00.0001\n132|2024-01-05\n133|13:14:15.9990\n"
        "134|13:14:15.9990\n135|TRUE\n136|2.000000000000000\n137|1.5000000\n138|0001-01-02 00:00:00.0001\n"
        "139|2024-01-05 13:14:15.9990\n140|0.5000000000000000\n141|2.500000000000000\n142|FALSE\n"
        "143|-2.000000000000000\n144|2024-01-04\n145|"})
    EXPECT_NE(both.find(expected), std::string::npos) << expected << "\n" << both;
  // Row 4 was the last row and ended in 1.50. The DELETE with N = 1.5 has to find it by the text
  // 1.50, so no row in front of the "--" line may end like that any more.
  EXPECT_EQ(both.find("|1.50\n--"), std::string::npos) << both;
}

// Edge values of every declared type as defaults, taking each step: into
// typed and text variables, products and sums of exact values of every
// scale, a DATE moved by whole and fractional days, FLOAT arithmetic, and
// || of any two typed values.
TEST_F(BlockValuesTest, RandomTypedStepsMatchPsql) {
  // The greatest and least value of each storage size at many scales, with small ones beside them.
  // A product of two of these types can have up to 36 decimals, so many steps are refused, and
  // they have to be refused on both sides.
  const TTypeValues exact[] = {
      {"SMALLINT", {"32767", "-32768", "0", "-1"}},
      {"INTEGER", {"2147483647", "-2147483648", "1", "46341"}},
      {"BIGINT", {"9223372036854775807", "-9223372036854775808", "3", "-1"}},
      {"NUMERIC(18,4)", {"922337203685477.5807", "-922337203685477.5808", "0.0001", "-1.5"}},
      {"NUMERIC(18,8)", {"92233720368.54775807", "-92233720368.54775808", "0.00000001", "2.5"}},
      {"NUMERIC(17,15)", {"99.999999999999999", "-0.000000000000001", "1.5"}},
      {"DECIMAL(11,11)", {"92233720.36854775807", "-92233720.36854775808", "0.00000000001"}},
      {"NUMERIC(18,18)", {"9.223372036854775807", "-9.223372036854775808", "0.000000001"}},
      {"NUMERIC(9,2)", {"21474836.47", "-21474836.48", "1.50", "0.01"}},
      {"NUMERIC(4,1)", {"3276.7", "-3276.8", "0.5"}},
  };
  // The order counts: others[1] must stay FLOAT and others[2] DATE, as the loop takes the types of
  // F and D by these indexes. The outer dates stand two days inside the range from 0001-01-01 to
  // 9999-12-31, so that the greatest move, 1.5 rounded to 2 days, still ends on a valid day.
  const TTypeValues others[] = {
      {"DOUBLE PRECISION", {"1e308", "-2.5", "0.1", "0.5"}},
      {"FLOAT", {"3.4e38", "99.49", "0.1", "-2.5", "1.1754944e-38"}},
      {"DATE", {"'0001-01-03'", "'9999-12-29'", "'1899-12-29'", "'1899-12-30'", "'2024-01-05'"}},
      {"TIME", {"'23:59:59.9999'", "'00:00:00'", "'13:14:15.999'"}},
      {"TIMESTAMP", {"'0001-01-01 00:00:00.0001'", "'9999-12-31 23:59:59.9999'", "'1899-12-29 06:00'"}},
      {"BOOLEAN", {"TRUE", "FALSE"}},
      {"VARCHAR(20)", {"'ab'", "'1.5'", "'2024-01-05'"}},
      {"BLOB SUB_TYPE TEXT", {"'x'", "'1.50'"}},
  };
  const char* const targets[] = {"NUMERIC(15,7)", "NUMERIC(12,2)", "NUMERIC(18,4)", "NUMERIC(18,18)", "BIGINT",
                                 "INTEGER",       "DOUBLE PRECISION", "FLOAT",     "VARCHAR(60)"};
  // X and G are variables declared in each program, -1.50 and 0.75, so a DATE is also moved by a
  // NUMERIC and by a double and not just by literals.
  const char* const days[] = {"0.75", "-0.25", "0.5", "-0.5", "1.5", "1", "0.4999", "X", "G"};
  const char* const factors[] = {"A", "G", "2", "100000000", "0.1"};
  constexpr unsigned seed = 150;
  std::mt19937 random(seed);
  // One list of all the types for the variables that may be anything; A and B are still drawn from
  // the exact ones.
  std::vector<TTypeValues> all(std::begin(exact), std::end(exact));
  all.insert(all.end(), std::begin(others), std::end(others));
  const auto pick = [&random](const auto& list) -> const auto& { return list[random() % std::size(list)]; };
  std::vector<TProgram> programs;
  int n = 500;
  for (int p = 0; p < 10; ++p) {
    TProgram program;
    // Kept by reference because the type of C is looked at again below, to choose a target it can
    // go into.
    const TTypeValues& c = pick(all);
    program.Declarations += Declared("A", pick(exact), random) + Declared("B", pick(exact), random) +
                            Declared("C", c, random) + Declared("E", pick(all), random) +
                            Declared("D", others[2], random) + Declared("F", others[1], random) +
                            "DECLARE VARIABLE X NUMERIC(9,2) = -1.50;\nDECLARE VARIABLE G DOUBLE PRECISION = 0.75;\n";
    const std::string into = pick(targets), into2 = pick(targets);
    // R and S get random target types, so the same arithmetic ends in another scale, in an
    // integer, in floating point or in text. W is wide enough for three values joined.
    program.Declarations += "DECLARE VARIABLE R " + into + ";\nDECLARE VARIABLE S " + into2 +
                            ";\nDECLARE VARIABLE W VARCHAR(120);\nDECLARE VARIABLE DD DATE;\n"
                            "DECLARE VARIABLE TS TIMESTAMP;\n";
    const auto note = [&](const std::string& statement, const char* target) {
      ++n;
      program.Body += Noted(statement + " INSERT INTO $L VALUES (" + std::to_string(n) + ", :" + target + ");", n);
    };
    // Both operands are exact, so the result is computed exactly and is either rounded into R or
    // refused; it must not turn into a double on the way.
    note(std::string("R = A ") + "*+-"[random() % 3] + " B;", "R");
    // Date-times and BOOLEAN go into text only.
    const bool textOnly = std::string_view(c.Type).starts_with("DATE") ||
                          std::string_view(c.Type).starts_with("TIME") || std::string_view(c.Type) == "BOOLEAN";
    // The prefix TIME covers TIMESTAMP as well. For these types W takes the place of S, whose type
    // may be a number.
    if (textOnly)
      note("W = C;", "W");
    else
      note("S = C;", "S");
    // The DATE stands on the left here and on the right in the next statement, where the target is
    // a TIMESTAMP; the rounding to whole days has to be the same in both.
    note(std::string("DD = D ") + "+-"[random() % 2] + " " + pick(days) + ";", "DD");
    note(std::string("TS = ") + pick(days) + " + D;", "TS");
    note(std::string("S = F ") + "*+-"[random() % 3] + " " + pick(factors) + ";", "S");
    // Joins two values of any type, NUMERIC, date or blob, after a text; the next line starts with
    // a typed value, so there no text leads the chain.
    note("W = 'x' || C || E;", "W");
    note("W = E || A || F;", "W");
    programs.push_back(program);
  }
  RunBoth(programs, "UTF8", "seed " + std::to_string(seed));
}

// Random typed values into text and blob parameters and variables, and
// parameters beside columns of other types in COALESCE, IIF, CASE and LIKE.
TEST_F(BlockValuesTest, RandomTypedTextMatchesPsql) {
  // CHAR(6) is the one entry marked false, which keeps it out of the statement that copies V into
  // W. The € sign in one of its values takes three bytes in UTF-8, so a length counted in bytes
  // would differ from one counted in characters.
  const std::vector<TTypeValues> types = {
      {"INTEGER", {"0", "3", "-7", "2147483647"}},
      {"NUMERIC(15,2)", {"1.5", "1.00", "-0.05", "0.12"}},
      {"NUMERIC(18,4)", {"12345678901234.5678", "2", "0.0001"}},
      {"DOUBLE PRECISION", {"0.5", "0.1", "1e20", "-2.5e-7"}},
      {"FLOAT", {"1.5", "0.1"}},
      {"VARCHAR(10)", {"'ab'", "'x'", "'13:14:15'", "'1.50'", "'x%'"}},
      {"CHAR(6)", {"'ab'", "'x'", "'cd'", "'x\xE2\x82\xAC'"}, false},
      {"BLOB SUB_TYPE TEXT", {"'ab'", "'1.50'", "'x 1899-12-30 13:14:15'"}},
      {"DATE", {"CAST('2024-01-05' AS DATE)", "CAST('1850-06-15' AS DATE)"}},
      {"TIME", {"CAST('13:14:15.999' AS TIME)", "CAST('10:00:00' AS TIME)", "CAST('23:59:59.9999' AS TIME)"}},
      {"TIMESTAMP",
       {"CAST('1850-06-15 12:34:56.7891' AS TIMESTAMP)", "CAST('2024-01-05 10:00' AS TIMESTAMP)",
        "CAST('0001-01-01 00:00:00.0001' AS TIMESTAMP)"}},
      {"BOOLEAN", {"TRUE", "FALSE"}},
  };
  // Here C6, C1 and the blob BT are included, so that LIKE and SELECT INTO also meet padded text
  // and blobs.
  const char* const columns[] = {"ID", "N2", "V5", "V50", "DT", "TS", "N4", "TM", "F", "BO", "C6", "C1", "BT"};
  // Beside a parameter in COALESCE and its kin: text of every kind.
  const char* const texts[] = {"V5", "V50", "C6", "C1", "BT"};
  // The first entry is also the substitute for "W = V" below, so it has to be a statement that
  // works without W. The brackets around a value make blanks at its end visible in the notes. Two
  // shapes insert one row for each row they select, all under the same number, which is why
  // RunBoth sorts the notes by their text too.
  const char* const shapes[] = {
      "UPDATE $T SET BT = :V WHERE ID = $I;",
      "UPDATE $T SET V50 = :V WHERE ID = $I;",
      "UPDATE $T SET SI = SI WHERE BT = :V; K = ROW_COUNT; INSERT INTO $L VALUES ($N, :K);",
      "UPDATE $T SET SI = SI WHERE BT CONTAINING :V; K = ROW_COUNT; INSERT INTO $L VALUES ($N, :K);",
      "UPDATE $T SET SI = SI WHERE $C LIKE :V; K = ROW_COUNT; INSERT INTO $L VALUES ($N, :K);",
      "UPDATE $T SET V50 = '[' || COALESCE(:V, $S) || ']' WHERE ID = $I;",
      "INSERT INTO $L SELECT $N, '[' || IIF(ID = $I, :V, $S) || ']' FROM $T WHERE ID <= $I;",
      "INSERT INTO $L SELECT $N, '[' || CASE WHEN ID = $I THEN $S ELSE :V END || ']' FROM $T;",
      "UPDATE $T SET C6 = COALESCE(C6, :V) WHERE ID = $I;",
      "SELECT $C FROM $T WHERE ID = $I INTO :W; INSERT INTO $L VALUES ($N, '[' || :W || ']');",
      "SELECT $C FROM $T WHERE ID = $I INTO :WB; INSERT INTO $L VALUES ($N, :WB);",
      "W = V; INSERT INTO $L VALUES ($N, '[' || :W || ']');",
  };
  // 30 programs of three statements, with the notes 301 to 390.
  constexpr unsigned seed = 143;
  std::mt19937 random(seed);
  const std::vector<TProgram> programs = RandomPrograms(
      random, 30, 300, types,
      "DECLARE VARIABLE K INTEGER;\nDECLARE VARIABLE W VARCHAR(50);\nDECLARE VARIABLE WB BLOB SUB_TYPE TEXT;\n",
      [&](const TTypeValues& type, std::mt19937& r, int n) {
        std::string statement = shapes[r() % std::size(shapes)];
        // A CHAR's padding is not kept in a text variable, so a CHAR value is bound to the blob
        // column instead of being copied into W.
        if (!type.Known && statement.starts_with("W = V")) statement = shapes[0];
        statement = Replaced(statement, "$C", columns[r() % std::size(columns)]);
        statement = Replaced(statement, "$S", texts[r() % std::size(texts)]);
        // Rows 1 to 4, as the fourth row has just a blob: there the other columns are NULL, and
        // COALESCE has to choose the parameter.
        statement = Replaced(statement, "$I", std::to_string(1 + r() % 4));
        return Replaced(statement, "$N", std::to_string(n));
      });
  RunBoth(programs, "UTF8", "seed " + std::to_string(seed));
}

}  // namespace
}  // namespace quaver::test
