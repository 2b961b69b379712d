// vlmc_CompareMetadata of views whose column lists name the columns, and of
// procedure parameters declared with COLLATE and NOT NULL: the master live
// and as its script, each compared, the update script applied, the target
// then extracting as the master does, and a second pass finding nothing.
#include <gtest/gtest.h>

#include "tests/library/compare_apply_fixture.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// Each case's objects have names of their own: all are compared at once.
// The view left alone comes first, so isql-fb lists the views in the same
// order on both sides.
const struct {
  const char* Case;
  // How the update script names the object, and whether it changes it.
  const char* Object;
  bool Altered;
  const char* Master;
  const char* Target;
} kCases[] = {
    {"a list of the same names", "VIEW V6", false, "CREATE VIEW V6 AS SELECT T.X, Y AS Y FROM T;\n",
     "CREATE VIEW V6 (X, Y) AS SELECT T.X, Y AS Y FROM T;\n"},
    {"a list that renames", "VIEW V1", true, "CREATE VIEW V1 AS SELECT X, Y FROM T;\n",
     "CREATE VIEW V1 (A, B) AS SELECT X, Y FROM T;\n"},
    {"a list that swaps", "VIEW V2", true, "CREATE VIEW V2 AS SELECT X, Y FROM T;\n",
     "CREATE VIEW V2 (Y, X) AS SELECT X, Y FROM T;\n"},
    {"aliases against a list", "VIEW V3", true, "CREATE VIEW V3 AS SELECT T.X AS \"a\", Y B FROM T;\n",
     "CREATE VIEW V3 (\"a\", C) AS SELECT T.X, Y FROM T;\n"},
    {"a list against another", "VIEW V4", true, "CREATE VIEW V4 (A, B) AS SELECT X, Y FROM T;\n",
     "CREATE VIEW V4 (C, D) AS SELECT X, Y FROM T;\n"},
    {"a list against none", "VIEW V5", true, "CREATE VIEW V5 (A, B) AS SELECT X, Y FROM T;\n",
     "CREATE VIEW V5 AS SELECT X, Y FROM T;\n"},
    {"a collated parameter",
     "PROCEDURE P1", false,
     "CREATE PROCEDURE P1 (A VARCHAR(10) COLLATE UNICODE_CI) RETURNS (R VARCHAR(10)) AS\n"
     "BEGIN R = A; SUSPEND; END^\n",
     "CREATE PROCEDURE P1 (A VARCHAR(10) COLLATE UNICODE_CI) RETURNS (R VARCHAR(10)) AS\n"
     "BEGIN R = A; SUSPEND; END^\n"},
    {"a parameter's collation changed",
     "PROCEDURE P2", true,
     "CREATE PROCEDURE P2 (A VARCHAR(10) COLLATE UNICODE_CI) RETURNS (R VARCHAR(10)) AS\n"
     "BEGIN R = A; SUSPEND; END^\n",
     "CREATE PROCEDURE P2 (A VARCHAR(10)) RETURNS (R VARCHAR(10)) AS\n"
     "BEGIN R = A; SUSPEND; END^\n"},
    {"NOT NULL parameters",
     "PROCEDURE P3", false,
     "CREATE PROCEDURE P3 (B TYPE OF DM_POS NOT NULL, C INTEGER NOT NULL, D DM_POS)\n"
     "RETURNS (R INTEGER NOT NULL) AS BEGIN R = C; SUSPEND; END^\n",
     "CREATE PROCEDURE P3 (B TYPE OF DM_POS NOT NULL, C INTEGER NOT NULL, D DM_POS)\n"
     "RETURNS (R INTEGER NOT NULL) AS BEGIN R = C; SUSPEND; END^\n"},
    {"NOT NULL dropped and added",
     "PROCEDURE P4", true,
     "CREATE PROCEDURE P4 (B TYPE OF DM_POS, C INTEGER NOT NULL)\n"
     "RETURNS (R INTEGER) AS BEGIN R = C; SUSPEND; END^\n",
     "CREATE PROCEDURE P4 (B TYPE OF DM_POS NOT NULL, C INTEGER)\n"
     "RETURNS (R INTEGER NOT NULL) AS BEGIN R = C; SUSPEND; END^\n"},
};

// The table and domain, then one side of every case: views, then
// procedures between SET TERM.
std::string Side(bool master) {
  std::string views, procedures;
  for (const auto& row : kCases) {
    const std::string text = master ? row.Master : row.Target;
    (text.rfind("CREATE VIEW", 0) == 0 ? views : procedures) += text;
  }
  return "CREATE TABLE T (X INTEGER, Y INTEGER);\nCREATE DOMAIN DM_POS AS INTEGER CHECK (VALUE > 0);\n" + views +
         "SET TERM ^ ;\n" + procedures + "SET TERM ; ^\n";
}

class CompareDeclarationsTest : public CompareApplyTest {
 protected:
  // The master (a block expression) made into the target: the target then
  // extracts as the master does, and a second pass writes nothing.
  void Converge(const std::string& master, const std::string& pass) {
    SCOPED_TRACE(pass);
    BuildFromText(Target, "UTF8", Side(false) + "COMMIT;\n");
    const std::string script = Compare(master, pass + ".sql");
    // The cases that differ are altered, the others left alone.
    for (const auto& row : kCases)
      EXPECT_EQ(script.find(std::string(row.Object) + "\r\n") != std::string::npos ||
                    script.find(std::string(row.Object) + "(") != std::string::npos,
                row.Altered)
          << row.Case << script;
    Apply(pass + ".sql");
    EXPECT_EQ(IsqlMetadata(Target), IsqlMetadata(Master)) << script;
    const std::string again = Compare(master, pass + "-again.sql");
    EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << again;
  }
};

TEST_F(CompareDeclarationsTest, ListsAndParameterDeclarationsCompareAsTheServerHoldsThem) {
  const std::string objects = Side(true);
  BuildFromText(Master, "UTF8", objects + "COMMIT;\n");
  WriteFile(Dir.File("master.sql"), "SET SQL DIALECT 3;\n" + objects + "COMMIT;\n");
  Converge("D", "live");
  Converge(Quoted("master.sql"), "script");
  // The script against the database made from it: nothing to do.
  const std::string own = Compare(Quoted("master.sql"), "own.sql", "D");
  EXPECT_EQ(ObjectWordsOutsideComments(own), Texts{}) << own;
}

}  // namespace
}  // namespace quaver::test
