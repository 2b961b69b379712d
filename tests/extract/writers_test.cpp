// The texts the writers produce for domains, exceptions, generators,
// external functions, roles, tables and views.
#include <gtest/gtest.h>

#include "platform/os/paths.h"
#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

// The line is 80 characters wide (2 + 76 + 2). The heading box and the offsets into the script
// header below are both worked out from this width.
const std::string Rule = "/*" + std::string(76, '*') + "*/";

class WritersTest : public ExtractTest {
 protected:
  // Each test starts with bare statements: no script header and no headings in comments, so whole
  // scripts can be compared exactly. A test that needs either one turns it back on itself, before
  // its call of Run().
  WritersTest() {
    Extractor.DDLOnly = true;
    Extractor.Options &= ~ExtractOptionBit(eopIncludeComments);
  }
};

TEST_F(WritersTest, DomainWithDefaultAndNotNull) {
  Build("CREATE DOMAIN D_NAME AS VARCHAR(20) DEFAULT 'x' NOT NULL;");
  Extractor.AddObjectName(eoDomains, "D_NAME");
  EXPECT_EQ(Run(), "CREATE DOMAIN D_NAME AS\r\nVARCHAR(20)\r\nDEFAULT 'x'\r\nNOT NULL;\r\n\r\n");
  // The name stays in the extractor's list, so a second Run() writes the same domain again and
  // only the option differs. The domain declares no character set. The first text therefore leaves
  // it out, and the second shows the one the column really has.
  Extractor.Options |= ExtractOptionBit(eopAlwaysIncludeCharacterSet);
  EXPECT_EQ(Run(), "CREATE DOMAIN D_NAME AS\r\nVARCHAR(20) CHARACTER SET UTF8\r\nDEFAULT 'x'\r\nNOT NULL;\r\n\r\n");
}

// The clauses come out in a fixed order, each on a line of its own: type, DEFAULT, NOT NULL,
// CHECK, COLLATE. The character set belongs to the type and stays on its line, as do the array
// bounds.
TEST_F(WritersTest, DomainClausesInTheirOrder) {
  Build(
      "CREATE DOMAIN D_CHECK AS INTEGER DEFAULT 1 NOT NULL CHECK (VALUE > 0);\n"
      "CREATE DOMAIN D_COLL AS VARCHAR(5) CHARACTER SET WIN1252 COLLATE WIN_PTBR;\n"
      "CREATE DOMAIN D_ARRAY AS INTEGER [1:3, 0:2];\n"
      "CREATE DOMAIN D_NUM AS NUMERIC(9,2);\n");
  // The names go in unsorted and come out sorted. D_MISSING exists in the list but not in the
  // database, and it must neither raise an error nor leave an empty statement behind.
  for (const char* name : {"D_NUM", "D_CHECK", "D_COLL", "D_ARRAY", "D_MISSING"})
    Extractor.AddObjectName(eoDomains, name);
  EXPECT_EQ(Run(),
            "CREATE DOMAIN D_ARRAY AS\r\nINTEGER [1:3,0:2];\r\n\r\n"
            "CREATE DOMAIN D_CHECK AS\r\nINTEGER\r\nDEFAULT 1\r\nNOT NULL\r\nCHECK (VALUE > 0);\r\n\r\n"
            "CREATE DOMAIN D_COLL AS\r\nVARCHAR(5) CHARACTER SET WIN1252\r\nCOLLATE WIN_PTBR;\r\n\r\n"
            "CREATE DOMAIN D_NUM AS\r\nNUMERIC(9,2);\r\n\r\n");
}

TEST_F(WritersTest, DomainHeadingGoesInFrontOfTheFirstDomain) {
  Build("CREATE DOMAIN D1 AS INTEGER;\nCREATE DOMAIN D2 AS INTEGER;");
  Extractor.Options |= ExtractOptionBit(eopIncludeComments);
  Extractor.AddObjectName(eoDomains, "D2");
  Extractor.AddObjectName(eoDomains, "D1");
  // The title is centred in the 76 characters between the comment signs. "Domains" has 7 letters,
  // which leaves 69 spaces. The odd one goes to the right, so there are 34 in front and 35 behind.
  const std::string box = Rule + "\r\n/*" + std::string(34, ' ') + "Domains" + std::string(35, ' ') + "*/\r\n" + Rule;
  EXPECT_EQ(Run(), "\r\n\r\n" + box + "\r\n\r\nCREATE DOMAIN D1 AS\r\nINTEGER;\r\n\r\nCREATE DOMAIN D2 AS\r\nINTEGER;\r\n\r\n");
  // No domain written: no heading.
  Extractor.ClearObjectNames(eoDomains);
  // The list is not empty here, it only names nothing that exists. The heading thus has to wait
  // for the first domain actually written and cannot depend on the list having entries.
  Extractor.AddObjectName(eoDomains, "D_NONE");
  EXPECT_EQ(Run(), "");
}

TEST_F(WritersTest, TableColumnsAreAligned) {
  Build("CREATE TABLE T (ID INTEGER NOT NULL, DESCRIPTION VARCHAR(100) DEFAULT 'none');");
  Extractor.AddObjectName(eoTables, "T");
  // The types start two spaces after the longest name. DESCRIPTION has 11 letters, so the type
  // begins 13 characters after the indent, and ID with its 2 letters gets 11 spaces.
  EXPECT_EQ(Run(),
            "\r\n\r\nCREATE TABLE T (\r\n"
            "    ID" + std::string(11, ' ') + "INTEGER NOT NULL,\r\n"
            "    DESCRIPTION" + std::string(2, ' ') + "VARCHAR(100) DEFAULT 'none'\r\n"
            ");\r\n\r\n");
}

TEST_F(WritersTest, TablesInListOrderWithColumnsByPosition) {
  // The server orders B before "a"; the list's order puts "a" first. The
  // columns of B stand by position, not by name.
  Build("CREATE TABLE B (Z INTEGER, A INTEGER);\nCREATE TABLE \"a\" (X INTEGER);\n");
  Extractor.AddObjectName(eoTables, "B");
  Extractor.AddObjectName(eoTables, "a");
  // Each table brings its own two line breaks in front and ends at the semicolon. The closing pair
  // of line breaks comes once, after the last table, so it must not be expected between the two.
  EXPECT_EQ(Run(),
            "\r\n\r\nCREATE TABLE \"a\" (\r\n    X  INTEGER\r\n);"
            "\r\n\r\nCREATE TABLE B (\r\n    Z  INTEGER,\r\n    A  INTEGER\r\n);\r\n\r\n");
}

TEST_F(WritersTest, LongSourcesAndDescriptionsAsWholeAsShortOnes) {
  // Texts of more than 2,000 bytes take the other way from the server.
  const std::string longDefault(2100, 'x'), longDescription(2500, 'z');
  // A is declared wide enough to hold its default of 2,100 characters. Column B has a short
  // default and a short description, so one table sends texts both ways, and the two-byte
  // characters in B must arrive unchanged.
  Build("CREATE TABLE L (A VARCHAR(3000) DEFAULT '" + longDefault + "', B VARCHAR(5) DEFAULT '\xC3\xA4');\n"
        "COMMENT ON COLUMN L.A IS '" + longDescription + "';\nCOMMENT ON COLUMN L.B IS '\xC3\xA9';\n");
  Extractor.Options |= ExtractOptionBit(eopExtractDescriptions);
  Extractor.AddObjectName(eoTables, "L");
  EXPECT_EQ(Run(), "\r\n\r\nCREATE TABLE L (\r\n    A  VARCHAR(3000) DEFAULT '" + longDefault +
                       "',\r\n    B  VARCHAR(5) DEFAULT '\xC3\xA4'\r\n);\r\n\r\n"
                       "DESCRIBE FIELD A TABLE L\r\n'" + longDescription + "';\r\n\r\n"
                       "DESCRIBE FIELD B TABLE L\r\n'\xC3\xA9';\r\n\r\n");
}

// One table holds the forms a column can take here: a domain, a domain with a default of its own,
// a quoted name with character set and collation, an array, and a computed column, which is
// written without a type.
TEST_F(WritersTest, TableColumnForms) {
  Build(
      "CREATE DOMAIN D_INT AS INTEGER DEFAULT 7 NOT NULL CHECK (VALUE > 0);\n"
      "CREATE TABLE \"Mixed\" (\n"
      "  A D_INT,\n"
      "  B D_INT DEFAULT 8,\n"
      "  \"VALUE\" VARCHAR(5) CHARACTER SET WIN1252 COLLATE WIN_PTBR,\n"
      "  C INTEGER [2],\n"
      "  E COMPUTED BY (B * 2)\n"
      ");\n");
  Extractor.AddObjectName(eoTables, "Mixed");
  // This adds the domain's definition as a comment behind the column, even though
  // eopIncludeComments is off. For B the column's own DEFAULT 8 stands in front of the comment,
  // while the comment still shows the domain's DEFAULT 7.
  Extractor.DecodeDomains = true;
  // VALUE is quoted although it is all upper case, and the quotes count towards the width: 7
  // characters plus 2 spaces put every type 9 characters after the indent. The bound [2] comes
  // back as [1:2], with its lower limit spelled out.
  EXPECT_EQ(Run(),
            "\r\n\r\nCREATE TABLE \"Mixed\" (\r\n"
            "    A        D_INT /* D_INT = INTEGER DEFAULT 7 NOT NULL CHECK (VALUE > 0) */,\r\n"
            "    B        D_INT DEFAULT 8 /* D_INT = INTEGER DEFAULT 7 NOT NULL CHECK (VALUE > 0) */,\r\n"
            "    \"VALUE\"  VARCHAR(5) CHARACTER SET WIN1252 COLLATE WIN_PTBR,\r\n"
            "    C        INTEGER [1:2],\r\n"
            "    E        COMPUTED BY (B * 2)\r\n"
            ");\r\n\r\n");
}

TEST_F(WritersTest, ComputedColumnsWrittenSeparatelyAfterTheViews) {
  Build(
      "CREATE TABLE T (A INTEGER, C COMPUTED BY (A + 1));\n"
      "CREATE TABLE U (A INTEGER);\n"
      "ALTER TABLE U ADD C COMPUTED BY ((SELECT COUNT(*) FROM T));\n"
      "CREATE VIEW V (A) AS SELECT A FROM T;\n");
  // With this option the CREATE TABLE statements leave out the computed columns, and the last
  // remaining column must end without a comma. The columns follow as ALTER TABLE statements once
  // all tables and views exist, so their expressions may read any of these.
  Extractor.Options |= ExtractOptionBit(eopCreateComputedFieldsSeparately);
  Extractor.AddObjectName(eoTables, "T");
  Extractor.AddObjectName(eoTables, "U");
  Extractor.AddObjectName(eoViews, "V");
  const std::string script = Run();
  EXPECT_EQ(script,
            "\r\n\r\nCREATE TABLE T (\r\n    A  INTEGER\r\n);"
            "\r\n\r\nCREATE TABLE U (\r\n    A  INTEGER\r\n);\r\n\r\n"
            "CREATE VIEW V(\r\n    A)\r\nAS\r\nSELECT A FROM T\r\n;\r\n\r\n\r\n"
            "\r\n\r\nALTER TABLE T ADD C COMPUTED BY (A + 1);\r\n"
            "ALTER TABLE U ADD C COMPUTED BY ((SELECT COUNT(*) FROM T));\r\n\r\n\r\n");
}

// Here the computed columns stay inside CREATE TABLE, so a table has to be written after the one
// its expression reads. T1 reads T2 and T2 reads T3, which demands T3, T2, T1: the reverse of the
// names, of the list and of the order of creation.
TEST_F(WritersTest, TableReadByAComputedColumnComesFirst) {
  Build(
      "CREATE TABLE T1 (A INTEGER);\n"
      "CREATE TABLE T2 (B INTEGER);\n"
      "CREATE TABLE T3 (B INTEGER);\n"
      "ALTER TABLE T1 ADD C COMPUTED BY ((SELECT COUNT(*) FROM T2));\n"
      "ALTER TABLE T2 ADD C COMPUTED BY ((SELECT COUNT(*) FROM T3));\n");
  for (const char* name : {"T1", "T2", "T3"}) Extractor.AddObjectName(eoTables, name);
  const std::string script = Run();
  EXPECT_LT(script.find("TABLE T3"), script.find("TABLE T2"));
  EXPECT_LT(script.find("TABLE T2"), script.find("TABLE T1"));
}

TEST_F(WritersTest, GlobalTemporaryTables) {
  Build(
      "CREATE GLOBAL TEMPORARY TABLE G1 (A INTEGER) ON COMMIT PRESERVE ROWS;\n"
      "CREATE GLOBAL TEMPORARY TABLE G2 (A INTEGER) ON COMMIT DELETE ROWS;\n");
  Extractor.AddObjectName(eoTables, "G1");
  Extractor.AddObjectName(eoTables, "G2");
  // The ON COMMIT clause follows the closing bracket. Both forms are written out, including DELETE
  // ROWS.
  EXPECT_EQ(Run(),
            "\r\n\r\nCREATE GLOBAL TEMPORARY TABLE G1 (\r\n    A  INTEGER\r\n) ON COMMIT PRESERVE ROWS;"
            "\r\n\r\nCREATE GLOBAL TEMPORARY TABLE G2 (\r\n    A  INTEGER\r\n) ON COMMIT DELETE ROWS;\r\n\r\n");
}

TEST_F(WritersTest, ViewsWithColumnListsInDependencyOrder) {
  Build(
      "CREATE TABLE T (A INTEGER, B INTEGER);\n"
      "CREATE VIEW V3 (X, Y) AS SELECT A, B FROM T WHERE A > 0 WITH CHECK OPTION;\n"
      "CREATE VIEW V2 (X) AS SELECT X FROM V3;\n"
      "CREATE VIEW V1 (X) AS SELECT X FROM V2;\n");
  // V1 reads V2 and V2 reads V3, so the names are listed in exactly the wrong order for a script
  // that must run from top to bottom.
  for (const char* name : {"V1", "V2", "V3"}) Extractor.AddObjectName(eoViews, name);
  Extractor.Options |= ExtractOptionBit(eopIncludeComments);
  const std::string script = Run();
  // The view's source is kept as it was typed, with its WITH CHECK OPTION, and the semicolon
  // stands on a line of its own after it.
  EXPECT_NE(script.find("\r\n/* View: V3 */\r\nCREATE VIEW V3(\r\n    X,\r\n    Y)\r\nAS\r\n"
                        "SELECT A, B FROM T WHERE A > 0 WITH CHECK OPTION\r\n;\r\n\r\n\r\n"),
            std::string::npos)
      << script;
  // The search respects case: "VIEW V3" finds the CREATE statement and not the heading "View: V3".
  EXPECT_LT(script.find("VIEW V3"), script.find("VIEW V2"));
  EXPECT_LT(script.find("VIEW V2"), script.find("VIEW V1"));
}

TEST_F(WritersTest, ExceptionsGeneratorsAndRoles) {
  Build(
      "CREATE EXCEPTION E1 'It''s wrong';\n"
      "CREATE GENERATOR G1;\nSET GENERATOR G1 TO 42;\n"
      "CREATE SEQUENCE S2;\n"
      "CREATE ROLE R1;\n");
  Extractor.AddObjectName(eoExceptions, "E1");
  Extractor.AddObjectName(eoGenerators, "G1");
  Extractor.AddObjectName(eoGenerators, "S2");
  Extractor.AddObjectName(eoRoles, "R1");
  // The kinds have an order of their own: generators come before exceptions and roles, although
  // the exception was added first. The quote in the exception's message is doubled again on the
  // way out, and S2 is written as a generator although it was created as a sequence.
  EXPECT_EQ(Run(),
            "CREATE GENERATOR G1;\r\nCREATE GENERATOR S2;\r\n"
            "CREATE EXCEPTION E1 'It''s wrong';\r\n\r\n"
            "CREATE ROLE R1;\r\n");
  // The current value is now written after each generator, also when it is 0 as for S2.
  Extractor.Options |= ExtractOptionBit(eopSetGenerators);
  EXPECT_NE(Run().find("CREATE GENERATOR G1;\r\nSET GENERATOR G1 TO 42;\r\n\r\nCREATE GENERATOR S2;\r\n"
                       "SET GENERATOR S2 TO 0;\r\n\r\n"),
            std::string::npos);
  // This option is added to the one before, so the value still appears, now as ALTER SEQUENCE with
  // RESTART WITH.
  Extractor.Options |= ExtractOptionBit(eopUseSequenceSyntax);
  EXPECT_NE(Run().find("CREATE SEQUENCE G1;\r\nALTER SEQUENCE G1 RESTART WITH 42;\r\n\r\n"), std::string::npos);
}

TEST_F(WritersTest, ExternalFunctions) {
  Build(
      "DECLARE EXTERNAL FUNCTION TO_BLOB INTEGER NULL, BLOB RETURNS PARAMETER 2\n"
      "  ENTRY_POINT 'Integer_To_Blob' MODULE_NAME 'udfpack';\n"
      "DECLARE EXTERNAL FUNCTION STR CSTRING(100) CHARACTER SET NONE, SMALLINT BY DESCRIPTOR\n"
      "  RETURNS CSTRING(100) CHARACTER SET NONE FREE_IT ENTRY_POINT 'Str' MODULE_NAME 'udfpack';\n"
      "DECLARE EXTERNAL FUNCTION NOW_UTC RETURNS TIMESTAMP FREE_IT ENTRY_POINT 'NowUTC' MODULE_NAME 'udfpack';\n");
  for (const char* name : {"TO_BLOB", "STR", "NOW_UTC"}) Extractor.AddObjectName(eoUDFs, name);
  // The functions come sorted by name. One without arguments, such as NOW_UTC, leaves an empty
  // line where the arguments would stand. NULL, BY DESCRIPTOR, FREE_IT and RETURNS PARAMETER each
  // have to survive the trip through the system tables.
  EXPECT_EQ(Run(),
            "DECLARE EXTERNAL FUNCTION NOW_UTC\r\n\r\n    RETURNS TIMESTAMP FREE_IT\r\n"
            "    ENTRY_POINT 'NowUTC' MODULE_NAME 'udfpack';\r\n\r\n\r\n"
            "DECLARE EXTERNAL FUNCTION STR\r\n    CSTRING(100) CHARACTER SET NONE,\r\n"
            "    SMALLINT BY DESCRIPTOR\r\n    RETURNS CSTRING(100) CHARACTER SET NONE FREE_IT\r\n"
            "    ENTRY_POINT 'Str' MODULE_NAME 'udfpack';\r\n\r\n\r\n"
            "DECLARE EXTERNAL FUNCTION TO_BLOB\r\n    INTEGER NULL,\r\n    BLOB\r\n"
            "    RETURNS PARAMETER 2\r\n    ENTRY_POINT 'Integer_To_Blob' MODULE_NAME 'udfpack';\r\n\r\n\r\n");
}

TEST_F(WritersTest, EventsFireAroundEveryObject) {
  Build("CREATE DOMAIN D1 AS INTEGER;\nCREATE TABLE T (A D1);\nCREATE VIEW V (A) AS SELECT A FROM T;\n"
        "CREATE GENERATOR G1;\n");
  std::vector<std::string> events;
  // Each handler notes its label, the number of the kind and the name it was given. An empty name
  // leaves a trailing space, as in "done 0 ". The handlers keep a reference to events, which
  // therefore has to live as long as Run() may call them.
  const auto record = [&events](const char* what) {
    return [&events, what](TExtractObject kind, const std::string& name) {
      events.push_back(std::string(what) + " " + std::to_string(kind) + " " + name);
    };
  };
  Extractor.OnBeforeExtractObjects = record("objects");
  Extractor.OnAfterExtractObjects = record("done");
  // The labels follow the order in which the events arrive: for each object
  // OnAfterExtractMetaObject fires first and OnBeforeExtractMetaObject second. Code that hooks
  // these events has to rely on that order and not on their names.
  Extractor.OnAfterExtractMetaObject = record("start");
  Extractor.OnBeforeExtractMetaObject = record("written");
  Extractor.AddObjectName(eoDomains, "D1");
  Extractor.AddObjectName(eoTables, "T");
  Extractor.AddObjectName(eoViews, "V");
  Extractor.AddObjectName(eoGenerators, "G1");
  Run();
  // Domains (0) come first, then generators (5), tables (1) and views (2), whatever the order in
  // which the names were added. A step without an object of its own still fires its pair of
  // events. The passes for descriptions pass "comment" as the name at their start, but an empty
  // name at their end.
  EXPECT_EQ(events, (std::vector<std::string>{"objects 0 ", "start 0 D1", "written 0 D1", "done 0 ",
                                              "objects 5 ", "start 5 G1", "written 5 G1", "done 5 ",
                                              "objects 1 ", "start 1 T", "written 1 T", "done 1 ",
                                              "objects 2 ", "start 2 V", "written 2 V", "done 2 ",
                                              // The steps that work on the table list follow.
                                              "objects 12 ", "done 12 ", "objects 14 ", "done 14 ",
                                              "objects 10 ", "done 10 ", "objects 11 ", "done 11 ",
                                              "objects 13 ", "done 13 ",
                                              // Then the descriptions of each kind, columns last.
                                              "objects 0 comment", "done 0 ", "objects 1 comment", "done 1 ",
                                              "objects 2 comment", "done 2 ", "objects 5 comment", "done 5 ",
                                              "objects 15 comment", "done 15 ", "objects 17 comment", "done 17 "}));
}

// The fixture holds what each option could touch: keys, references,
// checks, unique constraints, indices and procedures.
TEST_F(WritersTest, OptionsWithoutEffectChangeNothing) {
  BuildFromFixture("every_kind_1_objects.sql");
  BuildFromFixture("every_kind_2_code.sql");
  ExtractEveryKind(Extractor);
  const TExtractOptions options = DefaultExtractOptions | ExtractOptionBit(eopSupressTopHeader);
  Extractor.Options = options;
  Extractor.DDLOnly = false;
  const std::string plain = Run();
  // The comparisons below mean something only if the script really contains what the options could
  // remove, so this is checked first.
  for (const char* text : {"FOREIGN KEY", "CHECK (ID > 0)", "UNIQUE (X, Y)", "CREATE INDEX", "ALTER PROCEDURE"})
    EXPECT_NE(plain.find(text), std::string::npos) << text;
  for (TExtractOption option : {eopExtractReferences, eopExtractChecks, eopExtractUniques, eopNormalizeProcs,
                                eopSupressSetDialectNames}) {
    // The exclusive or flips a single bit of the same starting set, so each option is tried in the
    // state opposite to its default, and never together with another one.
    Extractor.Options = options ^ ExtractOptionBit(option);
    EXPECT_EQ(Run(), plain) << "option " << int(option);
  }
  // Without indices only the statements of the indices go.
  Extractor.Options = options ^ ExtractOptionBit(eopExtractIndices);
  const std::string withoutIndices = Run();
  EXPECT_EQ(withoutIndices.find("CREATE INDEX"), std::string::npos);
  EXPECT_NE(withoutIndices.find("FOREIGN KEY"), std::string::npos);
}

TEST_F(WritersTest, EmptyListsGiveTheHeaderOnly) {
  Extractor.DDLOnly = false;
  Extractor.Options = DefaultExtractOptions;
  const std::string script = Run();
  EXPECT_EQ(script.substr(0, Rule.size() + 2), Rule + "\r\n");
  EXPECT_NE(script.find("Generated by Velmaris "), std::string::npos);
  // The header box is three lines of 80 characters with two line breaks between them, 3 * 80 + 4 =
  // 244 characters. What follows from there must be just the dialect and the character set.
  EXPECT_EQ(script.substr(Rule.size() * 3 + 4), "\r\n\r\nSET SQL DIALECT 3;\r\n\r\nSET NAMES UTF8;\r\n\r\n");
  // DDLOnly drops the header and both SET statements, so nothing at all remains for empty lists.
  Extractor.DDLOnly = true;
  EXPECT_EQ(Run(), "");
}

}  // namespace
}  // namespace quaver::test

namespace quaver::test {
namespace {

TEST_F(WritersTest, ExcludedPrefixesLeaveTheRefilledLists) {
  Build(
      "CREATE DOMAIN VLM$D AS INTEGER;\nCREATE DOMAIN TMP$D AS INTEGER;\nCREATE DOMAIN D AS INTEGER;\n"
      "CREATE TABLE VLM$X (A INTEGER);\nCREATE TABLE TMP$X (A INTEGER);\nCREATE TABLE X (A INTEGER);\n"
      "CREATE GENERATOR VLM$G;\nCREATE GENERATOR G;\n");
  ExtractEveryKind(Extractor);
  Extractor.ExcludeVLM = true;
  Extractor.ExcludeTMP = true;
  const std::string script = Run();
  // The two switches differ for domains: VLM$D stays, because tables may be built on it, while
  // TMP$D goes. The space or semicolon behind a name makes sure that the name ends there.
  for (const char* present : {"DOMAIN VLM$D", "DOMAIN D ", "TABLE X ", "GENERATOR G;"})
    EXPECT_NE(script.find(present), std::string::npos) << present;
  // The bare names are searched without a keyword, so they may not turn up in any other statement
  // either.
  for (const char* absent : {"TMP$D", "VLM$X", "TMP$X", "VLM$G"})
    EXPECT_EQ(script.find(absent), std::string::npos) << absent;
}

}  // namespace
}  // namespace quaver::test
