// Blocks that fill datasets, export selects to files and read cursors, run
// like a host runs them; the database and the files are read afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/strings.h"
#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Checks dataset, export and cursor statements by running scripts on a small database and
// comparing what they leave behind. The constructor builds tables T and LOG, and each test then
// runs its script through Run, which connects and hands the text to the library. Two results are
// read back: the reports collected in Log(), and the LOG rows or exported files. A block inserts
// into LOG after the step under test, so Notes() shows how far it got. The tests that run several
// scripts empty Log() and the LOG table between them, because both keep earlier entries.
class BlockDatasetsTest : public LibraryTest {
 protected:
  // Dir belongs to the base class, so it is ready when Path is initialised. Row 3 leaves AMOUNT, D
  // and FLAG NULL, which the dBase test relies on.
  BlockDatasetsTest() : Path(Dir.File("datasets.fdb")) {
    CreateTestDatabase(Path);
    Run("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(30), AMOUNT NUMERIC(18,4), D TIMESTAMP, FLAG BOOLEAN);\n"
        "CREATE TABLE LOG (N INTEGER, S VARCHAR(200));\n"
        "COMMIT;\n"
        "INSERT INTO T VALUES (1, 'first', 1.5, '2024-02-29 13:14:15.678', TRUE);\n"
        "INSERT INTO T VALUES (2, 'O''Neil', 12345678901234.5678, '1999-12-31 23:59:59', FALSE);\n"
        "INSERT INTO T (ID, NAME) VALUES (3, 'third');\n"
        "COMMIT;\n");
    // Drops the reports of the setup script, so that a test counting errors or AFTER lines sees
    // only its own.
    Log() = TCallbackLog();
  }

  // A failed ASSERT leaves only this function: the script is then not run, but the calling test
  // goes on and fails at its later checks.
  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // Only committed rows show up here, which is why the blocks are followed by COMMIT. Columns are
  // joined by "|" and rows by line breaks, so an empty LOG gives "".
  std::string Notes() { return QueryRows(Path, "SELECT N, S FROM LOG ORDER BY N"); }

  std::string Path;
};

// What each format's reader makes of a file; the text formats as they are.
std::string ReadBack(const std::string& format, const std::string& file) {
  // Formats are matched by exact case, so callers pass the upper-case name and not the word
  // written in the block. The reader also needs the separator the export uses, a semicolon.
  if (format == "CSV") return RunReader("read_csv.py", {file, ";"});
  if (format == "XLS") return RunReader("read_xls.py", {file});
  if (format == "XML") return RunReader("read_xml.py", {file});
  if (format == "DBF") return RunReader("read_dbf.py", {file});
  return ReadFile(file);
}

// The select with a variable in its WHERE gives the file the same select
// with the value written in gives, in every format.
TEST_F(BlockDatasetsTest, ExportWritesEveryFormatWithBoundVariables) {
  // Word differs from Format in "txt" and "Xml", which shows that the block accepts a format name
  // in any case.
  const struct {
    const char* Word;  // as written in the block
    const char* Format;
    const char* Row;   // a value of the second row as its reader shows it
  } cases[] = {
      {"CSV", "CSV", "2|O'Neil|12345678901234.5678|1999-12-31|False"},
      {"txt", "TXT", "O'Neil"},
      {"DIF", "DIF", "\"O'Neil\""},
      {"SYLK", "SYLK", "K\"O'Neil\""},
      {"HTML", "HTML", ">O'Neil</td>"},
      {"XLS", "XLS", "text O'Neil"},
      {"Xml", "XML", "ID=2|NAME=O'Neil|AMOUNT=12345678901234.5678|D=1999-12-31 23:59:59.000|FLAG=False"},
      {"DBF", "DBF", "ID=2|NAME=\"O'Neil\""},
  };
  for (const auto& c : cases) {
    const std::string bound = Dir.File(std::string("bound.") + c.Format);
    const std::string literal = Dir.File(std::string("literal.") + c.Format);
    Log() = TCallbackLog();
    // The first export takes its condition, file name and options from variables K, F and O; the
    // second has all three written as literals. Both keep the rows with ID 2 and 3.
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE K INTEGER = 2; DECLARE VARIABLE F VARCHAR(300) = '" + bound +
        "';\nDECLARE VARIABLE O VARCHAR(100) = 'StringAsText;DateTimeAsText';\nBEGIN\n"
        "  SELECT ID, NAME, AMOUNT, D, FLAG FROM T WHERE ID >= :K ORDER BY ID EXPORT AS " + c.Word +
        " INTO F OPTIONS O;\n"
        "  SELECT ID, NAME, AMOUNT, D, FLAG FROM T WHERE ID >= 2 ORDER BY ID EXPORT AS " + c.Format + " INTO '" +
        literal + "' OPTIONS 'StringAsText;DateTimeAsText';\n"
        "  INSERT INTO LOG VALUES (1, 'exported');\nEND;\nCOMMIT;\n");
    ASSERT_TRUE(Log().Of("ERROR").empty()) << c.Word << ::testing::PrintToString(Log().Of("ERROR"));
    const std::string read = ReadBack(c.Format, bound);
    // Equality alone would also hold if both exports were wrong in the same way, so the next
    // checks look at the content: row 2 as expected, row 3 present, and row 1 absent because K = 2
    // filtered it out.
    EXPECT_EQ(read, ReadBack(c.Format, literal)) << c.Word;
    EXPECT_NE(read.find(c.Row), std::string::npos) << c.Word << "\n" << read;
    EXPECT_NE(read.find("third"), std::string::npos) << c.Word;
    EXPECT_EQ(read.find("first"), std::string::npos) << c.Word;
    EXPECT_EQ(Notes(), "1|exported");
    // Without this the next format would find two "exported" notes instead of one.
    Run("DELETE FROM LOG;\nCOMMIT;\n");
  }
}

// Amounts go to dBase whole; one no dBase number holds ends the block with
// an error that names its column, the rows before it written.
TEST_F(BlockDatasetsTest, DBaseExportsAmountsWholeOrStopsTheBlock) {
  const std::string file = Dir.File("amounts.dbf");
  const std::string block = "EXECUTE VLMBLOCK AS BEGIN\n  SELECT ID, AMOUNT FROM T ORDER BY ID EXPORT AS DBF INTO '" +
                            file + "' OPTIONS '';\n  INSERT INTO LOG VALUES (1, 'exported');\nEND;\nCOMMIT;\n";
  Run(block);
  ASSERT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  // N20.4 is a field 20 characters wide with 4 decimals. 12345678901234.5678 takes 14 + 1 + 4 = 19
  // characters and fits. Both runs must produce these lines, so they are kept apart from row 3.
  const std::string written = "ID:N20.0 AMOUNT:N20.4\n1|1.5000\n2|12345678901234.5678\n";
  // The NULL amount of row 3 reads back as zero.
  EXPECT_EQ(RunReader("read_dbf_numbers.py", {file}), written + "3|0.0000\n");

  // This is the lowest value NUMERIC(18,4) holds. It takes 1 + 15 + 1 + 4 = 21 characters with its
  // sign, one more than the field has.
  Run("DELETE FROM LOG;\nUPDATE T SET AMOUNT = '-922337203685477.5808' WHERE ID = 3;\nCOMMIT;\n");
  Log() = TCallbackLog();
  Run(block);
  const Lines errors = Log().Of("ERROR");
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(Log().Lines);
  // The leading tab makes the match cover the whole last field of the report, not just the tail of
  // a longer message.
  EXPECT_TRUE(EndsStr(
      "\tThe value -922337203685477.5808 of column AMOUNT does not fit the 20 characters of a dBase number",
      errors[0]))
      << errors[0];
  EXPECT_EQ(Notes(), "");
  // The same file held three rows after the first run, so finding two now shows that it was
  // written anew and stopped at row 3.
  EXPECT_EQ(RunReader("read_dbf_numbers.py", {file}), written);
}

TEST_F(BlockDatasetsTest, ExportToAFormatNobodyWritesFailsWithoutAFile) {
  const std::string file = Dir.File("t.json");
  Run("EXECUTE VLMBLOCK AS BEGIN\n"
      "  SELECT ID FROM T EXPORT AS JSON INTO '" + file + "' OPTIONS '';\n"
      "  INSERT INTO LOG VALUES (1, 'never');\nEND;\nCOMMIT;\n");
  const Lines errors = Log().Of("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(EndsStr("\tUnknown export format: JSON", errors[0])) << errors[0];
  // One AFTER comes from the block and one from COMMIT: the script goes on after the failed block,
  // and the 0 in the first marks the failure.
  ASSERT_EQ(Log().Of("AFTER").size(), 2u);
  EXPECT_TRUE(StartsStr("AFTER\t0\t", Log().Of("AFTER")[0]));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(Notes(), "");
}

// A dataset filled twice, then closed; the block goes on to its end.
TEST_F(BlockDatasetsTest, SelectsFillDatasetsTheBlockCloses) {
  // D is filled first by a select with a bound variable, then by a dynamic statement, without
  // being closed in between. Closing a dataset that was never filled is no error either, or the
  // final note would be missing.
  Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE K INTEGER = 2; BEGIN\n"
      "  SELECT ID, AMOUNT FROM T WHERE ID >= :K AS DATASET D;\n"
      "  EXECUTE STATEMENT 'SELECT NAME FROM T' AS DATASET D;\n"
      "  CLOSE DATASET D;\n"
      "  CLOSE DATASET NEVER_FILLED;\n"
      "  INSERT INTO LOG VALUES (1, 'done');\nEND;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  EXPECT_EQ(Notes(), "1|done");
}

// A cursor on DEFAULT read column by column, row by row, then closed.
TEST_F(BlockDatasetsTest, CursorsReadRowsThroughTheirHandles) {
  // Fetch takes the cursor, the target variable, From and Count, and returns the number of columns
  // copied. From 2 with Count NULL copies columns 2 to 4, so N is 3, V[0] is AMOUNT and the high
  // bound is 2. From 1 with Count 2147483647 copies the 4 columns left. From NULL starts at column
  // 0, and Count -1 takes all 5. A field name past the last column is NULL. Next returns 2 on the
  // second row, and the final 4 counts the uncommitted row. Closing returns NULL and sets C to
  // NULL as well.
  Run("INSERT INTO T (ID, NAME) VALUES (4, 'not committed');\n"
      "EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE C VARIANT; DECLARE VARIABLE V VARIANT; DECLARE VARIABLE N INTEGER;\n"
      "DECLARE VARIABLE S VARCHAR(200);\n"
      "BEGIN\n"
      "  C = vlmc_cr_OpenCursor(NULL, 'SELECT ID, NAME, AMOUNT, D, FLAG FROM T ORDER BY ID');\n"
      "  V = vlmc_cr_FieldName(C, 5); IF (V IS NULL) THEN V = 'none';\n"
      "  S = vlmc_cr_FieldCount(C) || ':' || vlmc_cr_FieldName(C, 0) || ':' || vlmc_cr_FieldName(C, 4) || ':' || V;\n"
      "  INSERT INTO LOG VALUES (1, :S);\n"
      "  N = vlmc_cr_Fetch(C, V, 2, NULL);\n"
      "  S = N || ':' || V[0] || ',' || V[2] || ',' || V['AMOUNT'] || ',' || V['flag'] || ',' || vlmc_High(V);\n"
      "  INSERT INTO LOG VALUES (2, :S);\n"
      "  N = vlmc_cr_Fetch(C, V, 3, 100); S = N || ':' || V['D'] || ',' || V[1];\n"
      "  INSERT INTO LOG VALUES (3, :S);\n"
      "  N = vlmc_cr_Fetch(C, V, 1, 2147483647); S = N || ':' || V[0] || ',' || V['FLAG'];\n"
      "  INSERT INTO LOG VALUES (4, :S);\n"
      "  N = vlmc_cr_Fetch(C, V, NULL, -1); S = N || ':' || V['ID'] || ',' || V['NAME'] || ',' || V[4];\n"
      "  INSERT INTO LOG VALUES (5, :S);\n"
      "  N = vlmc_cr_Fetch(C, V, 7, NULL); S = N || ':' || vlmc_High(V);\n"
      "  INSERT INTO LOG VALUES (6, :S);\n"
      "  S = vlmc_cr_FieldValue(C, 'name') || ',' || vlmc_cr_FieldValue(C, 2) || ',' || vlmc_cr_Eof(C);\n"
      "  INSERT INTO LOG VALUES (7, :S);\n"
      "  N = vlmc_cr_Next(C); S = N || ':' || vlmc_cr_FieldValue(C, 1);\n"
      "  INSERT INTO LOG VALUES (8, :S);\n"
      "  WHILE (vlmc_cr_Eof(C) = FALSE) DO N = vlmc_cr_Next(C);\n"
      "  S = N || ':' || vlmc_cr_Eof(C);\n"
      "  INSERT INTO LOG VALUES (9, :S);\n"
      "  V = vlmc_cr_CloseCursor(C); IF (V IS NULL AND C IS NULL) THEN S = 'closed'; ELSE S = 'open';\n"
      "  INSERT INTO LOG VALUES (10, :S);\n"
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  // Columns from 2 on keyed by their names; a Count beyond the row copies
  // what there is, also when From + Count passes 32 bits; a From beyond the
  // row copies nothing; the script's own uncommitted row is read on DEFAULT.
  EXPECT_EQ(Notes(),
            "1|5:ID:FLAG:none\n"
            "2|3:1.5,True,1.5,True,2\n"
            "3|2:2024-02-29 13:14:15,True\n"
            "4|4:first,True\n"
            "5|5:1,first,True\n"
            "6|0:0\n"
            "7|first,1.5,False\n"
            "8|2:O'Neil\n"
            "9|4:True\n"
            "10|closed");
}

// Every value that names no live cursor of the running block is refused
// before anything is read; the block ends with the error.
TEST_F(BlockDatasetsTest, ValuesThatAreNoCursorOfTheBlockAreRefused) {
  const char* calls[] = {
      "vlmc_cr_Next(12345)",
      "vlmc_cr_Eof(NULL)",
      "vlmc_cr_FieldCount('x')",
      "vlmc_cr_FieldName(0, 0)",
      "vlmc_cr_FieldValue(-1, 'ID')",
      "vlmc_cr_Fetch(vlmc_GetGlobalVar('cursor', 0), V, NULL, NULL)",
      "vlmc_cr_CloseCursor(C)",
      "vlmc_cr_CloseCursor(vlmc_cr_CloseCursor(C))",
  };
  // A cursor of a block that is gone.
  Run("EXECUTE VLMBLOCK AS BEGIN vlmc_SetGlobalVar('cursor', vlmc_cr_OpenCursor(NULL, 'SELECT ID FROM T')); END;\n");
  for (const char* call : calls) {
    Log() = TCallbackLog();
    // C is opened and closed first, so the entries that use it pass a cursor that is already
    // closed. The first note survives the error because COMMIT still runs after the failed block.
    Run(std::string("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT = 1; DECLARE VARIABLE V VARIANT; BEGIN\n") +
        "  C = vlmc_cr_OpenCursor(NULL, 'SELECT ID FROM T'); vlmc_cr_CloseCursor(C);\n"
        "  INSERT INTO LOG VALUES (1, 'before');\n"
        "  V = " + call + ";\n"
        "  INSERT INTO LOG VALUES (2, 'never');\nEND;\nCOMMIT;\n");
    const Lines errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 1u) << call;
    EXPECT_TRUE(EndsStr("\tWrong value specified as SQL cursor", errors[0])) << errors[0];
    EXPECT_EQ(Notes(), "1|before") << call;
    Run("DELETE FROM LOG;\nCOMMIT;\n");
  }
  // A global variable outlives the block that set it, so the test frees it itself.
  Run("EXECUTE VLMBLOCK AS BEGIN vlmc_FreeGlobalVar('cursor'); END;\n");
}

TEST_F(BlockDatasetsTest, CursorFailuresTakeTheBlockErrorPath) {
  // An empty Message means that no error may be reported, either because the block handled the
  // failure or because nothing failed. Otherwise exactly one error must contain the text.
  const struct {
    const char* Body;
    const char* Message;
    const char* Notes;
  } cases[] = {
      {"C = vlmc_cr_OpenCursor(NULL, 'SELECT NOPE FROM T');", "Column unknown", ""},
      {"TRY C = vlmc_cr_OpenCursor(NULL, 'SELECT NOPE FROM T'); EXCEPT S = vlmc_err_SQLCode();"
       " INSERT INTO LOG VALUES (1, :S); END",
       "", "1|-206"},
      {"TRY vlmc_cr_Eof(7); EXCEPT S = vlmc_GetLastError(); INSERT INTO LOG VALUES (1, :S); END", "",
       "1|Wrong value specified as SQL cursor"},
      {"C = vlmc_cr_OpenCursor(NULL, 'SELECT ID FROM T'); vlmc_cr_Fetch(C, 5, NULL, NULL);",
       "Values must be written as a variable", ""},
      {"C = vlmc_cr_OpenCursor(NULL, 'SELECT ID FROM T'); S = vlmc_cr_FieldValue(C, 'NOPE');", "NOPE", ""},
      // A declared cursor opens on the current connection with the
      // block's variables as its parameters.
      {"OPEN CR; INSERT INTO LOG VALUES (1, 'opened');", "", "1|opened"},
      {"OPEN BAD;", "Column unknown", ""},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    // BAD is declared in every case, but only the one that opens it fails: a declared select is
    // not checked before OPEN.
    Run(std::string("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE S VARCHAR(100);\n"
                    "DECLARE VARIABLE K INTEGER = 2;\n"
                    "DECLARE CR CURSOR FOR (SELECT ID FROM T WHERE ID > :K);\n"
                    "DECLARE BAD CURSOR FOR (SELECT NOPE FROM T);\nBEGIN\n") +
        c.Body + "\nEND;\nCOMMIT;\n");
    const Lines errors = Log().Of("ERROR");
    if (*c.Message) {
      ASSERT_EQ(errors.size(), 1u) << c.Body;
      EXPECT_NE(errors[0].find(c.Message), std::string::npos) << errors[0];
    } else {
      EXPECT_TRUE(errors.empty()) << c.Body << ::testing::PrintToString(errors);
    }
    EXPECT_EQ(Notes(), c.Notes) << c.Body;
    // Notes are compared as a whole, so rows left from one case would break the next.
    Run("DELETE FROM LOG;\nCOMMIT;\n");
  }
}

}  // namespace
}  // namespace quaver::test
