// Script files around the statements: parameter and blob files, conditional
// parts, OUTPUT as text and as a data script, and that data script run again
// with INPUT into a second database.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// It carries no closing semicolon, so the same text can stand inside the {$IFNOTEXISTS} block of
// the first script and again ahead of INPUT in the second database; the caller adds the semicolon.
const char* const kItemsTable =
    "CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), PRICE NUMERIC(18,4),\n"
    "  MADE DATE, STAMP TIMESTAMP, RATIO DOUBLE PRECISION, NOTE BLOB SUB_TYPE TEXT, DATA BLOB SUB_TYPE BINARY)";
// The fixed column list and the ORDER BY let the rows of two databases be compared as plain text,
// and they also settle the line order of the data script written from this query.
const char* const kAllItems = "SELECT ID, NAME, PRICE, MADE, STAMP, RATIO, NOTE, DATA FROM ITEMS ORDER BY ID";
// The explicit length 6 keeps the leading NUL, at which a plain literal would end. The whole is 11
// bytes: "hello" at offset 0 with length 5, then six binary bytes at offset 5, CR LF among them.
// The :h references in the scripts below are built on these numbers, so another length here means
// changing them too.
const std::string kBlobBytes = std::string("hello") + std::string("\0\x01\xFF\r\n!", 6);

// Gives each test two new databases: First is where rows are written out, Second is where a test
// replays the resulting script, so that a match cannot come from rows that were there already.
class OutputInputTest : public LibraryTest {
 protected:
  // The initialisers of First and Second run before this body, though they are declared at the end
  // of the class, so both paths are set when the databases are created.
  OutputInputTest() {
    CreateTestDatabase(First);
    CreateTestDatabase(Second);
  }

  std::string File(const std::string& name) const { return Dir.File(name); }
  // Lines of a file split at CR LF; the text after the last CR LF is dropped.
  Lines FileLines(const std::string& name) const {
    const std::string text = ReadFile(File(name));
    Lines lines;
    // A lone LF does not split a line. A file ending in "COMMIT WORK;" CR LF CR LF gives "COMMIT
    // WORK;" and one empty string, which is why the expected lists below close with "".
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  std::string First = Dir.File("first.fdb");
  std::string Second = Dir.File("second.fdb");
};

TEST_F(OutputInputTest, DataScriptRoundTripsRowsAndBlobs) {
  // ID stands here twice, and the row arrives as 1, so the first value counts and the later 7 does
  // not. The blanks around NOTE and its equals sign are ignored, and the unquoted NULL arrives as
  // a null.
  WriteFile(File("params.txt"), "ID=1\r\nNAME=first\r\n NOTE = NULL\r\nPRICE=123456789012.3456\r\nID=7\r\n");
  WriteFile(File("input.lob"), kBlobBytes);
  // The second {$IFNOTEXISTS} must find the table made under the first, so NEVER is not created.
  // The repeated ID 1 fails on purpose: the {$IFERROR} behind it then takes its first branch and
  // stores row 3, while row 99 in the {$ELSE} branch is skipped. Row 4 asks for zero bytes, to
  // tell an empty blob from a null one.
  WriteFile(File("make.sql"),
            "CONNECT '" + First + "';\n"
            "{$IFNOTEXISTS TABLE items}\n" + kItemsTable + ";\n{$ENDIF}\n"
            "{$IFNOTEXISTS TABLE ITEMS}\nCREATE TABLE NEVER (X INTEGER);\n{$ENDIF}\n"
            "SET PARAMFILE params.txt;\n"
            "INSERT INTO ITEMS (ID, NAME, PRICE, NOTE) VALUES (:ID, :NAME, :PRICE, :NOTE);\n"
            "SET BLOBFILE 'input.lob';\n"
            "INSERT INTO ITEMS (ID, NAME, MADE, STAMP, RATIO, NOTE, DATA)\n"
            "  VALUES (2, 'it''s', '2024-02-29', '2024-02-29 23:59:59.9999', 0.1,\n"
            "  :h00000000_00000005, :h00000005_00000006);\n"
            "INSERT INTO ITEMS (ID, NAME, DATA) VALUES (4, 'empty and null', :h00000000_00000000);\n"
            "INSERT INTO ITEMS (ID, NOTE) VALUES (1, :HFFFFFFFF_00000001);\n"
            "{$IFERROR 'violation'}\n"
            "INSERT INTO ITEMS (ID, NAME, PRICE) VALUES (3, 'after error', -0.0001);\n"
            "{$ELSE}\n"
            "INSERT INTO ITEMS (ID, NAME) VALUES (99, 'not this');\n"
            "{$ENDIF}\n"
            "COMMIT;\n"
            "OUTPUT '" + File("items.txt") + "' DELIMITER #59 FIELDNAMES NULLS;\n"
            "SELECT ID, NAME, PRICE, MADE, NOTE FROM ITEMS ORDER BY ID;\n"
            "OUTPUT '" + File("items.sql") + "' AS INSERT INTO ITEMS COMMIT AFTER 2;\n" +
            kAllItems + ";\n"
            "OUTPUT;\n");
  RunFile(File("make.sql"));
  // This has to be an ASSERT, because the next line reads element 0.
  ASSERT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_NE(Log().Of("ERROR")[0].find("violation of PRIMARY or UNIQUE KEY"), std::string::npos);
  EXPECT_EQ(QueryRows(First, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'NEVER'"), "0");

  // DELIMITER #59 gives the character by its code, a semicolon. NOTE is selected but is absent
  // from both the heading and the rows, as text output leaves blob columns out.
  EXPECT_EQ(FileLines("items.txt"), (Lines{
                                        "ID;NAME;PRICE;MADE",
                                        "1;first;123456789012.3456;<null>",
                                        "2;it's;<null>;2024-02-29",
                                        "3;after error;-0.0001;<null>",
                                        "4;empty and null;<null>;<null>",
                                    }));
  const Lines script = FileLines("items.sql");
  const std::string head = "INSERT INTO ITEMS (ID, NAME, PRICE, MADE, STAMP, RATIO, NOTE, DATA) VALUES (";
  // SET BLOBFILE comes just before the first row that holds a blob, not at the top. A reference is
  // offset and length in hexadecimal: 0 and 5, then 5 and 6, so the empty blob of row 4 stands at
  // 11, written 0000000B, with length 0. COMMIT AFTER 2 commits behind rows 2 and 4, and the end
  // of the query adds its own commit even though no row is pending.
  EXPECT_EQ(script, (Lines{
                        head + "1, 'first', 123456789012.3456, NULL, NULL, NULL, NULL, NULL);",
                        "SET BLOBFILE 'items.lob';",
                        "",
                        head + "2, 'it''s', NULL, '29-FEB-2024', '29-FEB-2024 23:59:59.9999', 0.1, "
                               ":h00000000_00000005, :h00000005_00000006);",
                        "",
                        "COMMIT WORK;",
                        "",
                        head + "3, 'after error', -0.0001, NULL, NULL, NULL, NULL, NULL);",
                        head + "4, 'empty and null', NULL, NULL, NULL, NULL, NULL, :h0000000B_00000000);",
                        "",
                        "COMMIT WORK;",
                        "",
                        "",
                        "COMMIT WORK;",
                        "",
                    }));
  // The blobs lie in the side file in row order with nothing between them, so it equals the input
  // file byte for byte.
  EXPECT_EQ(ReadFile(File("items.lob")), kBlobBytes);

  // The first script logged its intended key violation, which would otherwise count against the
  // replay.
  Log() = TCallbackLog();
  RunText("CONNECT '" + Second + "';\n" + kItemsTable + ";\nINPUT '" + File("items.sql") + "';\nCOMMIT;\n");
  // The streamed text is evaluated only when the check fails, so element 0 is not read from an
  // empty list.
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  EXPECT_EQ(QueryRows(Second, kAllItems), QueryRows(First, kAllItems));
  EXPECT_EQ(QueryRows(Second, "SELECT DATA FROM ITEMS WHERE ID = 2"), kBlobBytes.substr(5));
  // A blob that came back as NULL would have no length, so "0" shows that it stayed empty.
  EXPECT_EQ(QueryRows(Second, "SELECT OCTET_LENGTH(DATA) FROM ITEMS WHERE ID = 4"), "0");
}

TEST_F(OutputInputTest, ExactValuesOfEveryKind) {
  const std::string columns =
      " (O CHAR(3) CHARACTER SET OCTETS, B BOOLEAN, S NUMERIC(4,2), L BIGINT, T TIME, F FLOAT, D DOUBLE PRECISION,"
      " N NUMERIC(18,9));\n";
  // The bare OUTPUT ends the data script before INPUT reads the same file within the same run.
  RunText("CONNECT '" + First + "';\nCREATE TABLE SRC" + columns + "CREATE TABLE DST" + columns +
          "INSERT INTO SRC VALUES (x'00FF41', TRUE, -12.34, -9223372036854775808, '23:59:59.9999', 1.5,"
          " 1.7976931348623157e308, 123456789.123456789);\n"
          "INSERT INTO SRC VALUES (NULL, FALSE, 0, 0, '00:00:00', -0.25, 1e-300, -0.000000001);\n"
          "COMMIT;\n"
          "OUTPUT '" + File("exact.sql") + "' ASINSERT INTO DST;\nSELECT * FROM SRC;\nOUTPUT;\n"
          "INPUT '" + File("exact.sql") + "';\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  // OCTETS are written as a hexadecimal literal, which keeps the zero byte. The largest double is
  // written as a product that equals it exactly: 9007199254740991 is 2 to the 53rd less 1, times 2
  // to the 971st.
  EXPECT_EQ(FileLines("exact.sql")[0],
            "INSERT INTO DST (O, B, S, L, T, F, D, N) VALUES (X'00FF41', TRUE, -12.34, -9223372036854775808, "
            "'23:59:59.9999', 1.5, 9007199254740991*POWER(2,971), 123456789.123456789);");
  // B is TRUE in one row and FALSE in the other, so the join pairs each row with its own copy. O
  // is null in the second row, where a plain = would drop the pair and give a count of 1.
  const std::string compare = "SELECT COUNT(*) FROM SRC S JOIN DST D ON S.B = D.B WHERE S.O IS NOT DISTINCT FROM D.O"
                              " AND S.S = D.S AND S.L = D.L AND S.T = D.T AND S.F = D.F AND S.D = D.D AND S.N = D.N";
  EXPECT_EQ(QueryRows(First, compare), "2");
}

// Years below 1000 keep all four digits: "1-JAN-99" would read back as 1999.
TEST_F(OutputInputTest, DatesOfEveryYearRoundTrip) {
  RunText("CONNECT '" + First + "';\nCREATE TABLE DS (D DATE, S TIMESTAMP);\nCREATE TABLE DD (D DATE, S TIMESTAMP);\n"
          "INSERT INTO DS VALUES ('0001-01-01', '0045-06-01 12:00:00');\n"
          "INSERT INTO DS VALUES ('0099-12-31', '0999-02-03 00:00:01.5');\n"
          "INSERT INTO DS VALUES ('2024-02-29', '9999-12-31 23:59:59.9999');\nCOMMIT;\n"
          "OUTPUT '" + File("dates.sql") + "' ASINSERT INTO DD;\nSELECT * FROM DS ORDER BY D;\nOUTPUT;\n"
          "INPUT '" + File("dates.sql") + "';\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  // The day has no leading zero, the year has four digits, and the time carries four digits of
  // fraction, so .5 becomes .5000.
  EXPECT_EQ(FileLines("dates.sql"),
            (Lines{"INSERT INTO DD (D, S) VALUES ('1-JAN-0001', '1-JUN-0045 12:00:00.0000');",
                   "INSERT INTO DD (D, S) VALUES ('31-DEC-0099', '3-FEB-0999 00:00:01.5000');",
                   "INSERT INTO DD (D, S) VALUES ('29-FEB-2024', '31-DEC-9999 23:59:59.9999');", "", "COMMIT WORK;", ""}));
  EXPECT_EQ(QueryRows(First, "SELECT COUNT(*) FROM DS JOIN DD ON DS.D = DD.D AND DS.S = DD.S"), "3");
}

TEST_F(OutputInputTest, CommitAfterZeroOrLessCommitsOnlyAtTheEnd) {
  for (const char* commitAfter : {"0", "-1"}) {
    Log() = TCallbackLog();
    const std::string out = File(std::string("rows") + commitAfter + ".sql");
    RunText("CONNECT '" + First + "';\n"
            "OUTPUT '" + out + "' ASINSERT INTO R COMMIT AFTER " + commitAfter + ";\n"
            "SELECT 1 AS A FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE;\n");
    EXPECT_TRUE(Log().Of("ERROR").empty());
    // The whole file is compared rather than its lines, so the exact ending counts as well. Table
    // R does not exist, which does no harm because the script is written but not run.
    EXPECT_EQ(ReadFile(out),
              "INSERT INTO R (A) VALUES (1);\r\nINSERT INTO R (A) VALUES (2);\r\n\r\nCOMMIT WORK;\r\n\r\n");
  }
}

TEST_F(OutputInputTest, StatementForms) {
  // REINSERT gives the column names in the first row's INSERT and just the values after it, while
  // the other two forms repeat their full head in each row.
  const struct {
    const char* options;
    Lines expected;
  } cases[] = {
      {"AS REINSERT INTO T", {"INSERT INTO T (A, B) VALUES (1, 'x');", "REINSERT (2, NULL);", "", "COMMIT WORK;", ""}},
      {"AS UPDATE OR INSERT INTO T",
       {"UPDATE OR INSERT INTO T (A, B) VALUES (1, 'x');", "UPDATE OR INSERT INTO T (A, B) VALUES (2, NULL);", "",
        "COMMIT WORK;", ""}},
      {"AS EXECUTE PROCEDURE P", {"EXECUTE PROCEDURE P(1, 'x');", "EXECUTE PROCEDURE P(2, NULL);", "", "COMMIT WORK;", ""}},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case needs a file of its own, since OUTPUT to an existing file appends to it.
    const std::string name = "form" + std::to_string(n++) + ".sql";
    RunText("CONNECT '" + First + "';\nOUTPUT '" + File(name) + "' " + c.options + ";\n"
            "SELECT 1 AS A, 'x' AS B FROM RDB$DATABASE UNION ALL SELECT 2, NULL FROM RDB$DATABASE;\n");
    EXPECT_EQ(FileLines(name), c.expected) << c.options;
  }
  // An incomplete AS form is refused and opens nothing.
  Log() = TCallbackLog();
  RunText("CONNECT '" + First + "';\nOUTPUT '" + File("no.sql") + "' AS UPDATE INSERT;\n");
  // The field between the tabs, which holds the statement text in the INPUT errors further down,
  // is empty here.
  EXPECT_EQ(Log().Of("ERROR"), Lines{"ERROR\t\tUPDATE OR INSERT expected"});
  EXPECT_FALSE(std::filesystem::exists(File("no.sql")));
}

TEST_F(OutputInputTest, FixedWidthTextRowsAndAppending) {
  // The widths behind the expected line are 11 for the INTEGER, 7 for VARCHAR(5) with its two
  // quotes, and 20 for NUMERIC(9,2), whose 1.5 shows both decimals as 1,50. The null INTEGER still
  // takes its 11 blanks.
  const std::string out = File("fixed.txt");
  const std::string script = "CONNECT '" + First + "';\nOUTPUT '" + out + "' QUOTECHAR '\"' DECIMALSEPARATOR ',';\n"
                             "SELECT CAST(7 AS INTEGER) AS N, CAST('ab' AS VARCHAR(5)) AS S, CAST(1.5 AS NUMERIC(9,2)) AS X,\n"
                             "  CAST(NULL AS INTEGER) AS Z FROM RDB$DATABASE;\n";
  RunText(script);
  RunText(script);
  // Each value padded to its width and followed by a blank: numbers to the
  // right, text to the left, NULL empty.
  const std::string line = std::string(10, ' ') + "7 " + "\"ab\"   " + " " + std::string(16, ' ') + "1,50 " +
                           std::string(11, ' ') + " \r\n";
  // The second run adds its row behind the first instead of replacing the file.
  EXPECT_EQ(ReadFile(out), line + line);
}

TEST_F(OutputInputTest, UnwritableFilesFailTheStatement) {
  RunText("CONNECT '" + First + "';\nOUTPUT '" + File("missing/dir/out.txt") + "';\n");
  ASSERT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_NE(Log().Of("ERROR")[0].find("Cannot create file"), std::string::npos);
  // The eight characters compared are AFTER, a tab, 0 and a tab; whatever follows them in the
  // entry is left out.
  EXPECT_EQ(Log().Of("AFTER").back().substr(0, 8), "AFTER\t0\t");

  // The blob side file's name is taken by a directory.
  std::filesystem::create_directory(File("blobs.lob"));
  Log() = TCallbackLog();
  // The .sql file itself can be created, so the error comes when the SELECT brings the first blob
  // and the side file has to be opened.
  RunText("CONNECT '" + First + "';\nOUTPUT '" + File("blobs.sql") + "' ASINSERT;\n"
          "SELECT CAST('x' AS BLOB SUB_TYPE TEXT) AS B FROM RDB$DATABASE;\n");
  ASSERT_EQ(Log().Of("ERROR").size(), 1u);
  EXPECT_NE(Log().Of("ERROR")[0].find("Cannot create file"), std::string::npos);
  EXPECT_EQ(Log().Of("AFTER").back().substr(0, 8), "AFTER\t0\t");
}

TEST_F(OutputInputTest, NestedScriptQuotesReservedWordsAndSharesOutput) {
  RunText("CONNECT '" + First + "';\nCREATE TABLE K (\"VALUE\" INTEGER, \"ORDER\" VARCHAR(5));\n"
          "INSERT INTO K VALUES (1, 'a');\nCOMMIT;\n");
  WriteFile(File("nested.sql"), "OUTPUT '" + File("k.sql") + "' ASINSERT;\nSELECT * FROM K;\n");
  Log() = TCallbackLog();
  RunText("CONNECT '" + First + "';\nINPUT '" + File("nested.sql") + "';\nSELECT 2 AS \"VALUE\", 'b' AS \"ORDER\" FROM RDB$DATABASE;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  // The output opened in the nested file stays open for the outer script, so both queries land in
  // k.sql, each with its own commit. ASINSERT names no table here: K is taken from the first
  // query, while the second selects constants and leaves the name empty, hence the two blanks.
  EXPECT_EQ(FileLines("k.sql"), (Lines{"INSERT INTO K (\"VALUE\", \"ORDER\") VALUES (1, 'a');", "", "COMMIT WORK;", "",
                                       "INSERT INTO  (\"VALUE\", \"ORDER\") VALUES (2, 'b');", "",
                                       "COMMIT WORK;", ""}));
}

TEST_F(OutputInputTest, DateAndTimeTextRows) {
  const std::string select =
      "SELECT CAST('2024-02-29' AS DATE) AS D, CAST('13:14:15.5' AS TIME) AS T,\n"
      "  CAST('2024-02-29 13:14:15' AS TIMESTAMP) AS DT, CAST(NULL AS DATE) AS N FROM RDB$DATABASE;\n";
  // The date format also shapes the date half of a time stamp, and the time format its time half.
  // By default the half second of 13:14:15.5 is not shown, while zzz prints it as .500. The null
  // ends the line as an empty value unless NULLS is given.
  const struct {
    const char* options;
    const char* line;
  } cases[] = {
      {"", "2024-02-29|13:14:15|2024-02-29 13:14:15|"},
      {"DATEFORMAT dd.mm.yyyy", "29.02.2024|13:14:15|29.02.2024 13:14:15|"},
      {"TIMEFORMAT hh.nn", "2024-02-29|13.14|2024-02-29 13.14|"},
      {"DATEFORMAT 'd mmm yy' TIMEFORMAT 'hh:nn:ss.zzz' NULLS", "29 Feb 24|13:14:15.500|29 Feb 24 13:14:15.000|<null>"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "dates" + std::to_string(n++) + ".txt";
    RunText("CONNECT '" + First + "';\nOUTPUT '" + File(name) + "' DELIMITER | " + c.options + ";\n" + select);
    EXPECT_EQ(FileLines(name), Lines{c.line}) << c.options;
  }
}

TEST_F(OutputInputTest, TextRowsLeaveBlobsOut) {
  RunText("CONNECT '" + First + "';\nOUTPUT '" + File("blobs.txt") + "' FIELDNAMES DELIMITER #44;\n"
          "SELECT CAST('x' AS BLOB SUB_TYPE TEXT) AS B FROM RDB$DATABASE UNION ALL\n"
          "SELECT CAST('y' AS BLOB SUB_TYPE TEXT) FROM RDB$DATABASE;\n"
          "SELECT 1 AS A, CAST('z' AS BLOB SUB_TYPE TEXT) AS B, 'q' AS C FROM RDB$DATABASE;\n");
  // The first query has nothing but a blob, so its heading and its two rows are three empty lines.
  // In the second, B drops out together with its delimiter.
  EXPECT_EQ(FileLines("blobs.txt"), (Lines{"", "", "", "A,C", "1,q"}));
  EXPECT_FALSE(std::filesystem::exists(File("blobs.lob")));
}

TEST_F(OutputInputTest, AppendingRunsAppendToTheSideFileToo) {
  // The two words differ in length, 5 and 6 bytes, so a wrong offset or length in the second run
  // would show.
  for (const char* word : {"first", "second"}) {
    RunText("CONNECT '" + First + "';\nOUTPUT '" + File("b.data.sql") + "' ASINSERT INTO BT;\n"
            "SELECT CAST('" + word + "' AS BLOB SUB_TYPE TEXT) AS B FROM RDB$DATABASE;\n");
  }
  // The side file's name replaces all of ".data.sql", not just the last extension.
  EXPECT_EQ(ReadFile(File("b.lob")), "firstsecond");
  const Lines lines = FileLines("b.data.sql");
  // Each run writes six lines: SET BLOBFILE, an empty one, the INSERT, an empty one, COMMIT WORK
  // and an empty one. The second run therefore starts at index 6, and its blob at offset 5, behind
  // the "first" already in the side file.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "SET BLOBFILE 'b.lob';");
  EXPECT_EQ(lines[2], "INSERT INTO BT (B) VALUES (:h00000000_00000005);");
  EXPECT_EQ(lines[6], "SET BLOBFILE 'b.lob';");
  EXPECT_EQ(lines[8], "INSERT INTO BT (B) VALUES (:h00000005_00000006);");

  Log() = TCallbackLog();
  RunText("CONNECT '" + Second + "';\nCREATE TABLE BT (B BLOB SUB_TYPE TEXT);\nINPUT '" + File("b.data.sql") + "';\n");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_EQ(QueryRows(Second, "SELECT LIST(B, '+') FROM (SELECT B FROM BT ORDER BY 1)"), "first+second");
}

// A quote in the output file's name is doubled in the SET BLOBFILE line and
// read back single.
TEST_F(OutputInputTest, QuoteInTheFileNameRoundTrips) {
  // The quote is doubled for the script's literal; the file on disk has a single one, as the reads
  // below use it.
  const std::string quotedName = "'" + File("o''brien.sql") + "'";
  RunText("CONNECT '" + First + "';\nOUTPUT " + quotedName + " ASINSERT INTO BT;\n"
          "SELECT CAST('blob' AS BLOB SUB_TYPE TEXT) AS B FROM RDB$DATABASE;\nOUTPUT;\n");
  EXPECT_EQ(FileLines("o'brien.sql").at(0), "SET BLOBFILE 'o''brien.lob';");
  EXPECT_EQ(ReadFile(File("o'brien.lob")), "blob");
  Log() = TCallbackLog();
  RunText("CONNECT '" + Second + "';\nCREATE TABLE BT (B BLOB SUB_TYPE TEXT);\nINPUT " + quotedName + ";\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  EXPECT_EQ(QueryRows(Second, "SELECT B FROM BT"), "blob");
}

TEST_F(OutputInputTest, ErrorsOfAnInputFileAbortUnderStopOnError) {
  // The SELECT behind the failing INSERT is there to show whether the nested file goes on after
  // its error.
  WriteFile(File("failing.sql"), "INSERT INTO NO_SUCH_TABLE VALUES (1);\nSELECT 1 FROM RDB$DATABASE;\n");
  for (const bool stop : {false, true}) {
    Log() = TCallbackLog();
    RunText("CONNECT '" + First + "';\n" + (stop ? "SET STOPONERROR ON;\n" : "") + "INPUT '" + File("failing.sql") +
            "';\nSELECT 2 FROM RDB$DATABASE;\n");
    EXPECT_EQ(Log().Of("ERROR").size(), 1u);
    // The nested file goes on after its error; the outer script stops only under STOPONERROR.
    EXPECT_EQ(Log().Of("AFTER").size(), stop ? 3u : 4u) << stop;
  }
}

TEST_F(OutputInputTest, InputOfMissingOrUnnamedFile) {
  RunText("CONNECT '" + First + "';\nINPUT '" + File("none.sql") + "';\nINPUT '';\n");
  // An INPUT error carries the statement's text and then the message. Both entries appear, so the
  // script went on after the first failure.
  EXPECT_EQ(Log().Of("ERROR"), (Lines{"ERROR\tINPUT '" + File("none.sql") + "' \tCannot open file: " + File("none.sql"),
                                      "ERROR\tINPUT '' \tInvalid file name in input directive!"}));
}

// A file that INPUTs itself, directly or through another, is refused where
// the ring would close, and the script goes on as after any failed INPUT.
TEST_F(OutputInputTest, InputOfAFileBeingReadIsRefused) {
  // The run goes: self stores 1 and is refused its own INPUT, other stores 2 and is refused self,
  // then self goes on and stores 3. The file given to RunFile thus counts as being read, just like
  // one opened by INPUT.
  const std::string self = File("self.sql"), other = File("other.sql");
  WriteFile(self, "CONNECT '" + First + "';\nCREATE TABLE R (A INTEGER);\nINSERT INTO R VALUES (1);\n"
                  "INPUT '" + self + "';\nINPUT '" + other + "';\nINSERT INTO R VALUES (3);\nCOMMIT;\n");
  WriteFile(other, "INSERT INTO R VALUES (2);\nINPUT '" + self + "';\n");
  RunFile(self);
  // The two entries read the same although the first comes from self.sql and the second from
  // other.sql. The message is the one a missing file gets.
  EXPECT_EQ(Log().Of("ERROR"), (Lines{"ERROR\tINPUT '" + self + "' \tCannot open file: " + self,
                                      "ERROR\tINPUT '" + self + "' \tCannot open file: " + self}));
  // Had self.sql been read again, its INSERT of 1 would have added another row to this list.
  EXPECT_EQ(QueryRows(First, "SELECT LIST(A, ',') FROM (SELECT A FROM R ORDER BY A)"), "1,2,3");
}

}  // namespace
}  // namespace quaver::test
