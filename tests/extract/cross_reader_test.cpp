// The live database reader and the DDL script reader make one structure of
// one database: read live, from the scripts that built it, and from the
// scripts the extractor writes of it in each form.
#include <gtest/gtest.h>

#include "DBComparer/dbc_connection_fib.h"
#include "DBComparer/ib_db_extract.h"
#include "DBComparer/objs.h"
#include "DBComparer/script_extract.h"
#include "tests/extract/extract_fixture.h"
#include "tests/support/structure/structure_dump.h"

namespace quaver::test {
namespace {

// Every message a reader reports, one a line.
std::string MessageLines(TMsgManager& messages) {
  std::string text;
  for (int i = 0; i < messages.Count(); ++i) text += messages.Items(i).Text + "\n";
  return text;
}

class CrossReaderTest : public ExtractTest {
 protected:
  // The structure of a database read by the live reader.
  static std::string LiveDump(const std::string& databasePath) {
    TpFIBDatabase database;
    database.DBName = databasePath;
    SetTestParams(database);
    TDBStructure structure;
    TDBCConnectionFIB connection;
    connection.SetDatabase(&database);
    TIBDBExtract reader;
    reader.SetDBCConnection(&connection);
    reader.SetDBStructure(&structure);
    EXPECT_TRUE(reader.ExtractDatabase());
    EXPECT_EQ(MessageLines(reader.GetMessages()), "");
    return StructureDump(structure.Objs());
  }

  // The structure the script reader makes of a list of script files.
  static std::string ScriptDump(const std::vector<std::string>& files) {
    TDBStructure structure;
    structure.Objs().IBServerOptions().SQLServerVersion = st_FireBird_3x;
    // The fixture scripts leave the database's set to whoever runs them.
    structure.Objs().IBServerOptions().SetDBCharSet("UTF8");
    TIBScriptExtract reader;
    reader.OnLogNextLine = [](TComponent*, const std::string&) {};
    reader.SetDBStructure(&structure);
    std::string names;
    for (const std::string& file : files) names += (names.empty() ? "\"" : " \"") + file + "\"";
    reader.SetScriptFileName(names);
    EXPECT_TRUE(reader.ExtractDatabase());
    EXPECT_EQ(MessageLines(reader.GetMessages()), "");
    return StructureDump(structure.Objs());
  }
};

// Domains, functions, generators, exceptions, roles, tables, views,
// procedures, table, DDL and database triggers, indices, constraints,
// descriptions and grants.
TEST_F(CrossReaderTest, LiveFixtureAndExtractedScriptsGiveOneStructure) {
  BuildFromFixture("every_kind_1_objects.sql");
  BuildFromFixture("every_kind_2_code.sql");
  Database.Close();
  const std::string live = LiveDump(DatabasePath);
  Database.Open();
  ASSERT_NE(live.find("TRIGGER TR_ANY_DDL"), std::string::npos);
  ASSERT_NE(live.find("GRANT "), std::string::npos);

  EXPECT_EQ(ScriptDump({FixtureScript("every_kind_1_objects.sql"), FixtureScript("every_kind_2_code.sql")}), live);

  ExtractEveryKind(Extractor);
  Extractor.ReplaceTabs = false;  // bodies as stored
  const TExtractOptions privileges = ExtractOptionBit(eopExtractPrivileges);
  const struct {
    const char* Form;
    bool CreateOrAlter;
    TExtractOptions Options;
  } forms[] = {
      {"plain", false, privileges},
      {"CREATE OR ALTER", true, privileges},
      {"no SET TERM", false, privileges | ExtractOptionBit(eopDontUseSetTerm)},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.Form);
    Extractor.UseCreateOrAlter = form.CreateOrAlter;
    Extractor.Options = DefaultExtractOptions | form.Options;
    Run();
    EXPECT_EQ(ScriptDump({OutputPath}), live);
  }
  // The plain script run into a fresh database through the library.
  Extractor.UseCreateOrAlter = false;
  Extractor.Options = DefaultExtractOptions | privileges;
  Run();
  EXPECT_EQ(LiveDump(RunIntoFreshDatabase(OutputPath)), live);
}

// The server keeps one row per privilege and column: both readers make one
// grant of each privilege on columns, its columns in name order, and join
// privileges without columns.
TEST_F(CrossReaderTest, GrantsOnColumnsReadAlike) {
  const std::string script =
      "CREATE TABLE T (A INTEGER, B INTEGER, C INTEGER);\n"
      "GRANT UPDATE (B, A), REFERENCES (A) ON T TO U1;\n"
      "GRANT SELECT, UPDATE (C) ON T TO U2;\n"
      "GRANT UPDATE (C) ON T TO U3;\nGRANT UPDATE (A) ON T TO U3;\n"
      "GRANT SELECT ON T TO U4;\nGRANT INSERT ON T TO U4;\n"
      "GRANT UPDATE (B), UPDATE (A), REFERENCES (B, A) ON T TO U5 WITH GRANT OPTION;\n";
  Build(script);
  Database.Close();
  const std::string live = LiveDump(DatabasePath);
  Database.Open();
  const std::string scriptPath = Dir.File("grants.sql");
  WriteFile(scriptPath, script);
  EXPECT_EQ(ScriptDump({scriptPath}), live);
  std::string keys;
  for (size_t at = live.find("GRANT GRANT "); at != std::string::npos; at = live.find("GRANT GRANT ", at + 1))
    keys += live.substr(at + 6, live.find('\n', at) - at - 6) + "\n";
  EXPECT_EQ(keys,
            "GRANT INSERT, SELECT ON T TO U4\n"
            "GRANT REFERENCES (A) ON T TO U1\n"
            "GRANT REFERENCES (A, B) ON T TO U5 WITH GRANT OPTION\n"
            "GRANT SELECT ON T TO U2\n"
            "GRANT UPDATE (A, B) ON T TO U1\n"
            "GRANT UPDATE (A, B) ON T TO U5 WITH GRANT OPTION\n"
            "GRANT UPDATE (A, C) ON T TO U3\n"
            "GRANT UPDATE (C) ON T TO U2\n");
}

}  // namespace
}  // namespace quaver::test
