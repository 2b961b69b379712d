// A database whose names, defaults and descriptions try to end the comments
// and strings of the scripts written from it: every script replays to the
// same catalogue and rows, and creates nothing more.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/strings.h"
#include "tests/extract/extract_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

const char* const kTables[] = {"X", "\"Evil'T; --\"", "\"a/b\"", "\"a\\b\"", "\"a_b\""};

// Names, sources, defaults, messages and descriptions of the user objects.
std::string Catalogue(const std::string& path) {
  const std::string text = " || '|' || COALESCE(CAST(RDB$DESCRIPTION AS VARCHAR(200)), '-')";
  return SelectColumn(
      path,
      "SELECT 'R|' || TRIM(RDB$RELATION_NAME)" + text + " FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
      "SELECT 'F|' || TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) || '|' || "
      "COALESCE(CAST(RDB$DEFAULT_SOURCE AS VARCHAR(200)), '-')" + text +
      " FROM RDB$RELATION_FIELDS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
      "SELECT 'D|' || TRIM(RDB$FIELD_NAME) || '|' || COALESCE(CAST(RDB$DEFAULT_SOURCE AS VARCHAR(200)), '-')" + text +
      " FROM RDB$FIELDS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$FIELD_NAME NOT STARTING 'RDB$' UNION ALL "
      "SELECT 'E|' || TRIM(RDB$EXCEPTION_NAME) || '|' || RDB$MESSAGE" + text + " FROM RDB$EXCEPTIONS UNION ALL "
      "SELECT 'G|' || TRIM(RDB$GENERATOR_NAME)" + text + " FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
      "SELECT 'T|' || TRIM(RDB$TRIGGER_NAME)" + text + " FROM RDB$TRIGGERS WHERE RDB$SYSTEM_FLAG = 0 UNION ALL "
      "SELECT 'P|' || TRIM(RDB$PROCEDURE_NAME)" + text + " FROM RDB$PROCEDURES ORDER BY 1");
}

class HostileNamesTest : public ExtractTest {
 protected:
  HostileNamesTest() {
    BuildFromFixture("hostile_names.sql");
    ExtractEveryKind(Extractor);
    Extractor.DecodeDomains = true;
    Database.Close();
    Metadata = IsqlMetadata(DatabasePath);
    Objects = Catalogue(DatabasePath);
    for (const char* table : kTables) Rows += ExactRows(DatabasePath, table);
    Database.Open();
  }

  // The replayed database holds what the source holds, and nothing more.
  void ExpectSameDatabase(const std::string& target) {
    EXPECT_EQ(IsqlMetadata(target), Metadata);
    EXPECT_EQ(Catalogue(target), Objects);
    std::string rows;
    for (const char* table : kTables) rows += ExactRows(target, table);
    EXPECT_EQ(rows, Rows);
  }

  std::string Metadata;
  std::string Objects;
  std::string Rows;
};

TEST_F(HostileNamesTest, TheSourceHoldsWhatTheScriptsMustKeep) {
  EXPECT_NE(Objects.find("D|DX|DEFAULT '*/, INJECTED INTEGER /*'|D */ '); DROP TABLE X; --"), std::string::npos)
      << Objects;
  EXPECT_NE(Rows.find("[x'); DROP TABLE X; --]"), std::string::npos) << Rows;
}

// Descriptions as DESCRIBE (replayed by the library) and as COMMENT ON
// (replayed by isql-fb and by the library), with the domains decoded.
TEST_F(HostileNamesTest, SingleScriptsReplayAsTheyWere) {
  const struct {
    const char* Form;
    TExtractOptions Options;
    bool ByIsql;
  } forms[] = {
      {"DESCRIBE", DefaultExtractOptions | ExtractOptionBit(eopExtractData), false},
      {"COMMENT ON", DefaultExtractOptions | ExtractOptionBit(eopExtractData) | ExtractOptionBit(eopUseComment), true},
  };
  int run = 0;
  for (const auto& form : forms) {
    SCOPED_TRACE(form.Form);
    Extractor.Options = form.Options;
    const std::string script = Run();
    EXPECT_NE(script.find("/* View: \"* /CREATE TABLE PWV(A INT);/*\" */"), std::string::npos) << script;
    ExpectSameDatabase(RunIntoFreshDatabase(OutputPath, "library" + std::to_string(++run) + ".fdb"));
    if (!form.ByIsql) continue;
    const std::string target = Dir.File("isql.fdb");
    CreateTestDatabase(target);
    EXPECT_EQ(RunIsql(target, OutputPath), "");
    ExpectSameDatabase(target);
  }
}

// Tables whose names make the same file name get files of their own, and
// the run script inputs each once.
TEST_F(HostileNamesTest, SeparateFilesKeepEveryTable) {
  const fs::path split = Dir.Path() / "split";
  fs::create_directories(split);
  Extractor.Options = DefaultExtractOptions | ExtractOptionBit(eopExtractData);
  Extractor.SetFileName("");
  Extractor.SeparateFiles = true;
  Extractor.SetOutputDirectory(split.string());
  Extractor.Extract();
  const std::string index = ReadFile((split / "runme.all.sql").string());
  for (const char* file : {"a_b.sql", "a_b_2.sql", "a_b_3.sql"}) {
    EXPECT_TRUE(fs::exists(split / file)) << file;
    EXPECT_EQ(CountOf(index, std::string("'") + file + "'"), 1) << index;
  }
  const fs::path here = fs::current_path();
  fs::current_path(split);
  const std::string target = RunIntoFreshDatabase((split / "runme.all.sql").string());
  fs::current_path(here);
  ExpectSameDatabase(target);
}

}  // namespace
}  // namespace quaver::test
