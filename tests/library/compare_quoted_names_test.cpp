// vlmc_CompareMetadata over quoted lower-case names that begin like the
// system's own ("vlm$x", "rdb$y") and over user collations: the names are
// the user's, each collation keeps its attributes and its name as written,
// from a script and from a live master; the update, run by isql-fb, makes
// the target extract as the master does, its rows kept, and a second pass
// finds nothing to do.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/library/compare_apply_fixture.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

const struct {
  const char* Name;
  const char* Target;
  const char* Master;
  // What the target holds after the update: a value and what it is.
  const char* Value;
  const char* Expected;
} kCases[] = {
    {"user tables and constraints named vlm$",
     "CREATE TABLE \"vlm$x\" (ID INTEGER);\n"
     "CREATE TABLE T (ID INTEGER NOT NULL, C INTEGER);\n"
     "INSERT INTO \"vlm$x\" VALUES (7);\nINSERT INTO T VALUES (1, 2);\n",
     "CREATE TABLE \"vlm$x\" (ID INTEGER);\n"
     "CREATE TABLE T (ID INTEGER NOT NULL, C INTEGER, CONSTRAINT \"vlm$pk\" PRIMARY KEY (ID),\n"
     "  CONSTRAINT \"vlm$ck\" CHECK (C > 0));\n"
     "CREATE TABLE \"Vlm$y\" (ID INTEGER);\n"
     "GRANT SELECT ON \"vlm$x\" TO U1;\n",
     "SELECT ID FROM \"vlm$x\"", "7"},
    {"user tables named rdb$ under views, procedures and triggers",
     "CREATE TABLE \"rdb$y\" (ID INTEGER);\nCREATE TABLE \"rdb$x\" (ID INTEGER);\n"
     "CREATE TABLE K (ID INTEGER);\n"
     "CREATE VIEW V AS SELECT ID FROM \"rdb$y\";\n"
     "SET TERM ^ ;\n"
     "CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM \"rdb$x\" INTO :N; SUSPEND; END^\n"
     "CREATE TRIGGER TK FOR K BEFORE INSERT AS BEGIN INSERT INTO \"rdb$x\" VALUES (NEW.ID); END^\n"
     "SET TERM ; ^\n"
     "INSERT INTO K VALUES (3);\n",
     "CREATE TABLE NEW1 (ID INTEGER);\nCREATE TABLE K (ID INTEGER);\n"
     "CREATE VIEW V AS SELECT ID FROM NEW1;\n"
     "SET TERM ^ ;\n"
     "CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM NEW1 INTO :N; SUSPEND; END^\n"
     "CREATE TRIGGER TK FOR K BEFORE INSERT AS BEGIN INSERT INTO NEW1 VALUES (NEW.ID); END^\n"
     "SET TERM ; ^\n",
     "SELECT ID FROM K", "3"},
    {"a collation named in lower case beside its upper-case twin",
     "CREATE TABLE TC (ID INTEGER);\nINSERT INTO TC VALUES (1);\n",
     "CREATE COLLATION \"co\" FOR UTF8 FROM UNICODE CASE INSENSITIVE;\n"
     "CREATE COLLATION CO FOR UTF8 FROM UNICODE;\n"
     "CREATE DOMAIN DN AS VARCHAR(10) COLLATE \"co\";\n"
     "CREATE TABLE TC (ID INTEGER, N VARCHAR(10) COLLATE \"co\", M DN, U VARCHAR(10) COLLATE CO);\n",
     "SELECT ID FROM TC", "1"},
    {"collations of other attributes",
     "CREATE COLLATION C2 FOR UTF8 FROM UNICODE CASE INSENSITIVE;\n"
     "CREATE COLLATION C3 FOR UTF8 FROM EXTERNAL ('UNICODE') PAD SPACE 'NUMERIC-SORT=1';\n"
     "CREATE COLLATION C4 FOR WIN1252 FROM PXW_INTL;\n"
     "CREATE COLLATION C5 FOR UTF8 FROM UNICODE;\n",
     "CREATE COLLATION C2 FOR UTF8 FROM UNICODE CASE INSENSITIVE ACCENT INSENSITIVE;\n"
     "CREATE COLLATION C3 FOR UTF8 FROM UNICODE;\n"
     "CREATE COLLATION C4 FOR WIN1252 FROM PXW_INTL NO PAD;\n"
     "CREATE COLLATION C5 FOR UTF8 FROM C2 NO PAD 'NUMERIC-SORT=1';\n"
     "CREATE COLLATION C6 FOR UTF8 FROM UNICODE_CI_AI;\n"
     "CREATE TABLE TD (ID INTEGER, S VARCHAR(5) COLLATE C5);\n",
     "SELECT COUNT(*) FROM RDB$COLLATIONS WHERE RDB$SYSTEM_FLAG = 0", "7"},
    {"check keywords in lower case",
     "CREATE TABLE TK (ID INTEGER);\nINSERT INTO TK VALUES (4);\n",
     "CREATE DOMAIN DK AS INTEGER check (VALUE > 0);\n"
     "CREATE TABLE TK (ID INTEGER, C INTEGER check (C > 0), K DK, CONSTRAINT CK2 check (ID > 0),\n"
     "  constraint ck3 Check (C <> 1));\n",
     "SELECT ID FROM TK", "4"},
};

class CompareQuotedNamesTest : public CompareApplyTest {
 protected:
  // The update run by isql-fb, which commits where the library reconnects.
  void ApplyByIsql(const std::string& file) {
    const std::string script = ReadFile(Dir.File(file));
    WriteFile(Dir.File("isql-" + file), StringReplace(script, "\nRECONNECT;", "\nCOMMIT;", {.ReplaceAll = true}));
    RunIsqlFb("-bail -i " + Dir.File("isql-" + file));
  }
};

// All cases in one pair of databases, from the live master and from its
// script.
TEST_F(CompareQuotedNamesTest, EachMasterConvergesThroughIsql) {
  std::string master, target, values, expectedValues;
  for (const auto& c : kCases) {
    master += c.Master;
    target += c.Target;
    values += std::string(values.empty() ? "" : ", ") + "(" + c.Value + ")";
    expectedValues += std::string(expectedValues.empty() ? "" : "|") + c.Expected;
  }
  BuildFromText(Master, "UTF8", master + "COMMIT;\n");
  const std::string expected = IsqlMetadata(Master);
  for (const std::string& from : {std::string("D"), WriteScript("master.sql", master)}) {
    SCOPED_TRACE("master " + from);
    BuildFromText(Target, "UTF8", target + "COMMIT;\n");
    const std::string diff = Compare(from, "diff.sql");
    ApplyByIsql("diff.sql");
    EXPECT_EQ(IsqlMetadata(Target), expected) << diff;
    EXPECT_EQ(QueryRows(Target, "SELECT " + values + " FROM RDB$DATABASE"), expectedValues) << diff;
    const std::string again = Compare(from, "again.sql");
    EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << diff << "\n--- again:\n" << again;
  }
}

// A collation in use cannot be dropped: one that differs is said and left,
// one that differs only in how the script names its base is not said.
TEST_F(CompareQuotedNamesTest, ACollationInUseThatDiffersIsSaid) {
  const std::string kept = "CREATE COLLATION C7 FOR UTF8 FROM UNICODE_CI;\n";
  const std::string used = "CREATE DOMAIN D7 AS VARCHAR(5) COLLATE C7;\nCREATE DOMAIN D8 AS VARCHAR(5) COLLATE C8;\n";
  BuildFromText(Target, "UTF8", kept + "CREATE COLLATION C8 FOR UTF8 FROM UNICODE;\n" + used + "COMMIT;\n");
  const std::string before = IsqlMetadata(Target);
  const std::string master =
      WriteScript("master.sql", kept + "CREATE COLLATION C8 FOR UTF8 FROM UNICODE_CI NO PAD;\n" + used);
  const std::string diff = Compare(master, "diff.sql");
  EXPECT_EQ(ObjectWordsOutsideComments(diff), Texts{}) << diff;
  EXPECT_EQ(diff.find("C7 differs"), std::string::npos) << diff;
  EXPECT_NE(diff.find("/* Collation C8 differs: CREATE COLLATION C8 FOR UTF8 FROM EXTERNAL ('UNICODE') CASE "
                      "INSENSITIVE */"),
            std::string::npos)
      << diff;
  ApplyByIsql("diff.sql");
  EXPECT_EQ(IsqlMetadata(Target), before);
}

}  // namespace
}  // namespace quaver::test
