/*
 * Checks a string list that can be read and written as comma text, delimited text, lines or a
 * file, kept sorted, searched as name=value pairs, and given an object pointer per line. Two
 * helpers turn plain vectors into lists and back, so most tests build a list, change or convert
 * it, and compare all its items in order. Many rules depend on settings made earlier, above all
 * sorting and case sensitivity, so the order of the calls within a test matters.
 */
#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/exceptions.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

using namespace std::string_literals;

std::vector<std::string> Items(const TStringList& list) { return {list.begin(), list.end()}; }

// Adds in the given order to a list with default settings. Tests that need sorting switch it on
// afterwards, which also covers sorting a list that already has items.
TStringList ListOf(const std::vector<std::string>& items) {
  TStringList list;
  for (const auto& s : items) list.Add(s);
  return list;
}

// Each text is written and then read back. One empty item has to be written as a pair of quotes,
// because empty text reads as no items at all, while two empty items need just the comma. Blanks,
// control characters, commas and double quotes cause quoting; an apostrophe or a byte above ASCII
// doesn't.
TEST(StringList, CommaTextWritesTheQuotingRules) {
  struct Case {
    std::vector<std::string> items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a", "", "b"}, "a,,b"},
      {{"a", ""}, "a,"},
      {{"plain", "two words"}, "plain,\"two words\""},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"line\r\nbreak"}, "\"line\r\nbreak\""},
      {{"it's"}, "it's"},
      {{"\xE9t\xE9"}, "\xE9t\xE9"},
  };
  for (const Case& c : cases) {
    TStringList list = ListOf(c.items);
    EXPECT_EQ(list.CommaText(), c.text);
    TStringList back;
    back.SetCommaText(c.text);
    EXPECT_EQ(Items(back), c.items) << c.text;
  }
}

// Reading accepts more than writing produces. An unquoted blank separates items like a comma, an
// unclosed quote runs to the end, and text straight after a closing quote starts a new item. A
// final comma adds an empty item, so "a,," gives three, but "a, " with a blank after it gives one.
TEST(StringList, CommaTextReading) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"a b,c", {"a", "b", "c"}},
      {"  a ,  b  ", {"a", "b"}},
      {"\"a b\" , c", {"a b", "c"}},
      {"\"open", {"open"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"a,,", {"a", "", ""}},
      {",a", {"", "a"}},
      {"\"\"\"\"", {"\""}},
      {"a, ", {"a"}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetCommaText(c.text);
    EXPECT_EQ(Items(list), c.items) << c.text;
  }
}

// What needs quoting depends on the settings: with ';' and an apostrophe, "it's" is quoted and its
// apostrophe doubled, while "x,y" stays bare.
TEST(StringList, DelimitedTextUsesItsOwnDelimiterAndQuote) {
  TStringList list = ListOf({"a;b", "c d", "it's", "x,y"});
  list.Delimiter = ';';
  list.QuoteChar = '\'';
  EXPECT_EQ(list.DelimitedText(), "'a;b';'c d';'it''s';x,y");
  TStringList back;
  back.Delimiter = ';';
  back.QuoteChar = '\'';
  back.SetDelimitedText(list.DelimitedText());
  EXPECT_EQ(Items(back), Items(list));
  // CommaText keeps to the comma and the double quote, whatever Delimiter and QuoteChar say.
  EXPECT_EQ(list.CommaText(), "a;b,\"c d\",it's,\"x,y\"");
}

// A break ends a line rather than starting one, so "a\r\nb\r\n" holds two items. CR LF counts as
// one break, but LF CR as two, with an empty line between them. The s suffix keeps the text after
// the zero byte, where a plain literal would be cut.
TEST(StringList, TextSplitsAtCrLfAndCrLf) {
  struct Case {
    std::string text;
    std::vector<std::string> items;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"nul\0inside"s, {"nul\0inside"s}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(Items(list), c.items);
  }
  // Writing puts CR LF after every line, the last one included.
  EXPECT_EQ(ListOf({"a", "", "b"}).Text(), "a\r\n\r\nb\r\n");
  EXPECT_EQ(TStringList().Text(), "");
}

TEST(StringList, SortedListsKeepAsciiCaseInsensitiveOrder) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"beta", "_under", "Alpha", "gamma", "alpha2", "Zed", "\xE9"}) list.Add(s);
  // '_' sorts after the letters because they compare as upper case.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Alpha", "alpha2", "beta", "gamma", "Zed", "_under", "\xE9"}));
  int index = -1;
  EXPECT_TRUE(list.Find("GAMMA", index));
  EXPECT_EQ(index, 3);
  // On a miss, Find still sets the index, to the place where the text would go: "c" belongs before
  // "gamma", which is at 3.
  EXPECT_FALSE(list.Find("c", index));
  EXPECT_EQ(index, 3);
  EXPECT_EQ(list.IndexOf("ZED"), 4);
  EXPECT_EQ(list.IndexOf("nothing"), -1);
}

// Items that are equal without regard to case keep their earlier order, so "b", "B", "a", "A"
// becomes "a", "A", "b", "B". Turning case sensitivity on sorts again at once, by byte value, with
// capitals first.
TEST(StringList, SettingSortedSortsAndCaseSensitivityResorts) {
  TStringList list = ListOf({"b", "B", "a", "A"});
  int tag = 7;
  list.SetObjects(2, &tag);
  list.SetSorted(true);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "A", "b", "B"}));
  // The object was set on "a" at index 2 and has moved to index 0 with it.
  EXPECT_EQ(list.Objects(0), &tag);
  list.SetCaseSensitive(true);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "B", "a", "b"}));
  EXPECT_EQ(list.IndexOf("b"), 3);
}

TEST(StringList, DuplicatesPolicyOfSortedLists) {
  TStringList ignore;
  ignore.SetSorted(true);
  EXPECT_EQ(ignore.Add("x"), 0);
  EXPECT_EQ(ignore.Add("a"), 0);
  // The default policy drops the duplicate and returns the index of the item already there: "x"
  // moved to 1 when "a" went in before it.
  EXPECT_EQ(ignore.Add("X"), 1);
  EXPECT_EQ(ignore.Count(), 2);

  TStringList accept;
  accept.SetSorted(true);
  accept.Duplicates = TDuplicates::dupAccept;
  accept.SetCommaText("b,a,B,a");
  EXPECT_EQ(accept.Count(), 4);
  EXPECT_EQ(accept[0], "a");
  EXPECT_EQ(accept[1], "a");

  TStringList error;
  error.SetSorted(true);
  error.Duplicates = TDuplicates::dupError;
  error.Add("one");
  try {
    error.Add("ONE");
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }
  EXPECT_EQ(error.Count(), 1);

  // The policy has no effect on an unsorted list, even when it is set to raise an error.
  TStringList unsorted;
  unsorted.Duplicates = TDuplicates::dupError;
  unsorted.Add("same");
  unsorted.Add("same");
  EXPECT_EQ(unsorted.Count(), 2);
}

// In a sorted list the order decides the position, so calls that name one are refused and leave
// the items as they were.
TEST(StringList, SortedListsRefusePositionalChanges) {
  TStringList list = ListOf({"b", "a"});
  list.SetSorted(true);
  EXPECT_THROW(list.Insert(0, "z"), EStringListError);
  EXPECT_THROW(list.SetStrings(0, "z"), EStringListError);
  EXPECT_THROW(list.Move(0, 1), EStringListError);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringList, IndexErrors) {
  TStringList list = ListOf({"a"});
  struct Case {
    std::function<void()> action;
    const char* message;
  } cases[] = {
      {[&] { (void)list[1]; }, "List index out of bounds (1)"},
      {[&] { (void)list[-1]; }, "List index out of bounds (-1)"},
      {[&] { list.Delete(5); }, "List index out of bounds (5)"},
      {[&] { list.Insert(2, "x"); }, "List index out of bounds (2)"},
      {[&] { list.Objects(1); }, "List index out of bounds (1)"},
      {[&] { list.Exchange(0, 1); }, "List index out of bounds (1)"},
      {[&] { list.Names(3); }, "List index out of bounds (3)"},
  };
  for (const Case& c : cases) {
    try {
      c.action();
      // ADD_FAILURE records the failure and lets the loop go on, where FAIL would leave the test
      // at the first case.
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const EStringListError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // An index equal to the count is allowed for Insert and appends; 2 was refused above because the
  // list had one item.
  list.Insert(1, "end");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "end"}));
}

// A line splits at its first '=', so "Path=a=b" has the value "a=b". A line without one has an
// empty name, and Values gives the same empty text for a missing name and an empty value.
TEST(StringList, NamesAndValues) {
  TStringList list = ListOf({"Host=localhost", "Port=3050", "novalue", "Path=a=b", "empty="});
  EXPECT_EQ(list.Names(0), "Host");
  EXPECT_EQ(list.Names(2), "");
  EXPECT_EQ(list.Values("HOST"), "localhost");
  EXPECT_EQ(list.Values("path"), "a=b");
  EXPECT_EQ(list.Values("empty"), "");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.Values("novalue"), "");
  EXPECT_EQ(list.ValueFromIndex(3), "a=b");
  EXPECT_EQ(list.ValueFromIndex(2), "");
  EXPECT_EQ(list.IndexOfName("port"), 1);

  // The whole line is rewritten, so the name takes the caller's spelling: "Port" becomes "port".
  list.SetValues("port", "3051");
  EXPECT_EQ(list[1], "port=3051");
  list.SetValues("User", "SYSDBA");
  EXPECT_EQ(list[list.Count() - 1], "User=SYSDBA");
  // Setting an empty value removes the line. Five lines plus User less Host make five again.
  list.SetValues("Host", "");
  EXPECT_EQ(list.IndexOfName("Host"), -1);
  EXPECT_EQ(list.Count(), 5);

  list.SetCaseSensitive(true);
  EXPECT_EQ(list.Values("user"), "");
  EXPECT_EQ(list.Values("User"), "SYSDBA");
}

// SetValues works on a sorted list although SetStrings is refused there, and setting "m" again
// replaces its line instead of adding a second.
TEST(StringList, ValuesKeepSortedListsInOrder) {
  TStringList list;
  list.SetSorted(true);
  list.SetValues("m", "1");
  list.SetValues("a", "2");
  list.SetValues("m", "3");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a=2", "m=3"}));
}

// The quotes go around the whole line, name included, so blanks, quotes and commas in a value come
// back unchanged.
TEST(StringList, ValuesSurviveACommaTextRoundTrip) {
  TStringList list;
  list.SetValues("name", "two words");
  list.SetValues("quote", "say \"x\"");
  list.SetValues("list", "a,b");
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_EQ(back.Values("name"), "two words");
  EXPECT_EQ(back.Values("quote"), "say \"x\"");
  EXPECT_EQ(back.Values("list"), "a,b");
}

// Exchange gives two, one, three; Move from 0 to 2 then gives one, three, two, each line keeping
// its pointer. The objects are local variables, so the list must not free them.
TEST(StringList, ObjectsFollowTheirLines) {
  int one = 1, two = 2;
  TStringList list;
  list.AddObject("one", &one);
  list.AddObject("two", &two);
  list.Add("three");
  list.Exchange(0, 1);
  EXPECT_EQ(list.Objects(0), &two);
  list.Move(0, 2);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(list.Objects(2), &two);
  EXPECT_EQ(list.IndexOfObject(&one), 0);
  list.Delete(0);
  EXPECT_EQ(list.IndexOfObject(&one), -1);
  EXPECT_EQ(list.Objects(0), nullptr);

  TStringList copy;
  copy.Assign(list);
  EXPECT_EQ(copy.Objects(1), &two);
  // Adding a list to itself must double it once and not run on over the lines it has just added.
  copy.AddStrings(copy);
  EXPECT_EQ(Items(copy), (std::vector<std::string>{"three", "two", "three", "two"}));
}

TEST(StringList, FilesAreBytes) {
  test::TempDir dir;
  const std::string path = dir.File("lines.txt");
  TStringList list = ListOf({"first", "\xE9\xFF", ""});
  // The last item is empty, so the file ends with two line breaks, and the bytes above ASCII are
  // written unchanged.
  list.SaveToFile(path);
  EXPECT_EQ(test::ReadFile(path), "first\r\n\xE9\xFF\r\n\r\n");
  test::WriteFile(path, "x\ny\r\nz");
  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(Items(back), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_THROW(back.LoadFromFile(dir.File("missing.txt")), EFOpenError);
  EXPECT_THROW(list.SaveToFile(dir.File("no/such/dir.txt")), EFCreateError);
}

}  // namespace
}  // namespace quaver
