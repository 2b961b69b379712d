// Blocks that send SQL to the script's database: data statements with
// their variables bound or written in, selects into variables and records,
// loops over selects, procedures, dynamic statements and conditions the
// server evaluates. The database is read afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>

#include "platform/rtl/strings.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class BlockSqlTest : public LibraryTest {
 protected:
  BlockSqlTest() : Path(Dir.File("blocksql.fdb")) {
    CreateTestDatabase(Path);
    Run("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), AMOUNT NUMERIC(18,4), D TIMESTAMP,\n"
        "  NOTE BLOB SUB_TYPE 1, FLAG BOOLEAN);\n"
        "CREATE TABLE LOG (N INTEGER, S VARCHAR(60));\n"
        "SET TERM ^;\n"
        "CREATE PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X * 2; END^\n"
        "SET TERM ;^\n"
        "COMMIT;\n");
    Log() = TCallbackLog();
  }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // The block's notes: LOG rows in order.
  std::string Notes() { return QueryRows(Path, "SELECT N, S FROM LOG ORDER BY N"); }

  std::string Path;
};

TEST_F(BlockSqlTest, DataStatementsBindValuesExactly) {
  Run("EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE N VARCHAR(30) = 'O''Brien';\n"
      "DECLARE VARIABLE NL VARCHAR(30);\n"
      "DECLARE VARIABLE A NUMERIC(18,4);\n"
      "DECLARE VARIABLE TS TIMESTAMP;\n"
      "DECLARE VARIABLE NOTE VARCHAR(100) = 'a :Param_1_ and ? here';\n"
      "DECLARE VARIABLE V INTEGER = 3;\n"
      "DECLARE VARIABLE K INTEGER;\n"
      "DECLARE VARIABLE Y INTEGER;\n"
      "DECLARE VARIABLE W VARCHAR(20);\n"
      "DECLARE VARIABLE R VARIANT;\n"
      "BEGIN\n"
      "  A = '12345678901234.5678';\n"
      "  TS = CAST('2024-02-29 13:14:15.678' AS TIMESTAMP);\n"
      "  INSERT INTO T (ID, NAME, AMOUNT, D, NOTE, FLAG) -- is this \"?\" a mark\n"
      "    VALUES (1, :N, :A, :TS, :NOTE, TRUE);\n"
      "  INSERT INTO T (ID, NAME, AMOUNT, NOTE, FLAG) VALUES (2, :NL, NULL, :NL, FALSE);\n"
      "  INSERT INTO T (ID, NAME) VALUES (3, 'three?');\n"
      "  UPDATE T SET D = D WHERE ID <= :V;\n"
      "  K = ROW_COUNT;\n"
      "  INSERT INTO LOG VALUES (1, :K);\n"
      "  SELECT NAME, AMOUNT FROM T WHERE ID = 1 INTO :R;\n"
      "  W = R || '/' || R['NAME'] || '/' || R['AMOUNT'];\n"
      "  INSERT INTO LOG VALUES (2, :W);\n"
      "  SELECT ID FROM T WHERE 1 = 0 INTO :V;\n"
      "  EXECUTE PROCEDURE P(:V) RETURNING_VALUES :Y;\n"
      "  INSERT INTO LOG VALUES (3, :Y);\n"
      "  IF (EXISTS (SELECT 1 FROM T WHERE NAME = :N)) THEN INSERT INTO LOG VALUES (4, 'exists');\n"
      "  IF (EXISTS (SELECT 1 FROM T WHERE NAME = :NL)) THEN INSERT INTO LOG VALUES (5, 'never');\n"
      "  FOR SELECT ID, NAME FROM T ORDER BY ID INTO :K, :W DO\n"
      "  BEGIN\n"
      "    INSERT INTO LOG VALUES (10 + :K, :W);\n"
      "    IF (K = 2) THEN BREAK;\n"
      "  END\n"
      "  W = CAST('ab  ' AS VARCHAR(10));\n"
      "  INSERT INTO LOG VALUES (20, '[' || :W || ']');\n"
      "  EXECUTE STATEMENT 'CREATE TABLE U (X INTEGER)';\n"
      "  FOR K = 30 TO 31 DO EXECUTE STATEMENT 'INSERT INTO LOG (N) VALUES (:K)';\n"
      "  UPDATE OR INSERT INTO T (ID, NAME) VALUES (3, 'three again') MATCHING (ID);\n"
      "  MERGE INTO T USING (SELECT 4 AS ID FROM RDB$DATABASE) S ON T.ID = S.ID\n"
      "    WHEN NOT MATCHED THEN INSERT (ID, NAME) VALUES (S.ID, 'merged');\n"
      "  SELECT :V, NAME FROM T WHERE ID = 1 INTO :K, :W;\n"
      "  INSERT INTO LOG VALUES (40 + :K, :W);\n"
      "END;\n"
      "COMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  // A quote, a NULL, an exact NUMERIC(18,4), milliseconds, and a text with a
  // parameter name and a mark in it arrive as they were.
  EXPECT_EQ(QueryRows(Path, "SELECT ID, NAME, AMOUNT, D, EXTRACT(MILLISECOND FROM D), NOTE, FLAG FROM T ORDER BY ID"),
            "1|O'Brien|12345678901234.5678|2024-02-29 13:14:15|678.0|a :Param_1_ and ? here|True\n"
            "2||||||False\n3|three again|||||\n4|merged|||||");
  // ROW_COUNT of the UPDATE; a record keyed by its columns; a select without
  // rows leaves V at 3 for the procedure; the loop left by BREAK; trailing
  // blanks through the server; the dynamic INSERT twice; a variable the
  // server cannot type written in.
  EXPECT_EQ(Notes(),
            "1|3\n2|O'Brien/O'Brien/12345678901234.5678\n3|6\n4|exists\n11|O'Brien\n12|\n20|[ab  ]\n30|\n31|\n"
            "43|O'Brien");
  EXPECT_EQ(QueryRows(Path, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'U'"), "1");
}

// Declared defaults reach the database with every digit a SELECT would give.
TEST_F(BlockSqlTest, DefaultsOfExactTypesKeepEveryDigit) {
  Run("CREATE TABLE E (A NUMERIC(18,4), B DECIMAL(9,2), C BIGINT, D NUMERIC(4,1), F NUMERIC(18,2));\nCOMMIT;\n"
      "EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE A NUMERIC(18,4) = '1234567890123.4567';\n"
      "DECLARE VARIABLE B DECIMAL(9,2) = 1234567.89;\n"
      "DECLARE VARIABLE C BIGINT = '9007199254740993';\n"
      "DECLARE VARIABLE D NUMERIC(4,1) = -12.3;\n"
      "DECLARE VARIABLE F NUMERIC(18,2) = '-92233720368547758.08';\n"
      "BEGIN\n"
      "  INSERT INTO E VALUES (:A, :B, :C, :D, :F);\n"
      "END;\n"
      "COMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  EXPECT_EQ(QueryRows(Path, "SELECT A, B, C, D, F FROM E"),
            "1234567890123.4567|1234567.89|9007199254740993|-12.3|-92233720368547758.08");
}

// NUMERIC columns of each scale, and NUMERIC values at and just past the
// edges of the currency's range (or of the type's own) in them.
const char* const kNumericColumns[] = {"N0", "N1", "N2", "N4", "N6"};
const struct {
  int Column;         // into kNumericColumns
  const char* Value;  // as isql-fb prints it
} kNumerics[] = {
    {0, "922337203685477"}, {0, "922337203685478"}, {0, "-922337203685478"},
    {0, "9223372036854775807"}, {0, "-9223372036854775808"},
    {1, "922337203685477.5"}, {1, "922337203685477.6"}, {1, "-922337203685477.5"}, {1, "-922337203685477.6"},
    {1, "922337203685477580.7"}, {1, "-922337203685477580.8"},
    {2, "922337203685477.58"}, {2, "922337203685477.59"}, {2, "-922337203685477.58"}, {2, "-922337203685477.59"},
    {2, "92233720368547758.07"}, {2, "-92233720368547758.08"}, {2, "-12345678901234567.89"},
    // NUMERIC(18,4) spans exactly the currency's range.
    {3, "922337203685477.5807"}, {3, "-922337203685477.5808"}, {3, "0.0001"},
    {4, "9223372036854.775807"}, {4, "-9223372036854.775808"}, {4, "922337203685.477581"}, {4, "-0.000001"},
};

// The block variables prefix0, prefix1, ... for the columns, each after mark.
std::string NumericVars(const std::string& prefix, const std::string& mark = "") {
  std::string list;
  for (const char* column : kNumericColumns) list += (list.empty() ? "" : ", ") + mark + prefix + (column + 1);
  return list;
}

// Block code that stores the variables under the number K into D and notes
// the text of the one that is not NULL in LOG.
std::string KeepNumerics(const std::string& prefix) {
  std::string code = "INSERT INTO D VALUES (:K, " + NumericVars(prefix, ":") + ");\nW = NULL;\n";
  for (const char* column : kNumericColumns) {
    const std::string var = prefix + (column + 1);
    code += "IF (" + var + " IS NOT NULL) THEN W = '' || " + var + ";\n";
  }
  return code + "INSERT INTO LOG VALUES (:K, :W);\n";
}

// The rows of kNumerics numbered from first, columns as isql-fb shows them
// (one blank between) or as the value's text alone.
std::string NumericRows(int first, bool allColumns) {
  std::string rows;
  for (const auto& c : kNumerics) {
    rows += (rows.empty() ? "" : "\n") + std::to_string(first++);
    for (int column = 0; column < static_cast<int>(std::size(kNumericColumns)); ++column) {
      if (column == c.Column) rows += (allColumns ? " " : "|") + std::string(c.Value);
      else if (allColumns) rows += " <null>";
    }
  }
  return rows;
}

// Through FOR SELECT, SELECT ... INTO and a dataset into variables, printed,
// and bound back: isql-fb reads every digit as it was.
TEST_F(BlockSqlTest, ExactNumbersKeepEveryDigitWhateverTheirScale) {
  std::string build = "CONNECT '" + Path + "';\n";
  for (const char* table : {"S", "D"}) {
    build += std::string("CREATE TABLE ") + table + " (ID INTEGER";
    for (const char* column : kNumericColumns) build += std::string(", ") + column + " NUMERIC(18," + column[1] + ")";
    build += ");\n";
  }
  build += "COMMIT;\n";
  int id = 0;
  for (const auto& c : kNumerics) {
    build += "INSERT INTO S (ID, " + std::string(kNumericColumns[c.Column]) + ") VALUES (" + std::to_string(++id) +
             ", '" + c.Value + "');\n";
  }
  ASSERT_EQ(RunIsqlScript(Dir, build + "COMMIT;\n"), "");

  std::string block = "EXECUTE VLMBLOCK AS\nDECLARE VARIABLE I INTEGER;\nDECLARE VARIABLE K INTEGER;\n"
                      "DECLARE VARIABLE W VARCHAR(60);\n";
  for (const char* prefix : {"A", "B", "C"})
    for (const char* column : kNumericColumns)
      block += "DECLARE VARIABLE " + (prefix + std::string(column + 1)) + " VARIANT;\n";
  block += "BEGIN\n"
           "FOR SELECT ID, N0, N1, N2, N4, N6 FROM S ORDER BY ID INTO :I, " + NumericVars("A", ":") + " DO\n"
           "BEGIN\n"
           "K = 100 + I;\n" + KeepNumerics("A") +
           "SELECT N0, N1, N2, N4, N6 FROM S WHERE ID = :I INTO " + NumericVars("B", ":") + ";\n"
           "K = 200 + I;\n" + KeepNumerics("B") +
           "END\n"
           "SELECT ID, N0, N1, N2, N4, N6 FROM S ORDER BY ID AS DATASET DS;\n"
           "WHILE (NOT vlmc_ds_Eof(DS)) DO\n"
           "BEGIN\n"
           "K = 300 + vlmc_ds_GetField(DS, 'ID');\n";
  for (const char* column : kNumericColumns)
    block += "C" + std::string(column + 1) + " = vlmc_ds_GetField(DS, '" + column + "');\n";
  Run(block + KeepNumerics("C") + "vlmc_ds_Next(DS);\nEND\nEND;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));

  // isql-fb's rows with one blank between columns.
  const auto isqlRows = [&](const std::string& where) {
    std::string rows;
    for (char c : IsqlRows(Dir, Path, "SELECT ID, N0, N1, N2, N4, N6 FROM " + where + " ORDER BY ID"))
      if (c != ' ' || (!rows.empty() && rows.back() != ' ')) rows += c;
    return rows;
  };
  ASSERT_EQ(isqlRows("S"), NumericRows(1, true));
  for (int path = 1; path <= 3; ++path) {
    const std::string hundred = std::to_string(path);
    EXPECT_EQ(isqlRows("D WHERE ID / 100 = " + hundred), NumericRows(path * 100 + 1, true)) << path;
    EXPECT_EQ(QueryRows(Path, "SELECT N, S FROM LOG WHERE N / 100 = " + hundred + " ORDER BY N"),
              NumericRows(path * 100 + 1, false))
        << path;
  }
}

// Products of NUMERIC values leave the block with every digit: as SUSPEND
// rows of an OUTPUT data script, as bound parameters, as a value written
// into the statement text, and in the progress callback.
TEST_F(BlockSqlTest, ExactResultsLeaveWithEveryDigit) {
  const std::string rows = Dir.File("rows.sql");
  Run("CREATE TABLE X (N INTEGER, A NUMERIC(18,6), B NUMERIC(18,10), V VARCHAR(40));\nCOMMIT;\n"
      "OUTPUT '" + rows + "' ASINSERT INTO X;\n"
      "EXECUTE VLMBLOCK RETURNS (N INTEGER, A NUMERIC(18,6), B NUMERIC(18,10), V VARCHAR(40))\n"
      "AS\n"
      "DECLARE VARIABLE N2 NUMERIC(15,2) = 12.35;\n"
      "DECLARE VARIABLE N4 NUMERIC(9,4) = -3.1416;\n"
      "DECLARE VARIABLE N6 NUMERIC(18,6);\n"
      "DECLARE VARIABLE R VARIANT;\n"
      "BEGIN\n"
      "  SELECT CAST('123456.789012' AS NUMERIC(18,6)) FROM RDB$DATABASE INTO :N6;\n"
      "  R = N6 * N4;\n"
      "  N = 1; A = N2 * N4; B = R; V = R; SUSPEND;\n"
      "  INSERT INTO X VALUES (2, :A, :R, :R);\n"
      "  EXECUTE STATEMENT 'INSERT INTO X VALUES (3, ' || A || ', ' || R || ', NULL)';\n"
      "  vlmc_Progress(R);\n"
      "  vlmc_Progress(N2 * N4);\n"
      "END;\n"
      "OUTPUT;\nINPUT '" + rows + "';\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  EXPECT_EQ(Log().Of("PROGRESS"), (Lines{"PROGRESS\t-387851.8483600992", "PROGRESS\t-38.79876"}));
  std::string isql;
  for (char c : IsqlRows(Dir, Path, "SELECT N, A, B, V FROM X ORDER BY N"))
    if (c != ' ' || (!isql.empty() && isql.back() != ' ')) isql += c;
  EXPECT_EQ(isql,
            "1 -38.798760 -387851.8483600992 -387851.8483600992\n"
            "2 -38.798760 -387851.8483600992 -387851.8483600992\n"
            "3 -38.798760 -387851.8483600992 <null>");
}

// Text rows show a NUMERIC result at the column's scale and a floating
// result with the digits that read back as the same double.
TEST_F(BlockSqlTest, ExactResultsShowEveryDigitInTextRows) {
  const std::string rows = Dir.File("rows.txt");
  Run("OUTPUT '" + rows + "' DELIMITER #59 FIELDNAMES;\n"
      "EXECUTE VLMBLOCK RETURNS (A NUMERIC(18,6), B NUMERIC(18,10), R VARIANT, D DOUBLE PRECISION) AS\n"
      "DECLARE VARIABLE N2 NUMERIC(15,2) = 12.35;\n"
      "DECLARE VARIABLE N4 NUMERIC(9,4) = -3.1416;\n"
      "DECLARE VARIABLE E DOUBLE PRECISION = 0.001;\n"
      "BEGIN\n"
      "  SELECT CAST('123456.789012' AS NUMERIC(18,6)) FROM RDB$DATABASE INTO :A;\n"
      "  B = A * N4; R = N2 * N4; D = N2 * 0.00001 * 100000; SUSPEND;\n"
      "  A = N2 * E; B = N2 * E; R = N2 * E; D = N2 * E; SUSPEND;\n"
      "END;\nOUTPUT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  EXPECT_EQ(ReadFile(rows),
            "A;B;R;D\r\n"
            "123456.789012;-387851.8483600992;-38.79876;12.35\r\n"
            "0.012350;0.0123500000;0.01235;0.01235\r\n");
}

TEST_F(BlockSqlTest, BlockStatementsShareTheScriptTransaction) {
  const struct {
    const char* Script;
    const char* Rows;
  } cases[] = {
      {"EXECUTE VLMBLOCK AS BEGIN INSERT INTO T (ID) VALUES (1); END;\nROLLBACK;\n", ""},
      {"EXECUTE VLMBLOCK AS BEGIN INSERT INTO T (ID) VALUES (2); END;\nCOMMIT;\n", "2"},
      // The block commits nothing of its own.
      {"EXECUTE VLMBLOCK AS BEGIN INSERT INTO T (ID) VALUES (3); END;\n", "2"},
      // Back to the savepoint only, in the script's transaction.
      {"EXECUTE VLMBLOCK AS BEGIN INSERT INTO T (ID) VALUES (4); SAVEPOINT S1; INSERT INTO T (ID) VALUES (5);\n"
       "ROLLBACK TO SAVEPOINT S1; INSERT INTO T (ID) VALUES (6); RELEASE SAVEPOINT S1; END;\nCOMMIT;\n",
       "2\n4\n6"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    Run(c.Script);
    EXPECT_TRUE(Log().Of("ERROR").empty()) << c.Script;
    EXPECT_EQ(QueryRows(Path, "SELECT ID FROM T ORDER BY ID"), c.Rows) << c.Script;
  }
}

TEST_F(BlockSqlTest, ServerErrorsGoThroughTheBlockErrorRouting) {
  const struct {
    const char* Body;
    Lines Reports;   // of the block and its errors
    const char* Message;  // in the first error, "" for none
    const char* Notes;
  } cases[] = {
      // A duplicate key inside TRY: the EXCEPT part sees the SQLCODE.
      {"TRY INSERT INTO T (ID) VALUES (1); EXCEPT V = vlmc_err_SQLCode(); INSERT INTO LOG VALUES (:V, 'taken'); END",
       {"BEFORE\tExecuting VLMBlock ...", "AFTER\t1"}, "", "-803|taken"},
      // Outside TRY: one error naming the statement, the block fails.
      {"INSERT INTO T (ID) VALUES (1); INSERT INTO LOG VALUES (1, 'never');",
       {"BEFORE\tExecuting VLMBlock ...", "ERROR\tINSERT INTO T (ID) VALUES (1)", "AFTER\t0"}, "violation of PRIMARY",
       ""},
      // A connection nobody made: its error, then the next statement.
      {"INSERT INTO OTHER.T (ID) VALUES (5); INSERT INTO LOG VALUES (2, 'next');",
       {"BEFORE\tExecuting VLMBlock ...", "ERROR\tINSERT INTO  T (ID) VALUES (5)", "AFTER\t0"},
       "There is no connection with name OTHER", "2|next"},
      // A select the server refuses ends the run even inside TRY.
      {"TRY SELECT NOPE FROM T INTO :V; EXCEPT INSERT INTO LOG VALUES (3, 'never'); END",
       {"BEFORE\tExecuting VLMBlock ...", "ERROR\tSELECT NOPE FROM T ", "AFTER\t0"}, "Column unknown", ""},
      {"TRY IF (EXISTS (SELECT NOPE FROM T)) THEN V = 1; EXCEPT INSERT INTO LOG VALUES (4, 'never'); END",
       {"BEFORE\tExecuting VLMBlock ...", "ERROR\tIF EXISTS (SELECT NOPE FROM T)", "AFTER\t0"}, "Column unknown",
       ""},
  };
  for (const auto& c : cases) {
    Run("DELETE FROM LOG;\nINSERT INTO T (ID) VALUES (1);\nCOMMIT;\n");
    Log() = TCallbackLog();
    Run(std::string("EXECUTE VLMBLOCK AS DECLARE VARIABLE V INTEGER; BEGIN ") + c.Body + " END;\nCOMMIT;\n");
    // The block's reports end with its AFTER.
    Lines reports;
    for (const std::string& line : Log().Outline()) {
      reports.push_back(line);
      if (line.rfind("AFTER", 0) == 0) break;
    }
    EXPECT_EQ(reports, c.Reports) << c.Body;
    if (*c.Message) {
      ASSERT_FALSE(Log().Of("ERROR").empty()) << c.Body;
      EXPECT_NE(Log().Of("ERROR")[0].find(c.Message), std::string::npos) << Log().Of("ERROR")[0];
    }
    EXPECT_EQ(Notes(), c.Notes) << c.Body;
    Run("DELETE FROM T;\nCOMMIT;\n");
  }
}

// VARCHAR variables reach the server with their own length, as PSQL's do:
// COALESCE, IIF and CASE pad no blank onto them, and conditions over them
// decide as isql-fb's PSQL decides over the same declarations. CHAR
// variables keep their padding.
TEST_F(BlockSqlTest, VarcharVariablesKeepTheirLengthOnTheServer) {
  const std::string declarations =
      "DECLARE VARIABLE E VARCHAR(20) = '';\n"
      "DECLARE VARIABLE V VARCHAR(20) = 'abc';\n"
      "DECLARE VARIABLE W VARCHAR(20) = 'abcdef';\n"
      "DECLARE VARIABLE F CHAR(5) = 'ab';\n"
      "DECLARE VARIABLE S VARCHAR(30);\n";
  // Each notes its value under n, plus the offset that tells the runs apart.
  const std::string statements =
      "  S = COALESCE(E, 'x') || '|'; INSERT INTO LOG VALUES (1 + :O, :S);\n"
      "  S = COALESCE(V, W) || '|'; INSERT INTO LOG VALUES (2 + :O, :S);\n"
      "  S = IIF('abc' CONTAINING COALESCE(E, 'x'), 1, 0); INSERT INTO LOG VALUES (3 + :O, :S);\n"
      "  IF ('abc' STARTING WITH COALESCE(V, W)) THEN S = 'then'; ELSE S = 'else'; INSERT INTO LOG VALUES (4 + :O, :S);\n"
      "  S = CASE WHEN E = '' THEN V ELSE W END || '|'; INSERT INTO LOG VALUES (5 + :O, :S);\n"
      "  S = COALESCE(F, V) || '|'; INSERT INTO LOG VALUES (6 + :O, :S);\n";
  Run("EXECUTE VLMBLOCK AS\n" + declarations + "DECLARE VARIABLE O INTEGER = 0;\nBEGIN\n" + statements +
      "END;\nCOMMIT;\n");
  EXPECT_EQ(Log().Of("ERROR"), Lines{});
  Quaver().Disconnect();
  std::string psql = StringReplace(declarations + "DECLARE VARIABLE O INTEGER = 10;\n", "DECLARE VARIABLE ", "DECLARE ",
                                   {.ReplaceAll = true});
  EXPECT_EQ(RunIsqlScript(Dir, "CONNECT '" + Path + "';\nSET TERM ^;\nEXECUTE BLOCK AS\n" + psql + "BEGIN\n" + statements +
                                   "END^\nCOMMIT^\n"),
            "");
  const std::string block = QueryRows(Path, "SELECT N, S FROM LOG WHERE N < 10 ORDER BY N");
  EXPECT_EQ(block, "1||\n2|abc|\n3|1\n4|then\n5|abc|\n6|ab   |");
  EXPECT_EQ(QueryRows(Path, "SELECT N - 10, S FROM LOG WHERE N > 10 ORDER BY N"), block);
}

// Text values reach the server as the values the block holds, whatever
// the connection's set: counted in its own characters (the script's bytes
// C3 A9 are two WIN1252, NONE or SJIS characters) and with every byte, a NUL
// too. Each set's database gets the block and isql-fb's PSQL over the same
// declarations and bytes; both note the same rows.
TEST_F(BlockSqlTest, TextValuesKeepTheirLengthAndBytesInEverySet) {
  const struct {
    const char* BlockType;
    const char* PsqlType;
    const char* Statement;  // notes N and S
  } cases[] = {
      {"VARCHAR(10) = '\xC3\xA9'", "VARCHAR(10) = '\xC3\xA9'",
       "SELECT CHAR_LENGTH(:V), :V || '|' FROM RDB$DATABASE INTO :N, :S;"},
      {"CHAR(4) = '\xC3\xA9'", "CHAR(4) = '\xC3\xA9'",
       "SELECT CHAR_LENGTH(:V), :V || '|' FROM RDB$DATABASE INTO :N, :S;"},
      {"VARCHAR(10) = '\xC3\xA9'", "VARCHAR(10) = '\xC3\xA9'", "S = COALESCE(V, 'x') || '|'; N = 0;"},
      {"VARCHAR(10)", "VARCHAR(10)",
       "SELECT 'abc' || ASCII_CHAR(0) || 'd' FROM RDB$DATABASE INTO :V;\n"
       "  SELECT OCTET_LENGTH(:V), REPLACE(:V, ASCII_CHAR(0), '0') FROM RDB$DATABASE INTO :N, :S;"},
      {"VARIANT", "VARCHAR(10)",
       "SELECT 'abc' || ASCII_CHAR(0) || 'd' FROM RDB$DATABASE INTO :V;\n"
       "  SELECT OCTET_LENGTH(:V), REPLACE(:V, ASCII_CHAR(0), '0') FROM RDB$DATABASE INTO :N, :S;"},
      {"VARCHAR(10) CHARACTER SET OCTETS", "VARCHAR(10) CHARACTER SET OCTETS",
       "SELECT 'ab' || ASCII_CHAR(0) FROM RDB$DATABASE INTO :V;\n"
       "  SELECT OCTET_LENGTH(:V), REPLACE(:V, ASCII_CHAR(0), '0') FROM RDB$DATABASE INTO :N, :S;"},
      {"VARCHAR(10) CHARACTER SET OCTETS = '\xC3\xA9'", "VARCHAR(10) CHARACTER SET OCTETS = '\xC3\xA9'",
       "SELECT CHAR_LENGTH(:V), OCTET_LENGTH(:V) FROM RDB$DATABASE INTO :N, :S;"},
      {"VARCHAR(10)", "VARCHAR(10)",
       "V = '\xC3\xA9' || ASCII_CHAR(0);\n"
       "  SELECT OCTET_LENGTH(:V), REPLACE(:V, ASCII_CHAR(0), '0') || '|' FROM RDB$DATABASE INTO :N, :S;"},
  };
  // One block per case, each noting under its own number.
  auto blocks = [&](bool psql) {
    std::string text;
    int n = 0;
    for (const auto& c : cases) {
      const std::string declare = psql ? "DECLARE " : "DECLARE VARIABLE ";
      text += std::string(psql ? "EXECUTE BLOCK" : "EXECUTE VLMBLOCK") + " AS\n" + declare + "V " +
              (psql ? c.PsqlType : c.BlockType) + ";\n" + declare + "N INTEGER;\n" + declare + "S VARCHAR(30);\n" +
              "BEGIN\n  " + c.Statement + "\n  INSERT INTO R VALUES (" + std::to_string(++n + (psql ? 10 : 0)) +
              ", :N, :S);\nEND" + (psql ? "^\n" : ";\n");
    }
    return text + (psql ? "COMMIT^\n" : "COMMIT;\n");
  };
  for (const char* set : {"UTF8", "WIN1252", "NONE", "SJIS_0208"}) {
    const std::string path = Dir.File(std::string("text_") + set + ".fdb");
    ASSERT_EQ(RunIsqlScript(Dir, "CREATE DATABASE '" + path + "' USER 'SYSDBA' DEFAULT CHARACTER SET " + set +
                                     ";\nCREATE TABLE R (K INTEGER, N INTEGER, S VARCHAR(30));\nCOMMIT;\n"),
              "");
    Log() = TCallbackLog();
    const std::string script = Dir.File("text.sql");
    WriteFile(script, blocks(false));
    ASSERT_EQ(Quaver().Connect(("db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + set).c_str(), OnConnectError), 0);
    RunFile(script);
    EXPECT_EQ(Log().Of("ERROR"), Lines{}) << set;
    Quaver().Disconnect();
    const std::string psql = "SET NAMES " + std::string(set) + ";\nCONNECT '" + path + "';\nSET TERM ^;\n";
    EXPECT_EQ(RunIsqlScript(Dir, psql + blocks(true)), "") << set;
    const std::string block = QueryRows(path, "SELECT K, N, S FROM R WHERE K < 10 ORDER BY K");
    EXPECT_EQ(QueryRows(path, "SELECT K - 10, N, S FROM R WHERE K > 10 ORDER BY K"), block) << set;
    EXPECT_EQ(std::ranges::count(block, '\n'), 7) << set << "\n" << block;
  }
}

// Text of one set as bytes: a hex literal isql-fb stores as they are.
std::string HexText(const std::string& bytes, const std::string& set) {
  static const char* const digits = "0123456789ABCDEF";
  if (bytes.empty()) return "''";
  std::string hex = set.empty() ? "x'" : "_" + set + " x'";
  for (unsigned char c : bytes) hex += std::string{digits[c >> 4], digits[c & 15]};
  return hex + "'";
}

// The block and isql-fb's PSQL run text with $R standing for the table they
// write, block declarations written as PSQL's where psql is set.
std::string ForSide(std::string text, bool psql, const std::string& table) {
  text = StringReplace(text, "$R", table, {.ReplaceAll = true});
  if (!psql) return text;
  text = StringReplace(text, "EXECUTE VLMBLOCK", "EXECUTE BLOCK", {.ReplaceAll = true});
  text = StringReplace(text, "DECLARE VARIABLE ", "DECLARE ", {.ReplaceAll = true});
  return StringReplace(text, "VARIANT", "VARCHAR(12)", {.ReplaceAll = true});
}

// Block values meet the server as the block holds them, in conditions,
// assignments and bound statements alike: NULL typed as declared, LF and
// NUL whole, NONE text as text, OCTETS as bytes. Each set's database holds
// fixed and seeded random rows of its own characters; a block and
// isql-fb's PSQL over the same declarations run the same program on them
// and store what they see as OCTETS, which isql-fb prints as hex.
TEST_F(BlockSqlTest, BlockExpressionsSeeTheValuesThePsqlOnesSee) {
  using namespace std::string_literals;
  const std::string program =
      "EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE K INTEGER;\nDECLARE VARIABLE V VARCHAR(12);\nDECLARE VARIABLE C CHAR(6);\n"
      "DECLARE VARIABLE O VARCHAR(12) CHARACTER SET OCTETS;\nDECLARE VARIABLE B BLOB SUB_TYPE TEXT;\n"
      "DECLARE VARIABLE U VARIANT;\nDECLARE VARIABLE T VARCHAR(60);\n"
      "DECLARE VARIABLE X VARCHAR(20) CHARACTER SET OCTETS;\nDECLARE VARIABLE N INTEGER;\n"
      "DECLARE VARIABLE M INTEGER;\n"
      "BEGIN\n"
      "FOR SELECT K, V, C, O, B FROM SRC ORDER BY K INTO :K, :V, :C, :O, :B DO\n"
      "BEGIN\n"
      "  U = V;\n"
      "  T = COALESCE(V, '') || '|' || COALESCE(C, '') || '|';\n"
      "  INSERT INTO $R VALUES (:K * 10 + 1, :T, NULL);\n"
      "  T = UPPER(COALESCE(U, '')) || '|' || UPPER(COALESCE(B, '')) || '|';\n"
      "  INSERT INTO $R VALUES (:K * 10 + 2, :T, NULL);\n"
      "  X = UPPER(O) || ASCII_CHAR(0);\n"
      "  INSERT INTO $R VALUES (:K * 10 + 3, :X, NULL);\n"
      "  T = CHAR_LENGTH(COALESCE(V, '')) || ',' || CHAR_LENGTH(COALESCE(C, '')) || ',' ||\n"
      "    OCTET_LENGTH(COALESCE(B, '')) || ',' || OCTET_LENGTH(COALESCE(O, ''));\n"
      "  INSERT INTO $R VALUES (:K * 10 + 4, :T, NULL);\n"
      "  N = 0;\n"
      "  IF (POSITION(ASCII_CHAR(10) IN V) > 0) THEN N = N + 1;\n"
      "  IF (CHAR_LENGTH(REPLACE(V, ASCII_CHAR(0), '')) < CHAR_LENGTH(V)) THEN N = N + 2;\n"
      "  IF (UPPER(COALESCE(U, '')) = UPPER(COALESCE(V, ''))) THEN N = N + 4;\n"
      "  IF (UPPER(O) = O) THEN N = N + 8;\n"
      "  IF (COALESCE(V, '') || '|' = '|') THEN N = N + 16;\n"
      "  IF (OCTET_LENGTH(REPLACE(B, ASCII_CHAR(0), '')) < OCTET_LENGTH(B)) THEN N = N + 32;\n"
      "  IF (COALESCE(C, '') || '|' = '      |') THEN N = N + 64;\n"
      "  SELECT COUNT(*) FROM SRC WHERE V = :V OR C = :C OR O = :O INTO :M;\n"
      "  INSERT INTO $R VALUES (:K * 10 + 5, NULL, :N * 100 + :M);\n"
      "END\n"
      "END";
  const struct {
    const char* Set;
    std::vector<std::string> Own;  // characters beyond ASCII
  } sets[] = {
      {"UTF8", {"\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"}},
      {"WIN1252", {"\xE9", "\x80", "\xFF", "\xD0"}},
      {"NONE", {"\xF8", "\x0B", "\xFF", "\xC0", "\x81"}},
      {"SJIS_0208", {"\x82\xA0", "\x88\x9F", "\xB1"}},
  };
  const std::vector<std::string> ascii = {"a", "b", "Z", " ", "\n", "\0"s, "'"};
  std::mt19937 random(129);
  // Up to count characters of the set, or NULL (nullopt) now and then.
  auto randomText = [&](const std::vector<std::string>& own, int count) -> std::optional<std::string> {
    if (random() % 6 == 0) return std::nullopt;
    std::string text;
    for (int n = static_cast<int>(random() % (count + 1)); n > 0; --n) {
      const size_t pick = random() % (ascii.size() + own.size());
      text += pick < ascii.size() ? ascii[pick] : own[pick - ascii.size()];
    }
    return text;
  };
  auto randomBytes = [&](int count) -> std::optional<std::string> {
    if (random() % 6 == 0) return std::nullopt;
    std::string bytes;
    const bool asciiOnly = random() % 2 == 0;
    for (int n = static_cast<int>(random() % (count + 1)); n > 0; --n)
      bytes += static_cast<char>(asciiOnly ? 'a' + random() % 26 : random() % 256);
    return bytes;
  };
  using Text = std::optional<std::string>;
  for (const auto& set : sets) {
    const std::string path = Dir.File(std::string("expr_") + set.Set + ".fdb");
    // V, C, O, B of each row: NULLs, LF, NUL, ASCII-only OCTETS, then random ones.
    std::vector<std::array<Text, 4>> rows = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"a\nb", "a\0"s, "ab", "a\0b"s},
        {"a\0"s + set.Own[0], set.Own[1] + "\n", "\0\xFF"s + "x", "x\ny" + set.Own[0]},
        {"aB", "", "", ""},
    };
    for (int n = 0; n < 6; ++n) rows.push_back({randomText(set.Own, 8), randomText(set.Own, 4), randomBytes(8), randomText(set.Own, 8)});
    std::string fill = "CREATE DATABASE '" + path + "' USER 'SYSDBA' DEFAULT CHARACTER SET " + set.Set +
                       ";\nCREATE TABLE SRC (K INTEGER, V VARCHAR(12), C CHAR(6), O VARCHAR(12) CHARACTER SET OCTETS,"
                       " B BLOB SUB_TYPE TEXT);\n"
                       "CREATE TABLE R (K INTEGER, S VARCHAR(40) CHARACTER SET OCTETS, N INTEGER);\n"
                       "CREATE TABLE P (K INTEGER, S VARCHAR(40) CHARACTER SET OCTETS, N INTEGER);\nCOMMIT;\n";
    for (size_t k = 0; k < rows.size(); ++k) {
      fill += "INSERT INTO SRC VALUES (" + std::to_string(k + 1);
      for (size_t column = 0; column < 4; ++column) {
        const Text& value = rows[k][column];
        fill += ", " + (value ? HexText(*value, column == 2 ? "" : set.Set) : std::string("NULL"));
      }
      fill += ");\n";
    }
    // PSQL's run first, in the same isql-fb session.
    ASSERT_EQ(RunIsqlScript(Dir, "SET NAMES " + std::string(set.Set) + ";\n" + fill + "COMMIT;\nSET TERM ^;\n" +
                                     ForSide(program, true, "P") + "^\nCOMMIT^\n"),
              "")
        << set.Set;
    Log() = TCallbackLog();
    const std::string script = Dir.File("expr.sql");
    WriteFile(script, ForSide(program, false, "R") + ";\nCOMMIT;\n");
    ASSERT_EQ(Quaver().Connect(("db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + set.Set).c_str(), OnConnectError), 0);
    RunFile(script);
    EXPECT_EQ(Log().Of("ERROR"), Lines{}) << set.Set;
    Quaver().Disconnect();
    // Each key's row as the block stored it, then as PSQL did.
    const std::string both =
        IsqlRows(Dir, path, "SELECT K, S, N, 0 FROM R UNION ALL SELECT K, S, N, 1 FROM P ORDER BY 1, 4");
    std::string block, psql;
    int count = 0;
    for (size_t at = 0; at < both.size(); ++count) {
      const size_t end = std::min(both.find('\n', at), both.size());
      const std::string row = both.substr(at, end - at);
      (row.back() == '0' ? block : psql) += row.substr(0, row.size() - 1) + "\n";
      at = end + 1;
    }
    EXPECT_EQ(psql, block) << set.Set;
    EXPECT_EQ(count, static_cast<int>(rows.size() * 10)) << set.Set;
  }
}

// A value its parameter's type cannot hold (longer, out of range, not a
// number, digits rounded away) goes written into the statement, which then
// runs as PSQL runs it; a statement the server refuses with the value
// written in too fails as PSQL's does. Fixed cases, then a seeded random
// round of values against an INTEGER and a VARCHAR(5) column.
TEST_F(BlockSqlTest, ValuesTheirParametersCannotHoldRunAsPsqlRunsThem) {
  const std::string declarations =
      "DECLARE VARIABLE S VARCHAR(20) = 'q1';\nDECLARE VARIABLE BIG BIGINT = 3000000000;\n"
      "DECLARE VARIABLE V VARCHAR(50) = 'abcdefghij';\nDECLARE VARIABLE W VARCHAR(20) = 'abc  ';\n"
      "DECLARE VARIABLE D VARCHAR(20) = ' 42 ';\nDECLARE VARIABLE H VARCHAR(20) = '1.5';\n"
      "DECLARE VARIABLE X INTEGER = 7;\nDECLARE VARIABLE K INTEGER;\nDECLARE VARIABLE RV VARCHAR(20);\n"
      "DECLARE VARIABLE RH VARCHAR(20);\n";
  // Each case: the block's statements and PSQL's where they differ.
  const struct {
    const char* Block;
    const char* Psql;
  } cases[] = {
      {"UPDATE Q$R SET A = :S WHERE ID = 99;", nullptr},
      {"UPDATE Q$R SET A = A + 1 WHERE ID IN (1, :BIG);", nullptr},
      {"DELETE FROM Q$R WHERE B = :V;", nullptr},
      {"UPDATE Q$R SET A = 0 WHERE B STARTING WITH :V OR ID = 1;", nullptr},
      {"TRY SELECT A FROM Q$R WHERE B = :V INTO :X; EXCEPT X = -1; END INSERT INTO L$R VALUES (5, :X);",
       "SELECT A FROM Q$R WHERE B = :V INTO :X; INSERT INTO L$R VALUES (5, :X);"},
      {"UPDATE Q$R SET A = :D WHERE ID = 2;", nullptr},
      {"UPDATE Q$R SET A = A + 100 WHERE ID = :H;", nullptr},
      {"DELETE FROM Q$R WHERE B = :W;", nullptr},
      {"TRY UPDATE Q$R SET A = :S WHERE ID = 1; EXCEPT INSERT INTO L$R VALUES (9, 'refused'); END",
       "BEGIN UPDATE Q$R SET A = :S WHERE ID = 1; WHEN ANY DO INSERT INTO L$R VALUES (9, 'refused'); END"},
      {"TRY INSERT INTO Q$R (ID, B) VALUES (10, :V); EXCEPT INSERT INTO L$R VALUES (10, 'refused'); END",
       "BEGIN INSERT INTO Q$R (ID, B) VALUES (10, :V); WHEN ANY DO INSERT INTO L$R VALUES (10, 'refused'); END"},
  };
  const char* const loop =
      "FOR SELECT K, V, H FROM RP ORDER BY K INTO :K, :RV, :RH DO\nBEGIN\n"
      "  $TRY UPDATE Q$R SET A = A + :K WHERE B = :RV OR ID = :RH;\n"
      "  $EXCEPT INSERT INTO L$R VALUES (100 + :K, 'refused'); $END\n"
      "  SELECT COUNT(*) FROM Q$R WHERE B = :RV INTO :X;\n"
      "  INSERT INTO L$R VALUES (200 + :K, :X);\n"
      "END\n";
  std::string fill = "CONNECT '" + Path + "';\nCREATE TABLE RP (K INTEGER, V VARCHAR(20), H VARCHAR(20));\n";
  for (const char* side : {"1", "2"})
    fill += std::string("CREATE TABLE Q") + side + " (ID INTEGER PRIMARY KEY, A INTEGER, B VARCHAR(5));\n" +
            "CREATE TABLE L" + side + " (N INTEGER, S VARCHAR(20));\nCOMMIT;\n" + "INSERT INTO Q" + side +
            " VALUES (1, 10, 'abcde');\nINSERT INTO Q" + side + " VALUES (2, 20, 'abc');\nINSERT INTO Q" + side +
            " VALUES (3, 30, 'q');\n";
  const char* const texts[] = {"abcde", "abc", "abcdefghij", "abc  ", "q", "", "x1"};
  const char* const numbers[] = {"1", "2", " 3 ", "1.5", "2.0", "3000000000", "x", "", "3e0", "-0"};
  std::mt19937 random(129);
  for (int k = 1; k <= 10; ++k)
    fill += "INSERT INTO RP VALUES (" + std::to_string(k) + ", '" + texts[random() % std::size(texts)] + "', '" +
            numbers[random() % std::size(numbers)] + "');\n";
  ASSERT_EQ(RunIsqlScript(Dir, fill + "COMMIT;\n"), "");
  auto body = [&](bool psql) {
    std::string text;
    for (const auto& c : cases) text += std::string("  ") + (psql && c.Psql ? c.Psql : c.Block) + "\n";
    text += loop;
    text = StringReplace(text, "$TRY", psql ? "BEGIN" : "TRY", {.ReplaceAll = true});
    text = StringReplace(text, "$EXCEPT", psql ? "WHEN ANY DO" : "EXCEPT", {.ReplaceAll = true});
    text = StringReplace(text, "$END", "END", {.ReplaceAll = true});
    return StringReplace(text, "$R", psql ? "2" : "1", {.ReplaceAll = true});
  };
  Run("EXECUTE VLMBLOCK AS\n" + declarations + "BEGIN\n" + body(false) + "END;\nCOMMIT;\n");
  EXPECT_EQ(Log().Of("ERROR"), Lines{});
  Quaver().Disconnect();
  const std::string psql =
      StringReplace(declarations, "DECLARE VARIABLE ", "DECLARE ", {.ReplaceAll = true});
  EXPECT_EQ(RunIsqlScript(Dir, "CONNECT '" + Path + "';\nSET TERM ^;\nEXECUTE BLOCK AS\n" + psql + "BEGIN\n" +
                                   body(true) + "END^\nCOMMIT^\n"),
            "");
  const std::string rows = QueryRows(Path, "SELECT ID, A, B FROM Q1 ORDER BY ID");
  EXPECT_EQ(QueryRows(Path, "SELECT ID, A, B FROM Q2 ORDER BY ID"), rows);
  const std::string notes = QueryRows(Path, "SELECT N, S FROM L1 ORDER BY N");
  EXPECT_EQ(QueryRows(Path, "SELECT N, S FROM L2 ORDER BY N"), notes);
  // The select found nothing; the statements the server refuses with the
  // values written in were refused.
  EXPECT_NE(notes.find("5|7\n9|refused\n10|refused"), std::string::npos) << notes;
}

}  // namespace
}  // namespace quaver::test
