// vlmc_CompareMetadata compares names and texts as the characters they are,
// whatever character set each side is read in: equal databases of two sets
// give a script without a statement, and a second pass after a first one
// into a target of another set gives none either.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/library/compare_apply_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// A table and a column with the names given, a domain and a column in the
// set named, and one row in each table.
std::string NamedObjects(const std::string& table, const std::string& column, const std::string& set) {
  return "CREATE DOMAIN D_SET AS VARCHAR(10) CHARACTER SET " + set + ";\n"
         "CREATE TABLE \"" + table + "\" (ID INTEGER NOT NULL, D D_SET);\n"
         "CREATE TABLE T2 (ID INTEGER NOT NULL, \"" + column + "\" VARCHAR(10), NOTE VARCHAR(10) CHARACTER SET " +
         set + ");\n"
         "INSERT INTO \"" + table + "\" (ID) VALUES (1);\n"
         "INSERT INTO T2 VALUES (1, 'x', 'y');\n"
         "COMMIT;\n";
}

// Objects whose texts hold the word: a domain's check, defaults, a check
// constraint, two views, two procedures (one reading the views), a
// trigger and, with described, descriptions.
std::string ObjectsHolding(const std::string& word, bool described) {
  const std::string objects =
      "CREATE DOMAIN D_NAME AS VARCHAR(20) DEFAULT '@d' CHECK (VALUE <> '@x');\n"
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME D_NAME DEFAULT '@',\n"
      "  NOTE VARCHAR(20) DEFAULT '@n', CONSTRAINT C_NAME CHECK (NAME <> '@y'));\n"
      "CREATE VIEW V1 (ID, L) AS SELECT ID, '@1' FROM T;\n"
      "CREATE VIEW V2 (ID, L) AS SELECT ID, L || '@2' FROM V1;\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P RETURNS (R VARCHAR(20)) AS BEGIN R = '@'; SUSPEND; END^\n"
      "CREATE PROCEDURE P_VIEWS RETURNS (N INTEGER) AS BEGIN\n"
      "  SELECT COUNT(*) FROM V2 WHERE L <> '@v' INTO :N; SUSPEND; END^\n"
      "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.NOTE = '@t'; END^\n"
      "SET TERM ; ^\n";
  const std::string descriptions =
      "COMMENT ON TABLE T IS '@';\n"
      "COMMENT ON COLUMN T.NAME IS '@c';\n"
      "COMMENT ON VIEW V1 IS '@w';\n"
      "COMMENT ON PROCEDURE P IS '@p';\n"
      "COMMENT ON DOMAIN D_NAME IS '@m';\n";
  return StringReplace(objects + (described ? descriptions : "") + "COMMIT;\n", "@", word, {.ReplaceAll = true});
}

class CompareCharsetPairsTest : public CompareApplyTest {};

// Equal databases, one in UTF8 and one in another set, compared either way
// round, live or with the master as isql-fb -x wrote it: nothing to do, and
// the script run keeps every table, column and row.
TEST_F(CompareCharsetPairsTest, EqualDatabasesInTwoSetsGiveNoStatement) {
  const struct {
    const char* MasterSet;
    const char* TargetSet;
    const char* Table;
    const char* Column;
    const char* ColumnSet;
    bool FromScript;
  } cases[] = {
      {"UTF8", "WIN1252", "Gr\xC3\xB6\xC3\x9F" "e", "Ma\xC3\x9F", "WIN1252", false},
      {"WIN1252", "UTF8", "Gr\xC3\xB6\xC3\x9F" "e", "Ma\xC3\x9F", "WIN1252", false},
      {"UTF8", "SJIS_0208", "\xE3\x83\x9D\xE8\xA1\xA8", "\xE8\xA1\xA8\xE7\xA4\xBA", "SJIS_0208", false},
      {"SJIS_0208", "UTF8", "\xE3\x83\x9D\xE8\xA1\xA8", "\xE8\xA1\xA8\xE7\xA4\xBA", "SJIS_0208", false},
      {"UTF8", "WIN1252", "Gr\xC3\xB6\xC3\x9F" "e", "Ma\xC3\x9F", "WIN1252", true},
      {"WIN1252", "UTF8", "Gr\xC3\xB6\xC3\x9F" "e", "Ma\xC3\x9F", "UTF8", true},
      {"SJIS_0208", "UTF8", "\xE3\x83\x9D\xE8\xA1\xA8", "\xE8\xA1\xA8\xE7\xA4\xBA", "SJIS_0208", true},
      {"WIN1252", "ISO8859_1", "Gr\xC3\xB6\xC3\x9F" "e", "Ma\xC3\x9F", "ISO8859_1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.MasterSet) + " against " + c.TargetSet + (c.FromScript ? " from its script" : ""));
    const std::string objects = NamedObjects(c.Table, c.Column, c.ColumnSet);
    BuildFromText(Master, c.MasterSet, objects, "UTF8");
    BuildFromText(Target, c.TargetSet, objects, "UTF8");
    const std::string master = c.FromScript ? SaveExtract(Master, "master.sql") : "D";
    const std::string script = Compare(master, "diff.sql");
    EXPECT_EQ(ObjectWordsOutsideComments(script), Texts{}) << script;
    EXPECT_EQ(script.find("not supported"), std::string::npos) << script;
    Apply("diff.sql");
    EXPECT_EQ(QueryRows(Target, "SELECT ID, D FROM \"" + std::string(c.Table) + "\""), "1|");
    EXPECT_EQ(QueryRows(Target, "SELECT \"" + std::string(c.Column) + "\", NOTE FROM T2"), "x|y");
  }
}

// A UTF8 master into an empty target of another set: the first script,
// run by the library or by isql-fb, makes the target the master, and the
// second comparison, on a target that holds rows by then, is empty.
// isql-fb takes no DESCRIBE: the masters of its scripts have no descriptions.
TEST_F(CompareCharsetPairsTest, ASecondPassAfterTheFirstIsEmpty) {
  const struct {
    const char* Charset;
    const char* Word;
    bool FromScript;
    bool ByIsql;
  } cases[] = {{"WIN1252", "Gr\xC3\xB6\xC3\x9F" "e", false, false},
               {"WIN1252", "Gr\xC3\xB6\xC3\x9F" "e", true, true},
               {"SJIS_0208", "\xE3\x83\x9D\xE8\xA1\xA8", false, true},
               {"SJIS_0208", "\xE3\x83\x9D\xE8\xA1\xA8", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Charset) + (c.FromScript ? " from its script" : " live") +
                 (c.ByIsql ? ", run by isql-fb" : ", run by the library"));
    BuildFromText(Master, "UTF8", ObjectsHolding(c.Word, !c.ByIsql), "UTF8");
    BuildFromText(Target, c.Charset, "");
    const std::string master = c.FromScript ? SaveExtract(Master, "master.sql") : "D";
    Compare(master, "first.sql");
    if (c.ByIsql)
      EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("first.sql")), "") << ReadFile(Dir.File("first.sql"));
    else
      Apply("first.sql");
    WriteFile(Dir.File("rows.sql"), "INSERT INTO T (ID, NAME) VALUES (1, '" + std::string(c.Word) + "');\nCOMMIT;\n");
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("rows.sql") + " " + Target), "");
    const std::string again = Compare(master, "again.sql");
    EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << again;
    EXPECT_EQ(again.find("not supported"), std::string::npos) << again;
    EXPECT_EQ(QueryRows(Target, "SELECT ID, NAME, NOTE FROM T"), "1|" + std::string(c.Word) + "|" + c.Word + "t");
  }
}

// A parameter follows the column rule: in the master's default set against
// the same set named in a target of another default, it is no difference;
// where the body differs, the procedure is altered with the parameter kept
// in its set; either way a second pass is empty, live or from the script.
TEST_F(CompareCharsetPairsTest, AParameterKeepsTheSetItIsStoredIn) {
  const auto objects = [](const std::string& set, const std::string& body) {
    return "CREATE TABLE T (C VARCHAR(10)" + set + ");\nSET TERM ^ ;\nCREATE PROCEDURE P (A VARCHAR(10)" + set +
           ") RETURNS (R VARCHAR(10)" + set + ") AS BEGIN " + body + " END^\nSET TERM ; ^\nCOMMIT;\n";
  };
  const struct {
    const char* TargetBody;
    bool FromScript;
  } cases[] = {{"R = A; SUSPEND;", false}, {"R = A; SUSPEND;", true}, {"SUSPEND;", false}, {"SUSPEND;", true}};
  const std::string sets = "SELECT TRIM(S.RDB$CHARACTER_SET_NAME) FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F "
                           "ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE JOIN RDB$CHARACTER_SETS S ON "
                           "S.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID ORDER BY P.RDB$PARAMETER_NAME";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.TargetBody) + (c.FromScript ? " from its script" : " live"));
    BuildFromText(Master, "WIN1251", objects("", "R = A; SUSPEND;"));
    BuildFromText(Target, "UTF8", objects(" CHARACTER SET WIN1251", c.TargetBody));
    const std::string master = c.FromScript ? SaveExtract(Master, "master.sql") : "D";
    const std::string script = Compare(master, "diff.sql");
    EXPECT_EQ(script.find("CHARACTER SET UTF8"), std::string::npos) << script;
    EXPECT_EQ(script.find("ALTER PROCEDURE") != std::string::npos, std::string(c.TargetBody) == "SUSPEND;") << script;
    Apply("diff.sql");
    EXPECT_EQ(IsqlRows(Dir, Target, sets, "UTF8"), IsqlRows(Dir, Master, sets, "UTF8"));
    const std::string again = Compare(master, "again.sql");
    EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << again;
  }
}

}  // namespace
}  // namespace quaver::test
