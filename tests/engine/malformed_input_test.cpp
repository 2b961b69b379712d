// Arbitrary bytes through every routine that reads text: each gives a result
// without raising, and the sanitizer build watches for bad memory use.
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "engine/connect_string.h"
#include "engine/environment_vars.h"
#include "engine/generator_names.h"
#include "engine/ib_types.h"
#include "engine/my_string_list.h"
#include "engine/script_text.h"
#include "engine/sql_quoting.h"
#include "engine/unix_crypt.h"
#include "engine/version_info.h"

namespace quaver {
namespace {

std::string RandomText(std::mt19937& random) {
  static const char bytes[] = "\"';:,\\/@.%$-*()\t\r\n \0aZ9_GEN_ID(\xFF\xE9";
  // The length comes from the array size less the closing zero, so the zero byte in the middle
  // stays in the alphabet. Turning bytes into a pointer would break this.
  static const std::string alphabet(bytes, sizeof bytes - 1);
  std::uniform_int_distribution<size_t> length(0, 40), pick(0, alphabet.size() - 1);
  std::string text(length(random), ' ');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

TEST(MalformedInput, TextRoutinesNeverRaise) {
  // The fixed seed repeats the same texts on each run with the same standard library.
  std::mt19937 random(20240501);
  // Texts are 0 to 40 bytes long, so positions from -3 to 45 also fall before the start and past
  // the end.
  std::uniform_int_distribution<int> position(-3, 45);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = RandomText(random);
    SCOPED_TRACE(testing::PrintToString(text));
    // One list serves the whole round: the later calls that take it meet whatever the earlier ones
    // left in it.
    TMyStringList list;
    EXPECT_NO_THROW(list.SetOptionText(text));
    EXPECT_NO_THROW(list.SetQuotedCommaText(text));
    EXPECT_NO_THROW(StripComments(text, round % 2 == 0));
    EXPECT_NO_THROW(DequoteString(text, '"'));
    int nextPos = 0;
    EXPECT_NO_THROW(ExtractQuotedLiteral(text, position(random), nextPos));
    // These calls change their argument, so they work on a copy and text stays the same for the
    // others.
    std::string server, path, copy = text;
    EXPECT_NO_THROW(SplitConnectString(text, server, path));
    EXPECT_NO_THROW(ExtractServerName(text));
    EXPECT_NO_THROW(ExtractDatabasePath(text));
    EXPECT_NO_THROW(CollectGeneratorNames(text, list, false, round % 3 == 0));
    EXPECT_NO_THROW(FormatFileVersion(text));
    EXPECT_NO_THROW(FormatIdentifier(text, std::nullopt, &list));
    EXPECT_NO_THROW(QuoteStringValue(text, true, true));
    EXPECT_NO_THROW(ExpandEnvironmentVars(copy));
    EXPECT_NO_THROW(StripLeadingBlankLines(copy));
    EXPECT_NO_THROW(UnixCrypt(text, text.substr(0, 2)));
  }
}

TEST(MalformedInput, ExtremeCodesGiveTexts) {
  // 8191 and 8197 lie just outside 8192 to 8196, the codes of the database triggers. None of these
  // values is a client type code, hence the 0 below.
  for (int32_t code : {INT32_MIN, -1, 0, 255, 8191, 8197, 16384, INT32_MAX}) {
    EXPECT_NO_THROW(IBTriggerTypeToStr(code));
    EXPECT_EQ(SQLTypeToFieldType(code), 0);
    for (int32_t type : {7, 8, 16, 27, 37, 261, code})
      EXPECT_NO_THROW(IBTypeToStr(type, code, code, code, code, code, code, code, true));
  }
  int nextPos = 7;
  // A start past the end finds nothing, while one far below the start reads from the beginning.
  EXPECT_EQ(ExtractQuotedLiteral("'a'", INT_MAX, nextPos), "");
  EXPECT_EQ(ExtractQuotedLiteral("'a'", INT_MIN, nextPos), "a");
}

}  // namespace
}  // namespace quaver
