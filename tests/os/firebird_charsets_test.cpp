/*
 * Runs every code of each character set, and every character, through the converters and folds the
 * results into two digests per set, which must equal those stored in a text file. Smaller tests
 * then pin down single cases: combining marks, refused characters and ASCII. The digests depend on
 * order, so the loops must visit codes and characters in the order used for the stored values.
 */
#include <gtest/gtest.h>
#include <unistr.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/code_page.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

// Digests of Firebird's own reading of every set, as
// scripts/firebird_charsets.py wrote them.
struct TReading {
  std::string Set;
  // Both are written in hexadecimal in the file.
  uint64_t Codes = 0, Characters = 0;
};

// Blank lines and lines starting with # are skipped. A file that cannot be opened gives an empty
// list, which the callers catch by asking for 48 entries before they loop.
std::vector<TReading> Readings() {
  std::ifstream file(test::SourceDir() / "tests" / "os" / "firebird_readings.txt");
  std::vector<TReading> readings;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    TReading reading;
    fields >> reading.Set >> std::hex >> reading.Codes >> reading.Characters;
    readings.push_back(reading);
  }
  return readings;
}

// A 64-bit FNV-1a hash over lines. The newline added to each line keeps "A" and "B" apart from
// "AB". The cast to an unsigned byte matters: a negative char would be sign-extended and change
// the upper bits too.
class TDigest {
 public:
  void Add(const std::string& line) {
    for (const char c : line + "\n") value_ = (value_ ^ static_cast<uint8_t>(c)) * 0x100000001B3;
  }
  uint64_t Value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325;
};

// Two digits a byte, so 0x0A gives "0A". Without the cast, bytes from 0x80 up could become
// negative indexes.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    hex += digits[static_cast<uint8_t>(c) >> 4];
    hex += digits[static_cast<uint8_t>(c) & 15];
  }
  return hex;
}

// No leading zeros, unlike Hex: 0xE9 gives "E9" and 0x20AC gives "20AC". The stored digests depend
// on this form.
std::string HexNumber(uint32_t value) {
  std::ostringstream text;
  text << std::uppercase << std::hex << value;
  return text.str();
}

// The character must not be a surrogate: u8_uctomb returns a negative size for those, which the
// cast would turn into a huge length.
std::string Utf8(char32_t character) {
  uint8_t out[6];
  const int size = u8_uctomb(out, static_cast<ucs4_t>(character), sizeof out);
  return std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
}

// Every code the digests list: single bytes, lead/trail pairs of the
// multi-byte sets, EUCJ_0208's three-byte and GB18030's four-byte codes.
template <typename Visit>
void EveryCode(const std::string& set, Visit visit) {
  for (int b = 0; b < 256; ++b) visit(std::string(1, static_cast<char>(b)));
  static const char* kMultiByte[] = {"SJIS_0208", "EUCJ_0208", "KSC_5601", "BIG_5",
                                     "GB_2312",   "GBK",       "CP943C",   "GB18030"};
  // Single-byte sets end here, after their 256 codes.
  if (std::find(std::begin(kMultiByte), std::end(kMultiByte), set) == std::end(kMultiByte)) return;
  // All 32768 pairs are visited, valid or not; the visitor has to sort out those that are no code
  // or that read as two characters.
  for (int lead = 0x80; lead < 0x100; ++lead)
    for (int trail = 0; trail < 256; ++trail) visit(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  if (set == "EUCJ_0208")
    for (int b2 = 0xA1; b2 < 0xFF; ++b2)
      for (int b3 = 0xA1; b3 < 0xFF; ++b3)
        visit(std::string{'\x8F', static_cast<char>(b2), static_cast<char>(b3)});
  // 126 * 10 * 126 * 10 combinations, about 1.6 million codes.
  if (set == "GB18030")
    for (int b1 = 0x81; b1 < 0xFF; ++b1)
      for (int b2 = 0x30; b2 < 0x3A; ++b2)
        for (int b3 = 0x81; b3 < 0xFF; ++b3)
          for (int b4 = 0x30; b4 < 0x3A; ++b4)
            visit(std::string{static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
                              static_cast<char>(b4)});
}

// Every code Firebird reads as one character, with that character, and
// every character Firebird stores, with its code (none where it drops it).
TEST(FirebirdCharsets, EveryCodeBothWaysAsFirebirdReadsIt) {
  const std::vector<TReading> readings = Readings();
  ASSERT_EQ(readings.size(), 48u);
  for (const TReading& reading : readings) {
    const std::string charset = FirebirdCharset(reading.Set);
    ASSERT_FALSE(charset.empty()) << reading.Set;
    const TCharsetConverter toUtf8(charset, "UTF-8"), fromUtf8("UTF-8", charset);
    TDigest codes, characters;
    std::string out;
    EveryCode(reading.Set, [&](const std::string& code) {
      if (!toUtf8.TryConvert(code, out) || out.empty()) return;
      ucs4_t character = 0;
      // The code counts only if the first character takes up the whole output. A pair that reads
      // as two single-byte characters leaves bytes over and is skipped.
      if (u8_mbtouc(&character, reinterpret_cast<const uint8_t*>(out.data()), out.size()) ==
          static_cast<int>(out.size()))
        codes.Add(Hex(code) + "=" + HexNumber(character));
    });
    // GB18030 covers all of Unicode, while the other sets are checked up to U+FFFF.
    const char32_t last = reading.Set == "GB18030" ? 0x10FFFF : 0xFFFF;
    for (char32_t character = 0; character <= last; ++character) {
      if (character >= 0xD800 && character <= 0xDFFF) continue;
      // Unlike above, an empty result is recorded, as the character with nothing after the equals
      // sign. A dropped character thus differs from a refused one, which adds no line.
      if (fromUtf8.TryConvert(Utf8(character), out)) characters.Add(HexNumber(character) + "=" + Hex(out));
    }
    EXPECT_EQ(codes.Value(), reading.Codes) << reading.Set << " reads codes otherwise than Firebird";
    EXPECT_EQ(characters.Value(), reading.Characters) << reading.Set << " writes characters otherwise than Firebird";
  }
}

// Firebird converts code by code: nothing composed, nothing decomposed.
TEST(FirebirdCharsets, CodesReadOneByOne) {
  // In the WIN1258 case, 41 EC must stay A followed by the combining acute accent U+0301, not
  // become the single letter U+00C1. Each case is converted both ways and must give back the same
  // bytes.
  const struct {
    const char* Set;
    std::string Codes, Utf8;
  } cases[] = {
      {"WIN1255", "\xE0\xC8\xE1", "\xD7\x90\xD6\xB8\xD7\x91"},
      {"WIN1255", "\xF9\xD1\xD2", "\xD7\xA9\xD7\x81\xD7\x82"},
      {"WIN1258", "\x41\xEC\x42", "A\xCC\x81" "B"},
      {"WIN1258", "\xC3\xEC", "\xC4\x82\xCC\x81"},
      {"TIS620", "\x93\xA1\xBA\xA7\x94\x80\x96", "\xE2\x80\x9C\xE0\xB8\x81\xE0\xB8\x9A\xE0\xB8\x87\xE2\x80\x9D\xE2\x82\xAC\xE2\x80\x93"},
      {"TIS620", "\xA1\xA0\xA2", "\xE0\xB8\x81\xC2\xA0\xE0\xB8\x82"},
      {"TIS620", "\xDB\xFF", "\xEF\xA3\x81\xEF\xA3\x88"},
  };
  for (const auto& c : cases) {
    const std::string charset = FirebirdCharset(c.Set);
    std::string out;
    EXPECT_TRUE(TCharsetConverter(charset, "UTF-8").TryConvert(c.Codes, out)) << c.Set;
    EXPECT_EQ(Hex(out), Hex(c.Utf8)) << c.Set;
    EXPECT_TRUE(TCharsetConverter("UTF-8", charset).TryConvert(c.Utf8, out)) << c.Set;
    EXPECT_EQ(Hex(out), Hex(c.Codes)) << c.Set;
  }
}

// Characters Firebird refuses ("Cannot transliterate character between
// character sets") are refused, never written as a neighbour.
TEST(FirebirdCharsets, CharactersFirebirdRefuses) {
  const std::pair<const char*, std::vector<char32_t>> cases[] = {
      {"BIG_5", {0x00AF, 0x2027, 0x2215, 0x2295, 0x2299, 0xFE51, 0xFE68, 0xFF5E, 0xFFE0, 0xFFE1, 0xFFE5, 0xF6B1, 0xF75E}},
      {"SJIS_0208", {0xFF3C}},
      {"EUCJ_0208", {0xFF3C}},
      {"ISO8859_7", {0x2018, 0x2019}},
      {"ISO8859_8", {0x00AF}},
      {"KOI8U", {0x255D, 0x256C}},
  };
  for (const auto& [set, characters] : cases) {
    const TCharsetConverter converter("UTF-8", FirebirdCharset(set));
    std::string out;
    // The leading x converts in any of these sets, so the call must fail as a whole even when only
    // the last character is refused.
    for (const char32_t character : characters)
      EXPECT_FALSE(converter.TryConvert("x" + Utf8(character), out)) << set << " " << HexNumber(character);
    // FromUtf8 does not fail on the same character but puts one question mark in its place.
    EXPECT_EQ(FromUtf8(Utf8(characters[0]), FirebirdCharset(set)), "?") << set;
  }
}

// ASCII text is the same bytes as in UTF-8 in every set but the three
// whose tables read some bytes below 0x80 as other characters.
TEST(FirebirdCharsets, SetsWhoseAsciiIsAscii) {
  const std::vector<TReading> readings = Readings();
  ASSERT_EQ(readings.size(), 48u);
  for (const TReading& reading : readings) {
    // The names are those of the readings file; KeepsAscii is asked with the charset name that
    // FirebirdCharset gives for them.
    const bool other = reading.Set == "CP943C" || reading.Set == "SJIS_0208" || reading.Set == "DOS864";
    EXPECT_EQ(KeepsAscii(FirebirdCharset(reading.Set)), !other) << reading.Set;
  }
  EXPECT_TRUE(KeepsAscii("UTF-8"));
  EXPECT_FALSE(KeepsAscii("CP1252"));  // no table says so
}

}  // namespace
}  // namespace quaver
