#include "engine/my_string_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace quaver {
namespace {

using Items = std::vector<std::string>;

Items ItemsOf(const TStringList& list) { return Items(list.begin(), list.end()); }

struct ListCase {
  std::string text;
  Items expected;
};

class OptionText : public testing::TestWithParam<ListCase> {};

TEST_P(OptionText, SplitsIntoItems) {
  TMyStringList list;
  list.Add("old item");
  list.SetOptionText(GetParam().text);
  EXPECT_EQ(ItemsOf(list), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionText,
    testing::Values(ListCase{"a=1; b=2", {"a=1", "b=2"}},
                    ListCase{"x ;", {"x "}},                    // a blank before ";" stays
                    ListCase{"a;;b", {"a", "", "b"}},
                    ListCase{"a; ;b", {"a", "", "b"}},
                    ListCase{";a", {"", "a"}},
                    ListCase{"a;", {"a"}},
                    ListCase{"a\r\n;b", {"a", "b"}},           // a line break then ";": no empty item
                    ListCase{"a;\n;b", {"a", "", "b"}},
                    ListCase{"a\tb c", {"a", "b c"}},          // a tab splits, a blank does not
                    ListCase{"p=\"c:\\a;b\"", {"p=c:\\a;b"}},
                    ListCase{"q=\"say \"\"hi\"\"\"", {"q=say \"hi\""}},
                    ListCase{"n=\"a\r\nb\";c", {"n=a\r\nb", "c"}},
                    ListCase{"x=\"1\"2 3", {"x=12 3"}},
                    ListCase{"u=\"unclosed;x", {"u=unclosed;x"}},
                    ListCase{"  \t\r\n ", {}},
                    ListCase{"", {}},
                    ListCase{std::string("a;b\0c;d", 7), {"a", "b"}},  // NUL ends the text
                    ListCase{"\xE9t\xE9=\xFF", {"\xE9t\xE9=\xFF"}}));

TEST(OptionText, ValuesAreFoundByNameWithoutRegardToCase) {
  TMyStringList list;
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
