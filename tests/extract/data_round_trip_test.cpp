// Databases with data extracted and run back through the library's exports
// into fresh databases: every row and blob comes back equal, in each output
// mode.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/reserved_words.h"
#include "extract/table_comparer.h"
#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// The tables with a primary key, which the table comparer can match.
const char* const KeyedTables[] = {"CUSTOMER", "B_ORDERS", "T_VALUES", "T_BLOBS", "PARENT", "CHILD", "CHILD2"};

const char* const DataTables[] = {"CUSTOMER", "B_ORDERS", "T_VALUES", "T_BLOBS", "PARENT",
                                  "CHILD",    "PARENT2",  "CHILD2",   "\"MixedCase\"", "A_TOTALS"};

class DataRoundTripTest : public ExtractTest {
 protected:
  DataRoundTripTest() {
    BuildFromFixture("every_kind_1_objects.sql");
    BuildFromFixture("every_kind_2_code.sql");
    BuildFromFixture("every_kind_3_data.sql");
    ExtractEveryKind(Extractor);
    Extractor.ReplaceTabs = false;
    Extractor.Options |= ExtractOptionBit(eopExtractPrivileges);
  }

  void ExpectSameDatabase(const std::string& target) {
    Database.Close();
    for (const char* table : DataTables) {
      SCOPED_TRACE(table);
      const std::string rows = ExactRows(DatabasePath, table);
      const std::string copied = ExactRows(target, table);
      EXPECT_TRUE(rows == copied) << rows.substr(0, 3000) << "\n----\n" << copied.substr(0, 3000);
    }
    EXPECT_EQ(IsqlMetadata(target), IsqlMetadata(DatabasePath));
    Database.Open();
    TpFIBDatabase copy;
    copy.DBName = target;
    SetTestParams(copy);
    copy.Open();
    TVLMTableComparer comparer(true);
    comparer.SetMasterDB(&Database);
    comparer.SetTargetDB(&copy);
    comparer.SetFileName(Dir.File("diff.sql"));
    BuildReservedWords(comparer.KeyWords);
    for (const char* table : KeyedTables) {
      SCOPED_TRACE(table);
      comparer.MasterTable = comparer.TargetTable = table;
      comparer.CompareTableData();
      EXPECT_EQ(comparer.DiffCount(), 0);
      EXPECT_EQ(ReadFile(Dir.File("diff.sql")), "");
    }
  }
};

TEST_F(DataRoundTripTest, OneFileWithReinsertAndFrequentCommits) {
  Extractor.Options |= ExtractOptionBit(eopUseReinsert);
  Extractor.CommitAfter = 2;
  const std::string script = Run();
  EXPECT_NE(script.find("REINSERT ("), std::string::npos);
  EXPECT_NE(script.find("INSERT INTO CUSTOMER (ID, NAME, NICK, BALANCE, \"ACTIVE\", NOTES, CITY, LATIN, \"VALUE\", "
                        "CREATED) VALUES (1, 'O''Brien', 'ob', 12.5, TRUE, NULL, 'Cork', 'caf\xC3\xA9', 7, "
                        "'5-JAN-2009 13:14:15.1234');"),
            std::string::npos);
  ExpectSameDatabase(RunIntoFreshDatabase(OutputPath));
}

TEST_F(DataRoundTripTest, SizeSplitBlobFiles) {
  Extractor.MaxFileSize = 1;
  Run();
  EXPECT_TRUE(fs::exists(Dir.File("out.0001.lob")));
  const std::string index = Dir.File("out.all.sql");
  ExpectSameDatabase(RunIntoFreshDatabase(fs::exists(index) ? index : OutputPath));
}

TEST_F(DataRoundTripTest, SplitModeThroughItsIndexScript) {
  const fs::path split = Dir.Path() / "split";
  fs::create_directories(split);
  Extractor.SetFileName("");
  Extractor.SeparateFiles = true;
  Extractor.SetOutputDirectory(split.string());
  Extractor.Extract();
  EXPECT_TRUE(fs::exists(split / "T_BLOBS.lob"));
  const fs::path here = fs::current_path();
  fs::current_path(split);
  const std::string target = RunIntoFreshDatabase((split / "runme.all.sql").string());
  fs::current_path(here);
  ExpectSameDatabase(target);
}

}  // namespace
}  // namespace quaver::test
