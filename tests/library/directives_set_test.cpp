// Conditional directives and SET commands through the exports.
#include <gtest/gtest.h>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

// This test program is the host: IFVLMVER compares with its version.
extern "C" __attribute__((visibility("default"))) const char quaver_host_version_info[] =
    "FileVersion=2.5.0.12\nProductName=quaver tests\n";

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Each test runs a script through the library on a new database and then checks two things: the
// error messages left in the callback log and the rows the script left behind. The log gathers
// over several runs, so a test that wants the errors of one run alone resets it first.
class DirectivesSetTest : public LibraryTest {
 protected:
  DirectivesSetTest() { CreateTestDatabase(Path); }

  std::string Connect() const { return "CONNECT '" + Path + "';\n"; }
  std::string Rows(const std::string& sql) const { return QueryRows(Path, sql); }
  // The messages the error callback received.
  static Lines Messages() {
    Lines messages;
    // The message is what follows the last tab. In a line without tabs rfind gives npos, and
    // adding 1 wraps to 0, so the whole line is kept.
    for (const std::string& line : Log().Of("ERROR")) messages.push_back(line.substr(line.rfind('\t') + 1));
    return messages;
  }

  std::string Path = Dir.File("test.fdb");
};

// Unquoted names match in any case, so "a" finds A and 1 goes in; the inner test fails and its
// ELSE adds 3. Values 4 to 6 lie in the skipped outer ELSE, whose own directives must still be
// paired for the right ENDIF to close it. A query without rows counts as not existing, which drops
// 7, and the generator made just before lets 8 in.
TEST_F(DirectivesSetTest, NestedDirectivesWithElse) {
  RunText(Connect() +
          "CREATE TABLE A (X INTEGER);\n"
          "{$IFEXISTS TABLE a}\n"
          "  INSERT INTO A VALUES (1);\n"
          "  {$IFEXISTS TABLE NOPE}\n"
          "    INSERT INTO A VALUES (2);\n"
          "  {$ELSE}\n"
          "    INSERT INTO A VALUES (3);\n"
          "  {$ENDIF}\n"
          "{$ELSE}\n"
          "  INSERT INTO A VALUES (4);\n"
          "  {$IFEXISTS TABLE \"a\"}\n"
          "    INSERT INTO A VALUES (5);\n"
          "  {$ELSE}\n"
          "    INSERT INTO A VALUES (6);\n"
          "  {$ENDIF}\n"
          "{$ENDIF}\n"
          "{$IFEXISTS SELECT 1 FROM RDB$DATABASE WHERE 1 = 0}\n"
          "  INSERT INTO A VALUES (7);\n"
          "{$ENDIF}\n"
          "{$IFNOTEXISTS GENERATOR G}\n"
          "  CREATE GENERATOR G;\n"
          "{$ENDIF}\n"
          "{$IFEXISTS GENERATOR g}\n"
          "  INSERT INTO A VALUES (8);\n"
          "{$ENDIF}\n"
          "COMMIT;\n");
  EXPECT_EQ(Messages(), Lines{});
  EXPECT_EQ(Rows("SELECT X FROM A ORDER BY X"), "1\n3\n8");
  // Suppressed statements reach no callback.
  for (const std::string& line : Log().Lines) EXPECT_EQ(line.find("VALUES (4)"), std::string::npos) << line;
}

TEST_F(DirectivesSetTest, HostVersionTests) {
  // The host is 2.5.0.12. A shorter number is not a prefix match: "= 2.5" and "~ 2.5" are both
  // false, while ">= 2.5" holds. IFVLMVERSION is taken as well as IFVLMVER.
  const struct {
    const char* directive;
    bool runs;
  } cases[] = {
      {"{$IFVLMVER >= 2.5}", true},          {"{$IFVLMVER = 2.5}", false},   {"{$IFVLMVERSION < 2.5.0.13}", true},
      {"{$IFVLMVER = 2.5.0.12}", true},      {"{$IFVLMVER <> 2.5.0.12}", false}, {"{$IFVLMVER ~ 2.5}", false},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    // RECREATE empties the table for each case, so the count can only be 1 or 0.
    RunText(Connect() + "RECREATE TABLE V (X INTEGER);\n" + c.directive + "\nINSERT INTO V VALUES (1);\n{$ENDIF}\nCOMMIT;\n");
    EXPECT_EQ(Messages(), Lines{}) << c.directive;
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM V"), c.runs ? "1" : "0") << c.directive;
  }
}

// The repeated failing inserts are needed because a statement that succeeds clears the last error.
// The second CREATE TABLE fails and passes all four nested tests, which adds 2; that insert clears
// the error, so 3 is skipped. Each duplicate key then sets up one test, giving 5 by way of ELSE,
// then 6 and 7, and the unknown table gives 8.
TEST_F(DirectivesSetTest, ErrorDirectivesTestTheLastError) {
  RunText(Connect() +
          "CREATE TABLE E (X INTEGER NOT NULL PRIMARY KEY);\n"
          "INSERT INTO E VALUES (1);\nCOMMIT;\n"
          "CREATE TABLE E (Y INTEGER);\n"
          "{$IFSQLCODE -607}{$IFGDSCODE 335544351}{$IFERROR -607}{$IFERROR 'ALREADY'}\n"
          "  INSERT INTO E VALUES (2);\n"
          "{$ENDIF}{$ENDIF}{$ENDIF}{$ENDIF}\n"
          "{$IFERROR -607}\n"  // the insert in between cleared the last error
          "  INSERT INTO E VALUES (3);\n"
          "{$ENDIF}\n"
          "INSERT INTO E VALUES (1);\n"
          "{$IFERROR -803}\n"  // data statements report no code
          "  INSERT INTO E VALUES (4);\n"
          "{$ELSE}\n"
          "  INSERT INTO E VALUES (5);\n"
          "{$ENDIF}\n"
          "INSERT INTO E VALUES (1);\n"
          "{$IFSQLCODE -803}\n"  // but the server's codes behind it are kept
          "  INSERT INTO E VALUES (6);\n"
          "{$ENDIF}\n"
          "INSERT INTO E VALUES (1);\n"
          "{$IFGDSCODE 335544665}\n"
          "  INSERT INTO E VALUES (7);\n"
          "{$ENDIF}\n"
          "SELECT X FROM NO_SUCH_TABLE;\n"
          "{$IFSQLCODE -204}\n"
          "  INSERT INTO E VALUES (8);\n"
          "{$ENDIF}\n"
          "COMMIT;\n");
  // One for the second CREATE TABLE, three for the duplicate keys and one for the SELECT; the
  // directives add none of their own.
  EXPECT_EQ(Messages().size(), 5u);
  EXPECT_EQ(Rows("SELECT X FROM E ORDER BY X"), "1\n2\n5\n6\n7\n8");
}

// Two kinds of fault behave differently. After an unknown directive nothing more runs, which is
// why IFDEF gives one message and its ENDIF no second one. A known directive with a bad condition
// reports it, skips its body and goes on after the ENDIF.
TEST_F(DirectivesSetTest, MalformedDirectives) {
  const struct {
    const char* directive;
    const char* message;  // the start of the one error message
    bool runsOn;          // the statement after the closing ENDIF runs
  } cases[] = {
      {"{$ENDIF}", "Unknown directive: ENDIF", false},
      {"{$ELSE}", "Unknown directive: ELSE", false},
      {"{$IFDEF X}\n{$ENDIF}", "Unknown directive: IFDEF", false},
      {"{$}", "Unknown directive: ", false},
      {"{$IFERROR abc}\nINSERT INTO M VALUES (2);\n{$ENDIF}", "Incorrect IFERROR directive", true},
      {"{$IFSQLCODE}\nINSERT INTO M VALUES (2);\n{$ENDIF}", "Incorrect IFSQLCODE directive", true},
      {"{$IFEXISTS PACKAGE P}\nINSERT INTO M VALUES (2);\n{$ENDIF}",
       "Error occured while testing condition: PACKAGE P\r\n", true},
      {"{$IFEXISTS SELECT * FROM NO_SUCH_TABLE}\nINSERT INTO M VALUES (2);\n{$ENDIF}",
       "Error occured while testing condition: SELECT * FROM NO_SUCH_TABLE\r\n", true},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    RunText(Connect() + "RECREATE TABLE M (X INTEGER);\n" + c.directive + "\nINSERT INTO M VALUES (1);\nCOMMIT;\n");
    ASSERT_EQ(Messages().size(), 1u) << c.directive;
    // rfind from position 0 tests only the start of the message, as the server's own text may
    // follow.
    EXPECT_EQ(Messages()[0].rfind(c.message, 0), 0u) << c.directive << ": " << Messages()[0];
    // Checks the skipped body as well, since a 2 would show up in the list. LIST over no rows is
    // null, which reads back as an empty text.
    EXPECT_EQ(Rows("SELECT LIST(X) FROM M"), c.runsOn ? "1" : "") << c.directive;
  }
  Log() = TCallbackLog();
  // The brace is never closed; that has to end in one error.
  RunText(Connect() + "{$IFEXISTS TABLE M\n");
  EXPECT_EQ(Messages().size(), 1u);
}

// The tables left at the end tell which settings held. OFF1 goes with the ROLLBACK, while ON1
// outlives it because the bare SET AUTO turns automatic commits on again. T1 needs the changed
// terminator, and T2 shows that the script goes on after the empty CLIENTLIB name. T4 runs only if
// the SET TERM inside the skipped part took effect.
TEST_F(DirectivesSetTest, SetCommandsValidAndInvalid) {
  RunText(Connect() +
          "SET AUTODDL OFF;\nCREATE TABLE OFF1 (X INTEGER);\nROLLBACK;\n"
          "SET AUTO;\nCREATE TABLE ON1 (X INTEGER);\nROLLBACK;\n"
          "SET AUTODDL MAYBE;\n"
          "SET TERM ^ ;\nCREATE TABLE T1 (X INTEGER)^\nSET TERM ; ^\n"
          "SET SQL DIALECT 2;\nSET NAMES;\nSET CLIENTLIB '';\n"
          "CREATE TABLE T2 (X INTEGER);\n"
          "SET TERM ^ junk;\nCREATE TABLE T3 (X INTEGER)^\n"
          "{$IFEXISTS TABLE NOPE}\nSET TERM ; ^\n{$ENDIF}\n"  // read even in a skipped part
          "CREATE TABLE T4 (X INTEGER);\n");
  // After the faulty SET TERM the new terminator holds, so the text up to the
  // next "^" is one statement the server refuses.
  const Lines messages = Messages();
  // Has to be an ASSERT: the iterators and messages[3] below would run past the end of a shorter
  // list.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(Lines(messages.begin(), messages.begin() + 3),
            (Lines{"Incorrect SET AUTO DDL statement.", "Empty file name in SET CLIENTLIB directive.",
                   "Incorrect SET TERM statement!"}));
  EXPECT_EQ(messages[3].rfind("Dynamic SQL Error", 0), 0u);
  // The inner query sorts the names so that LIST joins them in a fixed order, and TRIM removes the
  // padding of the name column.
  EXPECT_EQ(Rows("SELECT LIST(TRIM(RDB$RELATION_NAME), ',') FROM "
                 "(SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1)"),
            "ON1,T1,T2,T4");
}

TEST_F(DirectivesSetTest, TransactionParameters) {
  // Reads the isolation mode and lock timeout of the very transaction the query runs in, so each
  // use shows the parameters in force at that point.
  const std::string mode =
      "SELECT MON$ISOLATION_MODE, MON$LOCK_TIMEOUT FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION;\n";
  // The first parameter list is split by semicolons inside single quotes, the second by commas
  // inside double quotes. The semicolons in the quotes must not end the statement.
  RunText(Connect() + "CREATE TABLE TP (X INTEGER);\n"
          "OUTPUT '" + Dir.File("modes.txt") + "' DELIMITER |;\n" + mode +
          "INSERT INTO TP VALUES (1);\n"
          "SET TRPARAMS 'read_committed;rec_version;nowait';\n" + mode +
          "ROLLBACK;\nSET TRPARAMS \"concurrency,wait\";\n" + mode);
  EXPECT_EQ(Messages(), Lines{});
  // Mode 1 is concurrency and 2 read committed with record versions; timeout -1 waits and 0 does
  // not. The first row shows the defaults, the other two what each SET TRPARAMS asked for.
  EXPECT_EQ(ReadFile(Dir.File("modes.txt")), "1|-1\r\n2|0\r\n1|-1\r\n");
  EXPECT_EQ(Rows("SELECT X FROM TP"), "1");  // committed by SET TRPARAMS
}

TEST_F(DirectivesSetTest, DialectNamesAndClientLibReachTheNextConnection) {
  const std::string made1 = Dir.File("d1.fdb");
  const std::string made3 = Dir.File("d3.fdb");
  // Dialect 2 is accepted without an error, but the database made under it reports dialect 1, as
  // checked below.
  RunText("SET SQL DIALECT 2;\nCREATE DATABASE '" + made1 + "' USER 'SYSDBA';\n");
  // The short form without the word DIALECT works too, and the database is still created after
  // naming a .dll as client library.
  RunText("SET SQL 3;\nSET CLIENTLIB 'fbclient.dll';\nCREATE DATABASE '" + made3 + "' USER 'SYSDBA';\n");
  // SET NAMES stands before CONNECT because an attachment gets its character set when it is
  // opened; the query reads back the one the server recorded.
  RunText("SET NAMES WIN1252;\n" + Connect() +
          "OUTPUT '" + Dir.File("cs.txt") + "' DELIMITER |;\n"
          "SELECT TRIM(C.RDB$CHARACTER_SET_NAME) AS CS FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C\n"
          "  ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION;\n"
          "SET CLIENTLIB 'no-such-client.so';\nCONNECT '" + made1 + "';\n");
  EXPECT_EQ(QueryRows(made1, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "1");
  EXPECT_EQ(QueryRows(made3, "SELECT MON$SQL_DIALECT FROM MON$DATABASE"), "3");
  EXPECT_EQ(ReadFile(Dir.File("cs.txt")), "WIN1252\r\n");
  // The log was not reset since the first script, so this also shows that the dialect and names
  // settings above raised no error.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("no-such-client.so"), std::string::npos) << Messages()[0];

  Log() = TCallbackLog();
  RunText("SET NAMES NO_SUCH_SET;\n" + Connect());
  EXPECT_EQ(Messages().size(), 1u);
}

// In the parameter file the first A wins over the later A=6, and NOTE without "=" gives no value,
// hence the row "5||". A missing parameter file is reported but the insert after it still runs,
// with nulls. A missing blob file ends the script, so 8 is not there.
TEST_F(DirectivesSetTest, ParameterAndBlobFileProblems) {
  WriteFile(Dir.File("p.txt"), "A=5\nNOTE\nA=6\n");
  WriteFile(Dir.File("b.lob"), "xyz");
  // The script is run from a file because the names in it are relative: the messages expected
  // below show them resolved to the script's own folder.
  WriteFile(Dir.File("script.sql"),
            Connect() +
            "CREATE TABLE P (A INTEGER, NOTE VARCHAR(10), B BLOB SUB_TYPE TEXT);\n"
            "SET PARAMFILE p.txt;\nINSERT INTO P (A, NOTE) VALUES (:A, :NOTE);\n"
            "SET PARAMFILE missing.txt;\nINSERT INTO P (A, NOTE) VALUES (:A, :NOTE);\n"
            "SET PARAMFILE '';\n"
            "SET TRPARAMS 'read_committed;rec_version;nowait';\n"
            "INSERT INTO P (A, B) VALUES (7, :h00000000_00000001);\n"
            "SET BLOBFILE b.lob;\n"
            "INSERT INTO P (A, B) VALUES (9, :h0000000000000001_0000000000000009);\n"
            "COMMIT;\n"
            "SET BLOBFILE missing.lob;\n"
            "INSERT INTO P (A) VALUES (8);\nCOMMIT;\n");
  RunFile(Dir.File("script.sql"));
  EXPECT_EQ(Messages(), (Lines{"File \"" + Dir.File("missing.txt") + "\" doesn't exist!",
                               "Empty file name in SET PARAMFILE directive.",
                               "File \"" + Dir.File("missing.lob") + "\" doesn't exist!"}));
  // The name after ":h" holds an offset and a length in hex. Offset 1 and length 9 in the three
  // bytes "xyz" give "yz", cut at the end of the file. Row 7 was inserted with no blob file set,
  // so its blob is empty.
  EXPECT_EQ(Rows("SELECT A, NOTE, B FROM P ORDER BY A"), "||\n5||\n7||\n9||yz");
}

// A UTF-8 byte-order mark is no part of the first parameter's name.
TEST_F(DirectivesSetTest, ParameterFileWithByteOrderMark) {
  // The literal is split because "A" is a hex digit and would otherwise be read as part of the
  // \xBF escape.
  WriteFile(Dir.File("bom.txt"), "\xEF\xBB\xBF" "A=5\r\nNOTE=five\r\n");
  RunText(Connect() + "CREATE TABLE P (A INTEGER, NOTE VARCHAR(10));\n"
          "SET PARAMFILE '" + Dir.File("bom.txt") + "';\nINSERT INTO P (A, NOTE) VALUES (:A, :NOTE);\nCOMMIT;\n");
  EXPECT_EQ(Messages(), Lines{});
  // The exact text also shows that the carriage return ending the line is not taken into the value
  // "five".
  EXPECT_EQ(Rows("SELECT A, NOTE FROM P"), "5|five");
}

}  // namespace
}  // namespace quaver::test
