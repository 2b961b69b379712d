// The update script of vlmc_CompareMetadata holds its text in the set it
// declares, whatever sets the two sides were read in, and writes names as
// the target's dialect takes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "engine/output_values.h"
#include "platform/fib/character_sets.h"
#include "platform/rtl/strings.h"
#include "tests/library/compare_apply_fixture.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// Objects whose texts hold the word: a domain's check, a column's default,
// a check constraint, a view, a procedure, a trigger, a description.
std::string ObjectsHolding(const std::string& word) {
  const std::string objects =
      "CREATE DOMAIN D_NAME AS VARCHAR(20) CHECK (VALUE <> '@x');\n"
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME D_NAME DEFAULT '@',\n"
      "  CONSTRAINT C_NAME CHECK (NAME <> '@y'));\n"
      "CREATE VIEW V (ID, L) AS SELECT ID, '@' FROM T;\n"
      "SET TERM ^ ;\n"
      "CREATE PROCEDURE P RETURNS (R VARCHAR(20)) AS BEGIN R = '@'; SUSPEND; END^\n"
      "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS BEGIN NEW.NAME = '@'; END^\n"
      "SET TERM ; ^\n"
      "COMMENT ON TABLE T IS '@';\n"
      "COMMIT;\n";
  return StringReplace(objects, "@", word, {.ReplaceAll = true});
}

// isql-fb -x but for the line that names the database's own set, and with
// the set's name where it is written.
std::string MetadataButDatabaseSet(const std::string& path, const std::string& charset) {
  std::istringstream lines(IsqlMetadata(path));
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.find("DEFAULT CHARACTER SET") == std::string::npos) kept += line + "\n";
  return StringReplace(kept, "CHARACTER SET " + charset, "CHARACTER SET <own>", {.ReplaceAll = true});
}

class CompareScriptSetsTest : public CompareApplyTest {};

// A UTF8 master, live or as isql-fb -x wrote it, into an empty target of
// another set whose connection says UTF8: the script declares the target's
// set and holds the texts in it; applied, the target reads them back as
// the master holds them.
TEST_F(CompareScriptSetsTest, TheScriptHoldsTheTextsInTheSetItDeclares) {
  const struct {
    const char* Charset;
    const char* Word;
    bool FromScript;
  } cases[] = {{"WIN1252", "Gr\xC3\xB6\xC3\x9F" "e", false},
               {"SJIS_0208", "\xE3\x83\x9D\xE8\xA1\xA8", true},  // the second ends in 0x5C in SJIS
               {"KSC_5601", "\xED\x95\x9C\xEA\xB8\x80", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Charset) + (c.FromScript ? " from its script" : " live"));
    BuildFromText(Master, "UTF8", ObjectsHolding(c.Word), "UTF8");
    const std::string master = c.FromScript ? SaveExtract(Master, "master.sql") : "D";
    BuildFromText(Target, c.Charset, "");
    const std::string script = Compare(master, "diff.sql");
    EXPECT_NE(script.find("SET NAMES " + std::string(c.Charset) + ";"), std::string::npos) << script;
    const std::string written = TTextConversion("UTF8", c.Charset).Convert(c.Word, "the word");
    EXPECT_NE(script.find("R = '" + written + "';"), std::string::npos) << script;
    EXPECT_EQ(script.find(c.Word), std::string::npos) << script;
    Apply("diff.sql");
    EXPECT_EQ(QueryRows(Target, "SELECT R FROM P"), c.Word);
    EXPECT_EQ(MetadataButDatabaseSet(Target, c.Charset), MetadataButDatabaseSet(Master, "UTF8"));
  }
}

// Texts holding ASCII bytes a target's set reads otherwise ('\' is ¥ in
// SJIS_0208) reach it as their characters, also with the target read over
// its own set: applied, the target holds what the master holds, and a
// second comparison changes nothing. '%', which DOS864 cannot hold, is
// named.
TEST_F(CompareScriptSetsTest, AsciiATargetSetReadsOtherwise) {
  const std::string objects =
      "CREATE DOMAIN D_PATH AS VARCHAR(20) DEFAULT 'C:\\dir' CHECK (VALUE <> 'x\\y');\n"
      "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, P D_PATH, CONSTRAINT C_P CHECK (P <> 'a\\b'));\n"
      "COMMENT ON TABLE T IS 'x\\y';\nCOMMIT;\n";
  const auto over = [&](const std::string& set) {
    return "vlmc_CreateConnection(__ctFirebird, 'DBName=" + Target + ";user=SYSDBA;names=" + set + "')";
  };
  BuildFromText(Master, "UTF8", objects, "UTF8");
  BuildFromText(Target, "SJIS_0208", "");
  const std::string script = Compare("D", "diff.sql", over("SJIS_0208"));
  EXPECT_NE(script.find("SET NAMES SJIS_0208;"), std::string::npos) << script;
  EXPECT_NE(script.find("'C:\x81\x5F" "dir"), std::string::npos) << script;
  Apply("diff.sql");
  EXPECT_EQ(MetadataButDatabaseSet(Target, "SJIS_0208"), MetadataButDatabaseSet(Master, "UTF8"));
  EXPECT_EQ(ObjectWordsOutsideComments(Compare("D", "again.sql", over("SJIS_0208"))), Texts{});

  BuildFromText(Master, "UTF8", "CREATE DOMAIN D_PCT AS VARCHAR(20) DEFAULT 'a50%';\nCOMMIT;\n", "UTF8");
  BuildFromText(Target, "DOS864", "");
  std::filesystem::remove(Dir.File("diff.sql"));
  RunBlock("  vlmc_CompareMetadata(D, " + over("DOS864") + ", " + Quoted("diff.sql") + ", '', '');");
  const Texts errors = Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("Character set DOS864 cannot hold the text of D_PCT."), std::string::npos)
      << errors.back();
  EXPECT_FALSE(std::filesystem::exists(Dir.File("diff.sql")));
}

// A seeded round of defaults holding the ASCII bytes CP943C, SJIS_0208
// and DOS864 read otherwise, compared from a UTF8 master into a target of
// each set over that set. Firebird's own conversion into the set and back
// decides: where it gives every default back, the applied target's defaults
// are the master's; where it gives one back as another, the comparison
// refuses it, naming its domain, and writes no script.
TEST_F(CompareScriptSetsTest, DefaultsConvertAsFirebirdConvertsThem) {
  std::mt19937 random(144);
  const std::vector<std::string> odd = {"\\", "~", "\x1A", "\x1C", "\x7F", "\xC3\xA9", "\xE3\x83\xBC"};
  std::vector<std::string> texts;
  for (int n = 0; n < 4; ++n) {
    std::string text;
    for (int i = 0; i < 6; ++i)
      text += random() % 2 ? odd[random() % odd.size()] : std::string(1, static_cast<char>('a' + random() % 26));
    texts.push_back(text);
  }
  const auto domains = [&](const std::vector<size_t>& which) {
    std::string objects;
    for (size_t n : which) objects += "CREATE DOMAIN D" + std::to_string(n) + " AS VARCHAR(20) DEFAULT '" + texts[n] + "';\n";
    return objects + "COMMIT;\n";
  };
  const std::string sources = "SELECT CAST(CAST(RDB$DEFAULT_SOURCE AS VARCHAR(60) CHARACTER SET UTF8) AS VARCHAR(60) "
                              "CHARACTER SET OCTETS) FROM RDB$FIELDS WHERE RDB$FIELD_NAME STARTING WITH 'D' ORDER BY 1";
  for (const std::string set : {"CP943C", "SJIS_0208", "DOS864", "NONE"}) {
    SCOPED_TRACE(set);
    BuildFromText(Master, "UTF8", domains({0, 1, 2, 3}), "UTF8");
    // A NONE target keeps what reaches it over UTF8.
    std::vector<size_t> kept, lost;
    for (size_t n = 0; n < texts.size(); ++n) {
      const std::string text = "_UTF8 " + HexLiteral(texts[n]);
      const std::string back =
          set == "NONE" ? "1"
                        : QueryRows(Master, "EXECUTE BLOCK RETURNS (K INTEGER) AS BEGIN K = IIF(CAST(CAST(" + text +
                                                " AS VARCHAR(20) CHARACTER SET " + set +
                                                ") AS VARCHAR(20) CHARACTER SET UTF8) = " + text +
                                                ", 1, 0); SUSPEND; WHEN ANY DO BEGIN K = 0; SUSPEND; END END");
      (back == "1" ? kept : lost).push_back(n);
    }
    const std::string over = "vlmc_CreateConnection(__ctFirebird, 'DBName=" + Target + ";user=SYSDBA;names=" + set + "')";
    BuildFromText(Target, set, "");
    if (!lost.empty()) {
      std::filesystem::remove(Dir.File("diff.sql"));
      RunBlock("  vlmc_CompareMetadata(D, " + over + ", " + Quoted("diff.sql") + ", '', '');");
      const Texts errors = Errors();
      ASSERT_FALSE(errors.empty());
      bool named = false;
      for (size_t n : lost)
        named |= errors.back().find("Character set " + set + " cannot hold the text of D" +
                                    std::to_string(n) + ".") != std::string::npos;
      EXPECT_TRUE(named) << errors.back();
      EXPECT_FALSE(std::filesystem::exists(Dir.File("diff.sql")));
      BuildFromText(Master, "UTF8", domains(kept), "UTF8");
    }
    Compare("D", "diff.sql", over);
    Apply("diff.sql");
    EXPECT_EQ(IsqlRows(Dir, Target, sources, "UTF8"), IsqlRows(Dir, Master, sources, "UTF8"));
    EXPECT_EQ(ObjectWordsOutsideComments(Compare("D", "again.sql", over)), Texts{});
  }
}

// The cases of texts the target would not give back as the master's: a
// NONE target gets them over UTF8 and keeps them, applied by the library
// or by isql-fb; a SJIS_0208 target is refused a default or a table name
// holding '~' (the byte it reads as U+203E), and nothing of it is dropped.
TEST_F(CompareScriptSetsTest, TextsReachTheTargetAsTheMastersOrAreRefused) {
  const std::string texts =
      "CREATE TABLE T (A VARCHAR(10) DEFAULT '\xC3\xA9' CHECK (A <> '\xC3\xBC'));\n"
      "CREATE VIEW V (L) AS SELECT '\xC3\xA4' FROM RDB$DATABASE;\n"
      "SET TERM ^ ;\nCREATE PROCEDURE P RETURNS (R VARCHAR(10)) AS BEGIN R = '\xC3\x9F'; SUSPEND; END^\n"
      "SET TERM ; ^\nCOMMIT;\n";
  for (const bool byIsql : {false, true}) {
    SCOPED_TRACE(byIsql ? "NONE, run by isql-fb" : "NONE, run by the library");
    BuildFromText(Master, "UTF8", texts, "UTF8");
    BuildFromText(Target, "NONE", "");
    const std::string script = Compare("D", "diff.sql");
    EXPECT_NE(script.find("SET NAMES UTF8;"), std::string::npos) << script;
    if (byIsql)
      EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("diff.sql")), "") << script;
    else
      Apply("diff.sql");
    EXPECT_EQ(MetadataButDatabaseSet(Target, "NONE"), MetadataButDatabaseSet(Master, "UTF8"));
    EXPECT_EQ(QueryRows(Target, "SELECT R FROM P"), "\xC3\x9F");
    const std::string again = Compare("D", "again.sql");
    EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << again;
  }
  const struct {
    const char* Master;
    const char* Target;
    const char* Named;
  } refused[] = {
      {"CREATE DOMAIN D1 AS VARCHAR(10) DEFAULT 'a~b';\n", "", "D1"},
      {"CREATE TABLE \"U~\" (ID INTEGER);\n", "CREATE TABLE \"U\xE2\x80\xBE\" (ID INTEGER);\n"
       "INSERT INTO \"U\xE2\x80\xBE\" VALUES (1);\n", "U~"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Master);
    BuildFromText(Master, "UTF8", std::string(c.Master) + "COMMIT;\n", "UTF8");
    BuildFromText(Target, "SJIS_0208", std::string(c.Target) + "COMMIT;\n", "UTF8");
    const std::string before = IsqlMetadata(Target);
    std::filesystem::remove(Dir.File("diff.sql"));
    RunBlock("  vlmc_CompareMetadata(D, T, " + Quoted("diff.sql") + ", '', '');");
    const Texts errors = Errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("Character set SJIS_0208 cannot hold the text of " + std::string(c.Named) + "."),
              std::string::npos)
        << errors.back();
    EXPECT_FALSE(std::filesystem::exists(Dir.File("diff.sql")));
    EXPECT_EQ(IsqlMetadata(Target), before);
  }
}

// Comments are in the script's set too: a KOI8R master's view by a
// Cyrillic name into a GB18030 target names it in GB18030 bytes only.
TEST_F(CompareScriptSetsTest, CommentsAreInTheScriptsSet) {
  BuildFromText(Master, "KOI8R", "CREATE VIEW \"\xD0\x92\xD0\x98\xD0\x94\" AS SELECT 1 X FROM RDB$DATABASE;\nCOMMIT;\n",
                "UTF8");
  BuildFromText(Target, "GB18030", "");
  const std::string script = Compare("D", "diff.sql");
  EXPECT_NE(script.find("SET NAMES GB18030;"), std::string::npos) << script;
  EXPECT_EQ(script.find("\xD0\x92\xD0\x98\xD0\x94"), std::string::npos) << script;
  const std::string name = "\xA7\xA3\xA7\xAA\xA7\xA5";
  EXPECT_NE(script.find("/* Create view: " + name + " "), std::string::npos) << script;
  EXPECT_NE(script.find("CREATE VIEW \"" + name + "\""), std::string::npos) << script;
  Apply("diff.sql");
  EXPECT_EQ(QueryRows(Target, "SELECT X FROM \"\xD0\x92\xD0\x98\xD0\x94\""), "1");
}

// A character the declared set cannot hold is an error that names the
// object; no script is written.
TEST_F(CompareScriptSetsTest, ACharacterTheScriptsSetLacksIsNamed) {
  const struct {
    const char* Objects;
    const char* Name;
  } cases[] = {
      {"SET TERM ^ ;\nCREATE PROCEDURE P_KANA RETURNS (R VARCHAR(20)) AS BEGIN R = '\xE3\x83\x9D'; SUSPEND; END^\n"
       "SET TERM ; ^\n",
       "P_KANA"},
      {"CREATE VIEW V_KANA (L) AS SELECT '\xE3\x83\x9D' FROM RDB$DATABASE;\n", "V_KANA"},
      {"CREATE TABLE T_KANA (ID INTEGER CHECK (ID <> 0), L VARCHAR(10) DEFAULT '\xE3\x83\x9D');\n", "T_KANA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    BuildFromText(Master, "UTF8", std::string(c.Objects) + "COMMIT;\n", "UTF8");
    BuildFromText(Target, "WIN1252", "");
    std::filesystem::remove(Dir.File("diff.sql"));
    RunBlock("  vlmc_CompareMetadata(D, T, " + Quoted("diff.sql") + ", '', '');");
    const Texts errors = Errors();
    ASSERT_FALSE(errors.empty());
    const std::string message = "Character set WIN1252 cannot hold the text of " + std::string(c.Name) + ".";
    EXPECT_NE(errors.back().find(message), std::string::npos) << errors.back();
    EXPECT_FALSE(std::filesystem::exists(Dir.File("diff.sql")));
  }
}

// Names reserved only in dialect 3, compared between dialect 1 databases:
// the script writes them bare, runs, and the next comparison is empty.
TEST_F(CompareScriptSetsTest, DialectOneNamesAreWrittenBare) {
  const auto build = [&](const std::string& path, const std::string& objects) {
    std::filesystem::remove(path);
    WriteFile(Dir.File("build.sql"), "SET SQL DIALECT 1;\nCREATE DATABASE '" + path +
                                         "' USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET ISO8859_1;\n" +
                                         objects + "COMMIT;\n");
    EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("build.sql")), "");
  };
  build(Master,
        "CREATE DOMAIN TYPE AS INTEGER DEFAULT 2;\n"
        "CREATE TABLE T (ID INTEGER NOT NULL, KEY INTEGER NOT NULL, TYPE VARCHAR(20), KIND TYPE, ADDED INTEGER);\n");
  build(Target,
        "CREATE DOMAIN TYPE AS INTEGER DEFAULT 1;\n"
        "CREATE TABLE T (ID INTEGER NOT NULL, TYPE VARCHAR(10), KEY INTEGER, KIND TYPE);\n");
  const std::string script = Compare("D", "diff.sql");
  EXPECT_EQ(script.find("\"TYPE\""), std::string::npos) << script;
  EXPECT_EQ(script.find("\"KEY\""), std::string::npos) << script;
  EXPECT_NE(script.find("ALTER TABLE T ALTER COLUMN TYPE POSITION"), std::string::npos) << script;
  Apply("diff.sql");
  EXPECT_EQ(IsqlMetadata(Target), IsqlMetadata(Master));
  const std::string again = Compare("D", "again.sql");
  EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << again;
}

}  // namespace
}  // namespace quaver::test
