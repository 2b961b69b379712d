// Random patterns, inputs and templates: every search, walk, replacement and
// split ends with an answer or an ERegExpr, and walking the matches of an
// input never takes more steps than it has positions.
#include <gtest/gtest.h>

#include <random>

#include "platform/regex/regexpr.h"
#include "platform/rtl/string_list.h"

namespace quaver {
namespace {

// The alphabet must not be empty: size() - 1 would wrap round to the largest size_t and pick would
// index far outside it. The length may be 0, so empty patterns, inputs and templates are drawn
// too.
std::string RandomText(std::mt19937& random, const std::string& alphabet, size_t maxLength) {
  std::uniform_int_distribution<size_t> length(0, maxLength), pick(0, alphabet.size() - 1);
  std::string text(length(random), ' ');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

TEST(RandomPatterns, EveryUseAnswersOrRaisesItsOwnError) {
  static const char patternBytes[] = "ab.*+?|()[]{}^$\\-,1290x(?i)\xE9\0";
  static const char inputBytes[] = "aAbB\n\xE9\xC9 ,\0";
  // Taking sizeof less one drops only the terminator the compiler adds. The \0 written in the
  // literal stays, so NUL bytes turn up in patterns and inputs.
  static const std::string patternChars(patternBytes, sizeof patternBytes - 1);
  static const std::string inputChars(inputBytes, sizeof inputBytes - 1);
  static const std::string templateChars("$0129{}\\ab");
  std::mt19937 random(7878);
  int compiled = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string pattern = RandomText(random, patternChars, 12);
    const std::string input = RandomText(random, inputChars, 20);
    const std::string templ = RandomText(random, templateChars, 10);
    SCOPED_TRACE(testing::PrintToString(pattern) + " on " + testing::PrintToString(input));
    // Built outside both try blocks, so an exception from the constructor fails the test.
    TRegExpr re(pattern);
    try {
      re.Compile();
      ++compiled;
    } catch (const ERegExpr&) {
      continue;
    }
    try {
      size_t steps = 0;
      for (bool found = re.Exec(input); found; found = re.ExecNext()) {
        // Empty matches can stand before each byte and at the end: "ab" has three places. The
        // assertion also ends a walk that would otherwise never stop.
        ASSERT_LE(++steps, input.size() + 1);
        const int pos = re.MatchPos(0), len = re.MatchLen(0);
        ASSERT_GE(pos, 1);
        ASSERT_LE(static_cast<size_t>(pos - 1 + len), input.size());
        EXPECT_EQ(re.Match(0), input.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len)));
        for (int part = 0; part <= re.SubExprMatchCount() + 1; ++part) re.Match(part);
        re.Substitute(templ);
      }
      re.SetInputString(input);
      // Runs to one offset beyond the end + 1, where no search can start.
      for (int offset = 1; offset <= static_cast<int>(input.size()) + 2; ++offset) re.ExecPos(offset);
      re.Replace(input, templ, true);
      re.Replace(input, templ, false);
      TStringList pieces;
      re.Split(input, pieces);
    } catch (const ERegExpr&) {
      // A search that went beyond the engine's limits.
    }
  }
  // Without this floor the test would pass even if almost every pattern were refused and nothing
  // searched.
  EXPECT_GT(compiled, 500);
}

}  // namespace
}  // namespace quaver
