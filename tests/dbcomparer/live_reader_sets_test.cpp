// The live reader over a kept attachment of every connection set reads the
// same objects and texts: its own queries mean the same in each, also in
// DOS864, which reads '%' as another character, and in SJIS_0208 and
// CP943C, which read '\', '~' and some controls as others.
#include <gtest/gtest.h>

#include "platform/fib/character_sets.h"
#include "tests/dbcomparer/live_reader_fixture.h"
#include "tests/support/structure/structure_dump.h"

namespace quaver {
namespace {

using test::LiveReaderTest;

TEST_F(LiveReaderTest, EveryConnectionSetReadsTheSameStructure) {
  Build("CREATE DOMAIN DM AS VARCHAR(10) DEFAULT 'a50%' CHECK (VALUE LIKE 'a%');\n"
        "CREATE TABLE T (S VARCHAR(20) DEFAULT 'C:\\dir~1' NOT NULL CHECK (S LIKE 'a%' OR S = 'x\\y~z'),\n"
        "  M DM, CONSTRAINT PK PRIMARY KEY (S));\n"
        "CREATE INDEX IX ON T (M);\n"
        "CREATE VIEW V AS SELECT S FROM T WHERE S STARTING WITH 'C:\\';\n"
        "COMMENT ON TABLE T IS 'x\\y~z 50%';\n");
  Connection.KeepAttachment = true;
  Connection.ReadStoredTexts = true;
  const auto readOver = [&](const std::string& set) {
    Database.DBParams.SetValues("lc_ctype", set);
    Database.Open();
    EXPECT_TRUE(Read()) << set;
    Database.Close();
    return test::StructureDump(Objs());
  };
  const std::string expected = readOver("UTF8");
  for (const std::string token : {"'a50%'", "LIKE 'a%'", "'C:\\dir~1'", "'x\\y~z'", "x\\y~z 50%"})
    EXPECT_NE(expected.find(token), std::string::npos) << token << " in\n" << expected;
  EXPECT_EQ(expected.find("RDB$1"), std::string::npos) << expected;
  int sets = 0;
  for (int id = 0; id < 70; ++id) {
    const std::string set = CharacterSetName(id);
    // OCTETS is no attachment set.
    if (set.empty() || set == "UTF8" || set == "OCTETS") continue;
    ++sets;
    EXPECT_EQ(readOver(set), expected) << set;
    EXPECT_EQ(Errors, std::vector<std::string>{}) << set;
  }
  EXPECT_EQ(sets, 50);
}

}  // namespace
}  // namespace quaver
