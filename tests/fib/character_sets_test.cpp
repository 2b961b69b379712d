#include "platform/fib/character_sets.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"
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
      {"CYRL", "UTF8", "\xF6", false, true, "\xF6"},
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
