// What Firebird 3 keeps beside the user's objects stays out of the
// structure; its identity columns come in with their start.
#include <gtest/gtest.h>

#include "tests/dbcomparer/live_reader_fixture.h"

namespace quaver {
namespace {

// Keys come back in list order, so the comparisons below check order as well as content.
std::vector<std::string> Keys(TObjList& list) {
  std::vector<std::string> keys;
  for (int i = 0; i < list.Count(); ++i) keys.push_back(list.Keys(i));
  return keys;
}

using test::LiveReaderTest;

TEST_F(LiveReaderTest, Firebird3SystemObjectsAreNotUserObjects) {
  BuildFromFixture("fb3_system_objects.sql");
  // Everything below looks into the filled structure, so a failed read ends the test here with the
  // reader's own messages.
  ASSERT_TRUE(Read()) << ::testing::PrintToString(Errors);
  using Names = std::vector<std::string>;
  // Whole key lists are compared instead of single names looked up: one additional system object
  // in a list is enough to fail the test.
  EXPECT_EQ(Keys(Objs().Domains), Names{"D_YES"});
  EXPECT_EQ(Keys(Objs().Roles), Names{});
  EXPECT_EQ(Keys(Objs().Generators), Names{"S_USED"});
  EXPECT_EQ(Keys(Objs().Functions), Names{});
  EXPECT_EQ(Keys(Objs().Procedures), Names{});
  EXPECT_EQ(Keys(Objs().Tables), Names{"T_IDENTITY"});
  EXPECT_EQ(Keys(Objs().Constraints), Names{});
  // No system-table, usage, function, package or owner rows.
  EXPECT_EQ(Keys(Objs().Grants), Names{});

  auto* table = Find<TTblData>(Objs().Tables, "T_IDENTITY");
  // A column without identity is expected to hold start 0 too, so SERIAL (identity, start 0) and
  // OK (no identity, start 0) differ only in the Identity flag. A start of 0 therefore does not
  // mean that a column has no identity.
  const struct {
    const char* Column;
    bool Identity;
    int64_t Start;
    uint8_t DataType;
  } cases[] = {{"ID", true, 100, dtInteger}, {"SERIAL", true, 0, dtBigint}, {"OK", false, 0, dtDomain}};
  for (const auto& c : cases) {
    TFldData& column = Field(table->Columns, c.Column);
    EXPECT_EQ(column.Identity, c.Identity) << c.Column;
    EXPECT_EQ(column.IdentityStart, c.Start) << c.Column;
    EXPECT_EQ(column.DataType, c.DataType) << c.Column;
  }
  EXPECT_EQ(Find<TDmnData>(Objs().Domains, "D_YES")->Field->DataType, 93);
  EXPECT_FALSE(Find<TDmnData>(Objs().Domains, "D_YES")->Field->Nullable);
}

}  // namespace
}  // namespace quaver
