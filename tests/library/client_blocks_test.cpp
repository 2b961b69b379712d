// Client blocks (EXECUTE VLMBLOCK) run from scripts: control flow, errors,
// nested blocks, progress messages and the rows SUSPEND writes to the
// OUTPUT file, read back with INPUT into the database.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Runs block scripts against a database created for the test and checks the traces they leave: the
// callback log, the OUTPUT file and the tables. A test calls Run, or RowsOf when its block returns
// the columns N, S and A, and then compares the log through BlockReports or Log().Of. Tests that
// loop over several scripts replace the log before each one, so that a case is judged by its own
// lines.
class ClientBlocksTest : public LibraryTest {
 protected:
  // Dir comes from the base class, so it is ready when Path is built from it, and Path is set
  // before the body creates the database there.
  ClientBlocksTest() : Path(Dir.File("blocks.fdb")) { CreateTestDatabase(Path); }

  // A failed ASSERT_EQ leaves just this function, not the calling test: without a connection the
  // script is skipped, but the test's later checks still run and fail on their own.
  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // The block's rows land in R through an OUTPUT data script.
  std::string RowsOf(const std::string& block) {
    const std::string rows = Dir.File("rows.sql");
    // The block is pasted in front of the bare OUTPUT, so its text must end with its own semicolon
    // and line break. That bare OUTPUT ends the redirection before INPUT runs the same file as a
    // script.
    Run("CREATE TABLE R (N INTEGER, S VARCHAR(40), A NUMERIC(18,4));\n"
        "OUTPUT '" + rows + "' ASINSERT INTO R;\n" + block + "OUTPUT;\nINPUT '" + rows + "';\nCOMMIT;\n");
    // Rows come back sorted by N, not in the order of SUSPEND, so a block needs distinct N values
    // for a fixed result. NULL reads as an empty column: a row without A is "1|loop|".
    return QueryRows(Path, "SELECT N, S, A FROM R ORDER BY N");
  }

  // The before and after reports of the script's block statements.
  static Lines BlockReports() {
    Lines reports;
    // The loop relies on Outline() giving one entry per logged line in the same order: the index
    // looks up the statement's text in the full line and takes the short form from the outline.
    const Lines outline = Log().Outline();
    for (size_t i = 0; i < outline.size(); ++i) {
      const bool block = Log().Lines[i].find("\tEXECUTE VLMBLOCK") != std::string::npos;
      // An error line is kept whichever statement it belongs to, while other lines need the
      // block's text after a tab. rfind with position 0 is a prefix test.
      if (block || outline[i].rfind("ERROR", 0) == 0) reports.push_back(outline[i]);
    }
    return reports;
  }

  std::string Path;
};

TEST_F(ClientBlocksTest, ControlFlowRowsReachTheTableThroughTheDataScript) {
  // N tells which step produced a row. The loop skips 2 and stops at 5, leaving 1, 3 and 4. ARR is
  // set at 1 and 3, so 40 + K gives 41 and 43. EXIT still runs both FINALLY parts (50, 51). A row
  // 99 would mean that WHILE (NULL) was entered, a row 98 that EXIT did not leave the block.
  const std::string rows = RowsOf(
      "EXECUTE VLMBLOCK RETURNS (N INTEGER, S VARCHAR(40), A NUMERIC(18,4))\n"
      "AS\n"
      "DECLARE VARIABLE I INTEGER;\n"
      "DECLARE VARIABLE K INTEGER;\n"
      "DECLARE VARIABLE X VARIANT;\n"
      "DECLARE VARIABLE ARR VARIANT;\n"
      "BEGIN\n"
      "  FOR I = 1 TO 6 DO\n"
      "  BEGIN\n"
      "    IF (I = 2) THEN CONTINUE;\n"
      "    IF (I = 5) THEN BREAK;\n"
      "    N = I; S = 'loop'; SUSPEND;\n"
      "  END\n"
      "  N = 10; S = 'O''Brien'; SUSPEND;\n"
      "  N = 11; S = NULL; A = '12345678901234.5678'; SUSPEND;\n"
      "  A = NULL;\n"
      "  TRY\n"
      "    EXCEPTION E 'boom';\n"
      "  EXCEPT\n"
      "    N = 20; S = vlmc_err_Name() || ':' || vlmc_GetLastError(); SUSPEND;\n"
      "  END\n"
      "  TRY\n"
      "    TRY\n"
      "      EXCEPTION E2 'inner';\n"
      "    FINALLY\n"
      "      N = 30; S = 'finally'; SUSPEND;\n"
      "    END\n"
      "  EXCEPT\n"
      "    N = 31; S = vlmc_GetLastError(); SUSPEND;\n"
      "  END\n"
      "  ARR[1] = 'one'; ARR[3] = 'three';\n"
      "  FOREACH (ARR AS X INDEX K SKIP NULLS) DO\n"
      "  BEGIN\n"
      "    N = 40 + K; S = X; SUSPEND;\n"
      "  END\n"
      "  WHILE (NULL) DO\n"
      "  BEGIN\n"
      "    N = 99; SUSPEND;\n"
      "  END\n"
      "  TRY\n"
      "    TRY\n"
      "      EXIT;\n"
      "    FINALLY\n"
      "      N = 50; S = 'inner finally'; SUSPEND;\n"
      "    END\n"
      "  FINALLY\n"
      "    N = 51; S = 'outer finally'; SUSPEND;\n"
      "  END\n"
      "  N = 98; SUSPEND;\n"
      "END;\n");
  // Row 11 needs all 18 digits of NUMERIC(18,4). Near that size neighbouring doubles lie about
  // 0.002 apart, so a trip through floating point would turn .5678 into .5684.
  EXPECT_EQ(rows,
            "1|loop|\n3|loop|\n4|loop|\n10|O'Brien|\n11||12345678901234.5678\n20|E:boom|\n30|finally|\n"
            "31|inner|\n41|one|\n43|three|\n50|inner finally|\n51|outer finally|");
  // The block raises two exceptions but handles both, so neither may reach the error callback.
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Lines);
  const std::string script = ReadFile(Dir.File("rows.sql"));
  // Twelve rows are too few for a commit in between, so one commit follows the data.
  // BlobRowsAndLongRunsReadBackWithInput has the case with several.
  size_t commits = 0;
  for (size_t at = script.find("COMMIT WORK;"); at != std::string::npos; at = script.find("COMMIT WORK;", at + 1))
    ++commits;
  EXPECT_EQ(commits, 1u);
  // The quote has to be doubled again on the way out and the unset A spelled as NULL, or INPUT
  // could not run the line.
  EXPECT_NE(script.find("INSERT INTO R (N, S, A) VALUES (10, 'O''Brien', NULL);\r\n"), std::string::npos);
  EXPECT_NE(script.find("\r\n\r\nCOMMIT WORK;\r\n\r\n"), std::string::npos);
  // The INSERTs that INPUT runs do not carry the block's text, so they drop out here. The 1 marks
  // success; failed blocks end with 0.
  EXPECT_EQ(BlockReports(), (Lines{"BEFORE\tExecuting VLMBlock ...", "AFTER\t1"}));
}

TEST_F(ClientBlocksTest, NestedBlocksTakeArgumentsAndGiveResults) {
  // X doubles 21 to 42. Y gets an array and a record, adds 1 + 2 + 3 and joins the names into
  // "Ann/Rome", returned straight into N and S. Z is given new text inside the loop, so the second
  // turn must run that text (62) and not reuse the block parsed on the first (61). The exception
  // inside W reaches the outer EXCEPT under the name EVLMBlockError, with its message unchanged.
  const std::string rows = RowsOf(
      "EXECUTE VLMBLOCK RETURNS (N INTEGER, S VARCHAR(40), A NUMERIC(18,4))\n"
      "AS\n"
      "DECLARE VARIABLE X VARCHAR(200) = 'EXECUTE VLMBLOCK (P INTEGER) RETURNS (Q INTEGER) AS BEGIN Q = P * 2; END';\n"
      "DECLARE VARIABLE Y VARCHAR(400) = 'EXECUTE VLMBLOCK (ARR VARIANT, REC VARIANT) RETURNS (C INTEGER, T "
      "VARCHAR(40)) AS BEGIN C = ARR[0] + ARR[1] + ARR[2]; T = REC[''NAME''] || ''/'' || REC[''CITY'']; END';\n"
      "DECLARE VARIABLE Z VARCHAR(200) = 'EXECUTE VLMBLOCK RETURNS (V INTEGER) AS BEGIN V = 1; END';\n"
      "DECLARE VARIABLE W VARCHAR(200) = 'EXECUTE VLMBLOCK AS BEGIN EXCEPTION NESTED ''deep trouble''; END';\n"
      "DECLARE VARIABLE R INTEGER;\n"
      "DECLARE VARIABLE I INTEGER = 0;\n"
      "DECLARE VARIABLE ARR VARIANT;\n"
      "DECLARE VARIABLE REC VARIANT;\n"
      "BEGIN\n"
      "  EXECUTE VLMBLOCK X (21) RETURNING_VALUES R;\n"
      "  N = R; S = 'twice'; SUSPEND;\n"
      "  ARR[0] = 1; ARR[1] = 2; ARR[2] = 3; REC['NAME'] = 'Ann'; REC['CITY'] = 'Rome';\n"
      "  EXECUTE VLMBLOCK Y (ARR, REC) RETURNING_VALUES N, S;\n"
      "  SUSPEND;\n"
      "  WHILE (I < 2) DO\n"
      "  BEGIN\n"
      "    EXECUTE VLMBLOCK Z RETURNING_VALUES R;\n"
      "    N = 60 + R; S = 'turn'; SUSPEND;\n"
      "    Z = 'EXECUTE VLMBLOCK RETURNS (V INTEGER) AS BEGIN V = 2; END';\n"
      "    I = I + 1;\n"
      "  END\n"
      "  TRY\n"
      "    EXECUTE VLMBLOCK W;\n"
      "  EXCEPT\n"
      "    N = 70; S = vlmc_err_Name() || ':' || vlmc_err_Message(); SUSPEND;\n"
      "  END\n"
      "END;\n");
  EXPECT_EQ(rows, "6|Ann/Rome|\n42|twice|\n61|turn|\n62|turn|\n70|EVLMBlockError:deep trouble|");
  // Nested blocks are part of the statement that runs them and add no BEFORE or AFTER lines of
  // their own.
  EXPECT_EQ(BlockReports(), (Lines{"BEFORE\tExecuting VLMBlock ...", "AFTER\t1"}));
}

TEST_F(ClientBlocksTest, BlockErrorsBecomeOneScriptErrorEach) {
  // Reports holds the lines expected for the block alone. The case that passes (1, 2) to a block
  // with the single parameter P fails on the second value, whose index counted from zero is 1.
  const struct {
    const char* Block;
    Lines Reports;
    const char* Message;  // of the one error
  } cases[] = {
      // A syntax error: the parser's first message with the block's text;
      // nothing runs.
      {"EXECUTE VLMBLOCK AS BEGIN vlmc_Progress('never');\n"
       "CREATE CONNECTION C DBNAME 'x' PASSWORD 'secret'; X = ; END;\n",
       {"BEFORE\tExecuting VLMBlock ...",
        "ERROR\tEXECUTE VLMBLOCK AS BEGIN vlmc_Progress('never');\r\n"
        "CREATE CONNECTION C DBNAME 'x' PASSWORD '***'; X = ; END;",
        "AFTER\t0"},
       "Parsing error!"},
      {"EXECUTE VLMBLOCK AS BEGIN EXCEPTION E 'outside'; END;\n",
       {"BEFORE\tExecuting VLMBlock ...", "ERROR\tEXCEPTION 'outside'", "AFTER\t0"}, "outside"},
      {"EXECUTE VLMBLOCK AS BEGIN TRY EXCEPTION E 'again'; EXCEPT RAISE; END END;\n",
       {"BEFORE\tExecuting VLMBlock ...", "ERROR\tEXCEPTION 'again'", "AFTER\t0"}, "again"},
      {"EXECUTE VLMBLOCK AS DECLARE VARIABLE X VARCHAR(100) = 'EXECUTE VLMBLOCK (P INTEGER) AS BEGIN END';\n"
       "BEGIN EXECUTE VLMBLOCK X (1, 2); END;\n",
       {"BEFORE\tExecuting VLMBlock ...", "ERROR\tEXECUTE VLMBLOCK (1, 2)", "AFTER\t0"},
       "List index out of bounds (1)"},
      // The server's own message for a table it does not know.
      {"EXECUTE VLMBLOCK AS BEGIN INSERT INTO R VALUES (1); END;\n",
       {"BEFORE\tExecuting VLMBlock ...", "ERROR\tINSERT INTO R VALUES (1)", "AFTER\t0"}, "Table unknown"},
  };
  for (const auto& c : cases) {
    // All cases share one fixture, so without a new log the reports of earlier cases would be
    // compared too.
    Log() = TCallbackLog();
    Run(std::string(c.Block) + "vlmc_next;\n");
    // The statement after the block still runs (and fails on the server).
    Lines expected = c.Reports;
    // The follow-up statement shows up through its error alone, because BlockReports keeps error
    // lines of other statements but not their BEFORE and AFTER lines.
    expected.push_back("ERROR\tvlmc_next");
    EXPECT_EQ(BlockReports(), expected) << c.Block;
    // Stops here when there is no error, since the next line reads element 0.
    ASSERT_FALSE(Log().Of("ERROR").empty());
    EXPECT_NE(Log().Of("ERROR")[0].find(c.Message), std::string::npos) << Log().Of("ERROR")[0];
    // The first case has a valid vlmc_Progress call in front of its syntax error; a message here
    // would mean the block began to run before it was parsed to the end.
    EXPECT_TRUE(Log().Of("PROGRESS").empty()) << c.Block;
  }
}

// A built-in that fails is reported with the statement it is called in, as
// written; a failure without a built-in keeps the statement's kind text.
TEST_F(ClientBlocksTest, AFailingBuiltInIsReportedWithItsStatement) {
  const std::string none = Dir.File("none.txt");
  const std::string cannot = "Cannot open file " + none;
  const struct {
    const char* Body;
    const char* Text;
    std::string Message;
  } cases[] = {
      {"vlmc_LoadFromFile(F);", "vlmc_LoadFromFile(F)", cannot},
      {"vlmc_LoadFromFile(\n    F) ;", "vlmc_LoadFromFile(\r\n    F)", cannot},
      {"X = 'a' || vlmc_LoadFromFile(F);", "X = 'a' || vlmc_LoadFromFile(F)", cannot},
      {"X[vlmc_LoadFromFile(F)] = 1;", "X[vlmc_LoadFromFile(F)] = 1", cannot},
      {"IF (vlmc_Length(vlmc_LoadFromFile(F)) > 0) THEN X = 1;", "IF (vlmc_Length(vlmc_LoadFromFile(F)) > 0) THEN",
       cannot},
      {"WHILE (vlmc_LoadFromFile(F) = '') DO X = 1;", "WHILE (vlmc_LoadFromFile(F) = '') DO", cannot},
      {"FOR I = 1 TO vlmc_Length(vlmc_LoadFromFile(F)) DO X = 1;", "FOR I = 1 TO vlmc_Length(vlmc_LoadFromFile(F)) DO",
       cannot},
      {"FOR I = 1 TO 2 DO\n  BEGIN\n    vlmc_LoadFromFile(F || I);\n  END", "vlmc_LoadFromFile(F || I)", cannot + "1"},
      {"TRY\n    X = vlmc_LoadFromFile(F);\n  FINALLY\n    X = 1;\n  END", "X = vlmc_LoadFromFile(F)", cannot},
      {"vlmc_NoSuchThing(F);", "vlmc_NoSuchThing(F)", "Unknown function."},
      {"X = 1 / 0;", " 1 / 0", "Floating point division by zero"},
  };
  // The expected text leaves out the closing semicolon and the blank before it, and for IF, WHILE
  // and FOR it stops at THEN or DO, so the body is not repeated.
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE F VARIANT = '" + none +
        "';\nDECLARE VARIABLE X VARIANT; DECLARE VARIABLE I INTEGER;\nBEGIN\n  " + c.Body + "\nEND;\n");
    // Compares the whole list, so a failure passing through a loop or a FINALLY part must be
    // reported once, with the innermost statement.
    EXPECT_EQ(Log().Of("ERROR"), Lines{"ERROR\t" + std::string(c.Text) + "\t" + c.Message}) << c.Body;
  }
}

TEST_F(ClientBlocksTest, StopOnErrorEndsTheScriptAfterTheBlock) {
  Run("SET STOPONERROR;\n"
      "EXECUTE VLMBLOCK AS BEGIN EXCEPTION E 'stop'; vlmc_Progress('never'); END;\n"
      "CREATE TABLE NEVER (X INTEGER);\n");
  // The failed block still gets its AFTER line with 0; the script ends after that report, not in
  // the middle of it.
  EXPECT_EQ(BlockReports(), (Lines{"BEFORE\tExecuting VLMBlock ...", "ERROR\tEXCEPTION 'stop'", "AFTER\t0"}));
  EXPECT_TRUE(Log().Of("PROGRESS").empty());
  // The system table holds unquoted names in upper case. A count of 0 proves that the CREATE TABLE
  // did not run.
  EXPECT_EQ(QueryRows(Path, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NEVER'"), "0");
}

TEST_F(ClientBlocksTest, ProgressMessagesReachTheHostInOrder) {
  const std::string file = Dir.File("progress.sql");
  // Written before the run because the script's INPUT reads it; its message must come after those
  // of the block in front of it.
  WriteFile(file, "EXECUTE VLMBLOCK AS BEGIN vlmc_Progress('from file'); END;\n");
  Run("EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE X VARCHAR(100) = 'EXECUTE VLMBLOCK AS BEGIN vlmc_Progress(''nested''); END';\n"
      "BEGIN vlmc_Progress('one'); vlmc_Progress(NULL); EXECUTE VLMBLOCK X; vlmc_Progress(2); END;\n"
      "INPUT '" + file + "';\n"
      "EXECUTE VLMBLOCK OPTION NOPROGRESS AS BEGIN vlmc_Progress('silent'); END;\n");
  // NULL arrives as the text <NULL> and the number 2 as "2". The nested message sits between its
  // neighbours, and the NOPROGRESS block adds none.
  EXPECT_EQ(Log().Of("PROGRESS"),
            (Lines{"PROGRESS\tone", "PROGRESS\t<NULL>", "PROGRESS\tnested", "PROGRESS\t2", "PROGRESS\tfrom file"}));
  EXPECT_TRUE(Log().Of("ERROR").empty());
}

TEST_F(ClientBlocksTest, BlobRowsAndLongRunsReadBackWithInput) {
  const std::string rows = Dir.File("blobs.sql");
  // 1001 rows are two runs of 500 and one row more, so the last commit has to cover an unfinished
  // run.
  Run("CREATE TABLE B (N INTEGER, F DOUBLE PRECISION, L BLOB SUB_TYPE 0);\n"
      "OUTPUT '" + rows + "' ASINSERT INTO B;\n"
      "EXECUTE VLMBLOCK RETURNS (N INTEGER, F DOUBLE PRECISION, L BLOB SUB_TYPE 0) AS\n"
      "DECLARE VARIABLE I INTEGER;\n"
      "BEGIN FOR I = 1 TO 1001 DO BEGIN N = I; F = I / 8; L = 'blob ' || I; SUSPEND; END END;\n"
      "OUTPUT;\nINPUT '" + rows + "';\nCOMMIT;\n");
  // The message is evaluated just when the check fails, so reading element 0 does no harm on an
  // empty list.
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  // 1001 * 1002 / 2 is 501501, and an eighth of it is 62687.625. Eighths are exact in binary, so
  // the sum can be compared as text; whole-number division of I / 8 would give a smaller one.
  EXPECT_EQ(QueryRows(Path, "SELECT COUNT(*), SUM(N), SUM(F) FROM B"), "1001|501501|62687.625");
  EXPECT_EQ(QueryRows(Path, "SELECT CAST(L AS VARCHAR(20)) FROM B WHERE N IN (1, 1000) ORDER BY N"),
            "blob 1\nblob 1000");
  const std::string script = ReadFile(rows);
  // A prefix test that ends at ":h", so what follows in the blob reference is left open. The blob
  // file is named without a directory.
  EXPECT_EQ(script.rfind("SET BLOBFILE 'blobs.lob';\r\n\r\nINSERT INTO B (N, F, L) VALUES (1, 0.125, :h", 0), 0u);
  size_t commits = 0;
  for (size_t at = script.find("COMMIT WORK;"); at != std::string::npos; at = script.find("COMMIT WORK;", at + 1))
    ++commits;
  EXPECT_EQ(commits, 3u);  // after rows 500 and 1000, and after the block
}

TEST_F(ClientBlocksTest, TextRowsShowTheOutputParameters) {
  const std::string block =
      "EXECUTE VLMBLOCK RETURNS (N INTEGER, S VARCHAR(10), A NUMERIC(9,2)) AS\n"
      "BEGIN N = 1; S = 'x'; A = 2.5; SUSPEND; N = NULL; S = NULL; A = NULL; SUSPEND; END;\n";
  // The same block runs twice in one script, so both files show the same two rows and differ by
  // format alone. #59 is the character code of the semicolon.
  Run("OUTPUT '" + Dir.File("rows.txt") + "' DELIMITER #59 FIELDNAMES NULLS;\n" + block +
      "OUTPUT '" + Dir.File("fixed.txt") + "' FIELDNAMES;\n" + block + "OUTPUT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_EQ(ReadFile(Dir.File("rows.txt")), "N;S;A\r\n1;x;2.50\r\n<null>;<null>;<null>\r\n");
  // Columns are 11, 10 and 20 wide, each followed by a blank, which makes 44 characters. Numbers
  // stand at the right and text at the left, and without NULLS the second row is blank.
  EXPECT_EQ(ReadFile(Dir.File("fixed.txt")),
            "N           S          A                    \r\n"
            "          1 x                          2.50 \r\n"
            "                                            \r\n");
}

TEST_F(ClientBlocksTest, DatesAndTimesKeepTheirYearsAndFractions) {
  const std::string rows = Dir.File("dates.sql");
  // The values are defaults of the output parameters, so a body with nothing but SUSPEND writes
  // them as one row.
  Run("CREATE TABLE D (D DATE, T TIME, TS TIMESTAMP, B BOOLEAN);\n"
      "OUTPUT '" + rows + "' ASINSERT INTO D;\n"
      "EXECUTE VLMBLOCK RETURNS (D DATE = '0099-03-04', T TIME = '13:14:15.5', TS TIMESTAMP = '2024-02-29 "
      "23:59:59.123', B BOOLEAN = TRUE) AS BEGIN SUSPEND; END;\n"
      "OUTPUT;\nINPUT '" + rows + "';\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  // The casts make the fractions visible to four places: .5 reads .5000 and .123 reads .1230. Year
  // 0099 must keep its zeros through the file, or it could be read back as another century.
  EXPECT_EQ(QueryRows(Path, "SELECT D, CAST(T AS VARCHAR(20)), CAST(TS AS VARCHAR(30)), B FROM D"),
            "0099-03-04|13:14:15.5000|2024-02-29 23:59:59.1230|True");
}

}  // namespace
}  // namespace quaver::test
