/*
 * Feeds short InterBase and Firebird DDL scripts to the parser and checks what reaches the object
 * model: columns, types, constraints, grants, triggers, generators and the links between them. A
 * test usually builds a ReadScript from the script text, sometimes with a server version, checks
 * the reported messages, and then finds the objects by name. Inputs that differ only in detail are
 * rows of a local table run by one loop with a fresh reader for each row. The callback test drives
 * TIbExParser directly, because it has to set the parser's handlers before reading.
 */
#include <gtest/gtest.h>

#include "DBComparer/statements.h"
#include "tests/dbcomparer/script_reading.h"

namespace quaver {
namespace {

using test::ReadScript;

// The dialect decides what double quotes mean. Without SET SQL DIALECT the script reads as dialect
// 1, where the quoted exception text is a string. After SET SQL DIALECT 3 quotes delimit
// identifiers, so the table is found as order and the column as Value, with their case kept.
TEST(IbParser, DialectOneReadsDoubleQuotesAsStrings) {
  ReadScript dialect1("CREATE EXCEPTION E1 \"Dialect one\";\r\nCREATE TABLE T (A \"Name\");");
  EXPECT_EQ(dialect1.MessageTexts(), "");
  EXPECT_EQ(dialect1.Find<TExcData>(dialect1.Objs().Exceptions, "E1")->Message, "Dialect one");
  // The script declares no domain called Name, yet a quoted word in the place of a type is taken
  // as a domain name and causes no message.
  TFldData& column = dialect1.Find<TTblData>(dialect1.Objs().Tables, "T")->Columns[0];
  EXPECT_EQ(column.DataType, dtDomain);
  EXPECT_EQ(column.DomainName, "Name");
  EXPECT_EQ(dialect1.Objs().IBServerOptions().SQLDialect, 1);

  ReadScript dialect3("SET SQL DIALECT 3;\r\nCREATE TABLE \"order\" (\"Value\" INTEGER);");
  EXPECT_EQ(dialect3.MessageTexts(), "");
  ASSERT_NE(dialect3.Find<TTblData>(dialect3.Objs().Tables, "order"), nullptr);
  EXPECT_EQ(dialect3.Find<TTblData>(dialect3.Objs().Tables, "order")->Columns[0].Name, "Value");
  EXPECT_EQ(dialect3.Objs().IBServerOptions().SQLDialect, 3);
}

// While ^ is the terminator, the semicolons in the body are plain text and the procedure runs on
// to END^ as one statement. SET TERM ; ^ is itself closed by the old terminator, and the generator
// after it shows that a semicolon ends statements again.
TEST(IbParser, SetTermRoundTrip) {
  ReadScript read(
      "SET TERM ^ ;\r\n"
      "CREATE PROCEDURE P AS\r\nDECLARE VARIABLE X INTEGER;\r\nBEGIN\r\n  X = 1;\r\n  X = 2;\r\nEND^\r\n"
      "SET TERM ; ^\r\n"
      "CREATE GENERATOR G;");
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(read.Parser.Terminator(), ";");
  auto* procedure = read.Find<TPrcData>(read.Objs().Procedures, "P");
  ASSERT_NE(procedure, nullptr);
  // The body starts after the header's AS, and the script's CRLF pairs have become single LF
  // characters.
  EXPECT_EQ(procedure->Body, "DECLARE VARIABLE X INTEGER;\nBEGIN\n  X = 1;\n  X = 2;\nEND");
  EXPECT_NE(read.Objs().FindGenerator("G"), nullptr);
}

// A binary string is read as its bytes: a message that is no text of the
// script's set comes so.
TEST(IbParser, BinaryStringsAreTheirBytes) {
  // The digits 4772f6DF65 give the bytes 47 72 F6 DF 65, whatever the case of the hex letters. The
  // expected literal is split before its last e, which would otherwise be read as part of the \xDF
  // escape. An odd number of digits (414) or a character that is no hex digit (4G) is reported and
  // leaves the message empty, but the exception is still created. A quoted x'41' with doubled
  // quotes is an ordinary string.
  const struct {
    const char* Text;
    const char* Message;
    const char* Messages;
  } cases[] = {
      {"CREATE EXCEPTION E x'4772f6DF65';", "Gr\xF6\xDF" "e", ""},
      {"CREATE EXCEPTION E X'';", "", ""},
      {"CREATE EXCEPTION E 'x''41''';", "x'41'", ""},
      {"CREATE EXCEPTION E x'414';", "", "Malformed binary string: x'414'\n"},
      {"CREATE EXCEPTION E x'4G';", "", "Malformed binary string: x'4G'\n"},
  };
  for (const auto& c : cases) {
    ReadScript read(c.Text);
    EXPECT_EQ(read.MessageTexts(), c.Messages) << c.Text;
    auto* exception = read.Find<TExcData>(read.Objs().Exceptions, "E");
    ASSERT_NE(exception, nullptr) << c.Text;
    EXPECT_EQ(exception->Message, c.Message) << c.Text;
  }
}

// A faulty SET TERM must not cost the script its other statements. In the first row the text ends
// before the old terminator that should close the statement: this is reported, but ^ is already in
// force. In the second row no new terminator is given, so the semicolon stays and the role after
// it is still read.
TEST(IbParser, SetTermErrors) {
  const struct {
    const char* Text;
    const char* Messages;
    const char* Terminator;
  } cases[] = {
      {"CREATE ROLE R;\r\nSET TERM ^", "Missing: <TERM> (<EOF>)\n", "^"},
      // An empty terminator matched at every character.
      {"SET TERM ;\r\nCREATE ROLE R;", "Missing: new terminator in \"SET TERM...\"\n", ";"},
  };
  for (const auto& c : cases) {
    ReadScript read(c.Text);
    EXPECT_EQ(read.MessageTexts(), c.Messages) << c.Text;
    EXPECT_EQ(read.Parser.Terminator(), c.Terminator);
    EXPECT_NE(read.Objs().FindRole("R"), nullptr);
  }
}

// A role's owner is read from the comment isql-fb -x writes just before it.
TEST(IbParser, RoleOwnerFromTheCommentBeforeIt) {
  // The owner is taken only if the comment names the same role and nothing but white space stands
  // between it and the statement. A comment for S says nothing about R, and a COMMIT in between
  // breaks the connection. The comment gives the bare name Clerk while the statement quotes it,
  // and the two still match. An empty comment gives no owner and no message.
  const struct {
    const char* Text;
    const char* Name;
    const char* Owner;
  } cases[] = {
      {"/* Role: R, Owner: SYSDBA */\nCREATE ROLE R;", "R", "SYSDBA"},
      {"SET SQL DIALECT 3;\r\n/* Role: Clerk, Owner: ANNA */\r\n\r\nCREATE ROLE \"Clerk\";", "Clerk", "ANNA"},
      {"/* Role: S, Owner: SYSDBA */\nCREATE ROLE R;", "R", ""},
      {"/* Role: R, Owner: SYSDBA */\nCOMMIT;\nCREATE ROLE R;", "R", ""},
      {"/**/CREATE ROLE R;", "R", ""},
      {"CREATE ROLE R;", "R", ""},
  };
  for (const auto& c : cases) {
    ReadScript read(c.Text);
    EXPECT_EQ(read.MessageTexts(), "") << c.Text;
    // The cast gives null both for a missing role and for an object of another class, so the one
    // assertion below covers both.
    auto* role = dynamic_cast<TRolData*>(read.Objs().FindRole(c.Name));
    ASSERT_NE(role, nullptr) << c.Text;
    EXPECT_EQ(role->OwnerName, c.Owner) << c.Text;
  }
}

// A statement that cannot be read is reported, each on its own, and the
// next statement is read all the same.
TEST(IbParser, ReadingResumesAfterAnUnreadableStatement) {
  // Errors is the number of messages expected, one for each unreadable statement. The missing
  // parenthesis in table X costs only that statement, because reading goes on after its semicolon.
  // In the ALTER TABLE rows the fault lies in the second clause, and table Y, created before, must
  // remain.
  const struct {
    const char* Text;
    int Errors;
  } cases[] = {
      {"CREATE TABLE X (A INTEGER;\r\nCREATE TABLE Y (B INTEGER);", 1},
      {"CREATE TABLE X (A INTEGER;\r\nCREATE DOMAIN (;\r\nCREATE TABLE Y (B INTEGER);", 2},
      {"CREATE TABLE Y (B INTEGER);\r\nALTER TABLE Y ADD C INTEGER, RENAME D;", 1},
      {"CREATE TABLE Y (B INTEGER);\r\nALTER TABLE Y ALTER B TYPE INTEGER, ALTER B FROB;", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    ReadScript read(c.Text);
    EXPECT_EQ(read.Shown.size(), static_cast<size_t>(c.Errors)) << read.MessageTexts();
    EXPECT_NE(read.Objs().FindTable("Y"), nullptr);
  }
}

// Every clause of a multi-clause ALTER TABLE is read.
TEST(IbParser, EveryClauseOfAlterTable) {
  // B and C start with the computed body (NULL), so a clause that was skipped would leave (NULL)
  // behind and show up below. D is altered by two clauses of the same statement, and both effects
  // must hold at the end: the default, kept as the written text 0x1F, and NOT NULL.
  ReadScript read(
      "CREATE TABLE T (A INTEGER, B BIGINT COMPUTED BY (NULL), C BIGINT COMPUTED BY (NULL), D INTEGER);\r\n"
      "ALTER TABLE T ALTER B TYPE BIGINT COMPUTED BY (A * 2), ALTER C TYPE BIGINT COMPUTED BY (A * 3),\r\n"
      "  ALTER D SET DEFAULT 0x1F, ALTER D SET NOT NULL, ADD E INTEGER[3], ADD F CHAR(2)[2:4];");
  EXPECT_EQ(read.MessageTexts(), "");
  auto* table = read.Find<TTblData>(read.Objs().Tables, "T");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Columns.Find("B")->Body, "(A * 2)");
  EXPECT_EQ(table->Columns.Find("C")->Body, "(A * 3)");
  EXPECT_EQ(table->Columns.Find("D")->DefaultSource, "0x1F");
  EXPECT_FALSE(table->Columns.Find("D")->Nullable);
  // A single array bound is the upper one and the lower bound is then 1, so INTEGER[3] comes back
  // as [1:3]. F names both bounds and keeps 2:4, written after its character length.
  EXPECT_EQ(table->Columns.Find("E")->GetDataTypeText(), "INTEGER [1:3]");
  EXPECT_EQ(table->Columns.Find("F")->GetDataTypeText(), "CHAR(2) [2:4]");
}

// The named key becomes an object in Constraints and not another column, so the table still has
// one column. The links of the key are the table and the key column, given as T and T.ID.
TEST(IbParser, TableWithNamedPrimaryKey) {
  ReadScript read("CREATE TABLE T (ID INTEGER NOT NULL, CONSTRAINT PK_T PRIMARY KEY (ID));");
  EXPECT_EQ(read.MessageTexts(), "");
  ASSERT_EQ(read.Objs().Tables.Count(), 1);
  auto* table = read.Find<TTblData>(read.Objs().Tables, "T");
  ASSERT_EQ(table->Columns.Count(), 1);
  EXPECT_EQ(table->Columns[0].DataType, dtInteger);
  EXPECT_FALSE(table->Columns[0].Nullable);
  ASSERT_EQ(read.Objs().Constraints.Count(), 1);
  auto* key = read.Find<TCtrData>(read.Objs().Constraints, "PK_T");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ConstraintType, TCtrData::ctPrimaryKey);
  EXPECT_EQ(ReadScript::Links(key), "T T.ID");
}

// A second primary key is a warning and not an error, so HasErrors() stays false. It takes five
// messages: the notice of kind 1 first, a UNIQUE suggestion in the fourth and an empty line last.
// PK_T2 itself is not added, which leaves one constraint.
TEST(IbParser, SecondPrimaryKeyIsAWarningAndLeftOut) {
  ReadScript read(
      "CREATE TABLE T (ID INTEGER NOT NULL, B INTEGER NOT NULL, CONSTRAINT PK_T PRIMARY KEY (ID));\r\n"
      "ALTER TABLE T ADD CONSTRAINT PK_T2 PRIMARY KEY (B);");
  EXPECT_FALSE(read.Parser.Messages().HasErrors());
  ASSERT_EQ(read.Parser.Messages().Count(), 5);
  EXPECT_EQ(read.Parser.Messages().Items(0).Text, "Duplicate Primary Key, Table: T (convert to Unique)");
  EXPECT_EQ(read.Parser.Messages().Items(0).Kind, 1);
  EXPECT_NE(read.Parser.Messages().Items(3).Text.find("UNIQUE"), std::string::npos);
  EXPECT_EQ(read.Parser.Messages().Items(4).Text, "");
  EXPECT_EQ(read.Objs().Constraints.Count(), 1);
  auto* table = read.Find<TTblData>(read.Objs().Tables, "T");
  // Leaving out the constraint also means leaving out its links. Otherwise the table would name a
  // user that is not among the constraints.
  for (const auto& link : table->UsedBy) EXPECT_NE(link->Target->Name, "PK_T2");
}

// A primary key is a second one only beside one its table holds when it
// comes: not after that one was dropped, not beside another table's.
TEST(IbParser, APrimaryKeyIsASecondOnlyBesideOneHeld) {
  // This common start gives T the key PK_T and leaves U without one. In the first row PK_T2 meets
  // PK_T and is left out, so one key remains. In the second PK_T is dropped first, so PK_T2 is
  // accepted and is again the one key. In the third U gets its own first key, which makes two.
  const std::string tables =
      "CREATE TABLE T (ID INTEGER NOT NULL, B INTEGER NOT NULL);\r\n"
      "CREATE TABLE U (ID INTEGER NOT NULL);\r\n"
      "ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID);\r\n";
  const struct {
    const char* Then;
    bool Second;
    int Keys;  // primary keys held at the end
  } cases[] = {
      {"ALTER TABLE T ADD CONSTRAINT PK_T2 PRIMARY KEY (B);", true, 1},
      {"ALTER TABLE T DROP CONSTRAINT PK_T;\r\nALTER TABLE T ADD CONSTRAINT PK_T2 PRIMARY KEY (B);", false, 1},
      {"ALTER TABLE U ADD CONSTRAINT PK_U PRIMARY KEY (ID);", false, 2},
  };
  for (const auto& c : cases) {
    ReadScript read(tables + c.Then);
    EXPECT_EQ(read.MessageTexts().find("Duplicate Primary Key, Table: T") != std::string::npos, c.Second) << c.Then;
    int keys = 0;
    // Each comparison adds 0 or 1 to the count. The static cast relies on Constraints holding
    // nothing but TCtrData objects.
    for (int i = 0; i < read.Objs().Constraints.Count(); ++i)
      keys += static_cast<TCtrData*>(read.Objs().Constraints.Objects(i))->ConstraintType == TCtrData::ctPrimaryKey;
    EXPECT_EQ(keys, c.Keys) << c.Then;
  }
}

// A foreign key depends on each key of its target table with its columns,
// primary or unique, and on no other.
TEST(IbParser, AForeignKeyDependsOnTheKeysOfItsColumns) {
  // T and U have columns of the same names, so matching by column name alone would also link to
  // PK_U or UQ_UC. FK_VR refers to T (ID) and gets PK_T, while FK_VS refers to column C and gets
  // UQ_TC but not UQ_TD. The lower-case t in the second reference still finds table T. The links
  // also include both tables and the columns on both sides.
  ReadScript read(
      "CREATE TABLE T (ID INTEGER NOT NULL, C INTEGER NOT NULL, D INTEGER NOT NULL,\r\n"
      "  CONSTRAINT PK_T PRIMARY KEY (ID), CONSTRAINT UQ_TC UNIQUE (C), CONSTRAINT UQ_TD UNIQUE (D));\r\n"
      "CREATE TABLE U (ID INTEGER NOT NULL, C INTEGER NOT NULL,\r\n"
      "  CONSTRAINT PK_U PRIMARY KEY (ID), CONSTRAINT UQ_UC UNIQUE (C));\r\n"
      "CREATE TABLE V (R INTEGER, S INTEGER, CONSTRAINT FK_VR FOREIGN KEY (R) REFERENCES T (ID),\r\n"
      "  CONSTRAINT FK_VS FOREIGN KEY (S) REFERENCES t (C));");
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(ReadScript::Links(read.Find<TCtrData>(read.Objs().Constraints, "FK_VR")), "PK_T T T.ID V V.R");
  EXPECT_EQ(ReadScript::Links(read.Find<TCtrData>(read.Objs().Constraints, "FK_VS")), "T T.C UQ_TC V V.S");
}

TEST(IbParser, TypesPerVersion) {
  // The server version decides whether a word is a type. TIME is dtTime for st_InterBase_6x, but
  // for st_InterBase_5x it can only be the name of a domain. BOOLEAN reads as type 93 even for
  // st_FireBird_15, as long as the script declares no domain of that name.
  const struct {
    TIBSQLServerVersionType Version;
    const char* Type;
    uint8_t DataType;
    const char* Domain;
  } cases[] = {
      {st_InterBase_5x, "TIME", dtDomain, "TIME"},
      {st_InterBase_6x, "TIME", dtTime, ""},
      {st_FireBird_3x, "BOOLEAN", 93, ""},
      {st_FireBird_15, "BOOLEAN", 93, ""},
      {st_FireBird_15, "NCHAR VARYING (5)", dtVarchar, ""},
      {st_FireBird_3x, "BLOB SUB_TYPE TEXT SEGMENT SIZE 100", dtBlob, ""},
      {st_FireBird_3x, "NUMERIC(18,4)", dtNumeric, ""},
      {st_FireBird_3x, "DOUBLE PRECISION", dtDoublePrecision, ""},
      {st_FireBird_3x, "VARCHAR(10) CHARACTER SET WIN1252 COLLATE PXW_CSY", dtVarchar, ""},
      {st_FireBird_3x, "CHAR", dtChar, ""},
  };
  for (const auto& c : cases) {
    ReadScript read(std::string("CREATE TABLE T (C ") + c.Type + ");", c.Version);
    EXPECT_EQ(read.MessageTexts(), "") << c.Type;
    TFldData& column = read.Find<TTblData>(read.Objs().Tables, "T")->Columns[0];
    EXPECT_EQ(column.DataType, c.DataType) << c.Type;
    EXPECT_EQ(column.DomainName, c.Domain) << c.Type;
  }
  // The loop above checks the type codes; this script checks the details stored with them,
  // including the values filled in where the script gives none. NCHAR implies the character set
  // ISO8859_1, CHAR without a length has size 1, and BLOB without a segment size gets 80.
  ReadScript read("CREATE TABLE T (N NCHAR, C CHAR, B BLOB, V VARCHAR(10) CHARACTER SET WIN1252 COLLATE PXW_CSY, "
                  "S BLOB SUB_TYPE TEXT SEGMENT SIZE 100, R NUMERIC(18,4), G INTEGER [1:10, 5]);");
  auto* table = read.Find<TTblData>(read.Objs().Tables, "T");
  EXPECT_EQ(table->Columns[0].CharSet, "ISO8859_1");
  EXPECT_EQ(table->Columns[1].Size, 1);
  EXPECT_EQ(table->Columns[2].SegmentLength, 80);
  EXPECT_EQ(table->Columns[3].CharSet, "WIN1252");
  EXPECT_EQ(table->Columns[3].Collation, "PXW_CSY");
  EXPECT_EQ(table->Columns[3].Size, 10);
  EXPECT_EQ(table->Columns[4].SubType, 1);
  EXPECT_EQ(table->Columns[4].SegmentLength, 100);
  EXPECT_EQ(table->Columns[5].Precision, 18);
  EXPECT_EQ(table->Columns[5].Scale, 4);
  // A bound without a colon is an upper bound counted from 1, so [1:10, 5] gives the pairs 1 to 10
  // and 1 to 5. The outer parentheses keep the macro from splitting its argument at the commas in
  // the braces.
  EXPECT_EQ(table->Columns[6].Dimensions, (std::vector<std::pair<int32_t, int32_t>>{{1, 10}, {1, 5}}));
}

// A domain declared by the script takes precedence over the type word of the same name. The column
// must refer to it by name and link to it; reading the word as type 93 would lose the SMALLINT
// behind it.
TEST(IbParser, BooleanDomainOfAnOlderScriptKeepsWorking) {
  ReadScript read("CREATE DOMAIN BOOLEAN AS SMALLINT;\r\nCREATE TABLE T (F BOOLEAN);", st_FireBird_15);
  EXPECT_EQ(read.MessageTexts(), "");
  TFldData& column = read.Find<TTblData>(read.Objs().Tables, "T")->Columns[0];
  EXPECT_EQ(column.DataType, dtDomain);
  EXPECT_EQ(column.DomainName, "BOOLEAN");
  EXPECT_EQ(ReadScript::Links(&column), "BOOLEAN");
}

TEST(IbParser, TriggerTypeCodes) {
  // Type follows Firebird's own encoding: add 1, then the lowest bit is 0 for BEFORE and 1 for
  // AFTER, and each further pair of bits holds one event, 1 insert, 2 update, 3 delete. For 17
  // this gives 18, binary 10010: before, insert, update. Events is a plain set of bits, 2 insert,
  // 4 update and 8 delete, so UPDATE OR DELETE is 4 + 8 = 12.
  const struct {
    const char* Header;
    int64_t Type;
    uint8_t Events;
  } cases[] = {
      {"BEFORE INSERT", 1, 2},
      {"AFTER DELETE", 6, 8},
      {"BEFORE INSERT OR UPDATE", 17, 6},
      {"AFTER UPDATE OR DELETE", 28, 12},
      {"BEFORE INSERT OR UPDATE OR DELETE", 113, 14},
  };
  for (const auto& c : cases) {
    ReadScript read(std::string("CREATE TABLE T (A INTEGER);\r\nSET TERM ^;\r\nCREATE TRIGGER TR FOR T ACTIVE ") +
                    c.Header + " POSITION 3 AS BEGIN END^");
    EXPECT_EQ(read.MessageTexts(), "") << c.Header;
    auto* trigger = read.Find<TTrgData>(read.Objs().Triggers, "TR");
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->TriggerType, c.Type) << c.Header;
    EXPECT_EQ(trigger->Events, c.Events) << c.Header;
    EXPECT_EQ(trigger->Position, 3);
    // Unlike a procedure's body, a trigger's body keeps the leading AS.
    EXPECT_EQ(trigger->Body, "AS BEGIN END");
    EXPECT_EQ(ReadScript::Links(trigger), "T");
  }
}

// P is written twice with CREATE OR ALTER, and the second text must replace the first: one
// procedure remains, with the later body and the added parameter L.
TEST(IbParser, FirebirdThreeForms) {
  ReadScript read(
      "SET SQL DIALECT 3;\r\n"
      "CREATE TABLE T (ID BIGINT GENERATED BY DEFAULT AS IDENTITY (START WITH 100) NOT NULL, "
      "N INTEGER GENERATED BY DEFAULT AS IDENTITY, CITY VARCHAR(40) DEFAULT 'X' NOT NULL, OK BOOLEAN DEFAULT FALSE);\r\n"
      "CREATE GLOBAL TEMPORARY TABLE GTT (ID INTEGER) ON COMMIT PRESERVE ROWS;\r\n"
      "SET TERM ^ ;\r\n"
      "CREATE OR ALTER PROCEDURE P (K TYPE OF COLUMN T.CITY) RETURNS (R INTEGER) AS BEGIN SUSPEND; END^\r\n"
      "CREATE OR ALTER PROCEDURE P (K TYPE OF COLUMN T.CITY, L TYPE OF COLUMN T.CITY NOT NULL) RETURNS (R INTEGER) AS "
      "BEGIN R = 1; SUSPEND; END^\r\n"
      "SET TERM ; ^");
  EXPECT_EQ(read.MessageTexts(), "");
  auto* table = read.Find<TTblData>(read.Objs().Tables, "T");
  EXPECT_TRUE(table->Columns[0].Identity);
  EXPECT_EQ(table->Columns[0].IdentityStart, 100);
  EXPECT_FALSE(table->Columns[0].Nullable);
  EXPECT_TRUE(table->Columns[1].Identity);
  // An identity column without START WITH keeps 0 as its start, while the first column takes the
  // 100 it was given.
  EXPECT_EQ(table->Columns[1].IdentityStart, 0);
  EXPECT_EQ(table->Columns[3].DataType, 93);
  EXPECT_EQ(table->Columns[3].DefaultSource, "FALSE");
  auto* temporary = read.Find<TTblData>(read.Objs().Tables, "GTT");
  EXPECT_TRUE(temporary->Temporary);
  EXPECT_EQ(temporary->OnCommit, 2);
  ASSERT_EQ(read.Objs().Procedures.Count(), 1);
  auto* procedure = read.Find<TPrcData>(read.Objs().Procedures, "P");
  EXPECT_EQ(procedure->Body, "BEGIN R = 1; SUSPEND; END");
  // TYPE OF COLUMN is resolved to the type of T.CITY, here VARCHAR with size 40, and TypeOf
  // records that the parameter was declared that way.
  TFldData& parameter = procedure->InputParams[0];
  EXPECT_TRUE(parameter.TypeOf);
  EXPECT_EQ(parameter.Name, "K");
  EXPECT_EQ(parameter.DataType, dtVarchar);
  EXPECT_EQ(parameter.Size, 40);
  // The column's type, not its NOT NULL or default.
  EXPECT_TRUE(parameter.Nullable);
  EXPECT_EQ(parameter.DefaultSource, "");
  // L refers to the same column as K but states NOT NULL itself, and that does count.
  EXPECT_FALSE(procedure->InputParams[1].Nullable);
}

// The values lie beyond 32 bits and at both ends of the 64-bit range. The lowest one is the hard
// case: its digits without the sign are 9223372036854775808, one more than INT64_MAX, so they
// cannot be read as a signed number and negated afterwards.
TEST(IbParser, GeneratorValuesHoldSixtyFourBits) {
  ReadScript read("CREATE GENERATOR G;\r\nSET GENERATOR G TO 9000000000;\r\nCREATE GENERATOR H;\r\n"
                  "SET GENERATOR H TO -5000000000;\r\nCREATE GENERATOR K;\r\nSET GENERATOR K TO -9223372036854775808;\r\n"
                  "CREATE SEQUENCE S_MIN START WITH -9223372036854775808;\r\n"
                  "CREATE GENERATOR S_MAX START WITH 9223372036854775807 INCREMENT -9223372036854775808;\r\n"
                  "CREATE TABLE T (ID BIGINT GENERATED BY DEFAULT AS IDENTITY (START WITH -9223372036854775808));");
  EXPECT_EQ(read.MessageTexts(), "");
  const auto generator = [&](const char* name) { return read.Find<TGnrData>(read.Objs().Generators, name); };
  EXPECT_EQ(generator("G")->Value, 9000000000);
  EXPECT_EQ(generator("H")->Value, -5000000000);
  EXPECT_EQ(generator("K")->Value, INT64_MIN);
  // START WITH goes to StartWith, whereas SET GENERATOR goes to Value.
  EXPECT_EQ(generator("S_MIN")->StartWith, INT64_MIN);
  EXPECT_EQ(generator("S_MAX")->StartWith, INT64_MAX);
  EXPECT_EQ(generator("S_MAX")->Increment, INT64_MIN);
  EXPECT_EQ(read.Find<TTblData>(read.Objs().Tables, "T")->Columns[0].IdentityStart, INT64_MIN);
}

// A default is the field's own also where it equals its domain's, and
// keeps the word it was written with; NO ACTION is a rule of its own.
TEST(IbParser, DefaultsAndRulesAsDeclared) {
  ReadScript read(
      "SET SQL DIALECT 3;\r\n"
      "CREATE DOMAIN DOM_QTY AS INTEGER default 0;\r\n"
      "CREATE TABLE T (ID INTEGER NOT NULL, QTY DOM_QTY default 0 NOT NULL, N DOM_QTY, M INTEGER DEFAULT\r\n  1, O INTEGER DEFAULT 5,\r\n"
      "  CONSTRAINT PK_T PRIMARY KEY (ID),\r\n"
      "  CONSTRAINT FK_T FOREIGN KEY (N) REFERENCES T (ID) ON UPDATE NO ACTION ON DELETE CASCADE);\r\n"
      "ALTER TABLE T ALTER N SET default 0, ALTER O DROP DEFAULT;\r\n"
      "SET TERM ^ ;\r\n"
      "CREATE PROCEDURE P (C DOM_QTY, A DOM_QTY = 0, B TYPE OF DOM_QTY default 0) AS BEGIN END^\r\n"
      "SET TERM ; ^");
  EXPECT_EQ(read.MessageTexts(), "");
  TTblData& table = *read.Find<TTblData>(read.Objs().Tables, "T");
  TPrcData& procedure = *read.Find<TPrcData>(read.Objs().Procedures, "P");
  // Clause is the text each field must give back as its own. N and O get theirs from the ALTER
  // TABLE, which sets one default and drops the other. M keeps even the line break between DEFAULT
  // and 1. Parameter C has no clause, since the default of its domain is not its own, and A keeps
  // the equals sign.
  const struct {
    TFldData* Field;
    const char* Clause;
  } cases[] = {
      {read.Find<TDmnData>(read.Objs().Domains, "DOM_QTY")->Field.get(), "default 0"},
      {table.Columns.Find("QTY"), "default 0"},
      {table.Columns.Find("N"), "default 0"},
      {table.Columns.Find("M"), "DEFAULT\r\n  1"},
      {table.Columns.Find("O"), ""},
      {&procedure.InputParams[0], ""},
      {&procedure.InputParams[1], "= 0"},
      {&procedure.InputParams[2], "default 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Field->GetDefaultClause(), c.Clause) << c.Field->Name;
  EXPECT_EQ(table.Columns.Find("QTY")->GetDefinition(), "DOM_QTY default 0 NOT NULL");
  auto* key = read.Find<TCtrData>(read.Objs().Constraints, "FK_T");
  // A written NO ACTION must stay distinguishable from a foreign key with no rule, so it has its
  // own value.
  EXPECT_EQ(key->UpdateRule, TCtrData::RuleNoAction);
  EXPECT_EQ(key->DeleteRule, 2);
}

TEST(IbParser, GrantsWithColumnsAndKinds) {
  // Three GRANT statements make four grants, because the first one is split by privilege: UPDATE
  // with columns A and B, and REFERENCES with column A.
  ReadScript read(
      "CREATE TABLE T (A INTEGER, B INTEGER);\r\nCREATE ROLE R;\r\n"
      "GRANT UPDATE (A, B), REFERENCES (A) ON T TO USER1;\r\n"
      "GRANT SELECT ON T TO R WITH GRANT OPTION;\r\n"
      "GRANT R TO U3 WITH ADMIN OPTION;\r\n");
  EXPECT_EQ(read.MessageTexts(), "");
  // Each privilege keeps the columns written after it.
  ASSERT_EQ(read.Objs().Grants.Count(), 4);
  // The grants are told apart by grantee, so the test does not depend on their order in the list.
  for (int i = 0; i < read.Objs().Grants.Count(); ++i) {
    auto* grant = static_cast<TGntData*>(read.Objs().Grants.Objects(i));
    if (grant->GranteeName == "USER1") {
      const bool update = grant->Privileges == TGntData::prUpdate;
      EXPECT_EQ(grant->Privileges, update ? TGntData::prUpdate : TGntData::prReferences);
      EXPECT_EQ(grant->Columns.CommaText(), update ? "A,B" : "A");
      EXPECT_EQ(grant->ObjectType, 0);
      EXPECT_EQ(grant->GrantKind, coUserGrant);
    } else if (grant->GranteeName == "R") {
      EXPECT_EQ(grant->GranteeType, 13);
      EXPECT_TRUE(grant->GrantOption);
      EXPECT_EQ(grant->GrantKind, coRoleGrant);
      EXPECT_EQ(ReadScript::Links(grant), "R T");
    } else {
      // In a role membership the role itself is the granted object, with type 13. WITH ADMIN
      // OPTION sets the same flag as WITH GRANT OPTION.
      EXPECT_EQ(grant->ObjectType, 13);
      EXPECT_EQ(grant->ObjectName, "R");
      EXPECT_TRUE(grant->GrantOption);
    }
  }
}

// The callback must be called once for each statement with its whole text, without the terminator.
// Keys, references and checks written inside a table statement make no calls of their own.
TEST(IbParser, StatementCallbackSeesEveryWholeStatement) {
  TDBStructure structure;
  TIbExParser parser(&structure.Objs());
  parser.OnError = [](TCustomParser*, const std::string&) {};
  std::vector<std::string> seen;
  parser.OnStatement = [&](TCustomParser*, const std::string& text, uint8_t kind, const std::string& name,
                           uint8_t objKind, uint8_t action, const std::string& name2, TStatement*& statement) {
    // An entry reads kind, name, object kind, action and second name, then the text. An empty
    // second name leaves two blanks before the bar.
    seen.push_back(std::to_string(kind) + " " + name + " " + std::to_string(objKind) + " " +
                   std::to_string(action) + " " + name2 + " | " + text);
    statement = nullptr;
  };
  TStringList lines;
  lines.SetText(
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER REFERENCES T (ID));\r\n"
      "ALTER TABLE T ADD C INTEGER CHECK (C > 0);\r\n"
      "CREATE INDEX IX ON T (C);\r\n"
      "ALTER INDEX IX INACTIVE;\r\n"
      "GRANT SELECT ON T TO U;\r\n"
      "COMMENT ON TABLE T IS 'x';\r\n"
      "ALTER TABLE T ADD CONSTRAINT UQ UNIQUE (C);\r\n");
  parser.ParseScript(lines, &structure.Objs());
  EXPECT_EQ(parser.Messages().Count(), 0);
  // The second name is the table for an added column and the grantee for a grant. For an added
  // constraint it is empty, and the first name is the constraint's.
  const std::vector<std::string> expected = {
      "6 T 1 1  | CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, P INTEGER REFERENCES T (ID))",
      "6 C 11 1 T | ALTER TABLE T ADD C INTEGER CHECK (C > 0)",
      "6 IX 6 1  | CREATE INDEX IX ON T (C)",
      "6 IX 6 2  | ALTER INDEX IX INACTIVE",
      "6 T 22 1 U | GRANT SELECT ON T TO U",
      "13 T 1 11  | COMMENT ON TABLE T IS 'x'",
      "6 UQ 17 1  | ALTER TABLE T ADD CONSTRAINT UQ UNIQUE (C)",
  };
  EXPECT_EQ(seen, expected);
  // The comment also reached the model: having a callback does not keep the statements from being
  // applied.
  EXPECT_EQ(structure.Objs().FindTable("T")->Description, "x");
}

// The objects named with VLM$ are not kept, and their links must go with them: D is used only by a
// column of VLM$X and so ends with no users. The index PK_T disappears once a constraint of the
// same name is added.
TEST(IbParser, IgnoredObjectsLeaveNoLinks) {
  ReadScript read(
      "CREATE DOMAIN D AS INTEGER;\r\nCREATE TABLE T (ID INTEGER NOT NULL);\r\n"
      "CREATE TABLE VLM$X (A D, CONSTRAINT PK_X PRIMARY KEY (A));\r\n"
      "ALTER TABLE T ADD CONSTRAINT VLM$PK PRIMARY KEY (ID);\r\n"
      "CREATE INDEX PK_T ON T (ID);\r\nALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID);\r\n");
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(read.Objs().FindTable("VLM$X"), nullptr);
  EXPECT_EQ(read.Objs().Constraints.Find("VLM$PK"), nullptr);
  EXPECT_EQ(read.Objs().FindIndex("PK_T"), nullptr);
  auto* domain = read.Objs().FindDomain("D");
  EXPECT_EQ(domain->UsedBy.Count(), 0);
  // Index and constraint share the name PK_T, so the name alone would not show which one is
  // linked. The cast makes sure it is the constraint.
  for (const auto& link : read.Objs().FindTable("T")->UsedBy)
    EXPECT_TRUE(link->Target->Name == "PK_T" && dynamic_cast<TCtrData*>(link->Target)) << link->Target->Name;
}

// The computed expression mentions T, but its column has no table to go into and is dropped
// without a message. A link made while reading the expression must not stay behind in T.
TEST(IbParser, ColumnAddedToAMissingTableLeavesNoLinks) {
  ReadScript read("CREATE TABLE T (ID INTEGER);\r\n"
                  "ALTER TABLE MISSING ADD C COMPUTED BY ((SELECT COUNT(*) FROM T));");
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(read.Objs().FindTable("T")->UsedBy.Count(), 0);
}

TEST(IbParser, DdlAndDatabaseTriggers) {
  // These triggers belong to no table, so the relation name is DATABASE and the event text holds
  // what fires them.
  ReadScript read(
      "SET TERM ^ ;\r\n"
      "CREATE TRIGGER TC ACTIVE ON CONNECT POSITION 0 AS BEGIN END^\r\n"
      "CREATE TRIGGER TA ACTIVE BEFORE ANY DDL STATEMENT POSITION 0 AS BEGIN END^\r\n"
      "CREATE TRIGGER TS INACTIVE AFTER CREATE TABLE OR ALTER PROCEDURE POSITION 2 AS BEGIN END^\r\n");
  EXPECT_EQ(read.MessageTexts(), "");
  auto* connect = read.Find<TTrgData>(read.Objs().Triggers, "TC");
  EXPECT_EQ(connect->RelationName, "DATABASE");
  EXPECT_EQ(connect->DatabaseEvent, "CONNECT");
  EXPECT_EQ(connect->TriggerType, 8192);
  auto* some = read.Find<TTrgData>(read.Objs().Triggers, "TS");
  EXPECT_EQ(some->RelationName, "DATABASE");
  EXPECT_FALSE(some->Active);
  EXPECT_EQ(some->DatabaseEvent, "CREATE TABLE OR ALTER PROCEDURE");
  // The created text repeats the event list as it was read, and ANY DDL STATEMENT below comes back
  // as those words and not as a list of single events.
  EXPECT_EQ(some->GetCreateText(),
            "CREATE TRIGGER TS\r\nINACTIVE AFTER CREATE TABLE OR ALTER PROCEDURE\r\n POSITION 2 \r\nAS BEGIN END");
  auto* any = read.Find<TTrgData>(read.Objs().Triggers, "TA");
  EXPECT_EQ(any->GetCreateText(), "CREATE TRIGGER TA\r\nACTIVE BEFORE ANY DDL STATEMENT\r\n POSITION 0 \r\nAS BEGIN END");
}

}  // namespace
}  // namespace quaver
