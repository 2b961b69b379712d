// Descriptions in their statement forms and GRANT statements grouped by
// grantee.
#include <gtest/gtest.h>

#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

// Checks the last two groups of statements the extractor writes about objects, their descriptions
// and the privileges on them, by comparing exact script text. Two fixtures do the setup: each
// narrows the options to one group, so the text of the other cannot slip into the comparison. A
// test then creates commented or granted objects, selects names where it needs them, and runs the
// extractor into one script or into a file per object.
class DescriptionsTest : public ExtractTest {
 protected:
  DescriptionsTest() {
    Extractor.DDLOnly = true;
    Extractor.Options = ExtractOptionBit(eopExtractDescriptions);
  }
};

TEST_F(DescriptionsTest, StatementForms) {
  // The description of column B is made of blanks alone and must give no statement in any form.
  // The one of T keeps its leading blanks and has its apostrophe doubled again.
  Build(
      "CREATE TABLE T (A INTEGER, B INTEGER);\n"
      "CREATE DOMAIN D AS INTEGER;\n"
      "COMMENT ON TABLE T IS '  It''s a table';\n"
      "COMMENT ON COLUMN T.A IS 'Column A';\n"
      "COMMENT ON COLUMN T.B IS '   ';\n"
      "COMMENT ON DOMAIN D IS 'Domain';\n");
  // The table is selected before the domain, yet the domain's description is expected first: the
  // kind decides the order.
  Extractor.AddObjectName(eoTables, "T");
  Extractor.AddObjectName(eoDomains, "D");
  const struct {
    const char* form;
    TExtractOptions options;
    const char* descriptions;
  } cases[] = {
      {"DESCRIBE", 0,
       "DESCRIBE DOMAIN D\r\n'Domain';\r\n\r\n"
       "DESCRIBE TABLE T\r\n'  It''s a table';\r\n\r\n"
       "DESCRIBE FIELD A TABLE T\r\n'Column A';\r\n\r\n"},
      {"COMMENT ON", ExtractOptionBit(eopUseComment),
       "COMMENT ON DOMAIN D IS \r\n'Domain';\r\n\r\n"
       "COMMENT ON TABLE T IS \r\n'  It''s a table';\r\n\r\n"
       "COMMENT ON COLUMN T.A IS \r\n'Column A';\r\n\r\n"},
      // Firebird 3 takes no UPDATE of its system tables: COMMENT ON, and the
      // COMMIT still follows.
      {"UPDATE", ExtractOptionBit(eopDescAsUpdate),
       "COMMENT ON DOMAIN D IS \r\n'Domain';\r\n\r\n"
       "COMMENT ON TABLE T IS \r\n'  It''s a table';\r\n\r\n"
       "COMMENT ON COLUMN T.A IS \r\n'Column A';\r\n\r\n"
       "COMMIT WORK;\r\n\r\n"},
      {"both", ExtractOptionBit(eopDescAsUpdate) | ExtractOptionBit(eopUseComment),
       "COMMENT ON DOMAIN D IS \r\n'Domain';\r\n\r\n"
       "COMMENT ON TABLE T IS \r\n'  It''s a table';\r\n\r\n"
       "COMMENT ON COLUMN T.A IS \r\n'Column A';\r\n\r\n"
       "COMMIT WORK;\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so the form chosen by one case does not carry over into the next.
    Extractor.Options = ExtractOptionBit(eopExtractDescriptions) | c.options;
    const std::string script = Run();
    // The texts of the domain and the table come first.
    const std::string ending = ");\r\n\r\n" + std::string(c.descriptions);
    // Stops the test here if the script is too short, as the subtraction below would wrap around
    // and substr would throw.
    ASSERT_GE(script.size(), ending.size()) << c.form;
    // The tail begins with the closing bracket of CREATE TABLE, so the comparison also shows that
    // nothing stands between the table and the first description.
    EXPECT_EQ(script.substr(script.size() - ending.size()), ending) << c.form;
  }
}

TEST_F(DescriptionsTest, FiftyNamesReadEveryDescriptionAndKeepTheListedOnes) {
  std::string sql;
  for (int i = 0; i < 51; ++i)
    sql += "CREATE EXCEPTION E" + std::to_string(i) + " 'x';\nCOMMENT ON EXCEPTION E" + std::to_string(i) +
           " IS 'About " + std::to_string(i) + "';\n";
  Build(sql);
  // Both list lengths must give the same kind of result: the listed exceptions are described, and
  // E50, which has a description in the database but is in neither list, is not.
  for (int count : {49, 50}) {
    Extractor.ClearObjectNames(eoExceptions);
    for (int i = 0; i < count; ++i) Extractor.AddObjectName(eoExceptions, "E" + std::to_string(i));
    const std::string script = Run();
    // The line break after the name makes the match exact; 49 names end at E48 and 50 names at
    // E49.
    EXPECT_NE(script.find("DESCRIBE EXCEPTION E" + std::to_string(count - 1) + "\r\n'About"), std::string::npos);
    EXPECT_EQ(script.find("DESCRIBE EXCEPTION E50"), std::string::npos) << count;
  }
}

TEST_F(DescriptionsTest, PerObjectModeAppendsToTheObjectFiles) {
  Build(
      "CREATE TABLE T (A INTEGER);\n"
      "CREATE ROLE R;\n"
      "COMMENT ON TABLE T IS 'Table';\n"
      "COMMENT ON COLUMN T.A IS 'Column';\n"
      "COMMENT ON ROLE R IS 'Role';\n");
  // With no script name the output directory decides where the files go.
  Extractor.SetFileName("");
  Extractor.VCSFiles = true;
  Extractor.SetOutputDirectory(Dir.Path().string());
  Extractor.AddObjectName(eoTables, "T");
  Extractor.AddObjectName(eoRoles, "R");
  Extractor.Extract();
  // The CREATE text ends without a line break, so a description brings its own breaks in front.
  // The column's description goes into the file of its table.
  EXPECT_EQ(ReadFile(Dir.Path() / "tbl.T"),
            "CREATE TABLE T (\r\n    A  INTEGER\r\n);"
            "\r\n\r\nDESCRIBE TABLE T\r\n'Table';\r\n\r\n"
            "\r\nDESCRIBE FIELD A TABLE T\r\n'Column';");
  // No writer makes a role's file: its description makes it.
  EXPECT_EQ(ReadFile(Dir.Path() / "role.R"), "\r\n\r\nDESCRIBE ROLE R\r\n'Role';\r\n\r\n");
  EXPECT_NE(ReadFile(Dir.Path() / "_vlm$main_.sql").find("CREATE ROLE R;"), std::string::npos);
}

class PrivilegesTest : public ExtractTest {
 protected:
  PrivilegesTest() {
    Extractor.DDLOnly = true;
    // Replaces the default options, so the creation of the tables, role and procedures below does
    // not appear in the script.
    Extractor.Options = ExtractOptionBit(eopExtractPrivileges);
  }
};

TEST_F(PrivilegesTest, GrantsGroupedByGrantee) {
  // The grants cover the cases that must stay apart or be joined: a full set, column rights,
  // rights with and without GRANT OPTION, a role, and a procedure as grantee. SET TERM is needed
  // because the procedure bodies contain semicolons.
  Build(
      "CREATE TABLE T (A INTEGER, B INTEGER);\n"
      "CREATE TABLE U (A INTEGER);\n"
      "CREATE ROLE R;\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P AS BEGIN EXIT; END^\n"
      "CREATE PROCEDURE Q AS BEGIN EXECUTE PROCEDURE P; END^\n"
      "SET TERM ; ^\n"
      "GRANT ALL ON T TO USER1;\n"
      "GRANT UPDATE (A, B) ON T TO USER2;\n"
      "GRANT SELECT ON U TO USER2 WITH GRANT OPTION;\n"
      "GRANT INSERT ON U TO USER2;\n"
      "GRANT R TO USER3 WITH ADMIN OPTION;\n"
      "GRANT EXECUTE ON PROCEDURE P TO PROCEDURE Q;\n"
      "GRANT SELECT ON T TO PUBLIC;\n"
      "GRANT SELECT ON T TO R;\n"
      "CREATE SEQUENCE S;\n"
      "GRANT USAGE ON SEQUENCE S TO USER4;\n");
  // Within a section grantees come in name order, and PUBLIC counts as a user. The two columns of
  // USER2 join in one UPDATE, while INSERT and SELECT on U stay separate because one of them has
  // the grant option. The USAGE right on the sequence gives no statement.
  EXPECT_EQ(Run(),
            "\r\n/* Privileges of users */\r\n"
            "GRANT SELECT ON T TO PUBLIC;\r\n"
            "GRANT ALL ON T TO USER1;\r\n"
            "GRANT UPDATE(A,B) ON T TO USER2;\r\n"
            "GRANT INSERT ON U TO USER2;\r\n"
            "GRANT SELECT ON U TO USER2 WITH GRANT OPTION;\r\n"
            "GRANT R TO USER3 WITH ADMIN OPTION;\r\n"
            "\r\n/* Privileges of roles */\r\n"
            "GRANT SELECT ON T TO R;\r\n"
            "\r\n/* Privileges of procedures */\r\n"
            "GRANT EXECUTE ON PROCEDURE P TO PROCEDURE Q;\r\n");
}

}  // namespace
}  // namespace quaver::test
