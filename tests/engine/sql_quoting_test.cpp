/*
 * Checks how names, strings and raw bytes are written into SQL so that the server reads back the
 * same value. Identifiers are quoted only when their characters or the reserved words demand it,
 * strings get their quotes doubled, and bytes that cannot stand as text become hexadecimal
 * literals. Tab expansion is checked at the end.
 */
#include "engine/sql_quoting.h"

#include <gtest/gtest.h>

#include "engine/reserved_words.h"
#include "platform/rtl/string_list.h"

namespace quaver {
namespace {

// The engine's copy of the reserved words: sorted, without duplicates,
// searched without regard to case.
TStringList EngineReservedWords() {
  TStringList list;
  // Both settings come before the words are added, because a string list acts on Duplicates only
  // while it is sorted.
  list.SetSorted(true);
  list.Duplicates = TDuplicates::dupIgnore;
  BuildReservedWords(list);
  return list;
}

struct IdentifierCase {
  std::string name;
  // Without a value no dialect is known and names are quoted as for dialect 3. With 1 or 2 a name
  // is returned as it is, even "a b".
  std::optional<int> serverDialect;
  bool withKeyWords;
  std::string expected;
};

class Identifier : public testing::TestWithParam<IdentifierCase> {};

TEST_P(Identifier, QuotesWhenNeeded) {
  const IdentifierCase& c = GetParam();
  const TStringList keyWords = EngineReservedWords();
  EXPECT_EQ(FormatIdentifier(c.name, c.serverDialect, c.withKeyWords ? &keyWords : nullptr), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Identifier,
    testing::Values(IdentifierCase{"CUSTOMER2", std::nullopt, true, "CUSTOMER2"},
                    IdentifierCase{"customer2", std::nullopt, true, "\"customer2\""},
                    IdentifierCase{"2ND", std::nullopt, false, "\"2ND\""},
                    IdentifierCase{"_X", std::nullopt, false, "\"_X\""},
                    IdentifierCase{"A B", std::nullopt, false, "\"A B\""},
                    IdentifierCase{"\xC4" "BC", std::nullopt, false, "\"\xC4" "BC\""},
                    IdentifierCase{"RDB$RELATIONS", std::nullopt, true, "RDB$RELATIONS"},
                    IdentifierCase{"PCT%", std::nullopt, true, "PCT%"},
                    IdentifierCase{"ORDER", std::nullopt, true, "\"ORDER\""},
                    IdentifierCase{"ORDER", std::nullopt, false, "ORDER"},
                    IdentifierCase{"RDB$DB_KEY", std::nullopt, true, "\"RDB$DB_KEY\""},
                    IdentifierCase{"\"X\"", std::nullopt, false, "\"\"\"X\"\"\""},  // quoted again
                    IdentifierCase{"", std::nullopt, true, ""},
                    // A connected database of dialect 1 or 2 knows no quoted names.
                    IdentifierCase{"order", 1, true, "order"},
                    IdentifierCase{"a b", 2, true, "a b"},
                    IdentifierCase{"ORDER", 3, true, "\"ORDER\""},
                    IdentifierCase{"a b", 3, false, "\"a b\""}));

TEST(Identifier, EveryReservedWordIsQuoted) {
  const TStringList keyWords = EngineReservedWords();
  // The list ignores duplicates, so a word entered twice would leave the count short.
  ASSERT_EQ(keyWords.Count(), ReservedWordCount);
  for (const char* word : ReservedWords) EXPECT_EQ(FormatIdentifier(word, std::nullopt, &keyWords), QuoteIdentifier(word));
}

TEST(Identifier, TheKeyWordLookupIgnoresCase) {
  // The name is in capitals on purpose: "order" would be quoted for its small letters alone and
  // prove nothing about the lookup.
  TStringList keyWords;
  keyWords.Add("order");
  EXPECT_EQ(FormatIdentifier("ORDER", std::nullopt, &keyWords), "\"ORDER\"");
}

// Quotes whatever it is given. An empty name becomes a pair of quotes here, while FormatIdentifier
// leaves it empty.
TEST(QuoteIdentifier, DoublesInnerQuotes) {
  EXPECT_EQ(QuoteIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(QuoteIdentifier(""), "\"\"");
}

struct StringValueCase {
  std::string text;
  // With controlsToBlanks each control character becomes one blank, so CR LF gives two. A NUL
  // becomes a blank even without it. trimRight takes tabs and line breaks off the end as well as
  // blanks.
  bool controlsToBlanks, trimRight;
  std::string expected;
};

class StringValue : public testing::TestWithParam<StringValueCase> {};

TEST_P(StringValue, MakesALiteral) {
  const StringValueCase& c = GetParam();
  EXPECT_EQ(QuoteStringValue(c.text, c.controlsToBlanks, c.trimRight), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringValue,
                         testing::Values(StringValueCase{"O'Neil", false, false, "'O''Neil'"},
                                         StringValueCase{"   ", false, true, "''"},
                                         StringValueCase{"a\tb\r\n", false, false, "'a\tb\r\n'"},
                                         StringValueCase{"a\tb\r\n", true, false, "'a b  '"},
                                         StringValueCase{std::string("a\0b", 3), false, false, "'a b'"},
                                         StringValueCase{"ab \t\n", false, true, "'ab'"},
                                         StringValueCase{"", false, false, "''"}));

// Bytes are quoted as they are when the character set accepts them, and otherwise written in
// hexadecimal: F6 cannot occur in UTF-8, so the five bytes 47 72 F6 DF 65 become X'4772F6DF65'.
// The single-byte WIN1252 and ISO8859_1 take even bytes without a character. For SJIS_0208 and the
// alias LATIN1 only ASCII is quoted. A NUL forces hexadecimal even under NONE.
struct NoneTextCase {
  std::string bytes;
  std::string charSet;
  std::string expected;
};

class NoneText : public testing::TestWithParam<NoneTextCase> {};

TEST_P(NoneText, QuotedWhereTheServerTakesTheBytesAsText) {
  const NoneTextCase& c = GetParam();
  EXPECT_EQ(NoneTextLiteral(c.bytes, c.charSet), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoneText,
    testing::Values(NoneTextCase{"Gr\xC3\xB6\xC3\x9F" "e", "UTF8", "'Gr\xC3\xB6\xC3\x9F" "e'"},
                    NoneTextCase{"Gr\xF6\xDF" "e", "UTF8", "X'4772F6DF65'"},
                    NoneTextCase{"\xED\xA0\x80", "UTF8", "X'EDA080'"},  // a surrogate
                    NoneTextCase{"\xF0\x9F\x98\x80", "UNICODE_FSS", "'\xF0\x9F\x98\x80'"},
                    NoneTextCase{"it's \xF6", "WIN1252", "'it''s \xF6'"},
                    NoneTextCase{"\x81\x8D", "win1252", "'\x81\x8D'"},  // no characters, yet taken
                    NoneTextCase{"\x80\xF6", "ISO8859_1", "'\x80\xF6'"},
                    NoneTextCase{"\xF6", "ASCII", "X'F6'"},
                    NoneTextCase{"\x82\xA0", "SJIS_0208", "X'82A0'"},
                    NoneTextCase{"it's", "SJIS_0208", "'it''s'"},
                    NoneTextCase{"\xF6", "LATIN1", "X'F6'"},  // an alias
                    NoneTextCase{"\xFF\xC3", "NONE", "'\xFF\xC3'"},
                    NoneTextCase{"\xFF\xC3", "", "'\xFF\xC3'"},
                    NoneTextCase{std::string("a\0b", 3), "NONE", "X'610062'"},
                    NoneTextCase{"", "UTF8", "''"}));

// No character set is passed in, so any byte above 7F leads to hexadecimal, even in valid UTF-8
// such as C3 BC.
TEST(StoredName, QuotedOnlyWhenAscii) {
  EXPECT_EQ(StoredNameLiteral("/data/o'hare.txt"), "'/data/o''hare.txt'");
  EXPECT_EQ(StoredNameLiteral("m\xC3\xBC"), "X'6DC3BC'");
  EXPECT_EQ(StoredNameLiteral("m\xFC"), "X'6DFC'");
  EXPECT_EQ(StoredNameLiteral(""), "''");
}

// The width is a fixed number of blanks, not a tab stop: after "abc" a width of 4 still adds four.
// Zero or less removes the tab.
TEST(ExpandTabs, ReplacesEachTabByTheWidth) {
  EXPECT_EQ(ExpandTabs("a\tb", 4), "a    b");
  EXPECT_EQ(ExpandTabs("abc\tb", 4), "abc    b");
  EXPECT_EQ(ExpandTabs("\t\tx", 2), "    x");
  EXPECT_EQ(ExpandTabs("a\tb", 0), "ab");
  EXPECT_EQ(ExpandTabs("a\tb", -3), "ab");
}

}  // namespace
}  // namespace quaver
