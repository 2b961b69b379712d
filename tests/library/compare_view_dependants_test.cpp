// vlmc_CompareMetadata where a view the target holds is made again: what
// reads the view (a computed column among them) comes back after it, in an
// order the server takes, and a second comparison finds nothing to do.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/library/compare_apply_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// A view and a computed column that counts its rows; @L is the view's
// literal, @D the domain of the column the view reads.
const char* const kViewReaders =
    "CREATE DOMAIN DM AS @D;\n"
    "CREATE TABLE GR (ID INTEGER NOT NULL, M DM);\n"
    "CREATE VIEW V1 (ID, L) AS SELECT ID, '@L' FROM GR;\n"
    "CREATE TABLE LOG1 (ID INTEGER, N COMPUTED BY ((SELECT COUNT(*) FROM V1)));\n"
    "COMMENT ON COLUMN LOG1.N IS 'rows of V1';\n"
    "INSERT INTO GR VALUES (1, 5);\n"
    "INSERT INTO GR VALUES (2, 6);\n"
    "INSERT INTO LOG1 (ID) VALUES (7);\n"
    "COMMIT;\n";

std::string ViewReaders(const std::string& literal, const std::string& domain) {
  const std::string text = StringReplace(kViewReaders, "@L", literal, {.ReplaceAll = true});
  return StringReplace(text, "@D", domain, {.ReplaceAll = true});
}

class CompareViewDependantsTest : public CompareApplyTest {};

// The target's view differs from the master's in its literal, and the
// column the view reads in its domain too (the view is then dropped on the
// way and made again before the view step): applied without an error, the
// column is back with its comment and counts the view's rows.
TEST_F(CompareViewDependantsTest, AComputedColumnOverARecreatedViewComesBack) {
  const struct {
    const char* Name;
    const char* TargetDomain;
  } cases[] = {{"the view's literal", "INTEGER"},
               {"the domain's type too", "SMALLINT"},
               {"the domain's check too", "INTEGER CHECK (VALUE > 0)"}};
  BuildFromText(Master, "UTF8", ViewReaders("m", "INTEGER"));
  const std::string script = SaveExtract(Master, "master-x.sql");
  for (const auto& c : cases)
    for (const std::string& master : {std::string("D"), script}) {
      SCOPED_TRACE(std::string(c.Name) + ", master " + master);
      BuildFromText(Target, "UTF8", ViewReaders("n", c.TargetDomain));
      const std::string diff = Compare(master, "diff.sql");
      Apply("diff.sql");
      EXPECT_EQ(QueryRows(Target, "SELECT ID, N FROM LOG1"), "7|2") << diff;
      EXPECT_EQ(IsqlMetadata(Target), IsqlMetadata(Master)) << diff;
      const std::string again = Compare(master, "again.sql");
      EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << diff << "\n--- again:\n" << again;
    }
}

}  // namespace
}  // namespace quaver::test
