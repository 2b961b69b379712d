// A DDL script is read into a structure whose names and texts are UTF-8,
// whatever set the script is written in.
#include <gtest/gtest.h>

#include "DBComparer/comment_text.h"
#include "DBComparer/ib_parser.h"
#include "tests/dbcomparer/script_reading.h"

namespace quaver {
namespace {

using test::ReadScript;

// A table, its default and a view, named and written with the word.
std::string ObjectsNamed(const std::string& word) {
  return "CREATE TABLE \"" + word + "\" (ID INTEGER, N VARCHAR(10) DEFAULT '" + word + "');\n" +
         "CREATE VIEW V (L) AS SELECT '" + word + "' FROM \"" + word + "\";\n";
}

TEST(ScriptSets, NamesAndTextsAreReadAsUtf8) {
  const std::string grosse = "Gr\xC3\xB6\xC3\x9F" "e", kana = "\xE3\x83\x9D\xE8\xA1\xA8";
  const struct {
    std::string Header;
    std::string Word;  // as the script holds it
    std::string Utf8;
  } cases[] = {
      {"SET NAMES WIN1252;\n", "Gr\xF6\xDF" "e", grosse},
      {"SET NAMES SJIS_0208;\n", "\x83\x7C\x95\x5C", kana},  // the second character ends in a backslash
      {"/* CREATE DATABASE 'x.fdb' PAGE_SIZE 8192 DEFAULT CHARACTER SET WIN1252; */\n", grosse, grosse},
      {"", kana, kana},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Header + c.Utf8);
    ReadScript read(c.Header + ObjectsNamed(c.Word));
    EXPECT_EQ(read.MessageTexts(), "");
    auto* table = read.Find<TTblData>(read.Objs().Tables, c.Utf8);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Columns.Count(), 2);
    EXPECT_NE(read.Objs().Views.Find("V")->Body.find("'" + c.Utf8 + "'"), std::string::npos);
  }
}

TEST(ScriptSets, TheSetOfAScriptsText) {
  EXPECT_EQ(ScriptTextSet("CREATE TABLE \"Gr\xC3\xB6\xC3\x9F" "e\" (X INTEGER);"), "UTF8");
  EXPECT_EQ(ScriptTextSet("set names win1252;\nCREATE TABLE \"Gr\xF6\xDF" "e\" (X INTEGER);"), "WIN1252");
  EXPECT_EQ(ScriptTextSet("/* DEFAULT CHARACTER SET WIN1252 */ CREATE EXCEPTION E '\xF6';"), "UTF8");
}

// A comment of the model's UTF-8 text in the script's set, '?' for what
// the set lacks; text of no set and scripts of no set keep their bytes.
TEST(ScriptSets, CommentsInTheScriptsSet) {
  const struct {
    std::string text, set, comment;
  } cases[] = {
      {"\xD0\x92\xD0\x98\xD0\x94", "GB18030", "\xA7\xA3\xA7\xAA\xA7\xA5"},
      {"50% \xC3\xA9 \xD0\x96", "WIN1252", "50% \xE9 ?"},
      {"50% a\\b", "DOS864", "50? a\\b"},
      {"a\\b", "SJIS_0208", "a\x81\x5F" "b"},
      {"\xC3\xA9", "UTF8", "\xC3\xA9"},
      {"\xC3\xA9", "NONE", "\xC3\xA9"},
      {"\xE9", "WIN1252", "\xE9"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommentInSet(c.text, c.set), c.comment) << c.set;
}

}  // namespace
}  // namespace quaver
