#include "platform/rtl/wildcard_mask.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/process.h"

namespace quaver {
namespace {

// Valid UTF-8: the columns are Python's fnmatch.fnmatchcase(name, mask) and
// re.match(fnmatch.translate(mask), name, re.IGNORECASE).
TEST(WildcardMask, Utf8NamesMatchLetterByLetter) {
  const struct {
    const char* Mask;
    const char* Name;
    bool Exact;
    bool IgnoringCase;
  } cases[] = {
      {"g ?.sql", "g a.sql", true, true},
      {"g ?.sql", "g \u00E4.sql", true, true},
      {"g ??.sql", "g \u00E4.sql", false, false},
      {"g ?.sql", "g \u65E5.sql", true, true},
      {"*\u672C.sql", "\u65E5\u672C.sql", true, true},
      {"?pfel.txt", "\u00C4pfel.txt", true, true},
      {"\u00E4pfel.txt", "\u00C4pfel.txt", false, true},
      {"\u00C4PFEL.TXT", "\u00E4pfel.txt", false, true},
      {"\u0416\u0423\u041A", "\u0436\u0443\u043A", false, true},
      {"[\u00C4\u00D6]pfel.txt", "\u00C4pfel.txt", true, true},
      {"[!\u00E4]pfel.txt", "\u00C4pfel.txt", true, false},
      {"[\u0430-\u044F]*", "\u0436\u0443\u043A", true, true},
      {"[\u0430-\u044F]*", "\u0416\u0423\u041A", false, true},
      {"stra\u00DFe", "STRASSE", false, false},
      {"*.*", "abc", false, false},
      {"a*b*c", "aXbYc", true, true},
      {"a*b*c", "aXbY", false, false},
      {"[]]", "]", true, true},
      {"[", "[", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.Name, c.Mask, false), c.Exact) << c.Mask << " " << c.Name;
    EXPECT_EQ(MatchesWildcard(c.Name, c.Mask, true), c.IgnoringCase) << c.Mask << " " << c.Name;
  }
}

// A name or mask that is not UTF-8 is matched byte by byte, ignoring the
// case of ASCII letters only.
TEST(WildcardMask, OtherNamesMatchByteByByte) {
  EXPECT_TRUE(MatchesWildcard("g \xE4.sql", "g ?.sql", false));
  EXPECT_FALSE(MatchesWildcard("g \xE4.sql", "g ??.sql", false));
  EXPECT_TRUE(MatchesWildcard("g \xC3\xA4\xFF.sql", "g ???.sql", false));
  EXPECT_TRUE(MatchesWildcard("\xC4PFEL.txt", "?pfel.TXT", true));
  EXPECT_FALSE(MatchesWildcard("\xC4pfel.txt", "\xE4pfel.txt", true));
  EXPECT_TRUE(MatchesWildcard("\xC4pfel.txt", "[\xC4\xD6]*", false));
  EXPECT_FALSE(MatchesWildcard("\xE4", "[[:alpha:]]", false));
}

// Over ASCII the masks mean what fnmatch makes of them in the C locale the
// test program runs in, escapes and classes included.
TEST(WildcardMask, AsciiMasksReadAsFnmatchReadsThem) {
  const char* const masks[] = {"*",      "?",      "a?c",    "*.sql",  "[abc]x", "[!abc]x", "[^a-c]x",  "[a-c-]x",
                               "[]a]x",  "[!]]x",  "\\*x",   "x\\",    "\\[a]",  "[a\\]]x", "[[:digit:]]*", "[[:upper:]x]?",
                               "[ab",    "[z-a]x", "*a*b*",  "**a",    "a/*",    "*/c",     ".*",       "[[:bogus:]]x",
                               "a[1*",   "a[!1",   "[!ab*",  "*[a]*[", "a[[1*"};
  const char* const names[] = {"", "a", "abc", "ABC", "x.sql", "bx", "Bx", "dx", "-x", "]x", "*x", "x", "x\\", "[a]",
                               "a", "1ab", "Zq", "[ab", "ax", "zx", "xaxbx", "a/b", "a/b/c", ".hidden", "\\x",
                               "a[1", "a11", "a1b", "a[!1", "a!1", "[!abx", "bb", "a[b-", "ab-", "xa[", "a[[1", "a[1x"};
  for (const char* mask : masks)
    for (const char* name : names)
      for (const bool ignoreCase : {false, true})
        EXPECT_EQ(MatchesWildcard(name, mask, ignoreCase), fnmatch(mask, name, ignoreCase ? FNM_CASEFOLD : 0) == 0)
            << mask << " " << name << " " << ignoreCase;
}

// Random masks of the characters that mean something, letters of both
// cases and digits, against Python's fnmatch.fnmatchcase: a "[" without
// its "]" is a plain character there too.
TEST(WildcardMask, RandomMasksNameWhatPythonsFnmatchNames) {
  std::mt19937 random(20261216);
  const auto text = [&](const std::string& alphabet, int longest) {
    std::string s(std::uniform_int_distribution<int>(0, longest)(random), ' ');
    for (char& c : s) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    return s;
  };
  std::vector<std::string> masks, names;
  for (int i = 0; i < 400; ++i) masks.push_back(text("aB1[]!-*?", 7));
  for (int i = 0; i < 80; ++i) names.push_back(text("aB1[]!-", 5));
  // The masks and names go as two JSON lists (their characters need no
  // escapes); one line comes back per mask, a 0 or 1 per name.
  const auto list = [](const std::vector<std::string>& texts) {
    std::string json;
    for (const std::string& t : texts) json += (json.empty() ? "[\"" : ", \"") + t + "\"";
    return json + "]\n";
  };
  ProcessOptions options;
  options.Arguments = {"python3", "-c",
                       "import fnmatch, json, sys\n"
                       "masks, names = (json.loads(line) for line in sys.stdin)\n"
                       "for m in masks:\n"
                       "    print(''.join('01'[fnmatch.fnmatchcase(n, m)] for n in names))\n"};
  options.Input = list(masks) + list(names);
  options.TimeoutMs = 60000;
  const ProcessResult python = RunProcess(options);
  ASSERT_EQ(python.ExitCode, 0) << python.Err;
  std::istringstream lines(python.Out);
  std::string line;
  for (const std::string& mask : masks) {
    ASSERT_TRUE(std::getline(lines, line));
    ASSERT_EQ(line.size(), names.size()) << mask;
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(MatchesWildcard(names[i], mask, false), line[i] == '1') << "mask " << mask << " name " << names[i];
  }
}

}  // namespace
}  // namespace quaver
