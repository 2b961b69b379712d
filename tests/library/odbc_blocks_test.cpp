// Blocks on ODBC connections, run like a host runs them: a SQLite file
// served by the SQLite ODBC driver is written and read through the block,
// its rows carried into the Firebird database, exported and filled into
// datasets. The SQLite file (sqlite3) and the Firebird tables are read
// afterwards.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Runs blocks that work on a SQLite file over ODBC and on a Firebird database, then reads both
// sides on their own to see what arrived. Every test starts with the Firebird tables T and LOG,
// the SQLite table S with three rows, and an empty callback log. Inside a block a statement goes
// to the connection named by the last USE, so the blocks switch back with USE DEFAULT before they
// write to a Firebird table. What a block finds out it stores as numbered rows of LOG, which Notes
// reads back. ODBCValuesTest extends the fixture with a table V on both sides.
class ODBCBlocksTest : public LibraryTest {
 protected:
  ODBCBlocksTest() : Path(Dir.File("odbc.fdb")) {
    CreateTestDatabase(Path);
    // Setup goes through Run because gtest's ASSERT macros return from the function they stand in,
    // which a constructor does not allow.
    Run("CREATE TABLE T (ID INTEGER, NAME VARCHAR(30), AMOUNT DOUBLE PRECISION, PRICE NUMERIC(18,4), D DATE,\n"
        "  TS TIMESTAMP, NOTE VARCHAR(10), K INTEGER);\n"
        "CREATE TABLE LOG (N INTEGER, S VARCHAR(300));\nCOMMIT;\n");
    // The second row has a NULL amount and the third a negative one, so the reads and exports
    // below meet both.
    Source.Sqlite("CREATE TABLE S (ID INTEGER, NAME VARCHAR(30), AMOUNT DOUBLE);"
                  "INSERT INTO S VALUES (1, 'one', 1.5), (2, 'two', NULL), (3, 'three', -3);");
    // Drops what the setup logged, so that a test sees the lines of its own script only.
    Log() = TCallbackLog();
  }

  // Connects anew for each script. A failing statement inside the script does not fail the test
  // here; it leaves an ERROR line in Log(), which the caller has to check.
  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // Sorted by N, the number each note is given in the block, so the result does not depend on the
  // order of storage.
  std::string Notes() { return QueryRows(Path, "SELECT N, S FROM LOG ORDER BY N"); }

  TSQLiteODBCSource Source;
  std::string Path;
};

TEST_F(ODBCBlocksTest, RowsGoIntoSQLiteAndComeBackIntoFirebird) {
  // The quoted ':x' must stay text while :NAME and the others are bound. Row 2 binds a NULL
  // variable to a text and a numeric column, and when it is fetched after row 1 it must set the
  // variables to NULL instead of leaving the old values. The UPDATE touches rows 1 to 3, so K is
  // 3. The loop switches to Firebird and back on every row while its cursor on C stays open.
  Run("EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE C VARIANT;\n"
      "DECLARE VARIABLE ID INTEGER;\n"
      "DECLARE VARIABLE NAME VARCHAR(30) = 'O''Brien';\n"
      "DECLARE VARIABLE NOTHING VARCHAR(30);\n"
      "DECLARE VARIABLE AMOUNT DOUBLE PRECISION = 2.5;\n"
      "DECLARE VARIABLE PRICE NUMERIC(18,4);\n"
      "DECLARE VARIABLE D DATE;\n"
      "DECLARE VARIABLE TS TIMESTAMP;\n"
      "DECLARE VARIABLE NOTE VARCHAR(10);\n"
      "DECLARE VARIABLE K INTEGER;\n"
      "BEGIN\n"
      "  PRICE = '12345.6789';\n"
      "  D = CAST('2026-02-28' AS DATE);\n"
      "  TS = CAST('2026-12-13 04:05:06.789' AS TIMESTAMP);\n"
      "  C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;CURSORTYPE=Static;UNIDIRECTIONAL=FALSE');\n"
      "  USE C;\n"
      "  EXECUTE STATEMENT 'CREATE TABLE R (ID INTEGER, NAME VARCHAR(30), AMOUNT DOUBLE, PRICE NUMERIC(18,4),"
      " D DATE, TS TIMESTAMP, NOTE VARCHAR(10))';\n"
      "  INSERT INTO R VALUES (1, :NAME, :AMOUNT, :PRICE, :D, :TS, ':x');\n"
      "  INSERT INTO R VALUES (2, :NOTHING, :NOTHING, NULL, NULL, NULL, ':x');\n"
      "  INSERT INTO R VALUES (3, 'c', 1, 1, NULL, NULL, ':x');\n"
      "  INSERT INTO R VALUES (4, 'untouched', 0, 0, NULL, NULL, ':x');\n"
      "  UPDATE R SET NOTE = NOTE || '!' WHERE ID <= 3;\n"
      "  K = ROW_COUNT;\n"
      "  FOR SELECT ID, NAME, AMOUNT, PRICE, D, TS, NOTE FROM R WHERE ID <= 3 ORDER BY ID\n"
      "      INTO :ID, :NAME, :AMOUNT, :PRICE, :D, :TS, :NOTE DO\n"
      "  BEGIN\n"
      "    USE DEFAULT;\n"
      "    INSERT INTO T VALUES (:ID, :NAME, :AMOUNT, :PRICE, :D, :TS, :NOTE, :K);\n"
      "    USE C;\n"
      "  END\n"
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  // Row 4 shows that the UPDATE kept to its WHERE: its note has no "!". Whole amounts appear as
  // 1.0 because SQLite stores a DOUBLE column as floating point, while the NUMERIC price stays 1.
  EXPECT_EQ(Source.Sqlite("SELECT ID, NAME, AMOUNT, PRICE, D, TS, NOTE FROM R ORDER BY ID"),
            "1|O'Brien|2.5|12345.6789|2026-02-28|2026-12-13 04:05:06.789|:x!\n"
            "2||||||:x!\n"
            "3|c|1.0|1|||:x!\n"
            "4|untouched|0.0|0|||:x\n");
  // The timestamp prints without its fraction, so the milliseconds are read by EXTRACT. Row 4 is
  // absent because the loop reads only IDs up to 3.
  EXPECT_EQ(QueryRows(Path, "SELECT ID, NAME, AMOUNT, PRICE, D, TS, EXTRACT(MILLISECOND FROM TS), NOTE, K"
                           " FROM T ORDER BY ID"),
            "1|O'Brien|2.5|12345.6789|2026-02-28|2026-12-13 04:05:06|789.0|:x!|3\n"
            "2|||||||:x!|3\n"
            "3|c|1|1.0000||||:x!|3");
}

TEST_F(ODBCBlocksTest, SelectsFillDatasetsAndExportFromTheDataSource) {
  const std::string csv = Dir.File("s.csv");
  const std::string xml = Dir.File("s.xml");
  // Connects by driver and file path instead of a DSN. The loop uses K to take the result of
  // vlmc_ds_Next, so K is set to 2 again before the CSV export binds it. That export then leaves
  // out row 2 and keeps rows 1 and 3.
  Run("EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE C VARIANT;\n"
      "DECLARE VARIABLE K INTEGER = 2;\n"
      "DECLARE VARIABLE D VARIANT;\n"
      "DECLARE VARIABLE W VARCHAR(300) = '';\n"
      "BEGIN\n"
      "  C = vlmc_CreateConnection(__ctODBC, 'Driver=QUAVER_SQLITE3;Database=" + Source.DatabasePath() + "');\n"
      "  USE C;\n"
      "  SELECT ID, NAME FROM S WHERE ID >= :K ORDER BY ID AS DATASET D;\n"
      "  WHILE (NOT vlmc_ds_Eof(D)) DO BEGIN\n"
      "    W = W || vlmc_ds_GetField(D, 0) || '=' || vlmc_ds_GetField(D, 'NAME') || ';';\n"
      "    K = vlmc_ds_Next(D);\n"
      "  END\n"
      "  W = W || vlmc_ds_FieldType(D, 1) || ';';\n"
      "  TRY\n"
      "    W = W || vlmc_ds_FieldTypeN(D, 0);\n"
      "  EXCEPT\n"
      "    W = W || vlmc_GetLastError();\n"
      "  END\n"
      "  K = 2;\n"
      "  SELECT ID, NAME, AMOUNT FROM S WHERE ID <> :K ORDER BY ID EXPORT AS CSV INTO '" + csv +
      "' OPTIONS 'Delimiter=;';\n"
      "  SELECT ID, NAME, AMOUNT FROM S ORDER BY ID EXPORT AS XML INTO '" + xml + "' OPTIONS '';\n"
      "  USE DEFAULT;\n"
      "  INSERT INTO LOG VALUES (1, :W);\n"
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  // The dataset holds rows 2 and 3. The 1 after them is the result of vlmc_ds_FieldType, and the
  // last part is the error that vlmc_ds_FieldTypeN raised and the block caught.
  EXPECT_EQ(Notes(), "1|2=two;3=three;1;List index out of bounds (0)");
  EXPECT_EQ(RunReader("read_csv.py", {csv, ";"}), "ID|NAME|AMOUNT\n1|one|1.50\n3|three|-3.00\n");
  const std::string rows = RunReader("read_xml.py", {xml});
  // Row 2 is matched only up to its name, since its amount is NULL.
  for (const char* row : {"ID=1|NAME=one|AMOUNT=1.5", "ID=2|NAME=two", "ID=3|NAME=three|AMOUNT=-3"})
    EXPECT_NE(rows.find(row), std::string::npos) << row << "\n" << rows;
}

// Every byte value once, as the hex literal SQLite and Firebird read.
std::string AllBytes() {
  // Appends byte by byte because the value contains a zero byte, which would end a C string.
  std::string bytes;
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes;
}
// Two digits for each byte, from 00 to FF, 512 in all. The same text serves as the literal in the
// INSERTs and as the expected result of SQLite's hex().
std::string AllBytesHex() {
  std::string hex;
  for (int c = 0; c < 256; ++c) hex += IntToHex(c, 2);
  return hex;
}

// SQLite's INTEGER at the edges of 32, 53 and 64 bits, a blob of every byte
// and times with milliseconds, in one table V of both databases.
class ODBCValuesTest : public ODBCBlocksTest {
 protected:
  ODBCValuesTest() {
    Run("CREATE TABLE V (N INTEGER, I BIGINT, B BLOB SUB_TYPE BINARY, TM TIME);\n"
        "CREATE TABLE NARROW (N INTEGER, I INTEGER);\nCOMMIT;\n");
    Source.Sqlite("CREATE TABLE V (N INTEGER, I INTEGER, B BLOB, TM TIME);");
    Log() = TCallbackLog();
  }

  // Runs the statements in a block where S is the SQLite connection and F
  // the Firebird one (DEFAULT), current; W collects text, X is a note.
  void RunBlock(const std::string& declarations, const std::string& statements) {
    // The block is expected to end without an ERROR line, so a test that wants a failure either
    // catches it inside the block or calls Run directly.
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE S VARIANT; DECLARE VARIABLE F VARIANT; DECLARE VARIABLE X VARIANT;\n"
        "DECLARE VARIABLE W VARCHAR(300) = '';\n" + declarations +
        "BEGIN\n"
        "  S = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
        "  F = vlmc_GetDefaultConnection();\n" + statements + "END;\nCOMMIT;\n");
    EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  }

  // Kept as text so that the test itself never converts them. 2147483647 is the last value of 32
  // bits and 2147483648 the first beyond it. 9007199254740993 is 2 to the power 53 plus 1, which a
  // double would turn into 9007199254740992. The two 19-digit values are the limits of BIGINT.
  const Lines integers = {"2147483647",          "2147483648",           "-2147483648",  "-2147483649",
                          "9007199254740993",    "9223372036854775807",  "-9223372036854775808", "1700000000000"};
  // Puts the prefix before every value and the separator only between them: Listed("integer:",
  // ",") begins "integer:2147483647,integer:2147483648".
  std::string Listed(const std::string& prefix, const std::string& separator) const {
    std::string text;
    for (const std::string& value : integers) text += (text.empty() ? "" : separator) + prefix + value;
    return text;
  }
  // Rows 1 to 8 of V: the integers; the blob and times in the first two.
  std::string SqliteRows() const {
    // One INSERT with eight rows. The first is (1, 2147483647, x'0001...FF', '23:59:59.999'), the
    // second has no blob and the time '00:00:00.001', and the others have NULL for both.
    std::string values;
    for (size_t n = 0; n < integers.size(); ++n)
      values += (n ? ", (" : "(") + std::to_string(n + 1) + ", " + integers[n] +
                (n == 0 ? ", x'" + AllBytesHex() + "', '23:59:59.999')" : n == 1 ? ", NULL, '00:00:00.001')"
                                                                                 : ", NULL, NULL)");
    return "INSERT INTO V VALUES " + values + ";";
  }
};

TEST_F(ODBCValuesTest, SQLiteValuesReachEveryReadPathAndCopyIntoFirebirdWhole) {
  Source.Sqlite(SqliteRows());
  // Copies the table first, then reads it in four ways: a FOR loop (note 1), a single SELECT INTO
  // (note 2), a cursor (note 3) and a dataset (note 4). After each of the first three, W is stored
  // in LOG over the default connection and emptied. The eight values with their commas take 118
  // characters, well within W. Note 2 reads the maximum into a BIGINT and the minimum into a
  // VARIANT.
  RunBlock("DECLARE VARIABLE I BIGINT; DECLARE VARIABLE K VARIANT; DECLARE VARIABLE D VARIANT;\n"
           "DECLARE VARIABLE R VARIANT;\n",
           "  X = vlmc_CopyData(S, F, 'V', 'SELECT N, I, B, TM FROM V ORDER BY N', '', NULL);\n"
           "  USE S;\n"
           "  FOR SELECT I FROM V ORDER BY N INTO :I DO W = W || I || ',';\n"
           "  USE DEFAULT; INSERT INTO LOG VALUES (1, :W); USE S; W = '';\n"
           "  SELECT MAX(I), MIN(I) FROM V INTO :I, :X;\n"
           "  W = I || ',' || X;\n"
           "  USE DEFAULT; INSERT INTO LOG VALUES (2, :W); USE S; W = '';\n"
           "  K = vlmc_cr_OpenCursor(S, 'SELECT I FROM V ORDER BY N');\n"
           "  WHILE (NOT vlmc_cr_Eof(K)) DO BEGIN W = W || vlmc_cr_FieldValue(K, 0) || ','; X = vlmc_cr_Next(K); END\n"
           "  USE DEFAULT; INSERT INTO LOG VALUES (3, :W); USE S; W = '';\n"
           "  SELECT I FROM V ORDER BY N AS DATASET D;\n"
           "  WHILE (NOT vlmc_ds_Eof(D)) DO BEGIN W = W || vlmc_ds_GetField(D, 0) || ','; X = vlmc_ds_Next(D); END\n"
           "  USE DEFAULT; INSERT INTO LOG VALUES (4, :W);\n");
  // The loops add a comma after every value, the last one too, hence the extra one here.
  const std::string listed = Listed("", ",") + ",";
  EXPECT_EQ(Notes(), "1|" + listed + "\n2|9223372036854775807,-9223372036854775808\n3|" + listed + "\n4|" + listed);
  EXPECT_EQ(QueryRows(Path, "SELECT I FROM V ORDER BY N"), Listed("", "\n"));
  EXPECT_EQ(QueryRows(Path, "SELECT B FROM V WHERE N = 1"), AllBytes());
  EXPECT_EQ(QueryRows(Path, "SELECT N, TM, EXTRACT(MILLISECOND FROM TM) FROM V WHERE N <= 2 ORDER BY N"),
            "1|23:59:59|999.0\n2|00:00:00|1.0");
}

// SQLite's driver gives a decimal as text of its precision: the table that
// CreateTable makes holds every value, sign and point included, as sqlite3
// reads them.
TEST_F(ODBCValuesTest, SQLiteDecimalsFitTheTableCreateTableMakes) {
  // The values fill their types: -99999999.99 uses all ten digits of DECIMAL(10,2) and takes
  // twelve characters with sign and point. Column E has no declared precision and holds both a
  // fraction and an 18-digit integer. The last row is NULL throughout.
  Source.Sqlite("CREATE TABLE DEC (N INTEGER, D DECIMAL(10,2), F DECIMAL(18,4), E DECIMAL, M NUMERIC(5,1));"
                "INSERT INTO DEC VALUES (1, -99999999.99, -12345678901.2345, -1.5, 1234.5),"
                " (2, 0.01, 0, 123456789012345678, -9999.9), (3, NULL, NULL, NULL, NULL);");
  // DEC_COPY does not exist yet; the CreateTable option has the copy make it from the columns of
  // the SELECT.
  RunBlock("", "  X = vlmc_CopyData(S, F, 'DEC_COPY', 'SELECT N, D, F, E, M FROM DEC ORDER BY N', 'CreateTable', "
               "NULL);\n");
  // Both sides are compared as text, so -1.5 must come back as -1.5 and not padded with zeros.
  // sqlite3 ends its last row with a line break, which is added to the Firebird side.
  EXPECT_EQ(QueryRows(Path, "SELECT N, D, F, E, M FROM DEC_COPY ORDER BY N") + "\n",
            Source.Sqlite("SELECT N, D, F, E, M FROM DEC ORDER BY N"));
}

// Firebird's values go into SQLite through typed variables and come back
// through the SQLite read: a BLOB read and written back stays a BLOB.
TEST_F(ODBCValuesTest, FirebirdValuesGoIntoSQLiteWholeAndBlobsStayBlobs) {
  std::string rows;
  for (size_t n = 0; n < integers.size(); ++n)
    rows += "INSERT INTO V VALUES (" + std::to_string(n + 1) + ", " + integers[n] +
            (n == 0 ? ", x'" + AllBytesHex() + "', '23:59:59.999');\n" : ", NULL, NULL);\n");
  Run(rows + "COMMIT;\n");
  // The loop reads a row from Firebird and writes it to SQLite, switching twice a row. The blob of
  // row 1 is then read back from SQLite and stored again, as row 9 from a BLOB variable and as row
  // 10 from a VARIANT. Both loops select N = 1, so the rows they add cannot match again. Row 11
  // comes from a text BLOB.
  RunBlock("DECLARE VARIABLE N INTEGER; DECLARE VARIABLE I BIGINT; DECLARE VARIABLE B BLOB SUB_TYPE BINARY;\n"
           "DECLARE VARIABLE TM TIME; DECLARE VARIABLE T BLOB SUB_TYPE TEXT = 'text';\n",
           "  FOR SELECT N, I, B, TM FROM V ORDER BY N INTO :N, :I, :B, :TM DO BEGIN\n"
           "    USE S; INSERT INTO V VALUES (:N, :I, :B, :TM); USE DEFAULT;\n"
           "  END\n"
           "  USE S;\n"
           "  FOR SELECT B FROM V WHERE N = 1 INTO :B DO INSERT INTO V (N, B) VALUES (9, :B);\n"
           "  FOR SELECT B FROM V WHERE N = 1 INTO :X DO INSERT INTO V (N, B) VALUES (10, :X);\n"
           "  INSERT INTO V (N, B) VALUES (11, :T);\n");
  // typeof shows the storage class, so a value that went in as text or floating point fails here
  // even if its digits look right.
  EXPECT_EQ(Source.Sqlite("SELECT group_concat(typeof(I) || ':' || I, ',') FROM (SELECT I FROM V WHERE N <= 8 "
                          "ORDER BY N)"),
            Listed("integer:", ",") + "\n");
  // Binary blobs must be stored as blob with all 256 bytes, the text BLOB as text: 74657874 is
  // "text" in hex.
  EXPECT_EQ(Source.Sqlite("SELECT N, typeof(B), length(B), hex(B) FROM V WHERE B IS NOT NULL ORDER BY N"),
            "1|blob|256|" + AllBytesHex() + "\n9|blob|256|" + AllBytesHex() + "\n10|blob|256|" + AllBytesHex() +
                "\n11|text|4|74657874\n");
  EXPECT_EQ(Source.Sqlite("SELECT TM FROM V WHERE N = 1"), "23:59:59.999\n");
}

// A value no column of the destination holds stops the copy with the
// server's error: it is never stored changed.
TEST_F(ODBCValuesTest, AnIntegerTheDestinationCannotHoldFailsTheCopy) {
  Source.Sqlite(SqliteRows());
  // Calls Run and not RunBlock, which would report the expected error as a failure.
  Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE S VARIANT; DECLARE VARIABLE X VARIANT; BEGIN\n"
      "  S = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
      "  X = vlmc_CopyData(S, vlmc_GetDefaultConnection(), 'NARROW', 'SELECT N, I FROM V ORDER BY N', '', NULL);\n"
      "END;\nCOMMIT;\n");
  const Lines errors = Log().Of("ERROR");
  // ASSERT rather than EXPECT, because the next line reads errors[0].
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(Log().Lines);
  EXPECT_NE(errors[0].find("overflow"), std::string::npos) << errors[0];
  // Row 1 holds 2147483647, the largest INTEGER, and fits. Row 2 holds 2147483648 and stops the
  // copy; the row stored before it remains.
  EXPECT_EQ(QueryRows(Path, "SELECT N, I FROM NARROW"), "1|2147483647");
}

// A value past its variable's range read into it fails there, as the
// server fails it (an unsigned 64-bit value past BIGINT comes as its
// digits); the variables keep what they held.
TEST_F(ODBCValuesTest, AValuePastItsVariablesTypeFailsTheFetch) {
  // 18446744073709551615 is the largest unsigned 64-bit value and is kept as text. 70000 is past
  // the SMALLINT limit of 32767.
  Source.Sqlite("CREATE TABLE U (T TEXT); INSERT INTO U VALUES ('18446744073709551615');"
                "INSERT INTO V (N, I) VALUES (2, 70000);");
  RunBlock("DECLARE VARIABLE I BIGINT = 5; DECLARE VARIABLE SI SMALLINT = 6;\n",
           "  USE S;\n"
           "  TRY SELECT T FROM U INTO :I; EXCEPT W = vlmc_GetLastError(); END\n"
           "  TRY SELECT I FROM V WHERE N = 2 INTO :SI; EXCEPT W = W || '|' || vlmc_GetLastError(); END\n"
           "  USE DEFAULT; INSERT INTO V (N, I) VALUES (:SI, :I); INSERT INTO LOG VALUES (1, :W);\n");
  EXPECT_EQ(Notes(), "1|arithmetic exception, numeric value is out of range|"
                     "arithmetic exception, numeric value is out of range");
  EXPECT_EQ(QueryRows(Path, "SELECT N, I FROM V"), "6|5");
}

// The server pads a UTF8 CHAR(10) to 40 bytes: every read path gives its
// ten characters, as isql-fb shows them.
TEST_F(ODBCBlocksTest, AUtf8CharHoldsItsDeclaredCharactersOnEveryReadPath) {
  Run("CREATE TABLE U (C CHAR(10) CHARACTER SET UTF8);\nINSERT INTO U VALUES ('\xC3\xA4" "bc');\nCOMMIT;\n");
  // The first letter takes two bytes; with "bc" and seven blanks that makes ten characters in
  // eleven bytes. The literal is split because "bc" would otherwise be read as part of the hex
  // escape.
  const std::string padded = "\xC3\xA4" "bc       ";
  EXPECT_EQ(IsqlRows(Dir, Path, "SELECT '[' || C || ']' FROM U", "UTF8"), "[" + padded + "]");
  // Reads the same row by FOR loop, single SELECT, dataset and cursor, each noted between brackets
  // so that trailing blanks show. V then still holds the value and is bound into a SQLite table.
  Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE V VARCHAR(40); DECLARE VARIABLE X VARIANT; DECLARE VARIABLE D VARIANT;\n"
      "DECLARE VARIABLE S VARCHAR(300); DECLARE VARIABLE K VARIANT; DECLARE VARIABLE C VARIANT;\n"
      "BEGIN\n"
      "  FOR SELECT C FROM U INTO :V DO X = '[' || V || ']';\n" + NoteX(1) +
      "  SELECT C FROM U INTO :V; X = '[' || V || ']';\n" + NoteX(2) +
      "  SELECT C FROM U AS DATASET D; X = '[' || vlmc_ds_GetField(D, 0) || ']';\n" + NoteX(3) +
      "  K = vlmc_cr_OpenCursor(vlmc_GetDefaultConnection(), 'SELECT C FROM U');\n"
      "  X = '[' || vlmc_cr_FieldValue(K, 0) || ']';\n" + NoteX(4) +
      "  C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
      "  USE C; EXECUTE STATEMENT 'CREATE TABLE U (C TEXT)'; INSERT INTO U VALUES (:V); USE DEFAULT;\n"
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  const std::string note = "[" + padded + "]";
  EXPECT_EQ(Notes(), "1|" + note + "\n2|" + note + "\n3|" + note + "\n4|" + note);
  // SQLite's length() counts characters in text, so 10 means that the padding went in unchanged
  // and no further blanks came with it.
  EXPECT_EQ(Source.Sqlite("SELECT length(C), C FROM U"), "10|" + padded + "\n");
}

// Every property of an ODBC connection is NULL; cursors read SQLite rows
// into named items as they read Firebird ones.
TEST_F(ODBCBlocksTest, PropertiesAreNullAndCursorsReadTheDataSource) {
  // The first fetch takes all five columns, and V['amount'] finds AMOUNT in spite of the case. The
  // second starts at index 2 and asks for 100 columns but gets the three that are left, AMOUNT,
  // TEN and Z, so the highest index of V is 2. Closing the cursor also sets K to NULL, and closing
  // it again raises the error kept in note 7.
  Run("EXECUTE VLMBLOCK AS\n"
      "DECLARE VARIABLE C VARIANT; DECLARE VARIABLE K VARIANT; DECLARE VARIABLE V VARIANT;\n"
      "DECLARE VARIABLE X VARIANT; DECLARE VARIABLE S VARCHAR(300);\n"
      "BEGIN\n"
      "  C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n"
      "  X = vlmc_GetConnectionProp(C, 'DBNAME');\n" + NoteX(1) +
      "  X = vlmc_GetConnectionProp(C, 'Foo');\n" + NoteX(2) +
      "  K = vlmc_cr_OpenCursor(C, 'SELECT ID, NAME, AMOUNT, ID * 10 AS TEN, ''z'' AS Z FROM S ORDER BY ID');\n"
      "  X = vlmc_cr_Fetch(K, V, NULL, NULL) || ':' || V[0] || ',' || V[1] || ',' || V['amount'] || ',' || V[4];\n" +
      NoteX(3) +
      "  X = vlmc_cr_Next(K);\n"
      "  X = X || ':' || vlmc_cr_Fetch(K, V, 2, 100) || ':' || V['TEN'] || ',' || V['Z'] || ',' || vlmc_High(V);\n" +
      NoteX(4) +
      "  X = vlmc_cr_FieldName(K, 7);\n" + NoteX(5) +
      "  X = vlmc_cr_CloseCursor(K); IF (X IS NULL AND K IS NULL) THEN X = 'closed';\n" + NoteX(6) +
      "  TRY vlmc_cr_CloseCursor(K); EXCEPT X = vlmc_GetLastError(); END\n" + NoteX(7) +
      "END;\nCOMMIT;\n");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << ::testing::PrintToString(Log().Of("ERROR"));
  // Notes 1, 2 and 5 are empty: two properties and the name of a column past the last one.
  EXPECT_EQ(Notes(),
            "1|\n2|\n3|5:1,one,1.5,z\n4|2:3:20,z,2\n5|\n6|closed\n7|Wrong value specified as SQL cursor");
}

// Each failure is one ERROR with the driver's message and no password;
// the statement after it does not run.
TEST_F(ODBCBlocksTest, BadSourcesStatementsAndHandlesFailCleanly) {
  // Each body is paired with a piece of the message expected. In the braced password, "}}" stands
  // for one "}", so the value goes on past both the semicolon and that brace.
  const struct {
    std::string body;
    std::string message;
  } cases[] = {
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=NO_SUCH_SOURCE;UID=me;PWD=s3cret');", "Data source name not found"},
      {"C = vlmc_CreateConnection(__ctODBC, 'Driver=NO_SUCH_DRIVER;PWD={s3cret;x}');", "NO_SUCH_DRIVER"},
      // A value in braces reaches the driver whole; a bare one cut at ";"
      // leaves a name that is not shown.
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;PWD= {s3cret;x}}y}'); USE C; DELETE FROM NO_SUCH_TABLE;",
       "no such table"},
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;PWD=s3cret;x}');",
       "Invalid ODBC connection parameter name: ***"},
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;PWD=s3cret'); USE C; DELETE FROM NO_SUCH_TABLE;",
       "no such table"},
      {"C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE;PWD=s3cret'); K = vlmc_CloseConnection(C); USE C;",
       "Wrong value specified as connection"},
  };
  for (const auto& c : cases) {
    // Starts each case with an empty log, since the number of errors is checked for every case.
    Log() = TCallbackLog();
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; DECLARE VARIABLE K INTEGER; BEGIN\n  " + c.body +
        "\n  USE DEFAULT;\n  INSERT INTO LOG VALUES (1, 'never');\nEND;\nCOMMIT;\n");
    const Lines errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 1u) << c.body;
    EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    // Searches all lines of the log, not just the errors. The second pattern is the end of the
    // braced password and finds it even where its beginning has been cut off.
    for (const std::string& line : Log().Lines) {
      EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
      EXPECT_EQ(line.find("y}"), std::string::npos) << line;
    }
    ASSERT_FALSE(Log().Of("AFTER").empty());
    // The 0 after AFTER marks a statement that failed, here the block itself.
    EXPECT_TRUE(StartsStr("AFTER\t0\t", Log().Of("AFTER")[0])) << Log().Of("AFTER")[0];
    // No row 'never' may be in LOG: the error has to end the block before its last INSERT.
    EXPECT_EQ(Notes(), "");
  }
}

// A transaction the block opens itself on ODBC ends only by the data
// source's own COMMIT or ROLLBACK: the block's COMMIT and ROLLBACK do
// nothing there, and what is open when the connection closes is lost.
TEST_F(ODBCBlocksTest, TransactionsABlockOpensEndOnlyByTheSourcesOwnStatements) {
  // Without BEGIN, the insert of 'auto' stays at once. After BEGIN, the block's COMMIT does not
  // save row 4, and the block's ROLLBACK case keeps its rows because the open DELETE is lost on
  // closing. In the last case the source's ROLLBACK brings the rows back and ends the transaction,
  // so the DELETE of row 3 after it stays and leaves 1 and 2.
  const struct {
    std::string body;
    std::string rows;
  } cases[] = {
      {"INSERT INTO S VALUES (4, 'auto', 0);", "1\n2\n3\n4\n"},
      {"EXECUTE STATEMENT 'BEGIN'; INSERT INTO S VALUES (4, 'committed', 0); EXECUTE STATEMENT 'COMMIT';",
       "1\n2\n3\n4\n"},
      {"EXECUTE STATEMENT 'BEGIN'; INSERT INTO S VALUES (4, 'block commit', 0); COMMIT;", "1\n2\n3\n"},
      {"EXECUTE STATEMENT 'BEGIN'; INSERT INTO S VALUES (4, 'closed', 0); CLOSE CONNECTION C;", "1\n2\n3\n"},
      {"EXECUTE STATEMENT 'BEGIN'; DELETE FROM S; ROLLBACK;", "1\n2\n3\n"},
      {"EXECUTE STATEMENT 'BEGIN'; DELETE FROM S; EXECUTE STATEMENT 'ROLLBACK'; DELETE FROM S WHERE ID = 3;",
       "1\n2\n"},
  };
  for (const auto& c : cases) {
    // Restores the three rows before each case, because some cases change the file for good.
    Source.Sqlite("DELETE FROM S; INSERT INTO S VALUES (1, 'one', 1.5), (2, 'two', NULL), (3, 'three', -3);");
    Log() = TCallbackLog();
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE C VARIANT; BEGIN\n"
        "  C = vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE');\n  USE C;\n  " + c.body + "\nEND;\nCOMMIT;\n");
    EXPECT_TRUE(Log().Of("ERROR").empty()) << c.body << ::testing::PrintToString(Log().Of("ERROR"));
    // Read by sqlite3 after the block has ended, so work left in an open transaction is already
    // gone.
    EXPECT_EQ(Source.Sqlite("SELECT ID FROM S ORDER BY ID"), c.rows) << c.body;
  }
}

}  // namespace
}  // namespace quaver::test
