#include "platform/fib/character_sets.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/memory_dataset.h"
#include "platform/rtl/strings.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

TEST(CharacterSets, AliasesNameTheServersSets) {
  const struct {
    const char* written;
    const char* name;
  } cases[] = {
      {"win_1252", "WIN1252"}, {" UTF-8 ", "UTF8"},     {"latin1", "ISO8859_1"}, {"Unicode_FSS", "UNICODE_FSS"},
      {"dos_850", "DOS850"},   {"binary", "OCTETS"},    {"ksc_5601", "KSC_5601"}, {"no_such_set", "NO_SUCH_SET"},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalCharacterSet(c.written), c.name) << c.written;
}

// Text converts only between sets that differ and both name characters.
TEST(CharacterSets, ConversionsBetweenSets) {
  const struct {
    const char* from;
    const char* to;
    std::string text;
    bool converts;
    bool held;
    std::string out;
  } cases[] = {
      {"WIN1252", "UTF8", "K\xF6ln \x80", true, true, "K\xC3\xB6ln \xE2\x82\xAC"},
      {"UTF8", "win_1252", "K\xC3\xB6ln \xE2\x82\xAC", true, true, "K\xF6ln \x80"},
      {"UTF8", "WIN1252", "\xD0\x96\xD1\x83\xD0\xBA", true, false, ""},
      {"UTF8", "WIN1251", "\xD0\x96\xD1\x83\xD0\xBA", true, true, "\xC6\xF3\xEA"},
      {"UTF8", "WIN1252", "plain", true, true, "plain"},
      {"NONE", "UTF8", "K\xF6ln", false, true, "K\xF6ln"},
      {"WIN1252", "OCTETS", "K\xF6ln", false, true, "K\xF6ln"},
      {"UNICODE_FSS", "UTF8", "\xC3\xB6", false, true, "\xC3\xB6"},
      {"WIN1252", "WIN_1252", "\xF6", false, true, "\xF6"},
      {"CYRL", "UTF8", "\xF6", true, true, "\xD1\x86"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    const TTextConversion conversion(c.from, c.to);
    EXPECT_EQ(conversion.Converts(), c.converts);
    std::string out;
    ASSERT_EQ(conversion.TryConvert(c.text, out), c.held);
    if (c.held) EXPECT_EQ(out, c.out);
  }
}

class CharacterSetsOnEngine : public test::FbFixture {};

// Every set the server knows, by its name and by an alias.
TEST_F(CharacterSetsOnEngine, BytesPerCharacterAsTheServerGivesThem) {
  test::ForEachRow(DatabasePath, "SELECT RDB$CHARACTER_SET_NAME, RDB$BYTES_PER_CHARACTER FROM RDB$CHARACTER_SETS",
             [](const TFIBQuery& row) {
               const std::string name = Trim(row.Fields(0).AsString());
               EXPECT_EQ(CharacterSetBytes(name), row.Fields(1).AsInteger()) << name;
             });
  EXPECT_EQ(CharacterSetBytes("utf-8"), 4);
  EXPECT_EQ(CharacterSetBytes("sjis"), 2);
  EXPECT_EQ(CharacterSetBytes("no_such_set"), 1);
}

TEST_F(CharacterSetsOnEngine, BytesPerCharacterOfEachSetId) {
  test::ForEachRow(DatabasePath, "SELECT RDB$CHARACTER_SET_ID, RDB$BYTES_PER_CHARACTER FROM RDB$CHARACTER_SETS",
                   [](const TFIBQuery& row) {
                     EXPECT_EQ(CharacterSetBytes(row.Fields(0).AsInteger()), row.Fields(1).AsInteger())
                         << row.Fields(0).AsInteger();
                   });
  EXPECT_EQ(CharacterSetBytes(9999), 1);
}

// Text of each set as Python's codecs write it.
std::string Hex(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) text += IntToHex(static_cast<unsigned char>(c), 2);
  return text;
}

std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Characters end at the set's own boundaries: a trailing byte 0x5C or 0x7C
// is never a character of its own; a cut text keeps what it has.
TEST(CharacterSets, PrefixesCountTheSetsCharacters) {
  const struct {
    int set;
    const char* hex;
    int count;
    size_t bytes;
  } cases[] = {
      {5, "8CF7955C927C612020", 3, 6},   // SJIS_0208
      {5, "B6B7612020", 2, 2},           // SJIS_0208 half-width katakana
      {68, "8CF7955C927C6120", 4, 7},    // CP943C
      {6, "B8F9C9BDC3DD6120", 3, 6},     // EUCJ_0208
      {6, "8EB6612020", 2, 3},           // EUCJ_0208 half-width katakana
      {56, "A55CAAEDA6CB612020", 4, 7},  // BIG_5
      {67, "B9A6B1EDD6F16120", 2, 4},    // GBK
      {44, "CDEDF8FAF1D36120", 4, 7},    // KSC_5601
      {57, "B9A6B1EDD6F16120", 7, 8},    // GB_2312, fewer characters than asked
      {69, "8130813061", 2, 5},          // GB18030 four-byte characters
      {69, "8130813061", 1, 4},
      {4, "E58A9FE8A1A861", 2, 6},       // UTF8
      {3, "E58A9FE8A1A861", 3, 7},       // UNICODE_FSS
      {53, "E58A9F61", 2, 2},            // WIN1252: a byte a character
      {5, "8C", 1, 1},                   // a lead byte at the end
      {5, "8CF7", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.set) + " " + c.hex);
    EXPECT_EQ(SetTextPrefix(Unhex(c.hex), c.count, c.set), c.bytes);
  }
}

// Over a connection in any multi-byte set a CHAR(n) or VARCHAR(n) declares
// n characters and a CHAR's padding ends at the n-th; a dataset's field
// keeps the whole text, which a copy of it keeps too.
TEST_F(CharacterSetsOnEngine, TextOverEachMultiByteSetHoldsItsDeclaredCharacters) {
  ExecSQL("CREATE TABLE T (C CHAR(6), V VARCHAR(5), A CHAR(3))");
  ExecSQL("INSERT INTO T VALUES ('\xE5\x8A\x9F\xE8\xA1\xA8\xE7\xAB\xB9" "a', "
          "'\xE5\x8A\x9F\xE8\xA1\xA8\xE7\xAB\xB9" "a', 'a')");
  // "功表竹a" in each set
  const struct {
    const char* set;
    const char* hex;
  } cases[] = {
      {"SJIS_0208", "8CF7955C927C61"}, {"EUCJ_0208", "B8F9C9BDC3DD61"}, {"GBK", "B9A6B1EDD6F161"},
      {"BIG_5", "A55CAAEDA6CB61"},     {"KSC_5601", "CDEDF8FAF1D361"},  {"GB_2312", "B9A6B1EDD6F161"},
      {"UTF8", "E58A9FE8A1A8E7ABB961"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    TpFIBDatabase database;
    database.DBName = DatabasePath;
    test::SetTestParams(database);
    database.DBParams.SetValues("lc_ctype", c.set);
    database.Open();
    TFIBTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    transaction.StartTransaction();
    TpFIBDataSet data;
    data.SetTransaction(&transaction);
    data.SetSelectSQL("SELECT C, V, A FROM T");
    data.Open();
    EXPECT_EQ(data.QSelect().Fields(0).CharacterLength(), 6);
    EXPECT_EQ(data.QSelect().Fields(1).CharacterLength(), 5);
    EXPECT_EQ(data.Fields()[2].AsString(), "a  ");
    TMemoryDataSet copy;
    copy.LoadFromDataSet(data);
    EXPECT_EQ(Hex(copy.Fields()[0].AsString()), std::string(c.hex) + "2020");
    EXPECT_EQ(Hex(copy.Fields()[1].AsString()), c.hex);
    data.Close();
    transaction.Commit();
  }
}

TEST(CharacterSets, WhatTheSetCannotHoldRaises) {
  const TTextConversion conversion("UTF8", "WIN1252");
  try {
    conversion.Convert("\xD0\x96", "the value of column NAME");
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Character set WIN1252 cannot hold the value of column NAME.");
  }
}

}  // namespace
}  // namespace quaver
