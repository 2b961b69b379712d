// INSERTEX on text alone: the statement's parts, line splitting, the SQL of
// the import, the value each column gets, and reading lines of a file.
#include "engine/insertex.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "engine/script_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

// Leaves out the last argument of SplitCsvLine, so these cases run with its default for UTF-8;
// DelimitersAndQuotesAreCharacters passes it explicitly.
std::vector<std::string> Split(const std::string& line, const std::string& quote, const std::string& delimiters) {
  TStringList values;
  SplitCsvLine(line, quote, delimiters, values);
  return {values.begin(), values.end()};
}

TEST(InsertEx, SplitCsvLine) {
  using V = std::vector<std::string>;
  // An empty line has no values, yet a trailing delimiter adds an empty one: "a,b," gives three.
  // In x"y,z the quote hides the comma, but the value does not begin with it and so keeps it.
  const struct {
    const char* Line;
    const char* Quote;
    const char* Delimiters;
    V Values;
  } cases[] = {
      {"", "\"", ",", {}},
      {"a,b,c", "", ",", {"a", "b", "c"}},
      {"a,b,", "", ",", {"a", "b", ""}},
      {" a , b ", "", ",", {" a ", " b "}},
      {"\"x,y\",z", "\"", ",", {"x,y", "z"}},
      {"\"x,y\",z", "", ",", {"\"x", "y\"", "z"}},
      {"  \"q\"  ,2", "\"", ",", {"q", "2"}},
      {"\"say \"\"hi\"\"\";1", "\"", ";", {"say \"hi\"", "1"}},
      {"a;b,c", "", ";,", {"a", "b", "c"}},
      {"a\tb", "", "\t", {"a", "b"}},
      {"'it''s'|x", "'", "|", {"it's", "x"}},
      {"x\"y,z", "\"", ",", {"x\"y,z"}},
      // A blank or TAB as the quote flips the quoted state and never dequotes.
      {" a  b , x , 1 ", " ", ",", {" a  b ", " x ", " 1 "}},
      {"\ta\t,b,\t\t", "\t", ",", {"\ta\t", "b", "\t\t"}},
      {"a b\tc d\te", " ", "\t", {"a b\tc d", "e"}},
      {"a\tb c\td e", "\t", " ", {"a\tb c\td", "e"}},
      {"a b  c", " ", " ", {"a", "b", "", "c"}},
      {"x,,y", " ", ",", {"x", "", "y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.Line, c.Quote, c.Delimiters), c.Values) << c.Line;
}

// The splitting rule as written: outside quotes a delimiter ends the value,
// a quote character flips the quoted state, and a value whose trimmed text
// begins with the quote is that text dequoted, any other value stays whole.
std::vector<std::string> SplitByRule(const std::string& line, const std::string& quote, const std::string& delimiters) {
  std::vector<std::string> values;
  // Without this early return the final end() would push one empty value for an empty line.
  if (line.empty()) return values;
  bool inQuote = false;
  std::string acc;
  auto end = [&] {
    const std::string trimmed = Trim(acc);
    // Trimming removes blanks and TABs, so a blank or TAB used as the quote can never be the first
    // character here.
    const bool quoted = !quote.empty() && !trimmed.empty() && trimmed[0] == quote[0];
    // An unquoted value is stored as read, with its outer blanks; only a quoted one loses the
    // blanks around its quotes.
    values.push_back(quoted ? DequoteString(trimmed, quote[0]) : acc);
    acc.clear();
  };
  for (char c : line) {
    // The delimiter is tested before the quote. When one character is both, it splits and never
    // opens a quoted state: "a b  c" with a blank for both gives a, b, an empty value and c.
    if (!inQuote && delimiters.find(c) != std::string::npos) {
      end();
      continue;
    }
    // A doubled quote flips the state twice, so "say ""hi""" stays quoted to its end without a
    // special case.
    if (!quote.empty() && c == quote[0]) inQuote = !inQuote;
    // The quote itself is kept in the value, because end() needs it to recognise and dequote the
    // text.
    acc += c;
  }
  // The last value has no delimiter behind it and must be closed here.
  end();
  return values;
}

TEST(InsertEx, SplitCsvLineFollowsTheRuleForAnyQuoteAndDelimiter) {
  // A fixed seed, with plain remainders instead of a distribution, gives the same lines on each
  // platform, so a failing round can be repeated.
  std::mt19937 random(1110);
  const char* const quotes[] = {"", " ", "\t", "\"", "'", ",", ";"};
  const char* const delimiters[] = {",", "\t", " ", ";,", "\"", " \t"};
  // Holds each character used as a quote or delimiter above, plus two plain letters; a new quote
  // or delimiter must be added here too, or it would never occur in a line.
  const std::string letters = "ab \t,;\"'";
  for (int round = 0; round < 600; ++round) {
    std::string line(random() % 14, ' ');
    for (char& c : line) c = letters[random() % letters.size()];
    // The divisors 7 and 6 are the sizes of the two arrays and must change with them.
    const std::string quote = quotes[random() % 7], delimiter = delimiters[random() % 6];
    EXPECT_EQ(Split(line, quote, delimiter), SplitByRule(line, quote, delimiter.empty() ? "," : delimiter))
        << "[" << line << "] quote [" << quote << "] delimiters [" << delimiter << "]";
  }
}

// In UTF-8 text a delimiter or quote of several bytes is one character;
// other text is split at single bytes.
TEST(InsertEx, DelimitersAndQuotesAreCharacters) {
  using V = std::vector<std::string>;
  // The section sign, pound sign and broken bar share the lead byte C2 in UTF-8, so splitting at
  // single bytes would tear the pound sign apart. Literals such as "\xA3" "5" are written in two
  // pieces because a hex escape swallows any hex digits that follow it.
  const struct {
    const char* Line;
    const char* Quote;
    const char* Delimiters;
    bool Utf8;
    V Values;
  } cases[] = {
      {"1\xC2\xA7\xC2\xA3" "5\xC2\xA7x", "", "\xC2\xA7", true, {"1", "\xC2\xA3" "5", "x"}},
      {"1\xA7\xA3" "5\xA7x", "", "\xA7", false, {"1", "\xA3" "5", "x"}},
      {"\xC2\xA6" "a\xC2\xA7" "b\xC2\xA6\xC2\xA7" "c", "\xC2\xA6", "\xC2\xA7", true, {"a\xC2\xA7" "b", "c"}},
      {" \xC2\xA6x\xC2\xA6\xC2\xA6y\xC2\xA6 ,z", "\xC2\xA6", ",", true, {"x\xC2\xA6y", "z"}},
      {"a;b,c", "", ";,", true, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    TStringList values;
    SplitCsvLine(c.Line, c.Quote, c.Delimiters, values, c.Utf8);
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), c.Values) << c.Line;
  }
}

TEST(InsertEx, ParsesStatement) {
  // The column list is kept as written, quotes included, while the file name is dequoted.
  // Character codes are decimal after # and hexadecimal after $: $27 is 39, the apostrophe.
  // DELIMITER and QUOTECHAR may come in either order, and options left out stay empty or 0.
  const struct {
    const char* Text;
    const char* Columns;
    const char* File;
    const char* Delimiters;
    const char* Quote;
    int Skip;
  } cases[] = {
      {"INSERTEX INTO T FROM CSV 'a.csv' ", "", "a.csv", "", "", 0},
      {"insertex into T (A, \"b c\") from csv 'd''s.csv' skip 2 ", "A, \"b c\"", "d's.csv", "", "", 2},
      {"INSERTEX INTO \"My T\"(X) FROM CSV '/tmp/x' DELIMITER #9 QUOTECHAR '\"'", "X", "/tmp/x", "\t", "\"", 0},
      {"INSERTEX INTO T FROM CSV 'f' QUOTECHAR $27 DELIMITER ';,' SKIP 1", "", "f", ";,", "'", 1},
      {"INSERTEX INTO T FROM CSV 'f' DELIMITER $09", "", "f", "\t", "", 0},
  };
  for (const auto& c : cases) {
    TInsertExStatement parsed;
    ASSERT_TRUE(ParseInsertEx(c.Text, parsed)) << c.Text;
    EXPECT_EQ(parsed.ColumnsText, c.Columns) << c.Text;
    EXPECT_EQ(parsed.FileName, c.File) << c.Text;
    EXPECT_EQ(parsed.Delimiters.Text, c.Delimiters) << c.Text;
    EXPECT_EQ(parsed.QuoteChar.Text, c.Quote) << c.Text;
    EXPECT_EQ(parsed.SkipLines, c.Skip) << c.Text;
  }
}

TEST(InsertEx, RefusesIncorrectStatements) {
  // In turn: no INTO, no CSV, an unquoted file name, no FROM CSV, and a character code above 255,
  // the largest a byte holds.
  for (const char* text : {"INSERTEX T FROM CSV 'a'", "INSERTEX INTO T FROM 'a'", "INSERTEX INTO T FROM CSV a.csv",
                           "INSERTEX INTO T(A) 'a'", "INSERTEX INTO T FROM CSV 'a' DELIMITER #300"}) {
    TInsertExStatement parsed;
    EXPECT_FALSE(ParseInsertEx(text, parsed)) << text;
  }
}

TEST(InsertEx, TableAndInsertText) {
  const TImportColumns columns = NewTableColumns({}, 3);
  EXPECT_EQ(CreateTableSQL("T", columns),
            "CREATE TABLE T (\r\n    f_1 VARCHAR(255),\r\n    f_2 VARCHAR(255),\r\n    f_3 VARCHAR(255))");
  EXPECT_EQ(InsertSQL("T", columns), "INSERT INTO T (f_1,f_2,f_3) VALUES (:f_1,:f_2,:f_3)");
  // A given column list decides the number of columns: two names stay two although the count
  // passed is 5. The count matters when the list is empty, as in the call with 3.
  const TImportColumns listed = NewTableColumns(ColumnsFromText("A, \"b c\""), 5);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].Name, "b c");
  EXPECT_EQ(listed[1].Info->FieldLength, 255);
}

TEST(InsertEx, ValueOfEachColumn) {
  TStringList values;
  // Each line becomes one value: 0 is "abcdef", 1 three blanks, 2 empty, 3 "x". Index 4 lies past
  // the end, like a row with too few values, and must give null instead of raising.
  values.SetText("abcdef\r\n   \r\n\r\nx\r\n");
  const std::optional<TFieldInfo> varchar3 = TFieldInfo{ftVarCharType, 3};
  const std::optional<TFieldInfo> integer = TFieldInfo{8, 4};
  const std::optional<TFieldInfo> blob = TFieldInfo{ftBlobType, 8};
  EXPECT_EQ(ImportValue(values, 0, varchar3), "abc");
  EXPECT_EQ(ImportValue(values, 0, blob), "abcdef");
  EXPECT_EQ(ImportValue(values, 1, varchar3), "   ");
  // Blanks are data for a VARCHAR but null for a number or a column without field information. "x"
  // for the integer column passes through unchecked.
  EXPECT_EQ(ImportValue(values, 1, integer), std::nullopt);
  EXPECT_EQ(ImportValue(values, 1, std::nullopt), std::nullopt);
  EXPECT_EQ(ImportValue(values, 2, varchar3), std::nullopt);
  EXPECT_EQ(ImportValue(values, 3, integer), "x");
  EXPECT_EQ(ImportValue(values, 4, varchar3), std::nullopt);
}

TEST(InsertEx, ReadsLinesWithEveryLineEnd) {
  test::TempDir dir;
  const std::string path = dir.File("lines.csv");
  // Binary mode keeps the line ends exactly as written. The unnamed stream closes at the end of
  // the statement, so the bytes are on file before the reader opens it.
  std::ofstream(path, std::ios::binary) << "one\r\ntwo\nthree\rfour\r\n\r\nsix";
  TCsvLineReader reader;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_FALSE(reader.LooksBinary());
  std::vector<std::string> lines;
  for (std::string line; reader.ReadLine(line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "six"}));

  const std::string binary = dir.File("data.bin");
  // The length is given because the data holds zero bytes; built from the bare literal, the string
  // would stop at the first one.
  std::ofstream(binary, std::ios::binary) << std::string("PK\x03\x04\0\0\x08", 7);
  TCsvLineReader binaryReader;
  ASSERT_TRUE(binaryReader.Open(binary));
  EXPECT_TRUE(binaryReader.LooksBinary());
  EXPECT_FALSE(TCsvLineReader().Open(dir.File("missing.csv")));
}

// A quoted value runs on across line ends of every kind, which stay in it;
// without a quote character a row is a line.
TEST(InsertEx, RowsRunOnInsideQuotes) {
  test::TempDir dir;
  const std::string path = dir.File("rows.csv");
  std::ofstream(path, std::ios::binary) << "1,\"a\r\nb\",c\r\n2,\"x\ry\"\n3, \"\n\n\" ,z\r\n4,x\"y,5\n6,\"open\r\n7,q\r\n";
  const struct Row {
    std::string Text;
    std::vector<std::string> Values;
    bool Open;
    bool operator==(const Row&) const = default;
  } quoted[] = {
      {"1,\"a\r\nb\",c", {"1", "a\r\nb", "c"}, false},
      {"2,\"x\ry\"", {"2", "x\ry"}, false},
      {"3, \"\n\n\" ,z", {"3", "\n\n", "z"}, false},
      {"4,x\"y,5", {"4", "x\"y,5"}, false},
      {"6,\"open\r\n7,q", {"6", "open\r\n7,q"}, true},
  };
  // Each call opens the file anew, so both passes start at its first byte. The open-quote flag is
  // read straight after each row because it describes the row just read.
  auto rows = [&](const std::string& quote) {
    TCsvLineReader reader;
    EXPECT_TRUE(reader.Open(path));
    TCsvSplitter splitter(quote, ",", false);
    std::vector<Row> result;
    std::string text;
    for (TStringList values; reader.ReadRow(splitter, text, values);)
      result.push_back({text, {values.begin(), values.end()}, splitter.QuoteLeftOpen()});
    return result;
  };
  EXPECT_EQ(rows("\""), std::vector<Row>(std::begin(quoted), std::end(quoted)));
  const std::vector<Row> lines = rows("");
  // Without a quote each line end closes a row; the row with index 5 is the empty line between the
  // two line feeds of the third record.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], (Row{"1,\"a", {"1", "\"a"}, false}));
  EXPECT_EQ(lines[5], (Row{"", {}, false}));
}

// The test looks at the whole file, a character cut by a chunk's end
// included, and leaves the reading where it was.
TEST(InsertEx, TellsWhetherTheRestOfTheFileIsUtf8) {
  test::TempDir dir;
  // The two bytes "x\n", 65533 letters and the lead byte C2 make 65536, so A7 starts the next
  // chunk. Another chunk size needs another padding.
  const std::string padding(65533, 'a');  // the first chunk ends inside the section sign
  const struct {
    std::string Bytes;
    bool Utf8;
  } cases[] = {
      {"x\n" + padding + "\xC2\xA7\n", true},
      {"x\n" + padding + "\xC2", false},
      {"x\n\xA7\n", false},
      {"x\n", true},
  };
  for (const auto& c : cases) {
    const std::string path = dir.File("text.csv");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.Bytes;
    TCsvLineReader reader;
    ASSERT_TRUE(reader.Open(path));
    // The size names the case in a failure, as the bytes themselves could run to 64 KB; the four
    // sizes differ.
    EXPECT_EQ(reader.RestIsUtf8(), c.Utf8) << c.Bytes.size();
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(line, "x");
  }
}

}  // namespace
}  // namespace quaver
