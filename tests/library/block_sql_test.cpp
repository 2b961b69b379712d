// Blocks that send SQL to the script's database: data statements with
// their variables bound or written in, selects into variables and records,
// loops over selects, procedures, dynamic statements and conditions the
// server evaluates. The database is read afterwards.
#include <gtest/gtest.h>

#include <algorithm>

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

}  // namespace
}  // namespace quaver::test
