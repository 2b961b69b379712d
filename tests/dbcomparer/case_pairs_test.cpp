// Names that differ only in case are two objects, as the server keeps
// them: read from a script and from the live database it builds, every
// kind's list holds both, and each name written in a script or a comment
// reaches the object the server gives it to.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/dbcomparer/live_reader_fixture.h"
#include "tests/dbcomparer/script_reading.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

const char* const kFixture = "compare/case_pairs.sql";

// Finds the first grant whose object and grantee both match exactly, case included, or returns
// null. The tests use the null to show that a grant was not given to the other spelling.
TGntData* GrantOn(TObjs& objs, const std::string& object, const std::string& grantee) {
  for (int i = 0; i < objs.Grants.Count(); ++i) {
    auto* grant = static_cast<TGntData*>(objs.Grants.Objects(i));
    if (grant->ObjectName == object && grant->GranteeName == grantee) return grant;
  }
  return nullptr;
}

// Run on the model read from the script and on the one read from the live database, so both
// readers are held to the same expectations.
void ExpectPairs(TObjs& objs) {
  // Each kind's pair (a third spelling for tables and indices), each name
  // with its own description.
  const struct {
    TObjList& List;
    // The keys to look up, each with the description expected for it. Roles are keyed with "Role:
    // " before the name. An empty description matters too: it shows that the comment for the other
    // spelling did not land here.
    std::vector<std::pair<std::string, std::string>> Named;
  } kinds[] = {
      {objs.Domains, {{"dm", ""}, {"DM", "upper domain"}}},
      {objs.Generators, {{"sq", "lower sequence"}, {"SQ", ""}}},
      {objs.Exceptions, {{"ex", ""}, {"EX", "upper exception"}}},
      {objs.Tables, {{"tab", "lower table"}, {"TAB", "upper table"}, {"Tab", ""}}},
      {objs.Indices, {{"ix", "lower index"}, {"IX", ""}, {"Ix", ""}}},
      {objs.Views, {{"v", "lower view"}, {"V", ""}}},
      {objs.Procedures, {{"p", "lower procedure"}, {"P", ""}}},
      {objs.Triggers, {{"tg", ""}, {"TG", "upper trigger"}}},
      {objs.Constraints, {{"fk", ""}, {"FK", ""}, {"ck", ""}, {"CK", ""}, {"uq", ""}, {"UQ", ""}}},
      {objs.Roles, {{"Role: rl", "lower role"}, {"Role: RL", ""}}},
  };
  for (const auto& kind : kinds)
    for (const auto& [name, description] : kind.Named) {
      TDbObj* obj = kind.List.Find(name);
      ASSERT_NE(obj, nullptr) << name;
      // Catches a lookup that ignores case: it would return an object, but one with the other
      // spelling as its key.
      EXPECT_EQ(obj->GetKey(), name);
      EXPECT_EQ(obj->Description, description) << name;
    }
  // Columns have pairs of their own: c and C of the table tab are typed by the domains dm and DM,
  // and each has its own description.
  auto* lower = dynamic_cast<TTblData*>(objs.FindTable("tab"));
  ASSERT_NE(lower, nullptr);
  ASSERT_EQ(lower->Columns.Count(), 3);
  EXPECT_EQ(lower->Columns.Find("c")->DomainName, "dm");
  EXPECT_EQ(lower->Columns.Find("C")->DomainName, "DM");
  EXPECT_EQ(lower->Columns.Find("c")->Description, "lower column");
  EXPECT_EQ(lower->Columns.Find("C")->Description, "upper column");
  EXPECT_EQ(static_cast<TCtrData*>(objs.Constraints.Find("fk"))->RefTableName, "tab");
  EXPECT_EQ(static_cast<TCtrData*>(objs.Constraints.Find("FK"))->RefTableName, "TAB");
  // The key fk stands on column R of TAB and refers to tab.ID, so its links name both tables,
  // while the key FK refers to TAB.
  EXPECT_EQ(test::ReadScript::Links(objs.Constraints.Find("fk")), "TAB TAB.R tab tab.ID");
  // The unique key's column has the same name as the key, and its case has to be kept as well.
  EXPECT_EQ(static_cast<TCtrData*>(objs.Constraints.Find("uq"))->Columns.CommaText(), "uq");
  EXPECT_EQ(static_cast<TIdxData*>(objs.Indices.Find("ix"))->TableName, "tab");
  EXPECT_EQ(static_cast<TTrgData*>(objs.FindTrigger("tg"))->RelationName, "tab");
  EXPECT_EQ(static_cast<TTrgData*>(objs.FindTrigger("TG"))->RelationName, "TAB");
  const std::string view = test::ReadScript::Links(objs.FindView("v"));
  EXPECT_NE(view.find("tab.ID tab.c"), std::string::npos) << view;
  // The search minds case, so this shows that the view over tab has no link to TAB.
  EXPECT_EQ(view.find("TAB"), std::string::npos) << view;
  EXPECT_EQ(test::ReadScript::Links(objs.FindProcedure("P")), "TAB");
  // A grant limited to columns names both of them, so c and C are not merged into one.
  TGntData* columns = GrantOn(objs, "tab", "U1");
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(columns->Columns.Count(), 2);
  ASSERT_NE(GrantOn(objs, "tab", "rl"), nullptr);
  ASSERT_NE(GrantOn(objs, "TAB", "RL"), nullptr);
  // The role rl has its grant on tab and RL its own on TAB. A crossed pair would mean that one of
  // the names had been folded.
  EXPECT_EQ(GrantOn(objs, "tab", "RL"), nullptr);
  // The grantee here is a procedure: P is given rights on p, so the two spellings meet in one
  // grant.
  ASSERT_NE(GrantOn(objs, "p", "P"), nullptr);
  // Membership of a role is a grant too, with the bare role name as its object and no "Role: "
  // before it.
  ASSERT_NE(GrantOn(objs, "rl", "U2"), nullptr);
  ASSERT_NE(GrantOn(objs, "RL", "U3"), nullptr);
}

TEST(CasePairs, AScriptKeepsEachName) {
  test::ReadScript read(test::ReadFile(test::FixturePath(kFixture)));
  // The reader must have nothing to report, or a missing object could be a statement it failed to
  // read.
  EXPECT_EQ(read.MessageTexts(), "");
  ExpectPairs(read.Objs());
}

using test::LiveReaderTest;

TEST_F(LiveReaderTest, ALiveDatabaseKeepsEachName) {
  BuildFromFixture(kFixture);
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  ExpectPairs(Objs());
}

// Only names that begin VLM$ and RDB$ as the server stores them are the
// system's own: quoted lower- and mixed-case ones are the user's objects
// and what stands on them depends on them.
const char* const kPrefixed =
    "CREATE TABLE \"vlm$x\" (ID INTEGER NOT NULL, CONSTRAINT \"vlm$pk\" PRIMARY KEY (ID));\n"
    "CREATE TABLE vlm$y (ID INTEGER);\nCREATE TABLE \"VLM$Z\" (ID INTEGER);\n"
    "CREATE TABLE \"rdb$t\" (ID INTEGER, C INTEGER, CONSTRAINT \"Vlm$ck\" CHECK (C > 0));\n"
    "CREATE VIEW V AS SELECT ID FROM \"rdb$t\";\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE P AS DECLARE N INTEGER; BEGIN SELECT COUNT(*) FROM \"rdb$t\" INTO :N; END^\n"
    "SET TERM ; ^\n"
    "GRANT SELECT ON \"vlm$x\" TO U1;\nGRANT SELECT ON vlm$y TO U1;\n";

void ExpectPrefixed(TObjs& objs) {
  EXPECT_NE(objs.FindTable("vlm$x"), nullptr);
  EXPECT_NE(objs.FindTable("rdb$t"), nullptr);
  // Written without quotes, vlm$y is stored as VLM$Y and so counts as a system name. The quoted
  // "VLM$Z" is in capitals already and is left out in the same way.
  EXPECT_EQ(objs.FindTable("VLM$Y"), nullptr);
  EXPECT_EQ(objs.FindTable("VLM$Z"), nullptr);
  EXPECT_NE(objs.Constraints.Find("vlm$pk"), nullptr);
  EXPECT_NE(objs.Constraints.Find("Vlm$ck"), nullptr);
  EXPECT_NE(GrantOn(objs, "vlm$x", "U1"), nullptr);
  // A grant on a table that is left out goes with it.
  EXPECT_EQ(GrantOn(objs, "VLM$Y", "U1"), nullptr);
  // The view and the procedure must keep their links to "rdb$t". The view names a column and so
  // links to that too, while COUNT(*) gives the procedure a link to the table alone.
  EXPECT_EQ(test::ReadScript::Links(objs.FindView("V")), "rdb$t rdb$t.ID");
  EXPECT_EQ(test::ReadScript::Links(objs.FindProcedure("P")), "rdb$t");
}

TEST(CasePairs, AScriptKeepsQuotedNamesOfSystemPrefixes) {
  // Dialect 3 makes the double-quoted words names; in dialect 1 they would be string literals.
  test::ReadScript read(std::string("SET SQL DIALECT 3;\n") + kPrefixed);
  EXPECT_EQ(read.MessageTexts(), "");
  ExpectPrefixed(read.Objs());
}

TEST_F(LiveReaderTest, ALiveDatabaseKeepsQuotedNamesOfSystemPrefixes) {
  Build(kPrefixed);
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  ExpectPrefixed(Objs());
}

}  // namespace
}  // namespace quaver
