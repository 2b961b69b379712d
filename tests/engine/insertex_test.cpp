// INSERTEX on text alone: the statement's parts, line splitting, the SQL of
// the import, the value each column gets, and reading lines of a file.
#include "engine/insertex.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/string_list.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

std::vector<std::string> Split(const std::string& line, const std::string& quote, const std::string& delimiters) {
  TStringList values;
  SplitCsvLine(line, quote, delimiters, values);
  return {values.begin(), values.end()};
}

TEST(InsertEx, SplitCsvLine) {
  using V = std::vector<std::string>;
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
  };
  for (const auto& c : cases) EXPECT_EQ(Split(c.Line, c.Quote, c.Delimiters), c.Values) << c.Line;
}

TEST(InsertEx, ParsesStatement) {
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
    EXPECT_EQ(parsed.Delimiters, c.Delimiters) << c.Text;
    EXPECT_EQ(parsed.QuoteChar, c.Quote) << c.Text;
    EXPECT_EQ(parsed.SkipLines, c.Skip) << c.Text;
  }
}

TEST(InsertEx, RefusesIncorrectStatements) {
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
  const TImportColumns listed = NewTableColumns(ColumnsFromText("A, \"b c\""), 5);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].Name, "b c");
  EXPECT_EQ(listed[1].Info->FieldLength, 255);
}

TEST(InsertEx, ValueOfEachColumn) {
  TStringList values;
  values.SetText("abcdef\r\n   \r\n\r\nx\r\n");
  const std::optional<TFieldInfo> varchar3 = TFieldInfo{ftVarCharType, 3};
  const std::optional<TFieldInfo> integer = TFieldInfo{8, 4};
  const std::optional<TFieldInfo> blob = TFieldInfo{ftBlobType, 8};
  EXPECT_EQ(ImportValue(values, 0, varchar3), "abc");
  EXPECT_EQ(ImportValue(values, 0, blob), "abcdef");
  EXPECT_EQ(ImportValue(values, 1, varchar3), "   ");
  EXPECT_EQ(ImportValue(values, 1, integer), std::nullopt);
  EXPECT_EQ(ImportValue(values, 1, std::nullopt), std::nullopt);
  EXPECT_EQ(ImportValue(values, 2, varchar3), std::nullopt);
  EXPECT_EQ(ImportValue(values, 3, integer), "x");
  EXPECT_EQ(ImportValue(values, 4, varchar3), std::nullopt);
}

TEST(InsertEx, ReadsLinesWithEveryLineEnd) {
  test::TempDir dir;
  const std::string path = dir.File("lines.csv");
  std::ofstream(path, std::ios::binary) << "one\r\ntwo\nthree\rfour\r\n\r\nsix";
  TCsvLineReader reader;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_FALSE(reader.LooksBinary());
  std::vector<std::string> lines;
  for (std::string line; reader.ReadLine(line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "six"}));

  const std::string binary = dir.File("data.bin");
  std::ofstream(binary, std::ios::binary) << std::string("PK\x03\x04\0\0\x08", 7);
  TCsvLineReader binaryReader;
  ASSERT_TRUE(binaryReader.Open(binary));
  EXPECT_TRUE(binaryReader.LooksBinary());
  EXPECT_FALSE(TCsvLineReader().Open(dir.File("missing.csv")));
}

}  // namespace
}  // namespace quaver
