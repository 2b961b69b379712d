// Extracted scripts run back through the library into a fresh database give
// the same metadata, and extracting that database gives the same script.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/strings.h"
#include "tests/extract/extract_fixture.h"
#include "tests/dbcomparer/script_reading.h"

namespace quaver::test {
namespace {

// Builds a source database from fixture scripts, extracts it to OutputPath and runs that script
// into a new target file. The two are then compared by the metadata isql reports, by a second
// extraction taken from the target, or by queries on chosen system tables. The fixture's one
// Extractor serves both extractions, so the settings a test makes before its first run also shape
// the second. A source database that is read by its path is closed first and must be opened again
// before the next extraction from it.
class RoundTripTest : public ExtractTest {
 protected:
  // The script of another database, extracted with the same settings.
  std::string ExtractFrom(const std::string& databasePath) {
    TpFIBDatabase database;
    database.DBName = databasePath;
    SetTestParams(database);
    database.Open();
    Extractor.SetDatabase(&database);
    Extractor.SetFileName(Dir.File("again.sql"));
    Extractor.Extract();
    // The local database is destroyed on return, so the shared Extractor has to let go of its
    // address here. The file name goes back as well, since a test that loops over forms extracts
    // the source to OutputPath again in its next pass.
    Extractor.SetDatabase(&Database);
    Extractor.SetFileName(OutputPath);
    return ReadFile(Dir.File("again.sql"));
  }
};

TEST_F(RoundTripTest, EveryKindOfObjectComesBackTheSame) {
  BuildFromFixture("every_kind_1_objects.sql");
  ExtractEveryKind(Extractor);
  const std::string script = Run();
  const std::string target = RunIntoFreshDatabase(OutputPath);
  Database.Close();
  EXPECT_EQ(IsqlMetadata(target), IsqlMetadata(DatabasePath));
  EXPECT_EQ(WithoutBanner(ExtractFrom(target)), WithoutBanner(script));
}

// Procedures, triggers, keys, checks, indices, descriptions and grants, in
// each form of writing procedure and trigger texts and descriptions.
TEST_F(RoundTripTest, CodeAndConstraintsComeBackTheSame) {
  BuildFromFixture("every_kind_1_objects.sql");
  BuildFromFixture("every_kind_2_code.sql");
  ExtractEveryKind(Extractor);
  // Tabs kept, so that the sources compare as they are.
  Extractor.ReplaceTabs = false;
  // Taken once, so that the three forms are held against the same text. The connection is closed
  // while the file is read by its path and opened again because Run() in the loop needs it.
  const std::string metadata = [&] {
    Database.Close();
    const std::string text = IsqlMetadata(DatabasePath);
    Database.Open();
    return text;
  }();
  const TExtractOptions all = ExtractOptionBit(eopExtractPrivileges);
  const struct {
    const char* form;
    bool createOrAlter;
    TExtractOptions options;
  } forms[] = {
      {"DESCRIBE", false, all},
      {"CREATE OR ALTER, COMMENT ON", true, all | ExtractOptionBit(eopUseComment)},
      {"no SET TERM, descriptions as UPDATE", false,
       all | ExtractOptionBit(eopDontUseSetTerm) | ExtractOptionBit(eopDescAsUpdate)},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.form);
    Extractor.UseCreateOrAlter = form.createOrAlter;
    // Assigned afresh rather than added with |=, otherwise eopUseComment of the second form would
    // still be set in the third, which is to write descriptions as UPDATE.
    Extractor.Options = DefaultExtractOptions | form.options;
    const std::string script = Run();
    {
      ReadScript read(script);
      EXPECT_EQ(read.MessageTexts(), "");
    }
    const std::string target = RunIntoFreshDatabase(OutputPath);
    EXPECT_EQ(IsqlMetadata(target), metadata);
    EXPECT_EQ(WithoutBanner(ExtractFrom(target)), WithoutBanner(script));
    std::filesystem::remove(target);
  }
}

TEST_F(RoundTripTest, SeparateComputedColumnsAndGeneratorValues) {
  BuildFromFixture("every_kind_1_objects.sql");
  // The value is above 2147483647, so a generator value cut to 32 bits on the way would show.
  ExecSQL("SET GENERATOR G_ORDERS TO 1234567890123");
  ExtractEveryKind(Extractor);
  Extractor.Options |= ExtractOptionBit(eopCreateComputedFieldsSeparately) | ExtractOptionBit(eopSetGenerators) |
                       ExtractOptionBit(eopAlwaysIncludeCharacterSet);
  Extractor.DecodeDomains = true;
  const std::string script = Run();
  EXPECT_NE(script.find("SET GENERATOR G_ORDERS TO 1234567890123;"), std::string::npos);
  const std::string target = RunIntoFreshDatabase(OutputPath);
  Database.Close();
  // A step of 0 makes GEN_ID return the current value without moving the generator.
  EXPECT_EQ(QueryRows(target, "SELECT GEN_ID(G_ORDERS, 0) FROM RDB$DATABASE"), "1234567890123");
  // The computed columns come last, each as it was.
  const std::string computed =
      "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), F.RDB$COMPUTED_SOURCE FROM RDB$RELATION_FIELDS RF "
      "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE F.RDB$COMPUTED_SOURCE IS NOT NULL "
      "AND RF.RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2";
  EXPECT_EQ(QueryRows(target, computed), QueryRows(DatabasePath, computed));
  // Equality alone would also hold if both databases had lost these columns, so the rows are
  // spelled out. ORDER_COUNT of A_TOTALS selects from B_ORDERS and can be created only once that
  // table exists, which creating it separately allows.
  EXPECT_EQ(QueryRows(target, computed),
            "A_TOTALS|ORDER_COUNT|((SELECT COUNT(*) FROM B_ORDERS))\nB_ORDERS|DOUBLED|(AMOUNT * 2)");
  Database.Open();
  Extractor.Options |= ExtractOptionBit(eopUseSequenceSyntax);
  EXPECT_NE(Run().find("ALTER SEQUENCE G_ORDERS RESTART WITH 1234567890123;"), std::string::npos);
}

TEST_F(RoundTripTest, FirebirdThreeSystemObjectsStayOut) {
  BuildFromFixture("fb3_system_objects.sql");
  ExtractEveryKind(Extractor);
  Extractor.Options |= ExtractOptionBit(eopSetGenerators) | ExtractOptionBit(eopExtractPrivileges);
  const std::string script = Run();
  // The search takes in the whole script, so a name counts wherever it stands, also inside a
  // longer one. GRANT has to be absent although eopExtractPrivileges is set.
  for (const char* absent : {"SEC$", "MON$", "RDB$ADMIN", "RDB$1", "RDB$2", "F_TWICE", "P_NOTHING", "PK_TOOLS",
                             "EXTERNAL FUNCTION", "GRANT", "SET TERM"})
    EXPECT_EQ(script.find(absent), std::string::npos) << absent << "\n" << script;
  EXPECT_NE(script.find("CREATE DOMAIN D_YES AS\r\nBOOLEAN\r\nNOT NULL;"), std::string::npos) << script;
  EXPECT_NE(script.find("ID      INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 100) NOT NULL,"),
            std::string::npos)
      << script;
  EXPECT_NE(script.find("SERIAL  BIGINT GENERATED BY DEFAULT AS IDENTITY NOT NULL,"), std::string::npos);
  // START WITH repeats the initial value 100, while the generator has moved on to 102; the restart
  // carries that over.
  EXPECT_NE(script.find("ALTER TABLE T_IDENTITY ALTER COLUMN ID RESTART WITH 102;"), std::string::npos);

  const std::string target = RunIntoFreshDatabase(OutputPath);
  // GEN_ID reads RDB$1 by a fixed name and not through the joined row G, so the last column shows
  // the same generator in both rows: the 102 beside SERIAL says nothing about SERIAL's own
  // counter.
  const std::string identities =
      "SELECT TRIM(RF.RDB$FIELD_NAME), RF.RDB$IDENTITY_TYPE, G.RDB$INITIAL_VALUE, GEN_ID(RDB$1, 0) FROM RDB$RELATION_FIELDS RF "
      "JOIN RDB$GENERATORS G ON G.RDB$GENERATOR_NAME = RF.RDB$GENERATOR_NAME "
      "WHERE RF.RDB$RELATION_NAME = 'T_IDENTITY' ORDER BY 1";
  Database.Close();
  EXPECT_EQ(QueryRows(target, identities), QueryRows(DatabasePath, identities));
  EXPECT_EQ(QueryRows(target, identities), "ID|1|100|102\nSERIAL|1|0|102");
}

}  // namespace
}  // namespace quaver::test

namespace quaver::test {
namespace {

// The index script of a split run, run from its directory as its batch file
// runs it, rebuilds the database.
TEST_F(RoundTripTest, SplitModeRunsThroughItsIndexScript) {
  BuildFromFixture("every_kind_1_objects.sql");
  BuildFromFixture("every_kind_2_code.sql");
  ExtractEveryKind(Extractor);
  Extractor.ReplaceTabs = false;
  Extractor.Options |= ExtractOptionBit(eopExtractPrivileges);
  const std::filesystem::path split = Dir.Path() / "split";
  std::filesystem::create_directories(split);
  Extractor.SetFileName("");
  Extractor.SeparateFiles = true;
  Extractor.SetOutputDirectory(split.string());
  Extractor.Extract();
  const std::filesystem::path here = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is changed just for this run and put
  // back before anything else is opened.
  std::filesystem::current_path(split);
  const std::string target = RunIntoFreshDatabase((split / "runme.all.sql").string());
  std::filesystem::current_path(here);
  Database.Close();
  EXPECT_EQ(IsqlMetadata(target), IsqlMetadata(DatabasePath));
}

TEST_F(RoundTripTest, LongDescriptionsWithLineBreaksRunBack) {
  // A line is 41 bytes, so the loop stops at 781 lines and 32021 bytes. With the apostrophes
  // doubled the literal has 32802, more than a signed 16-bit length can hold.
  std::string description;
  while (description.size() < 32000) description += "Line with an apostrophe ' and more text\r\n";
  Build("CREATE TABLE T (A INTEGER);\n");
  ExecSQL("COMMENT ON TABLE T IS '" + StringReplace(description, "'", "''", {.ReplaceAll = true}) + "'");
  ExecSQL("COMMENT ON COLUMN T.A IS '" + StringReplace(description, "'", "''", {.ReplaceAll = true}) + "'");
  Extractor.AddObjectName(eoTables, "T");
  // 0 adds nothing to the defaults, which is the DESCRIBE form of the test above; the other pass
  // writes COMMENT ON.
  for (TExtractOptions form : {TExtractOptions{0}, ExtractOptionBit(eopUseComment)}) {
    Extractor.Options = DefaultExtractOptions | form;
    Run();
    const std::string target = RunIntoFreshDatabase(OutputPath);
    EXPECT_EQ(QueryRows(target, "SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'"),
              description);
    EXPECT_EQ(QueryRows(target, "SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T'"),
              description);
    std::filesystem::remove(target);
  }
}

}  // namespace
}  // namespace quaver::test
