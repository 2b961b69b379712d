/*
 * Feeds texts to the two setters of TMyStringList and compares the items that result. Both setters
 * run as parameterized suites over ListCase rows, a text and its expected items; the option rows
 * come from OptionTextCases. A separate test looks up parsed options by name.
 */
#include "engine/my_string_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/option_text_cases.h"

namespace quaver {
namespace {

using Items = std::vector<std::string>;

Items ItemsOf(const TStringList& list) { return Items(list.begin(), list.end()); }

class OptionText : public testing::TestWithParam<ListCase> {};

TEST_P(OptionText, SplitsIntoItems) {
  TMyStringList list;
  // The setter must replace the contents, so this item may not survive.
  list.Add("old item");
  list.SetOptionText(GetParam().text);
  EXPECT_EQ(ItemsOf(list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionText, testing::ValuesIn(OptionTextCases()));

TEST(OptionText, ValuesAreFoundByNameWithoutRegardToCase) {
  TMyStringList list;
  // The semicolon inside the quotes does not end the option, and its value is found without them.
  list.SetOptionText("Delimiter=\";\"; Header=1;Flag");
  EXPECT_EQ(list.Values("DELIMITER"), ";");
  EXPECT_EQ(list.Values("header"), "1");
  EXPECT_EQ(list.IndexOf("flag"), 2);
}

class QuotedCommaText : public testing::TestWithParam<ListCase> {};

TEST_P(QuotedCommaText, SplitsIntoItems) {
  TMyStringList list;
  list.SetQuotedCommaText(GetParam().text);
  EXPECT_EQ(ItemsOf(list), GetParam().expected);
}

// Blanks separate items as commas do. A leading comma gives an empty item, a trailing one does
// not, and an unclosed quote takes the rest.
INSTANTIATE_TEST_SUITE_P(Cases, QuotedCommaText,
                         testing::Values(ListCase{"a b,'c d',,e", {"a", "b", "c d", "", "e"}},
                                         ListCase{"'it''s'", {"it's"}},
                                         ListCase{"x'y", {"x'y"}},  // a quote inside an item is plain
                                         ListCase{"'unclosed, x", {"unclosed, x"}},
                                         ListCase{",a", {"", "a"}},
                                         ListCase{"a,", {"a"}},
                                         ListCase{" \t", {}},
                                         ListCase{"", {}}));

}  // namespace
}  // namespace quaver
