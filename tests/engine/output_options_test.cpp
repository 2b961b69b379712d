#include <gtest/gtest.h>

#include "engine/my_string_list.h"
#include "engine/output_rows.h"

namespace quaver {
namespace {

// The items of an OUTPUT command as the engine splits them.
bool Parse(const std::string& text, TOutputOptions& options, std::string& error) {
  TMyStringList list;
  list.SetQuotedCommaText(text);
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list[i]);
  return ParseOutputOptions(items, options, error);
}

TOutputOptions Parsed(const std::string& text) {
  TOutputOptions options;
  std::string error;
  EXPECT_TRUE(Parse(text, options, error)) << text;
  return options;
}

TEST(OutputOptions, TextRowOptions) {
  const TOutputOptions o = Parsed("'/tmp/out put.txt' delimiter #59 NULLS quotechar \" FIELDNAMES "
                                  "DateFormat 'dd.mm.yyyy' TIMEFORMAT hh:nn DECIMALSEPARATOR , NOTRIM");
  EXPECT_EQ(o.FileName, "/tmp/out put.txt");
  EXPECT_EQ(o.Delimiter, ';');
  EXPECT_TRUE(o.Nulls);
  EXPECT_TRUE(o.NoTrim);
  EXPECT_EQ(o.QuoteChar, '"');
  EXPECT_FALSE(o.OmitFieldNames);
  EXPECT_EQ(o.DateFormat, "dd.mm.yyyy");
  EXPECT_EQ(o.TimeFormat, "hh:nn");
  EXPECT_EQ(o.Mode, omText);

  const TOutputOptions plain = Parsed("out.txt");
  EXPECT_EQ(plain.Delimiter, 0);
  EXPECT_TRUE(plain.OmitFieldNames);
  EXPECT_FALSE(plain.Nulls);
  EXPECT_EQ(plain.CommitAfter, 500);
  EXPECT_EQ(Parsed("out.txt DELIMITER #9").Delimiter, '\t');
  EXPECT_EQ(Parsed("out.txt DELIMITER $44").Delimiter, ',');
  EXPECT_EQ(Parsed("out.txt DELIMITER |").Delimiter, '|');
}

TEST(OutputOptions, OptionWithoutValueIsAbsent) {
  const TOutputOptions o = Parsed("out.txt NULLS DELIMITER");
  EXPECT_EQ(o.Delimiter, 0);
  EXPECT_TRUE(o.Nulls);
  EXPECT_EQ(Parsed("out.txt QUOTECHAR").QuoteChar, 0);
  EXPECT_EQ(Parsed("out.txt DATEFORMAT").DateFormat, "");
  const TOutputOptions into = Parsed("out.sql ASINSERT INTO");
  EXPECT_EQ(into.Mode, omInsert);
  EXPECT_EQ(into.Target, "");
  EXPECT_EQ(Parsed("out.sql ASINSERT COMMIT AFTER").CommitAfter, 500);
}

TEST(OutputOptions, StatementModes) {
  const struct {
    const char* text;
    TOutputMode mode;
    const char* target;
    int commitAfter;
  } cases[] = {
      {"o.sql ASINSERT INTO T", omInsert, "T", 500},
      {"o.sql ASUPDATEORINSERT INTO T", omUpdateOrInsert, "T", 500},
      {"o.sql AS UPDATE OR INSERT INTO \"T\"", omUpdateOrInsert, "\"T\"", 500},
      {"o.sql AS INSERT COMMIT AFTER 2", omInsert, "", 2},
      {"o.sql AS REINSERT INTO T", omReinsert, "T", 500},
      {"o.sql AS EXECUTE PROCEDURE P INTO T", omExecuteProcedure, "P", 500},
      {"o.sql AS INSERT COMMIT AFTER 0", omInsert, "", 0},
      {"o.sql AS INSERT COMMIT AFTER -3", omInsert, "", -3},
      {"o.sql AS INSERT COMMIT AFTER many", omInsert, "", 500},
      {"o.sql INTO T COMMIT AFTER 2", omText, "", 500},
      {"o.sql ASINSERT AS", omInsert, "", 500},
  };
  for (const auto& c : cases) {
    const TOutputOptions o = Parsed(c.text);
    EXPECT_EQ(o.Mode, c.mode) << c.text;
    EXPECT_EQ(o.Target, c.target) << c.text;
    EXPECT_EQ(o.CommitAfter, c.commitAfter) << c.text;
  }
}

TEST(OutputOptions, UpdateWithoutOrInsertIsRefused) {
  for (const char* text : {"o.sql AS UPDATE INSERT", "o.sql AS UPDATE OR", "o.sql OR AS UPDATE INSERT"}) {
    TOutputOptions options;
    std::string error;
    EXPECT_FALSE(Parse(text, options, error)) << text;
    EXPECT_EQ(error, "UPDATE OR INSERT expected");
  }
}

}  // namespace
}  // namespace quaver
