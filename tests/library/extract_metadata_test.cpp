// vlmc_ExtractMetadata run by a block as a host runs it: the option string
// chooses what the script holds, the script rebuilds the database, and the
// callback block hears each object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/rtl/strings.h"
#include "tests/library/db_tools_fixture.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

class ExtractMetadataTest : public DbToolsTest {
 protected:
  // Extracts the master into out.sql with the options; the script.
  std::string Extract(const std::string& options, const std::string& callback = "") {
    RunBlock("  vlmc_ExtractMetadata(D, " + Quoted("out.sql") + ", '" + options + "', '" + callback + "');");
    EXPECT_EQ(Errors(), Texts{}) << options;
    return ReadFile(Dir.File("out.sql"));
  }
};

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// What each option string puts in the script and leaves out of it, and
// how many commits the data gets (-1: not counted).
TEST_F(ExtractMetadataTest, OptionsChooseWhatTheScriptHolds) {
  const struct {
    std::string options;
    Texts present;
    Texts absent;
    int commits = -1;
  } cases[] = {
      // Without options no kind is chosen.
      {"", {}, {"CREATE TABLE", "CREATE DOMAIN", "CREATE VIEW", "INSERT INTO"}},
      // One list names the tables; every other kind comes whole, no data,
      // and the absent flags are off (no descriptions). Keys and checks come
      // with their tables whatever the flags say, indices unless "0" says no.
      {"Tables=ITEMS",
       {"CREATE TABLE ITEMS", "CREATE DOMAIN D_NAME", "CREATE VIEW ACTIVE_ITEMS", "ALTER PROCEDURE P_LABEL",
        "CREATE TRIGGER ITEMS_BI", "CREATE GENERATOR G_ITEMS", "CREATE EXCEPTION E_NEGATIVE", "CK_ITEMS_AMOUNT",
        "IX_ITEMS_NAME"},
       {"CREATE TABLE LOG_LINES", "INSERT INTO ITEMS", "Things", "CREATE DATABASE", "CONNECT '"}},
      {"Tables=LOG_LINES, ITEMS;Domains=NONE;DataTables=LOG_LINES,ALL",
       {"CREATE TABLE ITEMS", "CREATE TABLE LOG_LINES", "INSERT INTO ITEMS", "INSERT INTO LOG_LINES"},
       {"CREATE DOMAIN"}},
      {"Tables=ALL;Domains=D_NAME,NONE;Views=NONE",
       {"CREATE TABLE ITEMS", "CREATE TABLE LOG_LINES"},
       {"CREATE DOMAIN", "CREATE VIEW"}},
      {"Tables=ITEMS;ExtractIndices=0;ExtractDescriptions", {"Things", "CK_ITEMS_AMOUNT"}, {"IX_ITEMS_NAME"}},
      {"Tables=ITEMS;ExtractIndices", {"IX_ITEMS_NAME"}, {}},
      {"Tables=ITEMS;ExtractIndices=1", {"IX_ITEMS_NAME"}, {}},
      {"Tables=ITEMS;ExtractDescriptions=1", {"Things"}, {}},
      // "0" is off.
      {"Tables=ITEMS;ExtractDescriptions=0", {"CREATE TABLE ITEMS"}, {"Things"}},
      // Connect is applied last.
      {"Tables=ITEMS;GenerateCreate;GenerateConnect", {"CONNECT '"}, {"CREATE DATABASE"}},
      {"Tables=ITEMS;GenerateCreate", {"CREATE DATABASE"}, {"CONNECT '"}},
      {"Tables=ITEMS;DataTables=ITEMS;CommitAfter=1", {"INSERT INTO ITEMS"}, {}, 3},
      // 0 or a word keeps 500.
      {"Tables=ITEMS;DataTables=ITEMS;CommitAfter=0", {"INSERT INTO ITEMS"}, {}, 1},
      {"Tables=ITEMS;DataTables=ITEMS;CommitAfter=often", {"INSERT INTO ITEMS"}, {}, 1},
  };
  for (const auto& c : cases) {
    const std::string script = Extract(c.options);
    for (const std::string& text : c.present) EXPECT_NE(script.find(text), std::string::npos) << c.options << ": " << text;
    for (const std::string& text : c.absent) EXPECT_EQ(script.find(text), std::string::npos) << c.options << ": " << text;
    if (c.commits >= 0) {
      EXPECT_EQ(Count(script, "COMMIT WORK;"), c.commits) << c.options;
    }
  }
}

// Database A extracted with its data and run into a new database B: both
// read alike, row for row, blobs and fractions of a second included.
TEST_F(ExtractMetadataTest, TheScriptRebuildsTheDatabase) {
  Extract("Tables=ALL;DataTables=ALL;ExtractBLOBs;ExtractIndices;ExtractReferences;ExtractChecks;"
          "ExtractDescriptions;UseComment;SetGenerators;DateFormat=yyyy-mm-dd");
  const std::string copy = Dir.File("copy.fdb");
  CreateTestDatabase(copy);
  ASSERT_EQ(Quaver().Connect(ConnectParams(copy).c_str(), OnConnectError), 0);
  Log() = TCallbackLog();
  RunFile(Dir.File("out.sql"));
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(IsqlMetadata(copy), IsqlMetadata(Master));
  for (const char* select : {"SELECT ID, NAME, AMOUNT, ACTIVE, HASH(NOTE), HASH(PICTURE), CHANGED FROM ITEMS ORDER BY ID",
                             "SELECT * FROM LOG_LINES ORDER BY ID",
                             "SELECT GEN_ID(G_ITEMS, 0) FROM RDB$DATABASE"})
    EXPECT_EQ(QueryRows(copy, select), QueryRows(Master, select)) << select;
  EXPECT_EQ(QueryRows(copy, "SELECT EXTRACT(MILLISECOND FROM CHANGED) FROM ITEMS WHERE ID = 1"), "123.4");
}

// MaxFileSize counts millions of bytes in 32 bits: 65537 cut to 16 bits
// would be 1 and split this script of more than a million bytes.
TEST_F(ExtractMetadataTest, MaxFileSizeKeepsLimitsAboveSixteenBits) {
  WriteFile(Dir.File("big.sql"),
            "CREATE TABLE BIG (ID INTEGER, T VARCHAR(1000));\n"
            "SET TERM ^;\n"
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
            "  WHILE (I <= 1500) DO BEGIN INSERT INTO BIG VALUES (:I, LPAD('', 1000, 'x')); I = I + 1; END\n"
            "END^\n"
            "SET TERM ;^\n"
            "COMMIT;\n");
  EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("big.sql") + " " + Master), "");
  const std::string script = Extract("Tables=BIG;DataTables=BIG;MaxFileSize=65537");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("out.all.sql")));
  EXPECT_GT(script.size(), 1500000u);
  EXPECT_NE(script.find("VALUES (1500,"), std::string::npos);
  Extract("Tables=BIG;DataTables=BIG;MaxFileSize=1");
  EXPECT_TRUE(std::filesystem::exists(Dir.File("out.all.sql")));
}

// The callback hears the kind's prefix and the object's name; WhereVar
// takes the conditions from a block variable.
TEST_F(ExtractMetadataTest, CallbackTextsAndConditionsFromAVariable) {
  RunBlock("  S = 'ITEMS=WHERE ID > 1';\n"
           "  vlmc_ExtractMetadata(D, " + Quoted("out.sql") + ", 'Tables=ITEMS;Views=NONE;DataTables=ITEMS;WhereVar=S', "
           "'EXECUTE VLMBLOCK (T VARCHAR(100)) AS BEGIN vlmc_Progress(T); END');");
  EXPECT_EQ(Errors(), Texts{});
  const Texts progress = Progress();
  for (const char* text : {"Extracting domain: D_NAME", "Extracting tables: ITEMS", "Extracting data from ITEMS",
                           "Extracting procedures: P_LABEL", "Extracting triggers: ITEMS_BI"})
    EXPECT_NE(std::find(progress.begin(), progress.end(), text), progress.end()) << text;
  const std::string script = ReadFile(Dir.File("out.sql"));
  EXPECT_EQ(script.find("VALUES (1,"), std::string::npos);
  EXPECT_NE(script.find("VALUES (2,"), std::string::npos);
  EXPECT_NE(script.find("VALUES (3,"), std::string::npos);
}

// Per-object and split files go into a directory made with its parents:
// with both, the directory of the script file.
TEST_F(ExtractMetadataTest, OutputDirectories) {
  RunBlock("  vlmc_ExtractMetadata(D, " + Quoted("objects") + ", 'Tables=ITEMS;VCSFiles', '');");
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_NE(ReadFile(Dir.File("objects/tbl.ITEMS")).find("CREATE TABLE ITEMS"), std::string::npos);
  RunBlock("  vlmc_ExtractMetadata(D, " + Quoted("deep/er/x.sql") + ", 'Tables=ITEMS;DataTables=ITEMS;VCSFiles;"
           "SeparateFiles', '');");
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_TRUE(std::filesystem::is_directory(Dir.File("deep/er")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("deep/er/x.sql/")));
  EXPECT_FALSE(std::filesystem::is_empty(Dir.File("deep/er")));
}

TEST_F(ExtractMetadataTest, BadArgumentsAreErrors) {
  WriteFile(Dir.File("plain"), "not a directory");
  const struct {
    std::string call;
    std::string error;
  } cases[] = {
      {"vlmc_ExtractMetadata(D, " + Quoted("plain/sub") + ", 'VCSFiles', '')",
       "Cannot create directory \"" + Dir.File("plain/sub") + "/\""},
      {"vlmc_ExtractMetadata(D, " + Quoted("plain/x.sql") + ", 'SeparateFiles;Tables=ITEMS', '')",
       "Cannot create directory \"" + Dir.File("plain") + "/\""},
      {"vlmc_ExtractMetadata(D, " + Quoted("none/x.sql") + ", 'Tables=ITEMS', '')", "Cannot create file"},
      {"vlmc_ExtractMetadata('D', " + Quoted("x.sql") + ", '', '')", "Invalid variant type conversion"},
      {"vlmc_ExtractMetadata(0, " + Quoted("x.sql") + ", '', '')", "Invalid database connection"},
      {"vlmc_ExtractMetadata(vlmc_CreateConnection(__ctODBC, 'DSN=QUAVER_SQLITE'), " + Quoted("x.sql") + ", '', '')",
       "Invalid database connection"},
  };
  TSQLiteODBCSource source;
  source.Sqlite("CREATE TABLE A (ID INTEGER);");
  for (const auto& c : cases) {
    RunBlock("  " + c.call + ";");
    const Texts errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << c.call << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
  }
}

}  // namespace
}  // namespace quaver::test

namespace quaver::test {
namespace {

// A script name without a directory puts the split files in the current one.
TEST_F(ExtractMetadataTest, SeparateFilesBesideARelativeScriptName) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Dir.Path());
  RunBlock("  vlmc_ExtractMetadata(D, 'out.sql', 'Tables=ITEMS;DataTables=ITEMS;SeparateFiles', '');");
  std::filesystem::current_path(previous);
  EXPECT_EQ(Errors(), Texts{});
  for (const char* name : {"_vlm$start_.sql", "ITEMS.sql", "_vlm$finish_.sql", "runme.all.sql"})
    EXPECT_TRUE(std::filesystem::exists(Dir.File(name))) << name;
}

}  // namespace
}  // namespace quaver::test
