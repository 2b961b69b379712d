// The data step: INSERT and REINSERT statements, commit lines, blob side
// files and their references, size limits and roll-over, and failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"
#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Runs the extractor's data step against fresh Firebird databases and compares the scripts and
// blob files it leaves on disk with exact text. Each test creates its tables with Build, sets
// options on the fixture's Extractor and starts it through Rows, Run or Extract. Rows replaces the
// table selection but leaves the other settings alone, so a later run in the same test inherits
// the limits, formats and handlers set before it. Script text goes to out.sql and blob bytes to
// out.lob beside it, with numbered parts such as out.0001.sql once the size limit is reached.
int Count(const std::string& text, const std::string& piece) {
  int count = 0;
  // Steps past the whole match, so overlapping matches count once. The piece must not be empty: an
  // empty one matches at the same place again and the loop would not end.
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// The text from the first INSERT on.
std::string DataPart(const std::string& script) {
  // Whatever the script writes before its first row is cut off, so an equality check on the result
  // says nothing about those lines. A script without rows gives an empty string.
  const size_t at = script.find("INSERT INTO");
  return at == std::string::npos ? "" : script.substr(at);
}

class DataTest : public ExtractTest {
 protected:
  DataTest() {
    // Assigned, not added with |=, so the data bit is the one option set and the exact comparisons
    // below see no other statements.
    Extractor.Options = ExtractOptionBit(eopExtractData);
    Extractor.DDLOnly = true;
  }

  std::string Rows(const std::string& table) {
    // Drops the table of the previous call; without this a second Rows in one test would write
    // both tables. The name added here stays selected after the call.
    Extractor.ClearObjectNames(eoData);
    Extractor.AddObjectName(eoData, table);
    return Run();
  }

  void AddRows(const std::string& table, int count) {
    for (int i = 1; i <= count; ++i) ExecSQL("INSERT INTO " + table + " VALUES (" + std::to_string(i) + ")");
  }
};

TEST_F(DataTest, RowsAreInsertStatementsWithExactValues) {
  Build(
      "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20), NOTE BLOB);\n"
      "CREATE TABLE M (A NUMERIC(9,2), B NUMERIC(4,1), C NUMERIC(18,4), D DOUBLE PRECISION, E DATE, F TIME,\n"
      "  G TIMESTAMP, H BOOLEAN, I BIGINT);\n"
      "INSERT INTO T VALUES (1, 'O''Brien', NULL);\n"
      "INSERT INTO M VALUES (12.50, -12.5, 922337203685477.5807, 0.1, '2009-01-05', '23:59:59.9999',\n"
      "  '0045-01-05 13:14:15.1234', TRUE, -9223372036854775808);\n");
  // NOTE is a blob column, but its one value is NULL, so no SET BLOBFILE line comes before the
  // row.
  EXPECT_EQ(Rows("T"), "INSERT INTO T (ID, NAME, NOTE) VALUES (1, 'O''Brien', NULL);\r\n\r\nCOMMIT WORK;\r\n\r\n");
  EXPECT_EQ(DataPart(Rows("M")),
            "INSERT INTO M (A, B, C, D, E, F, G, H, I) VALUES (12.5, -12.5, 922337203685477.5807, 0.1, "
            "'5-JAN-2009', '23:59:59.9999', '5-JAN-0045 13:14:15.1234', TRUE, -9223372036854775808);\r\n"
            "\r\nCOMMIT WORK;\r\n\r\n");
}

TEST_F(DataTest, DatesFollowTheFormatsTheCallerGives) {
  Build("CREATE TABLE T (D DATE, S TIMESTAMP);\nINSERT INTO T VALUES ('2009-01-05', '2009-01-05 07:08:09');\n");
  // Day 5 and month 1 differ, so a swapped order would show. Without a picture from the caller,
  // the time part carries four fraction digits.
  EXPECT_NE(Rows("T").find("VALUES ('5-JAN-2009', '5-JAN-2009 07:08:09.0000');"), std::string::npos);
  // The blanks around the picture must not reach the quoted value.
  Extractor.SetDateFormat(" yyyy-mm-dd ");
  Extractor.SetDateTimeFormat("dd.mm.yyyy hh:nn");
  // The picture stops at nn, the minutes, so the seconds (09) are dropped and no fraction is
  // added.
  EXPECT_NE(Rows("T").find("VALUES ('2009-01-05', '05.01.2009 07:08');"), std::string::npos);
  // A picture that ends in the seconds keeps their fraction.
  Extractor.SetDateTimeFormat("yyyy-mm-dd hh:nn:ss");
  EXPECT_NE(Rows("T").find("VALUES ('2009-01-05', '2009-01-05 07:08:09.0000');"), std::string::npos);
}

// The server keeps no table of computed columns alone: the column list
// leaves only computed ones.
TEST_F(DataTest, TablesWithoutDataColumnsGiveNothing) {
  Build(
      "CREATE TABLE C (A INTEGER, B COMPUTED BY (A * 2), D COMPUTED BY (A * 3));\nINSERT INTO C VALUES (1);\n"
      "CREATE TABLE B (X BLOB, Y BLOB SUB_TYPE TEXT);\n"
      "INSERT INTO B VALUES ('x', 'y');\n");
  // Without blobs table B has no column left to write, as both of its columns are blobs.
  Extractor.ExtractBlobs = false;
  // An entry is a table name, an equals sign and the columns to keep. It picks the two computed
  // columns of C and leaves out A, the one that holds stored data.
  Extractor.DataTableFields.Add("C=B, d");
  int events = 0;
  // Counts announcements: a table with nothing to write must not be announced to the caller
  // either, so the count has to stay 0 over the three runs.
  Extractor.OnBeforeExtractData = [&](TExtractObject, const std::string&) { ++events; };
  EXPECT_EQ(Rows("C"), "");
  EXPECT_EQ(Rows("B"), "");
  const fs::path split = Dir.Path() / "split";
  fs::create_directories(split);
  Extractor.SeparateFiles = true;
  Extractor.SetOutputDirectory(split.string());
  // B is still selected from the Rows call above, so this run covers both tables.
  Extractor.AddObjectName(eoData, "C");
  Extractor.Extract();
  EXPECT_FALSE(fs::exists(split / "B.sql"));
  EXPECT_FALSE(fs::exists(split / "C.sql"));
  EXPECT_EQ(events, 0);
}

TEST_F(DataTest, CommitLinesFollowTheRowCount) {
  Build("CREATE TABLE FIVE (ID INTEGER);\nCREATE TABLE FOUR (ID INTEGER);\n");
  AddRows("FIVE", 5);
  AddRows("FOUR", 4);
  Extractor.CommitAfter = 2;
  // The last field lists how many rows had been written at each COMMIT. With 2, five rows commit
  // after 2, 4 and once more for the odd row 5. Four rows commit after 2 and 4 with no second
  // COMMIT at the end, and 0 turns the commit lines off.
  const struct {
    const char* table;
    int32_t commitAfter;
    std::vector<size_t> commitsAfterRows;
  } cases[] = {{"FIVE", 2, {2, 4, 5}}, {"FOUR", 2, {2, 4}}, {"FIVE", 0, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.commitAfter));
    Extractor.CommitAfter = c.commitAfter;
    const std::string script = Rows(c.table);
    std::vector<size_t> commits;
    size_t rows = 0;
    // Walks the script line by line and needs CRLF after the last line too, as the next start is
    // computed from the place where it was found.
    for (size_t at = 0; at < script.size();) {
      const size_t line = script.find("\r\n", at);
      const std::string text = script.substr(at, line - at);
      // rfind with position 0 tests for a prefix, so INSERT inside a line does not count.
      if (text.rfind("INSERT", 0) == 0) ++rows;
      if (text == "COMMIT WORK;") commits.push_back(rows);
      at = line + 2;
    }
    EXPECT_EQ(commits, c.commitsAfterRows) << script;
  }
}

TEST_F(DataTest, ReinsertFollowsTheFirstRowOfEachTableAndPart) {
  Build("CREATE TABLE A (ID INTEGER, T VARCHAR(1000));\nCREATE TABLE B (ID INTEGER);\n");
  const std::string text(900, 'x');
  // A row takes roughly 920 bytes of script, so 1500 rows make about 1.4 million bytes: more than
  // one part of 1,000,000, less than two.
  for (int i = 1; i <= 1500; ++i) ExecSQL("INSERT INTO A VALUES (" + std::to_string(i) + ", '" + text + "')");
  AddRows("B", 3);
  Extractor.Options |= ExtractOptionBit(eopUseReinsert);
  Extractor.AddObjectName(eoData, "A");
  Extractor.AddObjectName(eoData, "B");
  Extractor.MaxFileSize = 1;
  // Switches off the commits counted by rows; the COMMIT found at the end of the first part below
  // therefore comes from the roll-over.
  Extractor.CommitAfter = 0;
  Run();
  const std::string first = ReadFile(OutputPath);
  const std::string second = ReadFile(Dir.File("out.0001.sql"));
  EXPECT_EQ(Count(first, "INSERT INTO A "), 1);
  // REINSERT repeats the table and columns of the INSERT before it, so a new part has to open with
  // a full INSERT to be runnable by itself.
  EXPECT_EQ(second.find("INSERT INTO A (ID, T) VALUES ("), 0u) << second.substr(0, 100);
  // Of the 1500 rows of A, two are full INSERTs, one in each part. B adds its rows 2 and 3, which
  // gives 1500 again.
  EXPECT_EQ(Count(first + second, "REINSERT ("), 1500 - 2 + 2);
  EXPECT_EQ(Count(second, "INSERT INTO B (ID) VALUES (1);\r\nREINSERT (2);\r\nREINSERT (3);\r\n"), 1);
  // Each part ends with a commit and stays within the limit.
  EXPECT_EQ(first.substr(first.size() - 18), "\r\nCOMMIT WORK;\r\n\r\n");
  EXPECT_LE(first.size(), 1000000u);
}

TEST_F(DataTest, BlobReferencesGiveOffsetAndLength) {
  Build("CREATE TABLE T (ID INTEGER, B BLOB);\n");
  InsertBlob("T", 1, "0123456789");
  InsertBlob("T", 2, "");
  ExecSQL("INSERT INTO T VALUES (3, NULL)");
  const std::string script = Rows("T");
  // A reference is :h, the offset, an underscore and the length, both in hexadecimal. The ten
  // bytes of row 1 give h0_A. The empty blob of row 2 starts where they end, at offset 10 with
  // length 0, so hA_0, and remains distinct from the NULL of row 3.
  EXPECT_EQ(script,
            "\r\nSET BLOBFILE " + QuotedStr(Dir.File("out.lob")) +
                ";\r\n\r\nINSERT INTO T (ID, B) VALUES (1, :h0_A);\r\nINSERT INTO T (ID, B) VALUES (2, :hA_0);\r\n"
                "INSERT INTO T (ID, B) VALUES (3, NULL);\r\n\r\nCOMMIT WORK;\r\n\r\n");
  EXPECT_EQ(ReadFile(Dir.File("out.lob")), "0123456789");
}

TEST_F(DataTest, BlobFilesRollOverAtTheSizeLimit) {
  Build("CREATE TABLE T (ID INTEGER, B BLOB);\nCREATE TABLE BIG (ID INTEGER, B BLOB);\n");
  InsertBlob("T", 1, std::string(200000, 'a'));
  InsertBlob("T", 2, std::string(1500000, 'b'));
  InsertBlob("T", 3, "c");
  InsertBlob("BIG", 1, std::string(1200000, 'd'));
  // The limit is counted in units of 1,000,000 bytes and holds for blob files as well as for
  // scripts.
  Extractor.MaxFileSize = 1;
  const std::string script = Rows("T");
  EXPECT_EQ(ReadFile(Dir.File("out.lob")), std::string(200000, 'a'));
  // 200,000 + 1,500,000 bytes would pass the limit, so the second blob opens a new file. It is
  // longer than the limit itself but is not cut; the one byte of row 3 then needs a third file.
  EXPECT_EQ(ReadFile(Dir.File("out.0001.lob")), std::string(1500000, 'b'));
  EXPECT_EQ(ReadFile(Dir.File("out.0002.lob")), "c");
  // Offsets start again at 0 in the new file, so the SET BLOBFILE line must stand before the row
  // that uses it. 30D40 is 200,000 and 16E360 is 1,500,000.
  EXPECT_NE(script.find("VALUES (1, :h0_30D40);\r\n\r\n\r\nSET BLOBFILE " + QuotedStr(Dir.File("out.0001.lob")) +
                        ";\r\n\r\nINSERT INTO T (ID, B) VALUES (2, :h0_16E360);"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("SET BLOBFILE " + QuotedStr(Dir.File("out.0002.lob")) +
                        ";\r\n\r\nINSERT INTO T (ID, B) VALUES (3, :h0_1);"),
            std::string::npos);
  // A first blob over the limit leaves the first file empty.
  const std::string big = Rows("BIG");
  // The second run starts its numbering afresh and replaces the 200,000 bytes the first run left
  // in out.lob.
  EXPECT_EQ(fs::file_size(Dir.File("out.lob")), 0u);
  EXPECT_EQ(fs::file_size(Dir.File("out.0001.lob")), 1200000u);
  // One line names the empty first file and one the file that took the blob.
  EXPECT_EQ(Count(big, "SET BLOBFILE"), 2);
  EXPECT_NE(big.find("VALUES (1, :h0_124F80);"), std::string::npos);
}

// The statement after a SET BLOBFILE line reads every blob from the new
// file, also the row's blob that was written before the roll-over.
TEST_F(DataTest, ARowKeepsItsBlobsInOneFile) {
  Build("CREATE TABLE T (ID INTEGER, A BLOB, B BLOB);\n");
  // Filled by parameters because InsertBlob handles one blob column and this row needs two.
  TFIBQuery insert;
  insert.SetTransaction(&Transaction);
  insert.SetSQL("INSERT INTO T VALUES (1, :A, :B)");
  insert.Prepare();
  insert.ParamByName("A").SetString("small");
  insert.ParamByName("B").SetString(std::string(1200000, 'b'));
  insert.ExecQuery();
  Transaction.CommitRetaining();
  Extractor.MaxFileSize = 1;
  // The replay below starts from an empty database, so the script must create T as well as fill
  // it.
  Extractor.AddObjectName(eoTables, "T");
  // A goes first and fits, then B forces the roll-over. In the new file B lies at offset 0 with
  // 124F80 (1,200,000) bytes, and A is written again behind it, at offset 124F80 with length 5.
  EXPECT_NE(Rows("T").find("SET BLOBFILE " + QuotedStr(Dir.File("out.0001.lob")) +
                           ";\r\n\r\nINSERT INTO T (ID, A, B) VALUES (1, :h124F80_5, :h0_124F80);"),
            std::string::npos);
  EXPECT_EQ(ReadFile(Dir.File("out.0001.lob")), std::string(1200000, 'b') + "small");
  const std::string target = RunIntoFreshDatabase(OutputPath);
  EXPECT_EQ(ExactRows(target, "T"), "[1]|[small]|[" + std::string(1200000, 'b') + "]\n");
}

TEST_F(DataTest, ParentsComeBeforeChildrenAndConditionsRestrictRows) {
  Build(
      "CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY);\n"
      "CREATE TABLE CHILD (ID INTEGER, P INTEGER REFERENCES PARENT (ID));\n"
      "INSERT INTO PARENT VALUES (1);\nINSERT INTO PARENT VALUES (2);\nINSERT INTO CHILD VALUES (7, 1);\n");
  // Selected child first on purpose: the foreign key, not the order of selection, decides what is
  // written first.
  Extractor.AddObjectName(eoData, "CHILD");
  Extractor.AddObjectName(eoData, "PARENT");
  // The entry carries the WHERE keyword itself. It restricts PARENT alone; the CHILD row pointing
  // at parent 1 is still written.
  Extractor.WhereClauses.Add("PARENT=WHERE ID > 1");
  const std::string script = Run();
  EXPECT_EQ(script,
            "INSERT INTO PARENT (ID) VALUES (2);\r\n\r\nCOMMIT WORK;\r\n\r\n"
            "INSERT INTO CHILD (ID, P) VALUES (7, 1);\r\n\r\nCOMMIT WORK;\r\n\r\n");
}

TEST_F(DataTest, NamesWithQuotesAndSeparatorsStaySafe) {
  Build("CREATE TABLE \"It's\" (ID INTEGER);\nCREATE TABLE \"a/..\" (ID INTEGER);\nCREATE TABLE \"..\" (ID INTEGER);\n"
        "INSERT INTO \"It's\" VALUES (1);\nINSERT INTO \"a/..\" VALUES (2);\nINSERT INTO \"..\" VALUES (3);\n");
  // An apostrophe needs no doubling inside a double-quoted identifier.
  EXPECT_EQ(Rows("It's"), "INSERT INTO \"It's\" (ID) VALUES (1);\r\n\r\nCOMMIT WORK;\r\n\r\n");
  const fs::path split = Dir.Path() / "split";
  fs::create_directories(split);
  Extractor.SeparateFiles = true;
  Extractor.SetOutputDirectory(split.string());
  Extractor.AddObjectName(eoData, "a/..");
  Extractor.AddObjectName(eoData, "..");
  Extractor.Extract();
  // The slash becomes an underscore, which gives a_.. and then the extension. A name made up of
  // dots alone has them replaced too, so the next file is __.sql and not a path to the parent
  // directory.
  EXPECT_EQ(ReadFile(split / "a_...sql"), "INSERT INTO \"a/..\" (ID) VALUES (2);\r\n\r\nCOMMIT WORK;\r\n\r\n");
  EXPECT_EQ(ReadFile(split / "__.sql"), "INSERT INTO \"..\" (ID) VALUES (3);\r\n\r\nCOMMIT WORK;\r\n\r\n");
}

TEST_F(DataTest, FailingSelectsAreReportedOrRaised) {
  Build("CREATE TABLE A (ID INTEGER);\nCREATE TABLE B (ID INTEGER);\nINSERT INTO A VALUES (1);\n"
        "INSERT INTO B VALUES (2);\n");
  Extractor.AddObjectName(eoData, "A");
  Extractor.AddObjectName(eoData, "B");
  Extractor.WhereClauses.Add("A=WHERE NO_SUCH_COLUMN = 1");
  std::vector<std::string> errors;
  // The kind is recorded as its number, 9 for a failed data select, and the message is cut to 20
  // characters because just the kind and name are checked.
  Extractor.OnError = [&](TExtractObject kind, const std::string& name, const std::string& message) {
    errors.push_back(std::to_string(kind) + " " + name + " " + message.substr(0, 20));
  };
  EXPECT_EQ(Run(), "INSERT INTO B (ID) VALUES (2);\r\n\r\nCOMMIT WORK;\r\n\r\n");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("9 A ", 0), 0u) << errors[0];

  // Without OnError the failure ends the run, every file closed.
  Extractor.OnError = nullptr;
  Extractor.ClearObjectNames(eoData);
  // B now comes first, so its rows are already written when the select on A fails; the file must
  // still hold them complete with their commit.
  Extractor.AddObjectName(eoData, "B");
  Extractor.AddObjectName(eoData, "A");
  EXPECT_THROW(Extractor.Extract(), EFIBError);
  EXPECT_EQ(ReadFile(OutputPath), "INSERT INTO B (ID) VALUES (2);\r\n\r\nCOMMIT WORK;\r\n\r\n");
  // The separators live outside the extractor, so a run ended by an exception must leave them as
  // they were for the code that formats values next.
  EXPECT_EQ(FormatSettings.DecimalSeparator, DefaultFormatSettings().DecimalSeparator);
  EXPECT_EQ(FormatSettings.DateSeparator, DefaultFormatSettings().DateSeparator);
  fs::remove(OutputPath);  // closed: the run keeps no handle
}

TEST_F(DataTest, FilesThatCannotBeMadeRaise) {
  Build("CREATE TABLE T (ID INTEGER, B BLOB);\n");
  InsertBlob("T", 1, std::string(600000, 'a'));
  InsertBlob("T", 2, std::string(600000, 'b'));
  Extractor.AddObjectName(eoData, "T");
  // The blob side file's place is taken by a directory.
  fs::create_directories(Dir.File("out.lob"));
  EXPECT_THROW(Extractor.Extract(), EFCreateError);
  fs::remove(Dir.File("out.lob"));
  // The roll-over's next part cannot be made: nothing goes into the closed file.
  fs::create_directories(Dir.File("out.0001.lob"));
  // Each blob fits by itself, but 600,000 + 600,000 bytes pass the limit, so row 2 needs
  // out.0001.lob, whose name a directory now holds.
  Extractor.MaxFileSize = 1;
  EXPECT_THROW(Extractor.Extract(), EFCreateError);
  EXPECT_EQ(ReadFile(Dir.File("out.lob")), std::string(600000, 'a'));
  EXPECT_NE(ReadFile(OutputPath).find("VALUES (1, :h0_927C0);"), std::string::npos);
  // The INSERT of row 2 must be missing, since its blob was stored nowhere and a reference to it
  // would point at nothing. Row 1 stays, with 927C0 for 600,000 bytes.
  EXPECT_EQ(ReadFile(OutputPath).find("VALUES (2"), std::string::npos);
  // A split run's data file whose place is taken.
  Extractor.MaxFileSize = 0;
  Extractor.SeparateFiles = true;
  const fs::path split = Dir.Path() / "split";
  fs::create_directories(split / "T.sql");
  Extractor.SetOutputDirectory(split.string());
  EXPECT_THROW(Extractor.Extract(), EFCreateError);
  // The start file is made before the table's data file, so it remains after the failure.
  EXPECT_TRUE(fs::exists(split / "_vlm$start_.sql"));
}

}  // namespace
}  // namespace quaver::test
