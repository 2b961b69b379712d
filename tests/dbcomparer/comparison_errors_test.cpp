// Bad input on the way into a comparison: each reported through the
// readers' error events and message lists, none crashing, none passing
// for a structure.
#include <gtest/gtest.h>

#include "DBComparer/msg_manager.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/structure/round_trip.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

// Puts the lines into one text so that a single search covers them all. An empty list gives an
// empty text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Each test gets its own directory and a fresh database in it. DbcCancelFlag outlives a single
// test, so it is cleared on the way in and on the way out; a flag left set would cancel the
// reading in the next test.
class ComparisonErrors : public ::testing::Test {
 protected:
  ComparisonErrors() : Database(Dir.File("db.fdb")) {
    UseTestFirebirdRoot();
    CreateTestDatabase(Database);
    DbcCancelFlag = false;
  }
  ~ComparisonErrors() override { DbcCancelFlag = false; }
  // Returns the path of the file it wrote, so a case in a table can create its source in place.
  std::string File(const std::string& name, const std::string& text) {
    WriteFile(Dir.File(name), text);
    return Dir.File(name);
  }

  // Dir has to stay above Database: members are initialized in the order of declaration, and
  // Database takes its path from Dir.
  TempDir Dir;
  std::string Database;
};

TEST_F(ComparisonErrors, EachBadSourceIsAnErrorOfItsReader) {
  const std::string password = "pw-s3cr#t";
  const struct {
    const char* Label;
    StructureSource Source;
    const char* Shown;  // a piece of the error text
    bool CancelWhileReading;
  } cases[] = {
      {"syntax error", StructureSource::Script(File("master.sql", "CREATE TABLE T (A INTEGER);\nCREATE TABLE (;\n")),
       "Line:2", false},
      {"no such file", StructureSource::Live(Dir.File("missing.fdb"), password), "", false},
      {"not a database", StructureSource::Live(File("text.fdb", "CREATE TABLE T (A INTEGER);"), password), "", false},
      {"cancelled", StructureSource::Live(Database), "cancelled, the structure is incomplete", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    StructureComparison comparison;
    comparison.OnLog = [&](const std::string& line) {
      // The flag is raised from inside the log event, so the reader is already at work when it is
      // cancelled. Setting it before Read would test a different case.
      if (c.CancelWhileReading && line == "Extracting tables...") DbcCancelFlag = true;
    };
    EXPECT_FALSE(comparison.Read(c.Source, comparison.Master));
    // Cleared before the checks, since a failing ASSERT leaves the test at once and the next case
    // must not start cancelled.
    DbcCancelFlag = false;
    ASSERT_FALSE(comparison.Errors.empty());
    // An empty Shown is found at position 0 of any text, so for the two sources that cannot be
    // opened the non-empty error list is the real check. For the script, the bad statement stands
    // on the second line, hence Line:2.
    EXPECT_NE(Joined(comparison.Errors).find(c.Shown), std::string::npos) << Joined(comparison.Errors);
    // The password given to the reader must not turn up in an error, nor in a log line.
    for (const std::string& line : comparison.Errors) EXPECT_EQ(line.find(password), std::string::npos) << line;
    for (const std::string& line : comparison.LogLines) EXPECT_EQ(line.find(password), std::string::npos) << line;
  }
}

// A structure not assigned: the guard text, and not even the header.
TEST_F(ComparisonErrors, AStructureNotAssignedGivesItsGuardText) {
  // The comparison starts with both structures assigned, and each pass takes one away, so the
  // guard for the master is reached with a target in place.
  for (bool masterMissing : {false, true}) {
    StructureComparison comparison;
    comparison.Comparer.Name = "Cmp";
    if (masterMissing)
      comparison.Comparer.SetDBStructureMaster(nullptr);
    else
      comparison.Comparer.SetDBStructureTarget(nullptr);
    comparison.Comparer.Compare();
    EXPECT_EQ(comparison.Errors, std::vector<std::string>{std::string("TDBComparer(Cmp): property ") +
                                                          (masterMissing ? "DBStructureMaster" : "DBStructureTarget") +
                                                          " not assigned."});
    EXPECT_EQ(comparison.Exec.GetStatementCount(), 0);
  }
}

}  // namespace
}  // namespace quaver::test
