// vlmc_CompareMetadata into a target that holds rows, as a user keeps a
// production database in step with a development one: databases built by
// isql-fb, the update script run through the library, the rows and
// comments read back by isql-fb, and a second comparison that finds
// nothing left to do but what the first said it cannot do.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <utility>

#include "tests/library/compare_apply_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every user comment: of relations, their columns, indices and sequences.
const char* const kComments =
    "SELECT 'R ' || TRIM(RDB$RELATION_NAME) || '=' || CAST(COALESCE(RDB$DESCRIPTION, '') AS VARCHAR(100)) "
    "FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;\n"
    "SELECT 'F ' || TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) || '=' || "
    "CAST(COALESCE(RDB$DESCRIPTION, '') AS VARCHAR(100)) FROM RDB$RELATION_FIELDS "
    "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;\n"
    "SELECT 'I ' || TRIM(RDB$INDEX_NAME) || '=' || CAST(COALESCE(RDB$DESCRIPTION, '') AS VARCHAR(100)) "
    "FROM RDB$INDICES WHERE RDB$SYSTEM_FLAG = 0 AND RDB$INDEX_NAME NOT LIKE 'RDB$%' ORDER BY 1;\n"
    "SELECT 'G ' || TRIM(RDB$GENERATOR_NAME) || '=' || CAST(COALESCE(RDB$DESCRIPTION, '') AS VARCHAR(100)) "
    "FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1";

class ComparePopulatedTest : public CompareApplyTest {
 protected:
  // The master compared with the target as they stand, the master given
  // live (D) or as its isql-fb -x script; the script applied; the first
  // script returned. A second comparison holds no statement.
  std::string Converge(const std::string& master) {
    const std::string diff = Compare(master, "diff.sql");
    Apply("diff.sql");
    const std::string again = Compare(master, "again.sql");
    EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << diff << "\n--- again:\n" << again;
    return diff;
  }

  // The master built once; for the live master, and then for its script
  // when asked, the target built, converged and checked.
  void EachMaster(const std::string& master, const std::string& target, bool alsoScript,
                  const std::function<void(const std::string& diff)>& check) {
    BuildFromText(Master, "UTF8", master);
    Texts sides = {"D"};
    if (alsoScript) sides.push_back(SaveExtract(Master, "master-x.sql"));
    for (const std::string& side : sides) {
      SCOPED_TRACE("master " + side);
      BuildFromText(Target, "UTF8", target);
      check(Converge(side));
    }
  }

  // What statements give on the target and then on the master, read by
  // one isql-fb run that ends with more statements on the master.
  std::pair<std::string, std::string> ReadBoth(const std::string& onTarget, const std::string& onMaster,
                                               const std::string& thenOnMaster = "") {
    const std::string marker = "<master>";
    const std::string rows = IsqlRows(Dir, Target, onTarget + ";\nCOMMIT;\nSELECT '" + marker +
                                                       "' FROM RDB$DATABASE;\nCOMMIT;\nCONNECT '" + Master + "';\n" +
                                                       onMaster + ";\n" + thenOnMaster + "COMMIT");
    const size_t at = rows.find(marker);
    if (at == std::string::npos) return {rows, ""};
    const size_t next = rows.find('\n', at);
    return {at ? rows.substr(0, at - 1) : "", next == std::string::npos ? "" : rows.substr(next + 1)};
  }
};

// A sequence prod has moved on keeps its value and start: the next ID a
// trigger makes follows prod's last. Its comment still comes over, and a
// new sequence starts where the master's does.
TEST_F(ComparePopulatedTest, ASequenceIsNeverSetBack) {
  const std::string table =
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, N VARCHAR(10));\nSET TERM ^;\n"
      "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR G; END^\n"
      "SET TERM ;^\n";
  const std::string dev = "CREATE SEQUENCE G;\nCREATE SEQUENCE G_NEW START WITH 10;\n" + table +
                          "COMMENT ON SEQUENCE G IS 'ids';\nCOMMIT;\n";
  const std::string prod = "CREATE SEQUENCE G;\n" + table +
                           "ALTER SEQUENCE G RESTART WITH 500;\nINSERT INTO T (N) VALUES ('a');\n"
                           "INSERT INTO T (N) VALUES ('b');\nCOMMIT;\n";
  EachMaster(dev, prod, false, [&](const std::string& diff) {
    EXPECT_FALSE(Holds(diff, "RESTART")) << diff;
    const std::string values = "SELECT GEN_ID(G_NEW, 0) FROM RDB$DATABASE;\n" + std::string(kComments);
    const auto read = ReadBoth("INSERT INTO T (N) VALUES ('c');\nSELECT ID || N FROM T ORDER BY ID;\n" + values, values);
    EXPECT_EQ(read.first, "501a\n502b\n503c\n" + read.second);
  });
}

// A scale raised on the same storage, in a column or a domain, or lowered:
// the server would take it and leave rows out of range or rounded. The
// script says it cannot, the rows read as they were, and nothing reading
// the columns is dropped for it. A scale the storage holds is altered.
// An INTEGER made VARCHAR leaves a character set the server gives it: the
// next comparison says so and drops nothing for it.
TEST_F(ComparePopulatedTest, AScaleTheRowsCannotTakeIsNotSupported) {
  const auto schema = [](const std::string& a, const std::string& b, const std::string& domain,
                         const std::string& k, const std::string& w, const std::string& s) {
    return "CREATE DOMAIN D_AMOUNT AS " + domain + ";\n"
           "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A " + a + ", B " + b + ", C D_AMOUNT, K " + k + ");\n"
           "CREATE TABLE T_WIDE (ID INTEGER NOT NULL PRIMARY KEY, W " + w + ", S " + s + ");\n"
           "CREATE VIEW V AS SELECT ID, A, C FROM T;\nCREATE VIEW V_WIDE AS SELECT ID FROM T_WIDE;\nSET TERM ^;\n"
           "CREATE PROCEDURE P RETURNS (N BIGINT) AS BEGIN SELECT COUNT(*) FROM T WHERE B > 0 INTO :N; SUSPEND; END^\n"
           "CREATE PROCEDURE P_WIDE RETURNS (N BIGINT) AS BEGIN SELECT COUNT(*) FROM V_WIDE INTO :N; SUSPEND; END^\n"
           "SET TERM ;^\n";
  };
  const std::string rows =
      "INSERT INTO T VALUES (1, 100000000, 100000000000000000, 100000000, 1.25);\n"
      "INSERT INTO T VALUES (2, -5, 3, 4, -0.01);\nINSERT INTO T_WIDE VALUES (1, 2000000000, 7);\nCOMMIT;\n";
  const std::string dev =
      schema("NUMERIC(9,2)", "NUMERIC(18,4)", "NUMERIC(9,2)", "NUMERIC(9,1)", "NUMERIC(18,4)", "VARCHAR(24)");
  const std::string prod = schema("INTEGER", "BIGINT", "INTEGER", "NUMERIC(9,2)", "INTEGER", "INTEGER") + rows;
  const std::string select = "SELECT ID || '|' || A || '|' || B || '|' || C || '|' || K FROM T ORDER BY ID";
  EachMaster(dev, prod, true, [&](const std::string& diff) {
    for (const char* column : {"A TYPE NUMERIC(9,2)", "B TYPE NUMERIC(18,4)", "K TYPE NUMERIC(9,1)"})
      EXPECT_TRUE(Holds(diff, "/* DataType conversion not supported:\r\nALTER TABLE T ALTER COLUMN " +
                                  std::string(column) + " */"))
          << column << "\n" << diff;
    EXPECT_TRUE(Holds(diff, "/* Alter Domain: D_AMOUNT - conversion not supported: ALTER DOMAIN D_AMOUNT TYPE "
                            "NUMERIC(9,2) */"))
        << diff;
    EXPECT_TRUE(Holds(diff, "\nALTER TABLE T_WIDE ALTER COLUMN W TYPE NUMERIC(18,4);")) << diff;
    for (const char* dropped : {"DROP VIEW V;", "ALTER PROCEDURE P "}) EXPECT_FALSE(Holds(diff, dropped)) << diff;
    EXPECT_TRUE(Holds(ReadFile(Dir.File("again.sql")), "T_WIDE.S - character set not supported"));
    EXPECT_EQ(IsqlRows(Dir, Target, select + ";\nSELECT W || '|' || S FROM T_WIDE"),
              "1|100000000|100000000000000000|100000000|1.25\n2|-5|3|4|-0.01\n2000000000.0000|7");
  });
}

// An index comment is written as COMMENT ON INDEX, for a new index, a
// changed comment and an index dropped and created again.
TEST_F(ComparePopulatedTest, IndexCommentsApply) {
  const std::string table = "CREATE TABLE T (ID INTEGER NOT NULL, A INTEGER, B INTEGER);\n";
  const std::string dev = table +
                          "CREATE INDEX IX_A ON T (A);\nCREATE INDEX IX_B ON T (B, A);\n"
                          "CREATE DESCENDING INDEX IX_NEW ON T (ID);\nCOMMENT ON INDEX IX_A IS 'by a';\n"
                          "COMMENT ON INDEX IX_B IS 'by b';\nCOMMENT ON INDEX IX_NEW IS 'new';\nCOMMIT;\n";
  const std::string prod = table +
                           "CREATE INDEX IX_A ON T (A);\nCREATE INDEX IX_B ON T (B);\n"
                           "COMMENT ON INDEX IX_B IS 'by b';\nINSERT INTO T VALUES (1, 2, 3);\nCOMMIT;\n";
  EachMaster(dev, prod, true, [&](const std::string& diff) {
    EXPECT_FALSE(Holds(diff, "DESCRIBE INDEX")) << diff;
    EXPECT_TRUE(Holds(diff, "COMMENT ON INDEX IX_NEW IS\r\n'new';")) << diff;
    const auto read = ReadBoth("SELECT ID || A || B FROM T;\n" + std::string(kComments), kComments);
    EXPECT_EQ(read.first, "123\n" + read.second);
  });
}

// Views made again by every path keep their own and their columns'
// comments: over a widened column and a changed domain, through the view
// they read, and a new view; so does a view over a changed procedure.
TEST_F(ComparePopulatedTest, RecreatedViewsKeepTheirComments) {
  const auto schema = [](const std::string& code, const std::string& name, const std::string& where) {
    return "CREATE DOMAIN D_CODE AS " + code + ";\n"
           "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME " + name + ", CODE D_CODE);\nSET TERM ^;\n"
           "CREATE PROCEDURE P_COUNT RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM T" + where +
           " INTO :N; SUSPEND; END^\nSET TERM ;^\n"
           "CREATE VIEW V1 (ID, NAME) AS SELECT ID, NAME FROM T;\n"
           "CREATE VIEW V2 (ID, NAME) AS SELECT ID, NAME FROM V1;\n"
           "CREATE VIEW V_CODE (ID, CODE) AS SELECT ID, CODE FROM T;\n"
           "CREATE VIEW V_COUNT (N) AS SELECT N FROM P_COUNT;\n";
  };
  std::string comments;
  for (const char* view : {"V1", "V2", "V_CODE", "V_COUNT"})
    comments += "COMMENT ON VIEW " + std::string(view) + " IS 'view " + view + "';\n";
  for (const char* column : {"V1.NAME", "V2.ID", "V2.NAME", "V_CODE.CODE", "V_COUNT.N"})
    comments += "COMMENT ON COLUMN " + std::string(column) + " IS 'column " + column + "';\n";
  const std::string dev = schema("VARCHAR(10)", "VARCHAR(40)", " WHERE ID > 0") + comments +
                          "CREATE VIEW V_NEW (ID, NAME) AS SELECT ID, NAME FROM V2;\n"
                          "COMMENT ON VIEW V_NEW IS 'new';\nCOMMENT ON COLUMN V_NEW.NAME IS 'new name';\nCOMMIT;\n";
  const std::string prod = schema("VARCHAR(5)", "VARCHAR(20)", "") + comments +
                           "INSERT INTO T VALUES (1, 'one', 'c1');\nCOMMIT;\n";
  EachMaster(dev, prod, false, [&](const std::string& diff) {
    for (const char* view : {"V1", "V2", "V_CODE"})
      EXPECT_TRUE(Holds(diff, "DROP VIEW " + std::string(view) + ";")) << view << "\n" << diff;
    const auto read =
        ReadBoth("SELECT ID || NAME || CODE FROM V_CODE JOIN V_NEW USING (ID);\n" + std::string(kComments), kComments);
    EXPECT_EQ(read.first, "1onec1\n" + read.second);
  });
}

// One side of the drift schema: each part in one of its forms, drawn in
// a fixed order.
class DriftSide {
 public:
  DriftSide(std::mt19937& random, bool prod) : random_(random) {
    const std::string code = Draw({"VARCHAR(10)", "VARCHAR(16)"});
    const std::string name = Draw({"VARCHAR(20)", "VARCHAR(40)"});
    const std::string qty = Draw({"INTEGER", "BIGINT", "NUMERIC(9,2)", "VARCHAR(24)"});
    const std::string price = Draw({"NUMERIC(9,2)", "NUMERIC(18,2)", "NUMERIC(9,3)"});
    const std::string note = Draw({"", " DEFAULT 'x'"});
    const std::string extra = Draw({"", ", EXTRA INTEGER"});
    const std::string counted = Draw({"", " WHERE ID > 1"});
    const std::string read = Draw({"", " WHERE ID > 0"});
    const std::string view3 = Draw({"", "CREATE VIEW V3 (ID, CODE) AS SELECT ID, CODE FROM T2;\n"
                                        "COMMENT ON VIEW V3 IS 'v3';\nCOMMENT ON COLUMN V3.CODE IS 'code';\n"});
    const std::string index = Draw({"", "CREATE INDEX IX_T1 ON T1 (NAME);\n", "CREATE INDEX IX_T1 ON T1 (NAME, ID);\n"});
    Values = (qty == "NUMERIC(9,2)" ? "1.50" : "30000000") + std::string("|") +
             (price == "NUMERIC(9,3)" ? "1.250" : "1.25");
    Text = "CREATE DOMAIN D_CODE AS " + code + ";\nCREATE SEQUENCE G;\n" +
           "CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, NAME " + name + ", QTY " + qty + ", PRICE " + price +
           ", NOTE VARCHAR(30)" + note + ");\n" +
           "CREATE TABLE T2 (ID INTEGER NOT NULL PRIMARY KEY, T1_ID INTEGER, CODE D_CODE" + extra + ");\n" +
           "SET TERM ^;\nCREATE TRIGGER T1_BI FOR T1 BEFORE INSERT AS BEGIN\n"
           "  IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR G;\nEND^\n"
           "CREATE PROCEDURE P RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM T1" + counted +
           " INTO :N; SUSPEND; END^\nSET TERM ;^\n" +
           "CREATE VIEW V1 (ID, NAME, QTY) AS SELECT ID, NAME, QTY FROM T1" + read + ";\n" +
           "CREATE VIEW V2 (ID, NAME) AS SELECT ID, NAME FROM V1;\nCREATE VIEW V_P (N) AS SELECT N FROM P;\n" +
           view3 + index;
    if (!index.empty()) Comment("INDEX IX_T1");
    for (const char* object : {"VIEW V1", "VIEW V2", "VIEW V_P", "COLUMN V1.NAME", "COLUMN V2.ID", "COLUMN T1.PRICE",
                               "SEQUENCE G"})
      Comment(object);
    if (!prod) return;
    Text += "COMMIT;\nALTER SEQUENCE G RESTART WITH 500;\n";
    const std::string qtyValue = Values.substr(0, Values.find('|'));
    for (const char* row : {"a", "b"})
      Text += "INSERT INTO T1 (NAME, QTY, PRICE) VALUES ('" + std::string(row) + "', '" + qtyValue + "', 1.25);\n";
    Text += "INSERT INTO T2 (ID, T1_ID, CODE) VALUES (1, 501, 'c');\n";
  }

  std::string Text;
  // The quantity and price the rows hold, as the columns give them.
  std::string Values;

 private:
  std::string Draw(const Texts& forms) { return forms[random_() % forms.size()]; }
  void Comment(const std::string& object) {
    const std::string text = Draw({"", "one", "two"});
    if (!text.empty()) Text += "COMMENT ON " + object + " IS '" + text + "';\n";
  }

  std::mt19937& random_;
};

// What a drawn master holds, dropped for the next one.
const char* const kDropDrift =
    "SET TERM ^;\nEXECUTE BLOCK AS BEGIN\n"
    "  IF (EXISTS (SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'V3')) THEN EXECUTE STATEMENT 'DROP VIEW V3';\n"
    "END^\nSET TERM ;^\nCOMMIT;\nDROP VIEW V2;\nDROP VIEW V1;\nDROP VIEW V_P;\nDROP PROCEDURE P;\nDROP TABLE T2;\n"
    "DROP TABLE T1;\nDROP DOMAIN D_CODE;\nDROP SEQUENCE G;\nCOMMIT;\n";

// Random drift over a small schema, as releases follow one another: prod
// drawn once and given rows, then for each seed a master drawn, compared
// with prod as the last script left it, the script applied. Each time the
// next comparison holds no statement, prod's rows read as they were, the
// next ID follows the last, and every comment is the master's.
TEST_F(ComparePopulatedTest, SeededDriftConverges) {
  const unsigned seeds = 24;
  const auto master = [](unsigned seed) {
    std::mt19937 random(seed);
    return DriftSide(random, false).Text + "COMMIT;\n";
  };
  std::mt19937 first(0);
  const DriftSide prod(first, true);
  BuildFromText(Target, "UTF8", prod.Text + "COMMIT;\n");
  BuildFromText(Master, "UTF8", master(1));
  std::string rows = "501|a|" + prod.Values + "\n502|b|" + prod.Values;
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Converge("D");
    rows += "\n" + std::to_string(502 + seed) + "|c|-";
    // The next master is made in the same run.
    const auto read = ReadBoth("INSERT INTO T1 (NAME) VALUES ('c');\nCOMMIT;\n"
                               "SELECT ID || '|' || NAME || '|' || COALESCE(QTY || '|' || PRICE, '-') "
                               "FROM T1 ORDER BY ID;\n" + std::string(kComments),
                               kComments, seed < seeds ? kDropDrift + master(seed + 1) : "");
    EXPECT_EQ(read.first, rows + "\n" + read.second);
  }
}

}  // namespace
}  // namespace quaver::test
