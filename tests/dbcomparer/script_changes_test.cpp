// ALTER and DROP statements change the structure read so far, as the server
// changes the database; one the reader cannot carry out leaves its object,
// and whatever stands on it, unread.
#include <gtest/gtest.h>

#include "tests/dbcomparer/script_reading.h"

namespace quaver {
namespace {

using test::ReadScript;

// Joins the column names in list order and checks on the way that each Sequence equals the
// column's index. A change that moves, drops or adds a column without renumbering the others
// therefore fails here, even if the names come out right. A table without columns gives an empty
// string.
std::string ColumnNames(const TTblData& table) {
  std::string names;
  for (int i = 0; i < table.Columns.Count(); ++i) {
    EXPECT_EQ(table.Columns[i].Sequence, i) << table.Columns[i].Name;
    names += (names.empty() ? "" : " ") + table.Columns[i].Name;
  }
  return names;
}

// Gives each unread object as its kind number, its name and, where it applies, the word external,
// as in "4 F2 external". The order is that of the list, so a test that does not care about order
// must sort the result.
std::vector<std::string> Unread(ReadScript& read) {
  std::vector<std::string> unread;
  for (const auto& object : read.Objs().UnreadObjects)
    unread.push_back(std::to_string(object.Kind) + " " + object.Name + (object.External ? " external" : ""));
  return unread;
}

// The common start of the scripts. V1 reads ID and V of A1, and UQ_A1 stands on Y, so that changes
// to these columns can meet a dependant, while W and X are free. The statements added later use
// lower case on purpose: unquoted names must find these upper-case objects.
const char* const kTables =
    "SET SQL DIALECT 3;\n"
    "CREATE DOMAIN DD AS INTEGER DEFAULT 1;\n"
    "CREATE DOMAIN DC AS VARCHAR(10) check (value <> '');\n"
    "CREATE TABLE A1 (ID INTEGER NOT NULL, V VARCHAR(10), W INTEGER, X INTEGER DEFAULT 3, Y INTEGER,\n"
    "  CONSTRAINT UQ_A1 UNIQUE (Y));\n"
    "CREATE TABLE A2 (ID INTEGER NOT NULL PRIMARY KEY);\n"
    "CREATE INDEX I_A2 ON A2 (ID);\n"
    "CREATE VIEW V1 AS SELECT ID, V FROM A1;\n";

TEST(ScriptChanges, ColumnsAndDomainsChangeAsTheServerChangesThem) {
  ReadScript read(std::string(kTables) +
                  "alter domain dd set default 7;\n"
                  "alter domain dc drop constraint add constraint check (value > 'a') type varchar(20);\n"
                  "alter table a1 drop w, alter column x position 1, alter v position 9;\n"
                  "alter table a1 alter y to y2, alter x drop default, alter y2 set not null;\n"
                  "alter table a1 add n integer, drop constraint uq_a1;\n");
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(Unread(read), std::vector<std::string>{});
  auto* a1 = read.Find<TTblData>(read.Objs().Tables, "A1");
  ASSERT_NE(a1, nullptr);
  // The columns start as ID V W X Y. Dropping W and moving X to position 1 gives X ID V Y;
  // position 9 lies past the end and puts V last, giving X ID Y V; then Y becomes Y2 and N is
  // added at the end. Positions count from 1.
  EXPECT_EQ(ColumnNames(*a1), "X ID Y2 V N");
  // The table was created with DEFAULT 3 for X, so the empty source shows that DROP DEFAULT was
  // carried out.
  EXPECT_EQ(a1->Columns.Find("X")->DefaultSource, "");
  EXPECT_FALSE(a1->Columns.Find("Y2")->Nullable);
  // The constraint is dropped after its column was renamed from Y to Y2, so the rename must not
  // get in the way of finding it.
  EXPECT_EQ(read.Objs().Constraints.Find("UQ_A1"), nullptr);
  auto* dd = read.Find<TDmnData>(read.Objs().Domains, "DD");
  EXPECT_EQ(dd->Field->DefaultSource, "7");
  auto* dc = read.Find<TDmnData>(read.Objs().Domains, "DC");
  // The check's text begins right after the word CHECK and keeps the blank and the letter case of
  // the script; the word itself is stored apart in CheckWord as it was written. The old check is
  // dropped and the new one added within one statement, so the clauses must take effect in their
  // written order.
  EXPECT_EQ(dc->Field->CheckSource, " (value > 'a')");
  EXPECT_EQ(dc->Field->CheckWord, "check");
  EXPECT_EQ(dc->Field->Length, 20);
}

TEST(ScriptChanges, DropsTakeTheObjectAndItsParts) {
  ReadScript read(std::string(kTables) +
                  "SET TERM ^ ;\n"
                  "CREATE TRIGGER T2 FOR A2 BEFORE INSERT AS BEGIN END^\n"
                  "CREATE PROCEDURE P AS BEGIN END^\n"
                  "SET TERM ; ^\n"
                  "CREATE EXCEPTION E 'e';\nCREATE SEQUENCE S;\nCREATE ROLE R;\nGRANT SELECT ON A2 TO R;\n"
                  "drop view v1;\ndrop table a2;\ndrop procedure p;\ndrop exception e;\ndrop sequence s;\n"
                  "drop role r;\ndrop domain dd;\n");
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(Unread(read), std::vector<std::string>{});
  TObjs& objs = read.Objs();
  // Not each of these has a DROP of its own: T2 and I_A2 have to go together with table A2, and
  // the grant on A2 to R must not outlive them.
  for (TObjList* list : {&objs.Views, &objs.Procedures, &objs.Exceptions, &objs.Generators, &objs.Triggers,
                         &objs.Indices, &objs.Grants, &objs.Roles})
    EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(objs.Tables.Count(), 1);
  // DD can go because no column in this script uses it. The next test adds a table with a DD
  // column, and there the same statement is refused.
  EXPECT_EQ(objs.Domains.Find("DD"), nullptr);
  EXPECT_NE(objs.Domains.Find("DC"), nullptr);
  // The unnamed primary key of A2 has gone with its table, which leaves the unique key of A1.
  EXPECT_EQ(objs.Constraints.Count(), 1);  // UQ_A1
}

// What the server refuses leaves the object as it is; so does what the
// reader does not know.
TEST(ScriptChanges, WhatCannotBeDoneLeavesTheObjectAndItsDependantsUnread) {
  // Being unread spreads along the dependencies, also over several steps: a failed ALTER of A2
  // takes V2 and T2 with it, and P2 through V2. It does not spread the other way, so a failed DROP
  // of V2 leaves A2 read. Position 0 is refused because positions start at 1, unlike position 9
  // above, which is past the end and accepted.
  const struct {
    const char* Statement;
    // Kind number and name: 1 is a table, 2 a procedure, 3 a trigger, 7 a domain and 8 a view.
    std::vector<std::string> Unread;
  } cases[] = {
      {"drop table a1;", {"1 A1", "8 V1", "1 A3"}},  // V1 and A3's foreign key stand on it
      {"alter table a1 drop v;", {"1 A1", "8 V1", "1 A3"}},
      {"alter table a1 drop y;", {"1 A1", "8 V1", "1 A3"}},  // UQ_A1 names it
      {"alter table a1 alter v to v2;", {"1 A1", "8 V1", "1 A3"}},
      {"alter table a1 alter id position 0;", {"1 A1", "8 V1", "1 A3"}},
      {"alter table a1 drop constraint frob;", {"1 A1", "8 V1", "1 A3"}},
      {"alter table a2 alter id restart with 4;", {"1 A2", "8 V2", "3 T2", "2 P2"}},
      {"drop view v2;", {"8 V2", "2 P2"}},
      {"drop domain dd;", {"7 DD", "1 A3"}},
      {"alter domain dc frob;", {"7 DC"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Statement);
    // The statement under test comes last, when its dependants have been read: A3 refers to A1 (Y)
    // and uses DD, V2 and T2 stand on A2, and P2 selects from V2.
    ReadScript read(std::string(kTables) +
                    "CREATE TABLE A3 (ID INTEGER REFERENCES A1 (Y), D DD);\n"
                    "CREATE VIEW V2 AS SELECT A2.ID FROM A2;\n"
                    "SET TERM ^ ;\n"
                    "CREATE TRIGGER T2 FOR A2 BEFORE INSERT AS BEGIN END^\n"
                    "CREATE PROCEDURE P2 AS DECLARE N INTEGER; BEGIN SELECT COUNT(*) FROM V2 INTO :N; END^\n"
                    "SET TERM ; ^\n" +
                    c.Statement + "\n");
    std::vector<std::string> unread = Unread(read), expected = c.Unread;
    // Both sides are sorted, since the order in which objects become unread is not part of this
    // check.
    std::sort(unread.begin(), unread.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(unread, expected);
  }
}

// A statement not read whole changes nothing: no grant to a user named by
// a kind word, no revoke from one, no description or sequence half set.
TEST(ScriptChanges, AStatementNotReadWholeChangesNothing) {
  const struct {
    const char* Statement;
    // A text that the messages must contain. An empty one asks just for some message, whatever it
    // says.
    const char* Said;
  } cases[] = {
      {"GRANT SELECT ON T1 TO FUNCTION F1;", "Grant of an unknown kind: FUNCTION F1"},
      {"GRANT UPDATE ON T1 TO PACKAGE K1;", "Grant of an unknown kind: PACKAGE K1"},
      {"GRANT EXECUTE ON FUNCTION F1 TO U1;", "Grant of an unknown kind: FUNCTION F1"},
      {"GRANT EXECUTE ON PACKAGE K1 TO U2;", "Grant of an unknown kind: PACKAGE K1"},
      {"GRANT USAGE ON SEQUENCE S1 TO U1;", ""},
      {"GRANT SELECT ON T1 TO U1 FROB;", ""},
      {"REVOKE SELECT ON T1 FROM FUNCTION U1;", "Grant of an unknown kind: FUNCTION U1"},
      {"COMMENT ON COLUMN T1.A IS 1;", ""},
      {"ALTER SEQUENCE S1 RESTART WITH 5 FROB;", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Statement);
    // Gives each statement something it could wrongly change: a column description, a sequence and
    // one grant. T2 comes after it to show that reading goes on with the next statement.
    ReadScript read(std::string("SET SQL DIALECT 3;\nCREATE TABLE T1 (A INTEGER);\nCREATE SEQUENCE S1;\n"
                                "COMMENT ON COLUMN T1.A IS 'a';\nGRANT SELECT ON T1 TO U1;\n") +
                    c.Statement + "\nCREATE TABLE T2 (B INTEGER);\n");
    EXPECT_NE(read.MessageTexts(), "");
    if (*c.Said) EXPECT_NE(read.MessageTexts().find(c.Said), std::string::npos) << read.MessageTexts();
    TObjs& objs = read.Objs();
    // Still one grant: neither a second one for F1 or U2, nor a revoke that takes FUNCTION U1 for
    // the user U1. The assert also guards the Objects(0) below.
    ASSERT_EQ(objs.Grants.Count(), 1);
    EXPECT_EQ(static_cast<TGntData*>(objs.Grants.Objects(0))->GetCreateText(), "GRANT SELECT ON T1 TO U1");
    EXPECT_EQ(objs.FindTableField("T1", "A")->Description, "a");
    // RESTART WITH 5 stands before the word that spoils the statement, so a reader that applied
    // clauses as it met them would leave 5 here.
    EXPECT_EQ(read.Find<TGnrData>(objs.Generators, "S1")->Value, 0);
    EXPECT_NE(objs.FindTable("T2"), nullptr);
  }
}

// CREATE OR ALTER SEQUENCE of one read before changes only what it names,
// as the server does; of a new one it creates it.
TEST(ScriptChanges, CreateOrAlterSequenceChangesWhatItNames) {
  // S1 exists with an increment and a description when CREATE OR ALTER names its start value
  // alone, so the other two must survive. S2 is new and takes both values from the statement,
  // which also writes INCREMENT without BY.
  ReadScript read(
      "SET SQL DIALECT 3;\nCREATE SEQUENCE S1 INCREMENT BY 2;\nCOMMENT ON SEQUENCE S1 IS 's';\n"
      "CREATE OR ALTER SEQUENCE S1 START WITH 5;\nCREATE OR ALTER SEQUENCE S2 START WITH 4 INCREMENT 3;\n");
  EXPECT_EQ(read.MessageTexts(), "");
  auto* s1 = read.Find<TGnrData>(read.Objs().Generators, "S1");
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1->Increment, 2);
  EXPECT_EQ(s1->StartWith, 5);
  EXPECT_EQ(s1->Description, "s");
  auto* s2 = read.Find<TGnrData>(read.Objs().Generators, "S2");
  ASSERT_NE(s2, nullptr);
  EXPECT_EQ(s2->Increment, 3);
  EXPECT_EQ(s2->StartWith, 4);
}

TEST(ScriptChanges, AStoredFunctionNotReadIsNoExternalOne) {
  ReadScript read(
      "SET SQL DIALECT 3;\n"
      "SET TERM ^ ;\n"
      "CREATE FUNCTION F1 RETURNS INTEGER AS BEGIN RETURN 1; END^\n"
      "CREATE OR ALTER FUNCTION F1 RETURNS INTEGER AS BEGIN RETURN 2; END^\n"
      "SET TERM ; ^\n"
      "DECLARE EXTERNAL FUNCTION F2 INTEGER RETURNS INTEGER BY VALUE ENTRY_POINT 'e' MODULE_NAME 'm' FROB;\n");
  // F1 fails twice but is listed once, and as a stored function. F2 is an external declaration
  // spoiled by its last word; both have kind 4, so the external mark is what tells them apart.
  EXPECT_EQ(Unread(read), (std::vector<std::string>{"4 F1", "4 F2 external"}));
}

}  // namespace
}  // namespace quaver
