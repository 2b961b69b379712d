// INSERTEX, DESCRIBE, SHELL, DISPLAY and BATCH through the exports, checked
// in the database the script leaves behind and in what the callbacks get.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/library_host.h"
#include "tests/support/eventually.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Runs client commands through the library and checks them from two sides: Errors and Log() give
// what the callbacks got, Rows what the database holds afterwards. Csv prepares import files in
// the test's directory and returns the path to paste into the script. Many tests create their
// tables in a first Run and then replace the log, so that the checks see the command under test
// and not the preparation.
class ClientCommandsTest : public LibraryTest {
 protected:
  ClientCommandsTest() : Path(Dir.File("commands.fdb")) { CreateTestDatabase(Path); }

  // Connects anew for each script. A failed ASSERT_EQ returns to the test, which then goes on
  // without the script having run.
  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }
  // Takes the content as a std::string, so zero bytes and bare line feeds can be part of it.
  std::string Csv(const std::string& name, const std::string& bytes) {
    WriteFile(Dir.File(name), bytes);
    return Dir.File(name);
  }
  std::string Rows(const std::string& sql) { return QueryRows(Path, sql); }
  // The error callbacks' messages.
  Lines Errors() {
    Lines messages;
    // Keeps what follows the last tab, because the statement's text in front may hold tabs itself;
    // a message with a tab would be cut. In a line without one, rfind gives npos, and adding 1
    // wraps to 0, which keeps the whole line.
    for (const std::string& line : Log().Of("ERROR")) messages.push_back(line.substr(line.rfind('\t') + 1));
    return messages;
  }

  std::string Path;
};

TEST_F(ClientCommandsTest, InsertExCreatesAMissingTable) {
  const std::string csv = Csv("new.csv", "1,alpha,x\r\n2,beta,\r\n3, gamma ,z\r\n");
  // The table does not exist yet. Its three columns come from the three values of the first line,
  // and the unquoted name is stored as IMPORTED.
  Run("INSERTEX INTO imported FROM CSV '" + csv + "';\n");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Log().Outline(), (Lines{"BEFORE\tImporting data from external file imported...", "AFTER\t1"}));
  // 37 is the system tables' code for VARCHAR. Even the column that holds just numbers becomes
  // text.
  EXPECT_EQ(Rows("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH "
                 "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                 "WHERE RF.RDB$RELATION_NAME = 'IMPORTED' ORDER BY RF.RDB$FIELD_POSITION"),
            "F_1|37|255\nF_2|37|255\nF_3|37|255");
  // The first line is data; an empty last value is NULL, blanks around a
  // value stay.
  EXPECT_EQ(Rows("SELECT F_1, F_2, COALESCE(F_3, 'null') FROM IMPORTED ORDER BY F_1"),
            "1|alpha|x\n2|beta|null\n3| gamma |z");
}

TEST_F(ClientCommandsTest, InsertExCreatesAQuotedTableWithListedColumns) {
  // The list names two columns, so the table gets two and the third value of the first line is
  // dropped without an error. An existing table refuses such a file, as InsertExReportsBadInput
  // shows.
  const std::string csv = Csv("listed.csv", "a|1|ignored\nb|2\n");
  Run("INSERTEX INTO \"Mixed T\" (code, label) FROM CSV '" + csv + "' DELIMITER '|';\n");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Rows("SELECT CODE, LABEL FROM \"Mixed T\" ORDER BY CODE"), "a|1\nb|2");
}

// A column named with a double quote is a parameter of the INSERT like any.
TEST_F(ClientCommandsTest, InsertExIntoColumnsNamedWithQuotes) {
  // Inside a quoted SQL name a doubled quote stands for one, so the column is called col"q.
  Run("CREATE TABLE QT (ID INTEGER, \"col\"\"q\" VARCHAR(10));\n");
  const std::string csv = Csv("quoted.csv", "1,one\n2,two\n");
  Run("INSERTEX INTO QT FROM CSV '" + csv + "';\n");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Rows("SELECT ID, \"col\"\"q\" FROM QT ORDER BY ID"), "1|one\n2|two");
}

TEST_F(ClientCommandsTest, InsertExIntoAnExistingTable) {
  Run("CREATE TABLE PEOPLE (ID INTEGER, NAME VARCHAR(10), NOTE BLOB SUB_TYPE TEXT, CODE CHAR(3));\n");
  // The quoted name holds the delimiter and has blanks around its quotes, the note has doubled
  // quotes inside, one name is too long and the last line is a value short.
  const std::string csv = Csv("people.csv",
                              "id;name;note\n"
                              "1; \"Doe; Jane\" ;\"said \"\"hi\"\"\"\n"
                              "2;A name far too long;short\n"
                              "3;Bo\n");
  Log() = TCallbackLog();
  Run("INSERTEX INTO people (id, name, note) FROM CSV '" + csv + "' DELIMITER ';' QUOTECHAR '\"' SKIP 1;\n");
  EXPECT_EQ(Errors(), Lines{});
  // The name is cut to its 10 characters, "A name far", instead of failing the row. The missing
  // note and the unlisted CODE become NULL; TRIM removes the padding of CHAR(3).
  EXPECT_EQ(Rows("SELECT ID, NAME, COALESCE(NOTE, 'null'), COALESCE(TRIM(CODE), 'null') FROM PEOPLE ORDER BY ID"),
            "1|Doe; Jane|said \"hi\"|null\n2|A name far|short|null\n3|Bo|null|null");
}

TEST_F(ClientCommandsTest, InsertExReadsItsFileBesideTheScript) {
  Csv("tab.csv", "7\tseven\n8\teight\n\n9\tnever read\n");
  WriteFile(Dir.File("import.sql"),
            "CREATE TABLE NUMBERS (N INTEGER, WORD VARCHAR(20));\n"
            "INSERTEX INTO NUMBERS FROM CSV 'tab.csv' DELIMITER #9;\n");
  // Connects by hand because Run passes the script as text. The relative name tab.csv needs a
  // script that is a file and so has a directory.
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  RunFile(Dir.File("import.sql"));
  EXPECT_EQ(Errors(), Lines{});
  // An empty line ends the import.
  EXPECT_EQ(Rows("SELECT N, WORD FROM NUMBERS ORDER BY N"), "7|seven\n8|eight");
}

TEST_F(ClientCommandsTest, InsertExSkipsAByteOrderMark) {
  // The literal is split after \xBF because a hex escape would take the following 1 as another
  // digit. If the mark were kept, it would be part of the first value, which then is no INTEGER.
  const std::string csv = Csv("bom.csv", "\xEF\xBB\xBF" "1,one\r\n2,two\r\n");
  Run("CREATE TABLE BOMS (N INTEGER, WORD VARCHAR(5));\nINSERTEX INTO BOMS FROM CSV '" + csv + "';\n");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Rows("SELECT N, WORD FROM BOMS ORDER BY N"), "1|one\n2|two");
}

TEST_F(ClientCommandsTest, InsertExReportsBadInput) {
  Run("CREATE TABLE PAIRS (A INTEGER, B VARCHAR(5));\n");
  const std::string missing = Dir.File("missing.csv");
  const std::string wide = Csv("wide.csv", "1,a,extra\n2,b,more\n");
  // Zero bytes inside the array would end a plain C string, so the next line passes the length,
  // less the closing zero. The split after \x7f keeps the E from being read as a hex digit.
  const char elf[] = "\x7f" "ELF\x02\x01\x01\0\0\0,1\n2,b\n";
  const std::string binary = Csv("data.bin", std::string(elf, sizeof elf - 1));
  const std::string empty = Csv("empty.csv", "");
  // Each of these stops the statement before the first row. wide.csv is judged by its first line:
  // 3 values for 2 columns refuse the whole file.
  const struct {
    std::string Statement;
    std::string Error;
  } cases[] = {
      {"INSERTEX INTO PAIRS FROM CSV '" + missing + "'", "File \"" + missing + "\" doesn't exist."},
      {"INSERTEX INTO PAIRS FROM CSV '" + wide + "'",
       "The first line of the file has 3 values, but table PAIRS has 2 columns; nothing was imported."},
      {"INSERTEX INTO PAIRS FROM CSV '" + binary + "'", "File \"" + binary + "\" is not a text file."},
      {"INSERTEX INTO PAIRS FROM CSV '" + empty + "'", "There is no data to insert."},
      {"INSERTEX INTO PAIRS FROM '" + wide + "'", "Incorrect INSERTEX statement."},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    Run(c.Statement + ";\n");
    EXPECT_EQ(Errors(), Lines{c.Error}) << c.Statement;
    // A statement refused this way gets no AFTER line at all, not one with 0.
    EXPECT_TRUE(Log().Of("AFTER").empty()) << c.Statement;
  }
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM PAIRS"), "0");
}

TEST_F(ClientCommandsTest, InsertExReportsEachLineItCannotImport) {
  Run("CREATE TABLE PAIRS (A INTEGER, B VARCHAR(5));\n");
  const std::string csv = Csv("mixed.csv", "1,one\nx,two\n3,three,surplus\n4,four,\n");
  Log() = TCallbackLog();
  Run("INSERTEX INTO PAIRS FROM CSV '" + csv + "';\n");
  const Lines errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  // Looks for the tail alone, since the text in front of it is the conversion error; the next
  // message can be compared whole.
  EXPECT_NE(errors[0].find("\r\nSource line (#2) is: x,two"), std::string::npos) << errors[0];
  EXPECT_EQ(errors[1], "The line has 3 values, but the table has 2 columns.\r\nSource line (#3) is: 3,three,surplus");
  // Two bad lines still make one statement with one AFTER.
  EXPECT_EQ(Log().Of("AFTER").size(), 1u);
  EXPECT_EQ(Rows("SELECT A, B FROM PAIRS ORDER BY A"), "1|one\n4|four");
}

// Files as Python's csv module writes them: a quoted value holds line
// breaks and the row stays whole; a delimiter of two bytes in UTF-8 text is
// one character. Each table is read back with isql-fb.
TEST_F(ClientCommandsTest, InsertExReadsWhatCsvWritersWrite) {
  // newline='' stops Python from translating line ends, so the files hold the bytes that the csv
  // module chose.
  WriteFile(Dir.File("write.py"),
            "import csv, sys\n"
            "def write(name, rows, **options):\n"
            "    with open(sys.argv[1] + '/' + name, 'w', newline='', encoding='utf-8') as f:\n"
            "        csv.writer(f, **options).writerows(rows)\n"
            "write('first.csv', [['ID', 'B', 'C'], [1, 'first\\r\\nsecond', 'y'], [2, 'x', 'z']])\n"
            "write('text.csv', [['first\\nsecond', 'y', ''], ['plain', 'z', 'w']], dialect='excel-tab',"
            " quoting=csv.QUOTE_ALL)\n"
            "write('later.csv', [[1, 'a', 'b'], [2, 'x\\r\\n\\r\\ny', 'c\\rd'], [3, 'e', 'f']])\n"
            "write('report.csv', [[1, 'a\\r\\nb', 'c'], ['x', 'two\\r\\nlines', 'd'], [3, 'e', 'f']])\n"
            "write('section.csv', [[1, '\\u00a35', 'x'], [2, 'plain', 'y']], delimiter='\\u00a7')\n");
  ProcessOptions python;
  python.CommandLine = "/usr/bin/python3 '" + Dir.File("write.py") + "' '" + Dir.Path().string() + "'";
  python.TimeoutMs = 60000;
  const ProcessResult written = RunProcess(python);
  // Without the files the cases below would fail for the wrong reason, so the test stops here and
  // shows Python's error output.
  ASSERT_EQ(written.ExitCode, 0) << written.Err;
  // Written by hand, as a csv writer closes its quotes. The open quote in row 2 runs to the end of
  // the file and takes row 3 with it, so just row 1 is imported.
  Csv("open.csv", "1,ok,a\r\n2,\"open,b\r\n3,x,c\r\n");
  // In section.csv the delimiter is C2 A7 and the first row holds a pound sign, C2 A3. Both begin
  // with the same byte, so a split on one byte would break the value apart.
  const struct {
    const char* File;
    const char* Options;
    const char* FirstColumn;
    Lines ErrorEnds;
    const char* Rows;
  } cases[] = {
      {"first.csv", "DELIMITER ',' QUOTECHAR '\"' SKIP 1", "INTEGER", {}, "1|first<CR><LF>second|y\n2|x|z"},
      {"text.csv", "DELIMITER #9 QUOTECHAR '\"'", "VARCHAR(20)", {}, "first<LF>second|y|null\nplain|z|w"},
      {"later.csv", "QUOTECHAR '\"'", "INTEGER", {}, "1|a|b\n2|x<CR><LF><CR><LF>y|c<CR>d\n3|e|f"},
      // Without a quote character lines stay lines, and an empty one ends
      // the import.
      {"later.csv", "", "INTEGER", {}, "1|a|b\n2|\"x|null"},
      // A row counts as one source line and is shown whole.
      {"report.csv", "QUOTECHAR '\"'", "INTEGER", {"\r\nSource line (#2) is: x,\"two\r\nlines\",d"},
       "1|a<CR><LF>b|c\n3|e|f"},
      {"open.csv", "QUOTECHAR '\"'", "INTEGER",
       {"The quote opened in this line is not closed before the end of the file.\r\nSource line (#2) is: 2,\"open,b"},
       "1|ok|a"},
      {"section.csv", "DELIMITER '\xC2\xA7'", "INTEGER", {}, "1|\xC2\xA3" "5|x\n2|plain|y"},
  };
  // Marks for CR and LF keep a record on one line of output. NULL has to become text first,
  // because joining it with || would make the whole row NULL.
  auto shown = [](const std::string& column) {
    return "COALESCE(REPLACE(REPLACE(" + column + ", ASCII_CHAR(13), '<CR>'), ASCII_CHAR(10), '<LF>'), 'null')";
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new table for each case, so rows kept from one do not mix with the next; later.csv is
    // imported twice with different results.
    const std::string table = "T" + std::to_string(++n);
    Run("CREATE TABLE " + table + " (A " + c.FirstColumn + ", B VARCHAR(20), C VARCHAR(20));\n");
    Log() = TCallbackLog();
    Run("INSERTEX INTO " + table + " (A, B, C) FROM CSV '" + Dir.File(c.File) + "' " + c.Options + ";\n");
    const Lines errors = Errors();
    // Checks the count first, since the loop below uses one index for both lists.
    ASSERT_EQ(errors.size(), c.ErrorEnds.size()) << c.File;
    // Compares the ends because a message may begin with the server's own text.
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_TRUE(errors[i].ends_with(c.ErrorEnds[i])) << errors[i];
    const std::string select = "SELECT " + shown("A") + " || '|' || " + shown("B") + " || '|' || " + shown("C") +
                               " FROM " + table + " ORDER BY A";
    EXPECT_EQ(IsqlRows(Dir, Path, select, "UTF8"), c.Rows) << c.File;
  }
}

// A file that fails to read ends only its statement, reported with the
// statement's text; the rows before it stay and the script goes on.
TEST_F(ClientCommandsTest, InsertExReportsAReadErrorAndTheScriptGoesOn) {
  Run("CREATE TABLE KEPT (N INTEGER);\n");
  Log() = TCallbackLog();
  // On Linux this file can be opened, but reading it from the start fails, which gives a read
  // error without a broken disk.
  Run("INSERT INTO KEPT VALUES (1);\nCOMMIT;\nINSERTEX INTO KEPT FROM CSV '/proc/self/mem';\n"
      "INSERT INTO KEPT VALUES (2);\nCOMMIT;\n");
  // Takes the full lines instead of Errors() because the statement's text is part of what is
  // checked.
  EXPECT_EQ(Log().Of("ERROR"), Lines{"ERROR\tINSERTEX INTO KEPT FROM CSV '/proc/self/mem' \t"
                                     "Cannot read file \"/proc/self/mem\". Input/output error"});
  EXPECT_EQ(Rows("SELECT N FROM KEPT ORDER BY N"), "1\n2");
}

TEST_F(ClientCommandsTest, DescribeStoresDescriptions) {
  // The procedure's text needs another terminator while it is created; the default is back before
  // the DESCRIBE statements run.
  Run("CREATE TABLE CUSTOMER (NAME VARCHAR(20), CITY VARCHAR(20));\n"
      "CREATE TABLE \"lower\" (X INTEGER);\n"
      "SET TERM ^;\n"
      "CREATE PROCEDURE GET_IT (P_ID INTEGER) AS BEGIN END^\n"
      "SET TERM ;^\n");
  Log() = TCallbackLog();
  // The second description holds a quote, semicolons and a comment mark, all of which must be
  // stored as plain text. FIELD and COLUMN are both accepted for a column.
  Run("DESCRIBE TABLE customer 'It''s the \"customer\" table';\n"
      "DESCRIBE TABLE \"lower\" 'x''); DELETE FROM CUSTOMER; --';\n"
      "DESCRIBE FIELD name TABLE customer 'Full name';\n"
      "DESCRIBE COLUMN CITY TABLE CUSTOMER 'Where';\n"
      "DESCRIBE PARAMETER p_id PROCEDURE get_it 'The key';\n");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Log().Of("AFTER").size(), 5u);
  // A system flag of 0 leaves the user's own tables. CUSTOMER is found from the unquoted customer,
  // while the quoted "lower" keeps its case.
  EXPECT_EQ(Rows("SELECT TRIM(RDB$RELATION_NAME), RDB$DESCRIPTION FROM RDB$RELATIONS "
                 "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
            "CUSTOMER|It's the \"customer\" table\nlower|x'); DELETE FROM CUSTOMER; --");
  EXPECT_EQ(Rows("SELECT TRIM(RDB$FIELD_NAME), RDB$DESCRIPTION FROM RDB$RELATION_FIELDS "
                 "WHERE RDB$RELATION_NAME = 'CUSTOMER' ORDER BY 1"),
            "CITY|Where\nNAME|Full name");
  EXPECT_EQ(Rows("SELECT RDB$DESCRIPTION FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = 'GET_IT'"),
            "The key");
}

TEST_F(ClientCommandsTest, DescribeReportsItsFailures) {
  Run("CREATE TABLE CUSTOMER (NAME VARCHAR(20));\n");
  Log() = TCallbackLog();
  Run("DESCRIBE FIELD NAME 'no owner';\n"
      "DESCRIBE FIELD MISSING TABLE CUSTOMER 'x';\n"
      "DESCRIBE PARAMETER P PROCEDURE NO_SUCH 'x';\n"
      "DESCRIBE TABLE NO_SUCH 'x';\n");
  const Lines errors = Errors();
  ASSERT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[0], "Incorrect DESCRIBE statement!");
  // The first statement names no table and fails before it is turned into SQL, so it has no AFTER
  // line. The other three show the COMMENT ON they became, with names in upper case and quoted,
  // and 0 for failure.
  EXPECT_EQ(Log().Of("AFTER"), (Lines{"AFTER\t0\tCOMMENT ON COLUMN \"CUSTOMER\".\"MISSING\" IS 'x'",
                                      "AFTER\t0\tCOMMENT ON PARAMETER \"NO_SUCH\".\"P\" IS 'x'",
                                      "AFTER\t0\tCOMMENT ON TABLE \"NO_SUCH\" IS 'x'"}));
}

TEST_F(ClientCommandsTest, ShellReportsStandardError) {
  // The commands contain semicolons themselves, so the script needs another terminator.
  Run("SET TERM ^;\n"
      "SHELL echo to-out; echo to-err >&2^\n"
      "SHELL head -c 300000 /dev/zero | tr '\\0' o; head -c 300000 /dev/zero | tr '\\0' e >&2^\n"
      "SHELL no_such_command_here^\n"
      "SHELL true^\n");
  const Lines errors = Errors();
  // to-out does not appear, as standard output is not reported, and true writes nothing; three
  // commands are left with an error.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "to-err\n");
  // A chatty command is drained while it runs; the report keeps the start.
  EXPECT_EQ(errors[1], std::string(10000, 'e'));
  EXPECT_NE(errors[2].find("not found"), std::string::npos) << errors[2];
  // Each of the four commands gets its AFTER line, whether or not it wrote to standard error.
  EXPECT_EQ(Log().Of("AFTER").size(), 4u);
  EXPECT_EQ(Log().Of("AFTER").back(), "AFTER\t1\tSHELL true ");
}

TEST_F(ClientCommandsTest, ShellNoWaitReturnsAtOnce) {
  const std::string go = Dir.File("go");
  // The command writes to out.new and then renames it, so once this name exists the line in it is
  // complete.
  const std::string out = Dir.File("out");
  ASSERT_EQ(mkfifo(go.c_str(), 0600), 0);
  // The command passes on a line the test writes only after the run: had
  // the run waited for the command, the command would have given up first
  // and passed on nothing.
  Run("SET TERM ^;\nSHELL line=$(timeout 120 head -n 1 '" + go + "'); echo \"$line\" > '" + out + ".new'; mv '" +
      out + ".new' '" + out + "' NOWAIT^\n");
  EXPECT_EQ(Errors(), Lines{});
  // The statement counts as done although its command is still waiting at the fifo.
  EXPECT_EQ(Log().Of("AFTER").size(), 1u);
  // Open for reading too, the fifo keeps the line until the command reads it.
  const int fifo = open(go.c_str(), O_RDWR);
  ASSERT_GE(fifo, 0);
  // Four bytes, the line break included, because head passes the line on when it is complete.
  EXPECT_EQ(write(fifo, "ran\n", 4), 4);
  EXPECT_EQ(AwaitFile(out), "ran\n");
  // Closed after the file has appeared: if this were the last open end, closing it earlier would
  // throw away a line not yet read.
  close(fifo);
}

TEST_F(ClientCommandsTest, DisplayDoesNothingThroughTheLibrary) {
  Run("DISPLAY 'report.html';\n");
  // Compares the whole log: a BEFORE line, but neither an AFTER nor an error, although the test
  // never creates report.html.
  EXPECT_EQ(Log().Lines, (Lines{"BEFORE\t\tDISPLAY 'report.html' "}));
}

// Firebird 3's client library has no batch call: the statements between
// BATCH START and BATCH EXECUTE run one by one as they come.
TEST_F(ClientCommandsTest, BatchRunsStatementByStatementWithoutTheBatchCall) {
  // The second BATCH EXECUTE has no BATCH START before it and must pass without an error.
  Run("CREATE TABLE B (X INTEGER);\n"
      "BATCH START;\n"
      "INSERT INTO B VALUES (1);\n"
      "INSERT INTO B VALUES (2);\n"
      "INSERT INTO B VALUES (3);\n"
      "BATCH EXECUTE;\n"
      "BATCH EXECUTE;\n"
      "COMMIT;\n");
  EXPECT_EQ(Errors(), Lines{});
  // Five matches the CREATE TABLE, the three INSERTs and the COMMIT; the BATCH statements add
  // none.
  EXPECT_EQ(Log().Of("AFTER").size(), 5u);
  EXPECT_EQ(Rows("SELECT X FROM B ORDER BY X"), "1\n2\n3");
}

}  // namespace
}  // namespace quaver::test
