// INSERTEX on the engine: the rows it reports while it imports, and a large
// file that crosses the intermediate commits.
#include <gtest/gtest.h>

#include "engine/script_engine.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

class CsvImportTest : public FbFixture {
 protected:
  // Runs the script on a fresh engine; the progress values and the error
  // messages are kept.
  void Run(const std::string& script) {
    TpFIBScript engine;
    engine.SetDatabase(&Database);
    engine.OnProgressUpdate = [this](TpFIBScript&, TScriptStatement&, int rows) { Progress.push_back(rows); };
    engine.OnError = [this](TpFIBScript&, EScriptError& e) { Errors.push_back(e.Message()); };
    engine.ScriptText.SetText(script);
    engine.Execute();
  }

  std::vector<int> Progress;
  std::vector<std::string> Errors;
};

TEST_F(CsvImportTest, LargeFileCrossesTheIntermediateCommits) {
  std::string csv;
  for (int i = 1; i <= 1201; ++i) csv += std::to_string(i) + ",row " + std::to_string(i) + "\r\n";
  WriteFile(Dir.File("big.csv"), csv);
  Run("INSERTEX INTO BIG FROM CSV '" + Dir.File("big.csv") + "';\n");
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  ASSERT_EQ(Progress.size(), 1201u);
  EXPECT_EQ(Progress.front(), 1);
  EXPECT_EQ(Progress.back(), 1201);
  if (!Database.Connected()) Database.Open();
  Transaction.StartTransaction();
  EXPECT_EQ(QueryValue("SELECT COUNT(*) || '|' || MAX(CAST(F_1 AS INTEGER)) || '|' || MIN(F_2) FROM BIG"),
            "1201|1201|row 1");
  Transaction.Commit();
}

// The connection speaks UTF-8: a value is cut to the column's length in
// characters, never inside one.
TEST_F(CsvImportTest, LongValuesAreCutByCharacters) {
  const std::string a = "\xC3\xA4";
  WriteFile(Dir.File("names.csv"), "M\xC3\xBCller\r\nM\xC3\xBCllerin\r\n" + a + a + a + a + a + a + a + "\r\n");
  ExecSQL("CREATE TABLE NAMES (S VARCHAR(6))");
  Run("INSERTEX INTO NAMES FROM CSV '" + Dir.File("names.csv") + "';\n");
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  if (!Database.Connected()) Database.Open();
  Transaction.StartTransaction();
  EXPECT_EQ(QueryValue("SELECT LIST(S, '|') FROM (SELECT S FROM NAMES ORDER BY S)"),
            "M\xC3\xBCller|M\xC3\xBCller|" + a + a + a + a + a + a);
  Transaction.Commit();
}

}  // namespace
}  // namespace quaver::test
