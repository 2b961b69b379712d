// INSERTEX on the engine: the rows it reports while it imports, a large
// file that crosses the intermediate commits, and the text a file is read
// as.
#include <gtest/gtest.h>

#include "engine/script_engine.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

class CsvImportTest : public FbFixture {
 protected:
  // Runs the script on a fresh engine; the progress values and the error
  // messages are kept.
  void Run(const std::string& script) { Run(script, Database); }
  void Run(const std::string& script, TpFIBDatabase& database) {
    TpFIBScript engine;
    engine.SetDatabase(&database);
    engine.OnProgressUpdate = [this](TpFIBScript&, TScriptStatement&, int rows) { Progress.push_back(rows); };
    engine.OnError = [this](TpFIBScript&, EScriptError& e) { Errors.push_back(e.Message()); };
    engine.ScriptText.SetText(script);
    engine.Execute();
  }

  std::vector<int> Progress;
  std::vector<std::string> Errors;
};

TEST_F(CsvImportTest, LargeFileCrossesTheIntermediateCommits) {
  std::string csv;
  for (int i = 1; i <= 1201; ++i) csv += std::to_string(i) + ",row " + std::to_string(i) + "\r\n";
  WriteFile(Dir.File("big.csv"), csv);
  Run("INSERTEX INTO BIG FROM CSV '" + Dir.File("big.csv") + "';\n");
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  ASSERT_EQ(Progress.size(), 1201u);
  EXPECT_EQ(Progress.front(), 1);
  EXPECT_EQ(Progress.back(), 1201);
  if (!Database.Connected()) Database.Open();
  Transaction.StartTransaction();
  EXPECT_EQ(QueryValue("SELECT COUNT(*) || '|' || MAX(CAST(F_1 AS INTEGER)) || '|' || MIN(F_2) FROM BIG"),
            "1201|1201|row 1");
  Transaction.Commit();
}

// The connection speaks UTF-8: a value is cut to the column's length in
// characters, never inside one.
TEST_F(CsvImportTest, LongValuesAreCutByCharacters) {
  const std::string a = "\xC3\xA4";
  WriteFile(Dir.File("names.csv"), "M\xC3\xBCller\r\nM\xC3\xBCllerin\r\n" + a + a + a + a + a + a + a + "\r\n");
  ExecSQL("CREATE TABLE NAMES (S VARCHAR(6))");
  Run("INSERTEX INTO NAMES FROM CSV '" + Dir.File("names.csv") + "';\n");
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  if (!Database.Connected()) Database.Open();
  Transaction.StartTransaction();
  EXPECT_EQ(QueryValue("SELECT LIST(S, '|') FROM (SELECT S FROM NAMES ORDER BY S)"),
            "M\xC3\xBCller|M\xC3\xBCller|" + a + a + a + a + a + a);
  Transaction.Commit();
}

// Every row of a table, its values joined by "|", one line a row.
std::string TableRows(const std::string& databasePath, const std::string& table) {
  std::string rows;
  ForEachRow(databasePath, "SELECT * FROM " + table + " ORDER BY 1", [&](const TFIBQuery& row) {
    for (int i = 0; i < row.FieldCount(); ++i) rows += (i ? "|" : "") + row.Fields(i).AsString();
    rows += "\n";
  });
  return rows;
}

// A delimiter or quote character given by its code is the character of that
// code in the file's own text, as the quoted form is: U+00A7 in a UTF-8
// file, the byte A7 in a Windows-1252 one; the connection's character set
// or the file tells which the file is.
TEST_F(CsvImportTest, CodedDelimitersAndQuotesAreCharactersOfTheFile) {
  const std::string utf8 = "1\xC2\xA7\xC3\xA9\xC2\xA7" "b\r\n2\xC2\xA7" "c\xC2\xA7" "d\r\n";
  const std::string ansi = "1\xA7\xE9\xA7" "b\r\n2\xA7" "c\xA7" "d\r\n";
  const std::string asciiUtf8 = "1\xC2\xA7" "a\xC2\xA7" "b\r\n";
  const std::string split = "1|\xC3\xA9|b\n2|c|d\n";
  const struct {
    const char* Charset;
    std::string File;
    const char* Options;
    std::string Rows;
  } cases[] = {
      {"UTF8", utf8, "DELIMITER #167", split},
      {"UTF8", utf8, "DELIMITER $A7", split},
      {"UTF8", utf8, "DELIMITER '\xC2\xA7'", split},
      {"WIN1252", ansi, "DELIMITER #167", split},
      {"WIN1252", ansi, "DELIMITER $a7", split},
      {"WIN1252", ansi, "DELIMITER '\xC2\xA7'", split},
      {"WIN1252", asciiUtf8, "DELIMITER #167", "1|a|b\n"},
      {"UTF8", "1,\xC2\xA7x,\xC3\xA9\xC2\xA7\r\n", "QUOTECHAR #167", "1|x,\xC3\xA9\n"},
      {"WIN1252", "1,\xA7x,\xE9\xA7\r\n", "QUOTECHAR $A7", "1|x,\xC3\xA9\n"},
      {"UTF8", "1;2\r\n", "DELIMITER #59", "1|2\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Charset) + " " + c.Options);
    Errors.clear();
    const std::string file = Dir.File("coded" + std::to_string(++n) + ".csv");
    WriteFile(file, c.File);
    TpFIBDatabase database;
    database.DBName = DatabasePath;
    database.DBParams.Add("user_name=SYSDBA");
    database.DBParams.Add(std::string("lc_ctype=") + c.Charset);
    database.Open();
    const std::string table = "CODED" + std::to_string(n);
    Run("INSERTEX INTO " + table + " FROM CSV '" + file + "' " + c.Options + ";\n", database);
    EXPECT_EQ(Errors, std::vector<std::string>{});
    EXPECT_EQ(TableRows(DatabasePath, table), c.Rows);
  }
}

// A blank or a TAB as the quote character: it flips the quoted state, so a
// delimiter between two of them is part of the value, and no value is
// dequoted; values stay as written, blanks included, and only an empty one
// is NULL.
TEST_F(CsvImportTest, BlankAndTabQuotesKeepValuesAsWritten) {
  const struct {
    std::string File;
    const char* Options;
    std::string Rows;  // NULL as <null>, other values in brackets
  } cases[] = {
      {" a  b , x , 1 \r\n", "QUOTECHAR ' '", "[ a  b ]|[ x ]|[ 1 ]\n"},
      {" a  b , x , 1 \r\n", "QUOTECHAR #32", "[ a  b ]|[ x ]|[ 1 ]\n"},
      {"\ta\t,b,\r\n1,,2\r\n", "QUOTECHAR #9", "[\ta\t]|[b]|<null>\n[1]|<null>|[2]\n"},
      {"a b\tc d\te\r\n", "QUOTECHAR $20 DELIMITER #9", "[a b\tc d]|[e]\n"},
      {"a\tb c\td e\r\n", "QUOTECHAR '\t' DELIMITER ' '", "[a\tb c\td]|[e]\n"},
      {"x,\t, \r\n", "QUOTECHAR ' '", "[x]|[\t]|[ ]\n"},
      {"x, ,\t\r\n", "QUOTECHAR ' '", "[x]|[ ,\t]\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    Errors.clear();
    const std::string file = Dir.File("blank" + std::to_string(++n) + ".csv");
    WriteFile(file, c.File);
    const std::string table = "BLANK" + std::to_string(n);
    if (!Database.Connected()) Database.Open();
    Run("INSERTEX INTO " + table + " FROM CSV '" + file + "' " + c.Options + ";\n");
    EXPECT_EQ(Errors, std::vector<std::string>{});
    std::string rows;
    ForEachRow(DatabasePath, "SELECT * FROM " + table + " ORDER BY 1", [&](const TFIBQuery& row) {
      for (int i = 0; i < row.FieldCount(); ++i)
        rows += (i ? "|" : "") + (row.Fields(i).IsNull() ? "<null>" : "[" + row.Fields(i).AsString() + "]");
      rows += "\n";
    });
    EXPECT_EQ(rows, c.Rows);
  }
}

}  // namespace
}  // namespace quaver::test
