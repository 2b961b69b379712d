// Files that blocks export from rows of non-ASCII text, read back by readers
// not ours (tests/export/read_rows.py): over a UTF8 connection the formats
// size, pad and cut text by its characters; over WIN1252 the same cases read
// as they always did. Every case is written by the EXPORT statement and by
// vlmc_ds_Export, which write the same bytes.
#include <gtest/gtest.h>

#include <span>

#include "platform/rtl/strings.h"
#include "platform/rtl/windows_1252.h"
#include "tests/export/export_fixture.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

// The letter the rows are made of, written as "Ж" here: WIN1252 cannot hold
// it, so over WIN1252 it is "É", which UTF-8 also writes in two bytes.
const std::string kLetter = "\xD0\x96";

struct TSet {
  std::string Name;      // the connection's lc_ctype
  std::string Encoding;  // Python's name of it
  std::string Letter;
};

const TSet kSets[] = {{"UTF8", "utf-8", kLetter}, {"WIN1252", "cp1252", "\xC3\x89"}};

std::string Letters(int count) { return Repeated(kLetter, count); }

// The text with the set's letter.
std::string Localised(const std::string& text, const TSet& set) {
  return StringReplace(text, kLetter, set.Letter, {true, false});
}

const std::string kTables =
    "CREATE TABLE P (ID INTEGER, NAME VARCHAR(10), NOTE VARCHAR(300));\n"
    "CREATE TABLE Z (ID INTEGER, S VARCHAR(40));\n"
    "COMMIT;\n"
    "INSERT INTO P VALUES (1, '" + Letters(10) + "', RPAD('', 200, '" + kLetter + "'));\n"
    "INSERT INTO P VALUES (2, 'a" + Letters(5) + "', 'caf\xC3\xA9 M\xC3\xBCller');\n"
    "INSERT INTO P VALUES (3, 'plain', 'ok');\n"
    "INSERT INTO Z VALUES (1, 'a;b');\n"
    "INSERT INTO Z VALUES (2, 'two' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'lines');\n"
    "INSERT INTO Z VALUES (3, 'x');\n"
    "INSERT INTO Z VALUES (4, 'last');\n"
    "COMMIT;\n";

struct TCase {
  std::string Format;  // the EXPORT word
  int Type;            // vlmc_ds_Export's number of it
  std::string Kind;    // read_rows.py's
  std::string Select;
  std::string Options;
  // As read over UTF8; over the other set too unless OtherRows says otherwise.
  std::string Rows;
  std::string OtherRows = "";
  // The reader's encoding when it is not the set's.
  std::string Encoding = "";
};

// The sections read_rows.py prints, one a file: the lines after each "== N".
std::vector<std::string> Sections(const std::string& output) {
  std::vector<std::string> sections;
  for (size_t start = 0; start < output.size();) {
    const size_t newline = output.find('\n', start);
    const size_t end = newline == std::string::npos ? output.size() : newline + 1;
    const std::string line = output.substr(start, end - start);
    if (line.starts_with("== ")) {
      sections.emplace_back();
    } else if (!sections.empty()) {
      sections.back() += line;
    }
    start = end;
  }
  return sections;
}

class ExportCharsetsTest : public LibraryTest {
 protected:
  // Over each set: a fresh database with the rows, one block that writes
  // every case both ways, one reader run over the files.
  void Check(const std::vector<TCase>& cases, std::span<const TSet> sets = kSets,
             const std::string& tables = kTables) {
    for (const TSet& set : sets) {
      const std::string path = Dir.File(set.Name + ".fdb");
      CreateTestDatabase(path);
      std::string body;
      std::vector<std::string> specs, files, copies;
      for (const TCase& c : cases) {
        const std::string ext = c.Format == "SYLK" ? ".slk" : "." + c.Format;
        files.push_back(Dir.File(set.Name + std::to_string(files.size()) + ext));
        copies.push_back(Dir.File(set.Name + std::to_string(copies.size()) + "_ds" + ext));
        body += "  SELECT " + c.Select + " EXPORT AS " + c.Format + " INTO '" + files.back() + "' OPTIONS '" +
                c.Options + "';\n  SELECT " + c.Select + " AS DATASET D;\n  X = vlmc_ds_Export(D, " +
                std::to_string(c.Type) + ", '" + copies.back() + "', '" + c.Options + "');\n";
        specs.push_back(c.Kind + ":" + (c.Encoding.empty() ? set.Encoding : c.Encoding) + ":" + files.back());
      }
      RunOver(set, path,
              tables + "EXECUTE VLMBLOCK AS DECLARE VARIABLE D VARIANT; DECLARE VARIABLE X VARIANT;\nBEGIN\n" + body +
                  "END;\n");
      const std::vector<std::string> read = Sections(RunReader("read_rows.py", specs));
      ASSERT_EQ(read.size(), cases.size()) << set.Name;
      for (size_t n = 0; n < cases.size(); ++n) {
        const TCase& c = cases[n];
        const std::string& rows = set.Name != "UTF8" && !c.OtherRows.empty() ? c.OtherRows : c.Rows;
        EXPECT_EQ(read[n], Localised(rows, set)) << set.Name << " " << c.Format << " " << c.Select;
        EXPECT_EQ(ReadFile(files[n]), ReadFile(copies[n])) << set.Name << " " << c.Format << " " << c.Select;
      }
    }
  }

  // The script in the set's bytes, run over a connection in it.
  void RunOver(const TSet& set, const std::string& path, const std::string& script) {
    Log() = TCallbackLog();
    const std::string params = "db_name=" + path + ";user_name=SYSDBA;lc_ctype=" + set.Name;
    ASSERT_EQ(Quaver().Connect(params.c_str(), OnConnectError), 0);
    const std::string text = Localised(script, set);
    RunText(set.Name == "WIN1252" ? Utf8ToAnsi(text) : text);
    Quaver().Disconnect();
    EXPECT_TRUE(Log().Of("ERROR").empty()) << set.Name << ::testing::PrintToString(Log().Of("ERROR"));
  }
};

// Text columns are as wide in bytes as their characters need, up to 254;
// names and cuts end between characters; ConvertToDOS starts from UTF-8.
TEST_F(ExportCharsetsTest, DBase) {
  Check({
      {"DBF", 7, "dbf", "ID, NAME, NOTE FROM P ORDER BY ID", "",
       "ID=1|NAME=" + Letters(10) + "|NOTE=" + Letters(127) + "\nID=2|NAME=a" + Letters(5) +
           "|NOTE=caf\xC3\xA9 M\xC3\xBCller\nID=3|NAME=plain|NOTE=ok\n",
       "ID=1|NAME=" + Letters(10) + "|NOTE=" + Letters(200) + "\nID=2|NAME=a" + Letters(5) +
           "|NOTE=caf\xC3\xA9 M\xC3\xBCller\nID=3|NAME=plain|NOTE=ok\n"},
      {"DBF", 7, "dbf", "ID, NOTE FROM P WHERE ID = 1", "LongStringsToMemo", "ID=1|NOTE=" + Letters(200) + "\n"},
      {"DBF", 7, "dbf", "ID, NAME, NOTE FROM P WHERE ID = 2", "ConvertToDOS",
       "ID=2|NAME=a?????|NOTE=caf\xC3\xA9 M\xC3\xBCller\n",
       "ID=2|NAME=a" + Letters(5) + "|NOTE=caf\xC3\xA9 M\xC3\xBCller\n", "cp850"},
      {"DBF", 7, "dbf", "ID AS \"" + Letters(12) + "\", NAME FROM P WHERE ID = 3", "",
       Letters(5) + "=3|NAME=plain\n", Letters(10) + "=3|NAME=plain\n"},
  });
}

// With LongStringsToMemo a column whose text can take 254 bytes or more in
// the connection's set is a memo: over UTF8 a VARCHAR(100) of three-byte
// letters is. Over NONE its column holds the 100 bytes declared. A cut ends
// between two letters over either.
TEST_F(ExportCharsetsTest, DBaseLongTextOverUtf8AndNone) {
  const auto letters = [](int count) { return Repeated("\xE5\x90\x8D", count); };
  const TSet sets[] = {{"UTF8", "utf-8", kLetter}, {"NONE", "utf-8", kLetter}};
  const std::string tables = "CREATE TABLE H (ID INTEGER, S VARCHAR(100));\nCOMMIT;\nINSERT INTO H VALUES (1, '" +
                             letters(100) + "');\nINSERT INTO H VALUES (2, 'a" + letters(3) + "');\nCOMMIT;\n";
  const std::string shortRow = "ID=2|S=a" + letters(3) + "\n";
  Check({{"DBF", 7, "dbf", "ID, S FROM H ORDER BY ID", "LongStringsToMemo", "ID=1|S=" + letters(100) + "\n" + shortRow,
          "ID=1|S=" + letters(33) + "\n" + shortRow},
         {"DBF", 7, "dbf", "ID, S FROM H ORDER BY ID", "", "ID=1|S=" + letters(84) + "\n" + shortRow,
          "ID=1|S=" + letters(33) + "\n" + shortRow}},
        sets, tables);
}

// Texts are cut to 255 bytes of whole characters.
TEST_F(ExportCharsetsTest, Workbook) {
  Check({
      {"XLS", 0, "xls", "ID, NAME, NOTE FROM P ORDER BY ID", "",
       "ID|NAME|NOTE\n1.0|" + Letters(10) + "|" + Letters(127) + "\n2.0|a" + Letters(5) +
           "|caf\xC3\xA9 M\xC3\xBCller\n3.0|plain|ok\n",
       "ID|NAME|NOTE\n1.0|" + Letters(10) + "|" + Letters(200) + "\n2.0|a" + Letters(5) +
           "|caf\xC3\xA9 M\xC3\xBCller\n3.0|plain|ok\n"},
      {"XLS", 0, "xls", "NAME AS \"" + Letters(3) + "\" FROM P WHERE ID = 2", "",
       Letters(3) + "\na" + Letters(5) + "\n"},
  });
}

// Columns line up by characters; a delimiter is a whole character.
TEST_F(ExportCharsetsTest, DelimitedAndFixedWidthText) {
  Check({
      {"CSV", 2, "csv\xC2\xA7", "ID, NAME, NOTE FROM P ORDER BY ID", "QuoteStrings;Delimiter=\xC2\xA7",
       "ID|NAME|NOTE\n1|" + Letters(10) + "|" + Letters(200) + "\n2|a" + Letters(5) +
           "|caf\xC3\xA9 M\xC3\xBCller\n3|plain|ok\n"},
      {"CSV", 2, "csv;", "ID, S FROM Z ORDER BY ID", "QuoteStrings",
       "ID|S\n1|a;b\n2|two\\r\\nlines\n3|x\n4|last\n"},
      {"TXT", 1, "txt", "ID, NAME, ID AS K FROM P ORDER BY ID", "",
       "ID NAME        K\n 1 " + Letters(10) + "  1 \n 2 a" + Letters(5) + "      2 \n 3 plain       3 \n"},
  });
}

// Semicolons and line breaks keep every SYLK and DIF cell in its place.
TEST_F(ExportCharsetsTest, SymbolicLinkAndDataInterchange) {
  const std::string names = "ID|NAME\n1|" + Letters(10) + "\n2|a" + Letters(5) + "\n3|plain\n";
  Check({
      {"SYLK", 4, "sylk", "ID, S FROM Z ORDER BY ID", "", "ID|S\n1|a;b\n2|two :lines\n3|x\n4|last\n"},
      {"SYLK", 4, "sylk", "ID, NAME FROM P ORDER BY ID", "", names},
      {"DIF", 3, "dif", "ID, S FROM Z ORDER BY ID", "", "ID|S\n1|a;b\n2|two lines\n3|x\n4|last\n"},
      {"DIF", 3, "dif", "ID, NAME FROM P ORDER BY ID", "", names},
  });
}

}  // namespace
}  // namespace quaver::test
