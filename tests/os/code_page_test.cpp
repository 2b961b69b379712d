#include "platform/os/code_page.h"

#include <gtest/gtest.h>

#include <utility>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

TEST(CodePage, KnownLettersBetweenAnsiAndOem) {
  const struct {
    unsigned char ansi, oem;
  } cases[] = {
      {0xE9, 0x82},  // e acute
      {0xC4, 0x8E},  // A diaeresis
      {0xFC, 0x81},  // u diaeresis
      {0xF1, 0xA4},  // n tilde
      {0xDF, 0xE1},  // sharp s
      {0xC7, 0x80},  // C cedilla
      {0xD8, 0x9D},  // O stroke
      {'A', 'A'},
      {0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<unsigned char>(AnsiToOem(std::string(1, c.ansi))[0]), c.oem) << int(c.ansi);
    EXPECT_EQ(static_cast<unsigned char>(OemToAnsi(std::string(1, c.oem))[0]), c.ansi) << int(c.oem);
  }
}

TEST(CodePage, EveryConvertibleAnsiByteRoundTrips) {
  int converted = 0;
  for (int byte = 1; byte < 256; ++byte) {
    std::string ansi(1, static_cast<char>(byte));
    std::string oem = AnsiToOem(ansi);
    if (oem == "?" && byte != '?') continue;
    ++converted;
    EXPECT_EQ(OemToAnsi(oem), ansi) << byte;
  }
  // ASCII and the Latin-1 letters CP850 shares.
  EXPECT_GT(converted, 127 + 60);
}

TEST(CodePage, MissingCharactersBecomeQuestionMarksAndKeepTheLength) {
  // Euro sign and curly quotes have no place in CP850; box drawing none in CP1252.
  EXPECT_EQ(AnsiToOem("\x80 \x93x\x94"), "? ?x?");
  EXPECT_EQ(OemToAnsi("\xC9\xCD\xBB"), "???");
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  EXPECT_EQ(AnsiToOem(all).size(), 256u);
  EXPECT_EQ(OemToAnsi(all).size(), 256u);
}

// One byte a character; what CP850 lacks, and every byte that is no
// UTF-8, is one '?'.
TEST(CodePage, Utf8ToOem) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 M\xC3\xBCller", "caf\x82 M\x81ller"},
      {"\xD0\x96\xD0\x96x", "??x"},
      {"a\xE2\x82\xAC\xE2\x94\x80" "b", "a?\xC4" "b"},
      {"\xFF\xC3", "??"},
      {"", ""},
  };
  for (const auto& [utf8, oem] : cases) EXPECT_EQ(Utf8ToOem(utf8), oem) << utf8;
}

// What the target set lacks is one '?' a character; a byte that is no
// UTF-8 is one '?' a byte.
TEST(CodePage, FromUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xE9 \x80"},
      {"x\xD7\x90y", "x?y"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "??"},
      {"a\xE4\xB8\xAD" "b\xD0\x96", "a?b?"},
      {"\xFF\xC3\xA9\xC3", "?\xE9?"},
      {"\xED\xA0\x80x", "???x"},
      {"", ""},
  };
  for (const auto& [utf8, ansi] : cases) EXPECT_EQ(FromUtf8(utf8, AnsiCharset), ansi) << utf8;
}

TEST(CodePage, UnknownCharsetIsAConvertError) {
  EXPECT_THROW(TCodePageConverter("NO-SUCH-CHARSET", "CP850"), EConvertError);
}

}  // namespace
}  // namespace quaver
