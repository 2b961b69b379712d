// A script is read as the database the same script makes: what each
// statement does beyond the object it names (REVOKE to privileges, RECREATE
// to the old object's parts and grants) matches what isql-fb leaves.
#include <gtest/gtest.h>

#include "tests/dbcomparer/live_reader_fixture.h"
#include "tests/dbcomparer/script_reading.h"

namespace quaver {
namespace {

// Each case on objects and grantees of its own, so one database holds all.
const char* const kGrantCases[] = {
    "GRANT SELECT, UPDATE, DELETE ON T1 TO PUBLIC;\nREVOKE UPDATE, DELETE ON T1 FROM PUBLIC;",
    "GRANT ALL ON T2 TO USER U2 WITH GRANT OPTION;\nREVOKE ALL ON T2 FROM USER U2;",
    "GRANT UPDATE (A, B) ON T3 TO U3;\nREVOKE UPDATE (A) ON T3 FROM U3;",
    "GRANT UPDATE ON T4 TO U4;\nGRANT UPDATE (A) ON T4 TO U4;\nREVOKE UPDATE ON T4 FROM U4;",
    "GRANT SELECT, INSERT ON T5 TO U5 WITH GRANT OPTION;\nREVOKE GRANT OPTION FOR SELECT ON T5 FROM U5;",
    "GRANT R6 TO U6;\nGRANT R6 TO U7 WITH ADMIN OPTION;\nREVOKE R6 FROM U6;\nREVOKE ADMIN OPTION FOR R6 FROM U7;",
    ("GRANT EXECUTE ON PROCEDURE P7 TO U7;\nGRANT EXECUTE ON PROCEDURE P7 TO U8;\n"
     "REVOKE EXECUTE ON PROCEDURE P7 FROM U7;"),
    "GRANT SELECT, INSERT ON T1 TO PROCEDURE P7;\nREVOKE SELECT ON T1 FROM PROCEDURE P7;",
    "GRANT UPDATE (A) ON T9 TO U9;\nGRANT DELETE ON T9 TO U9;\nREVOKE UPDATE ON T9 FROM U9;",
    "GRANT SELECT ON T11 TO R6;\nGRANT SELECT ON T11 TO U11;\nREVOKE SELECT ON T11 FROM R6;",
};

std::string GrantBase() {
  std::string base = "CREATE ROLE R6;\n";
  for (int i = 1; i <= 11; ++i)
    base += "CREATE TABLE T" + std::to_string(i) + " (A INTEGER, B INTEGER);\n";
  return base + "SET TERM ^ ;\nCREATE PROCEDURE P7 AS BEGIN END^\nSET TERM ; ^\n";
}

std::vector<std::string> GrantTexts(TObjs& objs) {
  std::vector<std::string> texts;
  for (int i = 0; i < objs.Grants.Count(); ++i) texts.push_back(objs.Grants.Objects(i)->GetKey());
  std::sort(texts.begin(), texts.end());
  return texts;
}

class ScriptReach : public test::LiveReaderTest {};

TEST_F(ScriptReach, RevokeTakesWhatTheServerTakes) {
  std::string script = GrantBase();
  for (const char* c : kGrantCases) script += std::string(c) + "\n";
  Build(script);
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  test::ReadScript read("SET SQL DIALECT 3;\n" + script);
  EXPECT_EQ(read.MessageTexts(), "");
  EXPECT_EQ(GrantTexts(read.Objs()), GrantTexts(Objs()));
}

}  // namespace
}  // namespace quaver
