// The dataset built-ins run like a host runs them: a block fills a dataset
// with SELECT ... AS DATASET, walks, reads, edits and exports it, and notes
// what it saw in a table that isql-fb reads afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/strings.h"
#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Each test runs a block on a small Firebird database and lets it write numbered notes into LOG,
// which are then compared as one text. Dataset calls are noted rather than checked inside the
// block, so a single comparison shows both their answers and their order.
class DatasetBuiltinsTest : public LibraryTest {
 protected:
  DatasetBuiltinsTest() : Path(Dir.File("datasets.fdb")) {
    CreateTestDatabase(Path);
    // The tables are committed before the inserts because Firebird lets a statement use a new
    // table only after its creation is committed. The rows differ on purpose: the first is full,
    // the second has an apostrophe and a large amount, and the third is NULL in all but ID and
    // NAME.
    Run("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), AMOUNT NUMERIC(18,4), DAYS DATE,\n"
        "  STAMP TIMESTAMP, NOTES BLOB SUB_TYPE 1);\n"
        "CREATE TABLE LOG (N INTEGER, S VARCHAR(200));\n"
        "COMMIT;\n"
        "INSERT INTO T VALUES (1, 'first', 1.5, '2024-02-29', '2024-02-29 13:14:15', 'a memo');\n"
        "INSERT INTO T VALUES (2, 'O''Neil', 12345678901234.5678, '1999-12-31', '1999-12-31 23:59:59', NULL);\n"
        "INSERT INTO T (ID, NAME) VALUES (3, 'third');\n"
        "COMMIT;\n");
    // Drops what the setup logged, so that Errors() in a test speaks of that test's own scripts.
    Log() = TCallbackLog();
  }

  void Run(const std::string& script) {
    // A failed ASSERT leaves only this function, not the caller: the test goes on and its later
    // checks fail too.
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // A block with the variants D, E, NEVER and X and the text S declared;
  // its notes are committed.
  void RunBlock(const std::string& body) {
    // The body is pasted between BEGIN and END, so it can use only the variables declared here.
    // The COMMIT is what lets isql-fb see the notes, since it reads through an attachment of its
    // own.
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE D VARIANT; DECLARE VARIABLE E VARIANT;\n"
        "DECLARE VARIABLE NEVER VARIANT; DECLARE VARIABLE X VARIANT; DECLARE VARIABLE S VARCHAR(200);\nBEGIN\n" +
        body + "\nEND;\nCOMMIT;\n");
  }

  // The notes as isql-fb lists them: "N|S" a line.
  std::string Notes() { return IsqlRows(Dir, Path, "SELECT N || '|' || COALESCE(S, '<null>') FROM LOG ORDER BY N"); }

  Lines Errors() const { return Log().Of("ERROR"); }

  std::string Path;
};

TEST_F(DatasetBuiltinsTest, ADatasetIsWalkedWithRecordNumbers) {
  // The loop adds the record's fields and then the answer of Next: "1=first," is followed by "2;",
  // and on the last record Next answers 3 again, giving "3=third,3;". The third note relies on the
  // calls running from left to right: Last gives 3, then the three Prior calls give 2, 1 and 1.
  // The name 'id' finds the column ID whatever its case.
  RunBlock("SELECT ID, NAME FROM T ORDER BY ID AS DATASET D;\n"
           "X = vlmc_ds_First(D) || ':' || vlmc_ds_Bof(D) || ':' || vlmc_ds_FieldCount(D);\n" + NoteX(1) +
           "S = '';\n"
           "WHILE (NOT vlmc_ds_Eof(D)) DO BEGIN\n"
           "  S = S || vlmc_ds_GetField(D, 0) || '=' || vlmc_ds_GetField(D, 'name') || ',';\n"
           "  X = vlmc_ds_Next(D); S = S || X || ';';\n"
           "END\n"
           "INSERT INTO LOG VALUES (2, :S);\n"
           "X = vlmc_ds_Eof(D) || ':' || vlmc_ds_Last(D) || ':' || vlmc_ds_Prior(D) || ':' || vlmc_ds_Prior(D) || ':'"
           " || vlmc_ds_Prior(D) || ':' || vlmc_ds_Bof(D);\n" + NoteX(3) +
           "X = vlmc_ds_FieldName(D, 1) || ':' || vlmc_ds_FieldName(D, 'id');\n" + NoteX(4));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  // Next past the last record stays on it, with Eof set; Prior before the
  // first likewise with Bof.
  EXPECT_EQ(Notes(),
            "1|1:True:2\n"
            "2|1=first,2;2=O'Neil,3;3=third,3;\n"
            "3|True:3:2:1:1:True\n"
            "4|NAME:ID");
}

TEST_F(DatasetBuiltinsTest, FieldsAreFoundByPositionOrByName) {
  // The alias "0" makes position 0 and name '0' the same column, so notes 1 and 2 agree. The
  // number 1.0 still counts as position 1. The second SELECT binds D anew without a column of that
  // name, so '0' finds nothing there and is not turned into a position. In note 5 the 2 after the
  // bar is left over from reading 'ID'.
  RunBlock("SELECT NAME AS \"0\", ID FROM T WHERE ID = 2 AS DATASET D;\n"
           "X = vlmc_ds_GetField(D, 0);\n" + NoteX(1) +
           "X = vlmc_ds_GetField(D, '0');\n" + NoteX(2) +
           "X = vlmc_ds_GetField(D, 1.0);\n" + NoteX(3) +
           "SELECT ID, NAME FROM T WHERE ID = 2 AS DATASET D;\n"
           "X = vlmc_ds_GetField(D, '0');\n" + NoteX(4) +
           "X = vlmc_ds_GetField(D, 'ID') || '|' || vlmc_ds_GetField(D, 'NOPE');\n" + NoteX(5));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  // A text is always a name: the field named 0 is the first one only by
  // name. An unknown name leaves the call's result as it was.
  EXPECT_EQ(Notes(), "1|O'Neil\n2|O'Neil\n3|2\n4|<null>\n5|2|2");
}

TEST_F(DatasetBuiltinsTest, RecordsAreEditedInsertedAndDeletedInMemory) {
  // Exported at the end of the block, so the file shows the sum of all edits: record 1 renamed,
  // record 2 deleted and record 4 appended. With QuoteStrings a NULL name is written as "", while
  // a NULL amount stays empty.
  const std::string csv = Dir.File("edited.csv");
  // Edit answers 2, Append and Insert 3, Post and Cancel 1, so the answers tell which mode the
  // dataset is in. In note 6 the Insert is cancelled, First and Next lead to record 2, and after
  // Delete the current record is the one with ID 3. In note 3 the failing '%s' is intended: the
  // EXCEPT branch proves that the text '4' came back as a number.
  RunBlock("SELECT ID, NAME, AMOUNT FROM T ORDER BY ID AS DATASET D;\n"
           "X = vlmc_ds_Edit(D) || ':' || vlmc_Format('%s', vlmc_ds_SetField(D, 'NAME', 42)) || ':' ||"
           " vlmc_ds_SetField(D, 2, '7.25')"
           " || ':' || vlmc_ds_Post(D);\n" + NoteX(1) +
           "X = vlmc_ds_Append(D);\n" + NoteX(2) +
           "X = vlmc_ds_SetField(D, 'ID', '4'); TRY X = vlmc_Format('%s', X); EXCEPT X = 'number ' || X; END\n" +
           NoteX(3) +
           "X = vlmc_ds_SetField(D, 'NAME', NULL);\n" + NoteX(4) +
           "X = vlmc_ds_Post(D) || ':' || vlmc_ds_Last(D);\n" + NoteX(5) +
           "X = vlmc_ds_Insert(D) || ':' || vlmc_ds_Cancel(D) || ':' || vlmc_ds_First(D) || ':' || vlmc_ds_Next(D)"
           " || ':' || vlmc_ds_Delete(D) || ':' || vlmc_ds_GetField(D, 0);\n" + NoteX(6) +
           "SELECT ID FROM T WHERE ID < 0 AS DATASET E;\n"
           "X = vlmc_ds_Edit(E) || ':' || vlmc_ds_SetField(E, 0, 9) || ':' || vlmc_ds_Post(E) || ':' ||"
           " vlmc_ds_First(E);\n" + NoteX(7) +
           "X = vlmc_ds_Export(D, 2, '" + csv + "', 'QuoteStrings');\n" + NoteX(8));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  // A number set into a VARCHAR comes back as text, text set into an
  // INTEGER as a number ('%s' takes text only); Edit of an empty dataset
  // inserts.
  EXPECT_EQ(Notes(),
            "1|2:42:7.25:1\n"
            "2|3\n"
            "3|number 4\n"
            "4|<null>\n"
            "5|1:4\n"
            "6|3:1:1:2:1:3\n"
            "7|3:9:1:1\n"
            "8|0");
  // The changes reach the file, never the table.
  EXPECT_EQ(ReadFile(csv), "ID;NAME;AMOUNT\r\n1;\"42\";7.2500\r\n3;\"third\";\r\n4;\"\";\r\n");
  EXPECT_EQ(QueryRows(Path, "SELECT ID, NAME FROM T ORDER BY ID"), "1|first\n2|O'Neil\n3|third");
}

TEST_F(DatasetBuiltinsTest, FieldTypesComeFromTheColumns) {
  // The loop covers positions 0 to 5, all six columns. A position outside them raises an error,
  // unlike an unknown name, so notes 3 and 4 catch it with TRY and keep its text.
  RunBlock("SELECT ID, NAME, AMOUNT, DAYS, STAMP, NOTES FROM T AS DATASET D;\n"
           "S = '';\n"
           "FOR X = 0 TO 5 DO S = S || vlmc_ds_FieldType(D, X) || ' ' || vlmc_ds_FieldTypeN(D, X) || ';';\n"
           "INSERT INTO LOG VALUES (1, :S);\n"
           "X = vlmc_ds_FieldTypeN(D, 'name');\n" + NoteX(2) +
           "TRY X = vlmc_ds_FieldTypeN(D, 99); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(3) +
           "TRY X = vlmc_ds_GetField(D, -1); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(4));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(),
            "1|3 INTEGER;1 VARCHAR(40);8 NUMERIC(18,4);9 DATE;11 TIMESTAMP;16 BLOB SUB_TYPE 1;\n"
            "2|VARCHAR(40)\n"
            "3|List index out of bounds (99)\n"
            "4|List index out of bounds (-1)");
}

// Every built-in given a variable without a live dataset: one never bound,
// and one whose dataset was closed.
TEST_F(DatasetBuiltinsTest, AVariableWithoutADatasetAnswersFixedValues) {
  // V stands for the variable under test and is replaced in the loop. Only Next, Prior, Eof and
  // Bof answer -1; the other calls answer NULL.
  const struct {
    const char* Call;
    const char* Answer;
  } cases[] = {
      {"vlmc_ds_First(V)", "<null>"},        {"vlmc_ds_Last(V)", "<null>"},
      {"vlmc_ds_Next(V)", "-1"},             {"vlmc_ds_Prior(V)", "-1"},
      {"vlmc_ds_Eof(V)", "-1"},              {"vlmc_ds_Bof(V)", "-1"},
      {"vlmc_ds_FieldCount(V)", "<null>"},   {"vlmc_ds_GetField(V, 0)", "<null>"},
      {"vlmc_ds_SetField(V, 0, 1)", "<null>"}, {"vlmc_ds_FieldName(V, 'ID')", "<null>"},
      {"vlmc_ds_FieldType(V, 0)", "<null>"}, {"vlmc_ds_FieldTypeN(V, 0)", "<null>"},
      {"vlmc_ds_Insert(V)", "<null>"},       {"vlmc_ds_Append(V)", "<null>"},
      {"vlmc_ds_Edit(V)", "<null>"},         {"vlmc_ds_Post(V)", "<null>"},
      {"vlmc_ds_Cancel(V)", "<null>"},       {"vlmc_ds_Delete(V)", "<null>"},
  };
  for (const char* variable : {"NEVER", "D"}) {
    // Closing is done three times, twice by the built-in and once by the statement, and the empty
    // error list below shows that closing again is harmless. NEVER is not touched here and stays
    // unbound.
    std::string body = "SELECT ID FROM T AS DATASET D;\nvlmc_ds_Close(D); vlmc_ds_Close(D);\nCLOSE DATASET D;\n";
    std::string expected;
    int n = 0;
    for (const auto& c : cases) {
      std::string call = c.Call;
      // Searching for "(V" finds the argument and the + 1 steps over the parenthesis:
      // vlmc_ds_Eof(V) becomes vlmc_ds_Eof(NEVER). Every Call must contain "(V", or the position
      // would wrap to 0 and the first letter would be replaced.
      call.replace(call.find("(V") + 1, 1, variable);
      body += "X = " + call + "; " + NoteX(++n);
      // The expected text grows along with the block, so the numbers always match: it starts
      // "1|<null>", "2|<null>", "3|-1". The line break goes in front of all but the first, as
      // Notes() is expected to end without one.
      expected += (expected.empty() ? "" : "\n") + std::to_string(n) + "|" + c.Answer;
    }
    // The second variable uses the same note numbers, so the notes of the first must be gone
    // before its block runs.
    Run("DELETE FROM LOG;\nCOMMIT;\n");
    Log() = TCallbackLog();
    RunBlock(body);
    EXPECT_TRUE(Errors().empty()) << variable << ::testing::PrintToString(Errors());
    EXPECT_EQ(Notes(), expected) << variable;
  }
}

TEST_F(DatasetBuiltinsTest, ExportWritesTheChosenFormat) {
  const std::string xls = Dir.File("any.xls");
  const std::string csv = Dir.File("options.csv");
  // Types 42 and -1 lie on either side of the known ones, and 1.0 shows that a type may be a
  // number with a fraction part. The last option list mixes empty items, a missing name and a
  // missing value, which must not stop the export.
  RunBlock("SELECT ID, NAME FROM T WHERE ID < 3 ORDER BY ID AS DATASET D;\n"
           "X = vlmc_ds_Export(D, 42, '" + xls + "', '');\n" + NoteX(1) +
           "X = vlmc_ds_Export(D, __etCSV, '" + csv + "', 'OmitCaptions;Delimiter=|;QuoteStrings');\n" + NoteX(2) +
           "X = vlmc_ds_Export(D, -1, '" + Dir.File("negative.xls") + "', '');\n" + NoteX(3) +
           "X = vlmc_ds_Export(D, 1.0, '" + Dir.File("garbage.txt") + "', ';;==;Nothing=;=x;OmitCaptions=yes');\n" +
           NoteX(4));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(), "1|0\n2|0\n3|0\n4|0");
  // Every type outside the table is Excel; words an exporter does not know
  // are passed over.
  EXPECT_EQ(ReadFile(Dir.File("negative.xls")), ReadFile(xls));
  EXPECT_NE(ReadFile(Dir.File("garbage.txt")).find("O'Neil"), std::string::npos);
  // The reader lists cells as row, column, type and value, counted from 0. Row 0 holds the
  // captions, so the record with ID 2 is in row 2, and its ID must be a number and not text.
  const std::string cells = RunReader("read_xls.py", {xls});
  EXPECT_NE(cells.find("0,1 text NAME"), std::string::npos) << cells;
  EXPECT_NE(cells.find("2,1 text O'Neil"), std::string::npos) << cells;
  EXPECT_NE(cells.find("2,0 number 2.0"), std::string::npos) << cells;
  EXPECT_EQ(ReadFile(csv), "1|\"first\"\r\n2|\"O'Neil\"\r\n");
}

// Rows of an ODBC query carry no column type texts; the connection answers
// no properties.
TEST_F(DatasetBuiltinsTest, AnODBCDatasetHasNoColumnTypeTexts) {
  TSQLiteODBCSource source;
  source.Sqlite("CREATE TABLE S (ID INTEGER, NAME VARCHAR(30)); INSERT INTO S VALUES (1, 'one'), (2, 'two');");
  // E holds a connection here, not a dataset. The block switches back to the default connection
  // before the first note because LOG is in the Firebird database; D stays readable after the
  // switch. The name 'NAME' is first resolved to position 1, which is why its error says (1).
  RunBlock("E = vlmc_CreateConnection(__ctODBC, '" + source.DSNString() + "');\n"
           "vlmc_UseConnection(E);\n"
           "SELECT ID, NAME FROM S ORDER BY ID AS DATASET D;\n"
           "vlmc_UseConnection(vlmc_GetDefaultConnection());\n"
           "X = vlmc_ds_Last(D) || ':' || vlmc_ds_GetField(D, 'name') || ':' || vlmc_ds_FieldName(D, 1);\n" +
           NoteX(1) +
           "TRY X = vlmc_ds_FieldTypeN(D, 0); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(2) +
           "TRY X = vlmc_ds_FieldTypeN(D, 'NAME'); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(3) +
           "X = vlmc_GetConnectionProp(E, 'DBNAME');\n" + NoteX(4) +
           "X = vlmc_GetConnectionProp(E, 'Foo');\n" + NoteX(5));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_EQ(Notes(),
            "1|2:two:NAME\n"
            "2|List index out of bounds (0)\n"
            "3|List index out of bounds (1)\n"
            "4|<null>\n"
            "5|<null>");
}

// Wrong arguments end the block with a clear error; nothing after runs.
TEST_F(DatasetBuiltinsTest, BadArgumentsFailThroughTheBlock) {
  // SetField fails on a dataset that is only being read, so the case with the bad value calls Edit
  // first in the same expression; otherwise the mode error would hide the conversion error. With
  // three columns selected, position 3 is the first one out of range.
  const struct {
    std::string Call;
    const char* Message;
  } cases[] = {
      {"vlmc_ds_First(NULL)", "Dataset must be written as a variable"},
      {"vlmc_ds_Next(5)", "Dataset must be written as a variable"},
      {"vlmc_ds_GetField(D, NULL)", "Invalid variant type conversion"},
      {"vlmc_ds_GetField(D, 3)", "List index out of bounds (3)"},
      {"vlmc_ds_SetField(D, 0, 1)", "Dataset not in edit or insert mode"},
      {"vlmc_ds_Edit(D) || vlmc_ds_SetField(D, 'ID', 'abc')", "Invalid value for field 'ID'"},
      {"vlmc_ds_Export(D, 'csv', 'x.csv', '')", "Invalid variant type conversion"},
      {"vlmc_ds_Export(D, 2, '" + Dir.File("no/such/dir/x.csv") + "', '')", "no/such/dir/x.csv"},
      {"vlmc_ds_Export(NEVER, 2, '" + Dir.File("never.csv") + "', '')", "There is no dataset to export"},
  };
  for (const auto& c : cases) {
    // Each case writes note 1 again, so the notes of the case before must go or they would add up.
    Run("DELETE FROM LOG;\nCOMMIT;\n");
    Log() = TCallbackLog();
    // The two inserts stand on either side of the call: 'before' shows that the block got that
    // far, and a missing 'after' shows that the error ended it.
    RunBlock("SELECT ID, NAME, AMOUNT FROM T AS DATASET D;\n"
             "INSERT INTO LOG VALUES (1, 'before');\nX = " + c.Call + ";\nINSERT INTO LOG VALUES (2, 'after');\n");
    const Lines errors = Errors();
    // ASSERT, because errors[0] is read next and would not exist in an empty list.
    ASSERT_EQ(errors.size(), 1u) << c.Call;
    EXPECT_NE(errors[0].find(c.Message), std::string::npos) << errors[0];
    // The note written ahead of the failing call is still there, so the error does not undo the
    // block's earlier work.
    EXPECT_EQ(Notes(), "1|before") << c.Call;
  }
  // The export without a dataset must be refused before its file is created, so not even an empty
  // file may be left.
  EXPECT_FALSE(std::filesystem::exists(Dir.File("never.csv")));
}

}  // namespace
}  // namespace quaver::test
