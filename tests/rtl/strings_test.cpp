/*
 * Checks string functions for case, comparison, trimming, number reading, quoting, replacing and
 * measuring text, mostly with tables of inputs and expected results. Text comes in two kinds here:
 * valid UTF-8, handled by character with Unicode's case rules, and other bytes, handled one at a
 * time as Windows-1252. Many cases sit on the border between the two, where treating one kind as
 * the other would match half a character or cut one in two. A second group of functions changes
 * the case of ASCII letters only.
 */
#include "platform/rtl/strings.h"

#include <gtest/gtest.h>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// A single byte above 0x7F is never valid UTF-8, so this loop reaches the Windows-1252 table for
// all of them.
TEST(Strings, AnsiCaseFollowsTheWindows1252Letters) {
  // Every byte: the upper-case table maps exactly these and nothing else.
  for (int b = 0; b < 256; ++b) {
    int upper = b;
    // Accented letters lie 32 above their capitals, as in ASCII. 0xF7 is left out because it is
    // the division sign.
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) upper = b - 32;
    // These four letters break the pattern: three lie 16 above their capitals, and 0xFF maps down
    // to 0x9F.
    if (b == 0x9A) upper = 0x8A;
    if (b == 0x9C) upper = 0x8C;
    if (b == 0x9E) upper = 0x8E;
    if (b == 0xFF) upper = 0x9F;
    std::string s(1, static_cast<char>(b));
    EXPECT_EQ(static_cast<unsigned char>(AnsiUpperCase(s)[0]), upper) << b;
    // The way back is checked only for letters that changed. A byte that stays the same may itself
    // be a capital, which has a different lower-case form.
    if (upper != b) {
      EXPECT_EQ(AnsiLowerCase(std::string(1, static_cast<char>(upper))), s) << b;
    }
  }
  EXPECT_EQ(AnsiLowerCase("\xD7\xF7"), "\xD7\xF7");  // multiplication and division signs
  // The literals are split because a hex escape takes in all the hex digits that follow, and "e"
  // is one.
  EXPECT_EQ(AnsiUpperCase("stra\xDF" "e"), "STRA\xDF" "E");  // sharp s has no capital here
}

// Valid UTF-8 maps by Unicode's case mapping and stays valid UTF-8; other
// text (here Windows-1252 bytes) keeps the table above.
TEST(Strings, AnsiCaseOfUtf8FollowsUnicode) {
  struct Case {
    const char* text;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"\u00C0BC", "\u00C0BC", "\u00E0bc"},
      {"abc\u00E9", "ABC\u00C9", "abc\u00E9"},
      {"\u00C0\u00C9\u00CE", "\u00C0\u00C9\u00CE", "\u00E0\u00E9\u00EE"},
      {"stra\u00DFe", "STRASSE", "stra\u00DFe"},
      {"\u0131", "I", "\u0131"},                          // dotless i
      {"\u0130", "\u0130", "i\u0307"},                     // capital I with dot above
      {"\u03A9 \u03C9", "\u03A9 \u03A9", "\u03C9 \u03C9"},  // omega
      {"\u039F\u03A3 \u03A3", "\u039F\u03A3 \u03A3", "\u03BF\u03C2 \u03C3"},  // final sigma
      {"\u540D\u524D", "\u540D\u524D", "\u540D\u524D"},  // no case
      {"\xC0" "BC", "\xC0" "BC", "\xE0" "bc"},               // Windows-1252
      {"abc\xE9", "ABC\xC9", "abc\xE9"},
      {"\xED\xA0\x80x", "\xCD\xA0\x80X", "\xED\xA0\x80x"},  // a surrogate is no UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiUpperCase(c.text), c.upper) << c.text;
    EXPECT_EQ(AnsiLowerCase(c.text), c.lower) << c.text;
    // Staying valid is expected only of valid input; the Windows-1252 cases are skipped.
    if (IsUtf8(c.text)) {
      EXPECT_TRUE(IsUtf8(AnsiUpperCase(c.text)) && IsUtf8(AnsiLowerCase(c.text))) << c.text;
    }
  }
}

// Case-insensitive comparison, prefixes and replacing fold UTF-8 as Unicode
// does, never match part of a character, and keep the Windows-1252 table
// for other text.
TEST(Strings, CaselessMatchingOfUtf8) {
  struct Same {
    const char* a;
    const char* b;
    bool same;
  } same[] = {
      {"\u00E9t\u00E9", "\u00C9T\u00C9", true},
      {"stra\u00DFe", "STRASSE", true},
      {"\u03A9", "\u03C9", true},
      {"\u212A", "k", true},                 // Kelvin sign
      {"\u014A", "\u015A", false},          // bytes C5 8A and C5 9A, a pair in Windows-1252
      {"\u00C4", "\u00E4x", false},
      {"\xE9t\xE9", "\xC9T\xC9", true},
  };
  for (const Same& c : same) EXPECT_EQ(AnsiSameText(c.a, c.b), c.same) << c.a << " " << c.b;

  EXPECT_TRUE(StartsText("\u00E9", "\u00C9t\u00E9"));
  // Sharp s folds to "ss", so the prefix matches the six letters "STRASS" and ends between two
  // characters of the text.
  EXPECT_TRUE(StartsText("Stra\u00DF", "STRASSE!"));
  EXPECT_FALSE(StartsText("stras", "Stra\u00DF"));  // part of one character
  EXPECT_FALSE(StartsText("s", "\u00DF"));  // half of what sharp s folds to
  EXPECT_TRUE(EndsText("\u00DF", "STRASS"));
  EXPECT_TRUE(EndsText("\u00C9", "caf\u00E9"));
  EXPECT_FALSE(EndsText("s", "\u00DF"));

  // A match has to cover whole characters of the text: "SS" replaces a sharp s, but a single "s"
  // leaves it alone. All three forms of sigma fold together, so each one becomes a dot.
  struct Replace {
    const char* text;
    const char* from;
    const char* to;
    const char* result;
  } replaces[] = {
      {"\u00C4rger \u00E4rger", "\u00E4", "a", "arger arger"},
      {"Stra\u00DFe", "SS", "ss", "Strasse"},
      {"\u00DFx\u00DF", "s", "-", "\u00DFx\u00DF"},
      {"\u03A3\u03C3\u03C2", "\u03C3", ".", "..."},
      {"\u540D\u524D\u540D", "\u524D", "", "\u540D\u540D"},
  };
  for (const Replace& c : replaces) {
    const std::string result = StringReplace(c.text, c.from, c.to, {.ReplaceAll = true, .IgnoreCase = true});
    EXPECT_EQ(result, c.result) << c.text;
    EXPECT_TRUE(IsUtf8(result)) << c.text;
  }
}

TEST(Strings, AsciiCaseLeavesOtherBytesAlone) {
  EXPECT_EQ(UpperCase("abc\xE9z"), "ABC\xE9Z");
  EXPECT_EQ(LowerCase("ABC\xC9Z"), "abc\xC9z");
  EXPECT_TRUE(SameText("Select", "SELECT"));
  // The same two bytes differ here and match in the next check, because only the Ansi function
  // knows letters outside ASCII.
  EXPECT_FALSE(SameText("\xE9", "\xC9"));
  EXPECT_TRUE(AnsiSameText("\xE9t\xE9", "\xC9T\xC9"));
}

// CompareText compares as upper case, so '_' (0x5F) comes after "a", taken as 'A' (0x41), while
// CompareStr puts it before 'a' (0x61). The 0xE9 case needs bytes compared as unsigned; as a
// negative char it would sort before "z".
TEST(Strings, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    int text;  // sign of CompareText
    int str;   // sign of CompareStr
  } cases[] = {
      {"abc", "ABC", 0, 1},  {"a", "b", -1, -1},     {"ab", "a", 1, 1},
      {"", "", 0, 0},        {"_", "a", 1, -1},      {"\xE9", "z", 1, 1},
      {"Z", "a", 1, -1},     {"abc", "abd", -1, -1},
  };
  // Reduces the result to -1, 0 or 1, since only the sign is checked and not the size.
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(CompareText(c.a, c.b)), c.text) << c.a << " " << c.b;
    EXPECT_EQ(sign(CompareStr(c.a, c.b)), c.str) << c.a << " " << c.b;
  }
}

TEST(Strings, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x \n"), "  x");
  EXPECT_EQ(Trim("   "), "");
  // 0xA0 is the no-break space in Windows-1252, and it is kept.
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");
}

// Hex digits fill the bits of the type: $FFFFFFFF is -1 in 32 bits but 4294967295 in 64, and one
// digit more no longer fits 32. Leading spaces are accepted; a leading tab or a trailing space is
// not.
TEST(Strings, IntegerReading) {
  struct Case {
    const char* text;
    bool ok32;
    int32_t v32;
    bool ok64;
    int64_t v64;
  } cases[] = {
      {"0", true, 0, true, 0},
      {"  42", true, 42, true, 42},
      {"+7", true, 7, true, 7},
      {"-2147483648", true, INT32_MIN, true, INT32_MIN},
      {"2147483647", true, INT32_MAX, true, INT32_MAX},
      {"2147483648", false, 0, true, 2147483648LL},
      {"$FF", true, 255, true, 255},
      {"0x1a", true, 26, true, 26},
      {"x10", true, 16, true, 16},
      {"-$10", true, -16, true, -16},
      {"$FFFFFFFF", true, -1, true, 0xFFFFFFFFLL},
      {"$100000000", false, 0, true, 0x100000000LL},
      {"9223372036854775807", false, 0, true, INT64_MAX},
      {"-9223372036854775808", false, 0, true, INT64_MIN},
      {"9223372036854775808", false, 0, false, 0},
      {"$FFFFFFFFFFFFFFFF", false, 0, true, -1},
      {"", false, 0, false, 0},
      {" ", false, 0, false, 0},
      {"-", false, 0, false, 0},
      {"$", false, 0, false, 0},
      {"12 ", false, 0, false, 0},
      {"1.5", false, 0, false, 0},
      {"abc", false, 0, false, 0},
      {"\t1", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    // Both start at 0 and the table expects 0 for failures, so a failed call must not leave a
    // partial number behind.
    int32_t v32 = 0;
    int64_t v64 = 0;
    EXPECT_EQ(TryStrToInt(c.text, v32), c.ok32) << c.text;
    EXPECT_EQ(v32, c.v32) << c.text;
    EXPECT_EQ(TryStrToInt64(c.text, v64), c.ok64) << c.text;
    EXPECT_EQ(v64, c.v64) << c.text;
    // -99 isn't a value in the table, so getting it back shows that the default was used.
    EXPECT_EQ(StrToIntDef(c.text, -99), c.ok32 ? c.v32 : -99);
    EXPECT_EQ(StrToInt64Def(c.text, -99), c.ok64 ? c.v64 : -99);
  }
}

TEST(Strings, IntegerErrorsNameTheText) {
  try {
    StrToInt("12x");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'12x' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt64(""), EConvertError);
  // The smallest value is the hard one, because its magnitude doesn't fit a positive int64_t.
  EXPECT_EQ(StrToInt64(IntToStr(INT64_MIN)), INT64_MIN);
}

// The second argument is a minimum: short numbers get leading zeros, and longer ones are not cut.
// Negative numbers show all 64 bits, hence 16 digits for -1.
TEST(Strings, IntToHex) {
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(0x1234, 2), "1234");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(0xABCDEF, 8), "00ABCDEF");
}

// Quotes inside the text are doubled and a pair goes around it, so two apostrophes become six.
TEST(Strings, Quoting) {
  struct Case {
    const char* text;
    char quote;
    const char* quoted;
  } cases[] = {
      {"", '\'', "''"},
      {"it's", '\'', "'it''s'"},
      {"a\"b", '"', "\"a\"\"b\""},
      {"''", '\'', "''''''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiQuotedStr(c.text, c.quote), c.quoted);
    EXPECT_EQ(AnsiDequotedStr(c.quoted, c.quote), c.text);
  }
  EXPECT_EQ(QuotedStr("O'Neil"), "'O''Neil'");
  // Text without an opening quote, or without a closing one, comes back unchanged. What follows
  // the closing quote is dropped.
  EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
  EXPECT_EQ(AnsiDequotedStr("'open", '\''), "'open");
  EXPECT_EQ(AnsiDequotedStr("'ab'cd", '\''), "ab");
  EXPECT_EQ(AnsiDequotedStr("", '\''), "");

  // Reading starts at the quote at index 2. The quoted part fills indexes 2 to 7, with the doubled
  // quote read as one, and pos ends just after it.
  size_t pos = 2;
  EXPECT_EQ(AnsiExtractQuotedStr("x='a''b' rest", pos, '\''), "a'b");
  EXPECT_EQ(pos, 8u);
  // With no quote at pos the result is empty and pos stays put, so a caller can tell from pos that
  // nothing was read.
  pos = 0;
  EXPECT_EQ(AnsiExtractQuotedStr("abc", pos, '\''), "");
  EXPECT_EQ(pos, 0u);
}

// Matches are taken from left to right without overlap, so "aaa" gives "ba". Inserted text isn't
// searched again, or the last case would never end, and an empty search text changes nothing.
TEST(Strings, StringReplace) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    TReplaceFlags flags;
    const char* result;
  } cases[] = {
      {"aXbXc", "X", "--", {}, "a--bXc"},
      {"aXbXc", "X", "--", {.ReplaceAll = true}, "a--b--c"},
      {"aXbxc", "x", "", {.ReplaceAll = true, .IgnoreCase = true}, "abc"},
      {"aXbxc", "x", "", {.ReplaceAll = true}, "aXbc"},
      {"\xC9t\xE9", "\xE9", "e", {.ReplaceAll = true, .IgnoreCase = true}, "ete"},
      {"aaa", "aa", "b", {.ReplaceAll = true}, "ba"},
      {"abc", "", "x", {.ReplaceAll = true}, "abc"},
      {"abc", "abc", "abcabc", {.ReplaceAll = true}, "abcabc"},
  };
  for (const Case& c : cases) EXPECT_EQ(StringReplace(c.text, c.from, c.to, c.flags), c.result) << c.text;
}

TEST(Strings, PrefixesAndPositions) {
  EXPECT_TRUE(StartsText("sel", "SELECT"));
  EXPECT_FALSE(StartsStr("sel", "SELECT"));
  EXPECT_TRUE(StartsStr("", "x"));
  EXPECT_FALSE(StartsText("longer", "long"));
  EXPECT_TRUE(EndsText(".SQL", "a.sql"));
  EXPECT_FALSE(EndsStr(".SQL", "a.sql"));
  EXPECT_TRUE(EndsStr("sql", "a.sql"));
  EXPECT_FALSE(EndsText("xa.sql", "a.sql"));
  // Positions count from 1, and 0 means not found. An empty search text also gives 0, although
  // StartsStr accepts an empty prefix.
  EXPECT_EQ(Pos("b", "abcb"), 2);
  EXPECT_EQ(Pos("z", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
}

// Declared lengths: characters of valid UTF-8, bytes of any other text.
TEST(Strings, CharacterCountsAndPrefixes) {
  // The prefix is in bytes although the count is in characters: the first three characters of the
  // second text take 1 + 2 + 2 = 5 bytes. A count past the end gives the whole text, and zero or a
  // negative one gives 0.
  const struct {
    const char* text;
    int count;
    size_t prefix;
    size_t characters;
  } cases[] = {
      {"abc", 2, 2, 3},
      {"a\u00E9\u0416\U0001F600", 3, 5, 4},
      {"a\u00E9\u0416\U0001F600", 9, 9, 4},
      {"\u0416\u0443\u043A", 0, 0, 3},
      {"\u0416\u0443\u043A", -1, 0, 3},
      {"\xD0\x96\xD1", 2, 2, 3},  // cut inside a letter: no UTF-8
      {"caf\xE9s", 4, 4, 5},
      {"", 3, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CharacterPrefix(c.text, c.count), c.prefix) << c.text << " " << c.count;
    EXPECT_EQ(CharacterCount(c.text), c.characters) << c.text;
  }
}

// "Ж" takes two bytes, "€" three.
TEST(Strings, Utf8LengthsAndCutsBetweenCharacters) {
  // The limit is in bytes, and a character that doesn't fit whole is left out. In the third row 2
  // bytes would cut the two-byte letter, so 1 remains; with 3 it fits. Two three-byte signs with a
  // limit of 5 keep just the first.
  const struct {
    std::string text;
    size_t bytes;
    size_t length;
    size_t within;
  } cases[] = {
      {"", 3, 0, 0},
      {"abc", 2, 3, 2},
      {"a\xD0\x96" "b", 2, 3, 1},
      {"a\xD0\x96" "b", 3, 3, 3},
      {"\xE2\x82\xAC\xE2\x82\xAC", 5, 2, 3},
      {"\xE2\x82\xAC", 0, 1, 0},
      {"\xE2\x82\xAC", 9, 1, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8Length(c.text), c.length) << c.text;
    EXPECT_EQ(Utf8PrefixWithin(c.text, c.bytes), c.within) << c.text << " " << c.bytes;
  }
}

}  // namespace
}  // namespace quaver
