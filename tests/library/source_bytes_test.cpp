// Sources, defaults, checks and descriptions holding characters of every
// UTF-8 length, read over UTF8 connections: vlmc_ExtractMetadata writes
// them as the database keeps them, vlmc_CompareMetadata finds equal objects
// equal, and an applied comparison stores the master's bytes.
#include <gtest/gtest.h>

#include <regex>

#include "platform/rtl/strings.h"
#include "tests/library/compare_apply_fixture.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// "a", "\u00E9", "\u20AC", "\U0001F600" and "\U0001D11E": one character of
// each UTF-8 length, the last two past U+FFFF.
#define EVERY_LENGTH "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9D\x84\x9E"

// A procedure's body long enough to be read as a blob by the extraction.
const std::string kLongComment = "/* " + std::string(2100, '-') + " " EVERY_LENGTH " */";

const std::string kObjects =
    "CREATE DOMAIN DM_TEXT AS VARCHAR(40) DEFAULT '" EVERY_LENGTH "' CHECK (VALUE <> '" EVERY_LENGTH "x');\n"
    "CREATE TABLE T (ID INTEGER, S VARCHAR(40) DEFAULT '" EVERY_LENGTH "', D DM_TEXT,\n"
    "  C COMPUTED BY (S || '" EVERY_LENGTH "'),\n"
    "  CONSTRAINT CK_T CHECK (S <> '" EVERY_LENGTH "y'));\n"
    "CREATE INDEX IX_T ON T COMPUTED BY (S || '" EVERY_LENGTH "');\n"
    "CREATE VIEW V AS SELECT ID, S FROM T WHERE S <> '" EVERY_LENGTH "';\n"
    "SET TERM ^ ;\n"
    "CREATE PROCEDURE P (A VARCHAR(40) = '" EVERY_LENGTH "') RETURNS (R VARCHAR(80)) AS\n"
    "BEGIN /* " EVERY_LENGTH " */ R = '" EVERY_LENGTH "' || A; SUSPEND; END^\n"
    "CREATE PROCEDURE P_LONG RETURNS (R INTEGER) AS\nBEGIN " + kLongComment + " R = 1; SUSPEND; END^\n"
    "CREATE TRIGGER T_BI FOR T BEFORE INSERT AS\nBEGIN /* " EVERY_LENGTH " */ NEW.S = '" EVERY_LENGTH "'; END^\n"
    "SET TERM ; ^\n"
    "COMMENT ON DOMAIN DM_TEXT IS '" EVERY_LENGTH "';\n"
    "COMMENT ON TABLE T IS '" EVERY_LENGTH "';\n"
    "COMMENT ON COLUMN T.S IS '" EVERY_LENGTH "';\n"
    "COMMENT ON VIEW V IS '" EVERY_LENGTH "';\n"
    "COMMENT ON PROCEDURE P IS '" EVERY_LENGTH "';\n"
    "COMMENT ON PROCEDURE PARAMETER P.A IS '" EVERY_LENGTH "';\n"
    "COMMENT ON TRIGGER T_BI IS '" EVERY_LENGTH "';\n"
    "COMMIT;\n";

// The texts as the database keeps them: read by isql-fb without a
// connection set, so nothing is converted on the way.
const char* const kStoredTexts =
    "SET BLOB ALL;\n"
    "SELECT RDB$FIELD_NAME, RDB$DEFAULT_SOURCE, RDB$VALIDATION_SOURCE, RDB$DESCRIPTION FROM RDB$FIELDS\n"
    "WHERE RDB$FIELD_NAME = 'DM_TEXT';\n"
    "SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE, RDB$DESCRIPTION FROM RDB$RELATIONS\n"
    "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1;\n"
    "SELECT R.RDB$RELATION_NAME, R.RDB$FIELD_NAME, R.RDB$DEFAULT_SOURCE, F.RDB$COMPUTED_SOURCE, R.RDB$DESCRIPTION\n"
    "FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE\n"
    "WHERE R.RDB$SYSTEM_FLAG = 0 ORDER BY 1, 2;\n"
    "SELECT RDB$INDEX_NAME, RDB$EXPRESSION_SOURCE FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_T';\n"
    "SELECT C.RDB$CONSTRAINT_NAME, T.RDB$TRIGGER_SOURCE FROM RDB$CHECK_CONSTRAINTS C\n"
    "JOIN RDB$TRIGGERS T ON T.RDB$TRIGGER_NAME = C.RDB$TRIGGER_NAME WHERE T.RDB$TRIGGER_TYPE = 1;\n"
    "SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE, RDB$DESCRIPTION FROM RDB$PROCEDURES ORDER BY 1;\n"
    "SELECT RDB$PARAMETER_NAME, RDB$DEFAULT_SOURCE, RDB$DESCRIPTION FROM RDB$PROCEDURE_PARAMETERS ORDER BY 1;\n"
    "SELECT RDB$TRIGGER_NAME, RDB$TRIGGER_SOURCE, RDB$DESCRIPTION FROM RDB$TRIGGERS\n"
    "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1";

// The characters' places in kStoredTexts: one in each default, check,
// computed and index source and description above, two in the bodies of P
// and T_BI.
constexpr size_t kPlaces = 20;

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class SourceBytesTest : public CompareApplyTest {
 protected:
  // kStoredTexts as isql-fb prints them, without the blobs' identifiers.
  std::string StoredTexts(const std::string& path) {
    static const std::regex blobId("[0-9a-f]+:[0-9a-f]+");
    return std::regex_replace(IsqlRows(Dir, path, kStoredTexts), blobId, "(blob)");
  }
};

TEST_F(SourceBytesTest, TextsPastTheBasicPlaneKeepTheirBytes) {
  BuildFromText(Master, "UTF8", kObjects, "UTF8");
  const std::string stored = StoredTexts(Master);
  ASSERT_EQ(Occurrences(stored, EVERY_LENGTH), kPlaces) << stored;

  // The extraction's script rebuilds the texts byte for byte in isql-fb.
  RunBlock("  vlmc_ExtractMetadata(D, " + Quoted("out.sql") +
           ", 'Tables=ALL;ExtractDescriptions;UseComment;GenerateCreate', '');");
  ASSERT_EQ(Errors(), Texts{});
  const std::string rebuilt = Dir.File("rebuilt.fdb");
  const std::string script =
      StringReplace(ReadFile(Dir.File("out.sql")), "'" + Master + "'", "'" + rebuilt + "'", {.ReplaceAll = true});
  EXPECT_EQ(Occurrences(script, "\xEF\x98\x80"), 0u) << script;
  WriteFile(Dir.File("rebuild.sql"), script);
  EXPECT_EQ(RunIsqlFb("-bail -i " + Dir.File("rebuild.sql")), "");
  EXPECT_EQ(StoredTexts(rebuilt), stored);

  // An applied comparison into the empty target stores the master's bytes;
  // compared again, live or from the script, nothing differs.
  Compare("D", "apply.sql");
  Apply("apply.sql");
  EXPECT_EQ(StoredTexts(Target), stored);
  const std::string again = Compare("D", "again.sql");
  EXPECT_EQ(ObjectWordsOutsideComments(again), Texts{}) << again;
  WriteFile(Dir.File("master.sql"), "SET SQL DIALECT 3;\nSET NAMES UTF8;\n" + kObjects);
  const std::string fromScript = Compare(Quoted("master.sql"), "script.sql");
  EXPECT_EQ(ObjectWordsOutsideComments(fromScript), Texts{}) << fromScript;
}

#undef EVERY_LENGTH

}  // namespace
}  // namespace quaver::test
