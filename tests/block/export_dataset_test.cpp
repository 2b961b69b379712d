// The export dispatcher on a Firebird select and on the same rows in the
// in-memory dataset: every format word, its options and its failures, with
// the files read back by independent readers.
#include "block/export_dataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>

#include "export/html_export.h"
#include "platform/fib/fib_dataset.h"
#include "platform/os/process.h"
#include "platform/rtl/buffered_dataset.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/memory_dataset.h"
#include "tests/export/export_fixture.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

// What the XML writer changes while it runs, and must give back.
std::string SettingsText() {
  const TFormatSettings& s = FormatSettings;
  return std::string(1, s.DecimalSeparator) + s.ShortDateFormat + s.ShortTimeFormat + s.LongTimeFormat;
}

bool Lints(const std::string& file, const std::string& mode = "") {
  ProcessOptions lint;
  lint.UseInterpreter = false;
  lint.CommandLine = "xmllint --noout " + mode + " " + file;
  lint.TimeoutMs = 60000;
  return RunProcess(lint).ExitCode == 0;
}

// The file without its lines that hold `word`.
std::string WithoutLinesHolding(const std::string& text, const std::string& word) {
  std::string result;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.find(word) == std::string::npos) result += line;
    start = end;
  }
  return result;
}

class ExportDatasetTest : public FbFixture {
 protected:
  ExportDatasetTest() {
    ExecSQL(
        "CREATE TABLE T (ID INTEGER NOT NULL, PRICE NUMERIC(15,2), RATE DOUBLE PRECISION, DAY_ DATE, "
        "STAMP TIMESTAMP, FLAG BOOLEAN, NAME VARCHAR(30), NOTES BLOB SUB_TYPE 1)");
    ExecSQL(
        "INSERT INTO T VALUES (1, 1234.5, 0.125, DATE '2004-03-05', TIMESTAMP '2004-03-05 10:20:30.25', TRUE, "
        "'O''Neil \"Q\" caf\xC3\xA9', 'memo one')");
    ExecSQL(
        "INSERT INTO T VALUES (2, -0.01, -1.75, DATE '1999-12-31', TIMESTAMP '1999-12-31 23:59:59', FALSE, "
        "'plain', 'memo two')");
    ExecSQL("INSERT INTO T (ID) VALUES (3)");
    auto source = Select();
    Memory.LoadFromDataSet(*source);
    Memory.First();
  }

  std::unique_ptr<TpFIBDataSet> Select() { return OpenSelect("SELECT * FROM T ORDER BY ID"); }

  // Exports the select and the in-memory rows; answers the two file names.
  std::pair<std::string, std::string> ExportBoth(const std::string& format, const std::string& options,
                                                 const std::string& name) {
    const std::string settings = SettingsText();
    auto select = Select();
    const std::string fromFirebird = Dir.File("fb_" + name), fromMemory = Dir.File("mem_" + name);
    ExportDataset(*select, fromFirebird, format, options);
    ExportDataset(Memory, fromMemory, format, options);
    EXPECT_EQ(SettingsText(), settings) << format;
    return {fromFirebird, fromMemory};
  }

  TMemoryDataSet Memory;
};

// Every word on both datasets: the files agree and their readers find the
// rows; memo columns are only in XML and DBF.
TEST_F(ExportDatasetTest, EveryFormatOnBothDatasets) {
  const auto raw = [](const std::string& f) { return ReadFile(f); };
  struct Case {
    const char* format;
    const char* file;
    std::function<std::string(const std::string&)> read;
    std::vector<std::string> expected;
    bool memo;
  } cases[] = {
      {"CSV", "t.csv", [](const std::string& f) { return RunReader("read_csv.py", {f, ";"}); },
       {"ID|PRICE|RATE|DAY_|STAMP|FLAG|NAME\n"
        "1|1234.50|0.13|2004-03-05|2004-03-05|True|O'Neil \"Q\" caf\\xc3\\xa9\n"
        "2|-0.01|-1.75|1999-12-31|1999-12-31|False|plain\n"
        "3||0.00||||\n"},
       false},
      {"TXT", "t.txt", raw,
       {"ID PRICE RATE DAY_ STAMP FLAG NAME\r\n"
        " 1 1234.50 0.13 2004-03-05 2004-03-05 True O'Neil \"Q\" caf\xC3\xA9                \r\n"},
       false},
      {"DIF", "t.dif", raw,
       {"VECTORS\r\n0,7\r\n", "TUPLES\r\n0,3\r\n", "V\r\n0,1234.50\r\n", "1,0\r\n\"O'Neil \"\"Q\"\" caf\xC3\xA9\"\r\n"},
       false},
      {"SYLK", "t.slk", raw,
       {"C;X7;Y1;K\"NAME\"\r\nC;X1;Y2;K\"1\"\r\n", "C;X7;Y2;K\"O'Neil \"\"Q\"\" caf\xC3\xA9\"\r\n",
        "C;X2;Y3;K\"-0.01\"\r\n"},
       false},
      {"HTML", "t.htm",
       [](const std::string& f) {
         EXPECT_TRUE(Lints(f, "--html"));
         return ReadFile(f);
       },
       {"<td class=\"TrOdd\">O'Neil &quot;Q&quot; caf\xC3\xA9</td>", "<td class=\"TrRows\">-0.01</td>"}, false},
      {"XLS", "t.xls", [](const std::string& f) { return RunReader("read_xls.py", {f}); },
       {"0,6 text NAME [General]\n1,0 number 1.0 [0]\n1,1 number 1234.5 [00.00$]\n1,2 number 0.125 [00.00]\n",
        "1,4 date 38051.430905671295 [yyyy/mm/dd]\n", "1,6 text O'Neil \"Q\" caf\\xc3\\xa9 []\n",
        "widths 512 1280 1024 1024 1280 1024 1024\n"},
       false},
      {"XML", "t.xml",
       [](const std::string& f) {
         EXPECT_TRUE(Lints(f));
         return RunReader("read_xml.py", {f});
       },
       {"fields ID:integer PRICE:bcd RATE:float DAY_:date STAMP:datetime FLAG:boolean NAME:string NOTES:memo\n"
        "count 3\n"
        "ID=1|PRICE=1234.50|RATE=0.125|DAY_=2004-03-05|STAMP=2004-03-05 10:20:30.250|FLAG=True|"
        "NAME=O'Neil \"Q\" caf\\xe9|NOTES=memo one\n"
        "ID=2|PRICE=-0.01|RATE=-1.75|DAY_=1999-12-31|STAMP=1999-12-31 23:59:59.000|FLAG=False|NAME=plain|"
        "NOTES=memo two\n"
        "ID=3|PRICE=NULL|RATE=NULL|DAY_=NULL|STAMP=NULL|FLAG=NULL|NAME=NULL|NOTES=NULL\n"},
       true},
      {"DBF", "t.dbf", [](const std::string& f) { return RunReader("read_dbf.py", {f}); },
       {"ID=1|PRICE=1234.5|RATE=0.125|DAY_=datetime.date(2004, 3, 5)|STAMP='2004-03-05 10:20:30'|FLAG=True|"
        "NAME='O\\'Neil \"Q\" caf\\xc3\\xa9'|NOTES='memo one'\n"
        "ID=2|PRICE=-0.01|RATE=-1.75|DAY_=datetime.date(1999, 12, 31)|STAMP='1999-12-31 23:59:59'|FLAG=False|"
        "NAME='plain'|NOTES='memo two'\n"},
       true},
  };
  for (const Case& c : cases) {
    const auto [fromFirebird, fromMemory] = ExportBoth(c.format, "Encoding=utf-8;StringAsText;MemoAsText", c.file);
    for (const std::string& file : {fromFirebird, fromMemory}) {
      const std::string read = c.read(file);
      for (const std::string& expected : c.expected) {
        EXPECT_NE(read.find(expected), std::string::npos) << file << "\n" << read;
      }
      std::string bytes = ReadFile(file);
      if (file.ends_with(".dbf")) bytes += ReadFile(file.substr(0, file.size() - 4) + ".dbt");
      EXPECT_EQ(bytes.find("memo one") != std::string::npos, c.memo) << file;
    }
    // The packet holds the moment of writing, the dBase header the day and
    // the scale of each column.
    if (std::string(c.format) != "XML" && std::string(c.format) != "DBF") {
      EXPECT_EQ(ReadFile(fromFirebird), ReadFile(fromMemory)) << c.format;
    }
  }
}

struct OptionCase {
  const char* name;
  const char* format;
  const char* options;
  bool firebird;
  // "csv" with the delimiter, "xls", "dbf", or the file itself.
  std::string reader;
  std::string expected;
  bool present;
};

TEST_F(ExportDatasetTest, Options) {
  const OptionCase cases[] = {
      {"bare OmitCaptions, bar delimiter", "CSV", "OmitCaptions;Delimiter=|", false, "csv|", "ID|PRICE", false},
      {"bare OmitCaptions, bar delimiter", "CSV", "OmitCaptions;Delimiter=|", false, "csv|",
       "1|1234.50|0.13|2004-03-05|2004-03-05|True|", true},
      {"bare OmitCaptions, bar delimiter", "CSV", "OmitCaptions;Delimiter=|", false, "", "\r\n2|-0.01|-1.75|", true},
      {"OmitCaptions=1 keeps the captions", "CSV", "OmitCaptions=1", false, "", "ID;PRICE;RATE", true},
      {"first character of a quoted delimiter", "CSV", "Delimiter=\",\"x", false, "", "\r\n2,-0.01,-1.75,", true},
      {"empty delimiter keeps the default", "CSV", "Delimiter=", false, "", "\r\n2;-0.01;-1.75;", true},
      {"QuoteStrings", "CSV", "QuoteStrings", false, "", ";\"plain\"\r\n", true},
      {"QuoteStrings=1 is no flag", "CSV", "QuoteStrings=1", false, "", ";\"plain\"\r\n", false},
      {"OmitCaptions in text", "TXT", "omitcaptions", false, "", "ID PRICE", false},
      {"OmitCaptions in a workbook", "XLS", "OmitCaptions", false, "xls", "0,0 number 1.0 [0]", true},
      {"FontFace", "HTML", "FontFace=Verdana", false, "", "font-family: Verdana;", true},
      {"DateFormat and FloatFormat", "CSV", "DateFormat=dd.mm.yyyy;FloatFormat=0.000", false, "csv;",
       "1|1234.50|0.125|05.03.2004|2004-03-05|", true},
      {"DateTimeFormat", "CSV", "DateTimeFormat=yyyy-mm-dd hh:nn:ss.zzz", true, "csv;", "|2004-03-05 10:20:30.250|",
       true},
      {"decimals from the select", "DBF", "", true, "dbf", "PRICE:N20.2 RATE:N20.4 ", true},
      {"decimals of the in-memory rows", "DBF", "", false, "dbf", "PRICE:N20.2 RATE:N20.4 ", true},
      {"DateTimeAsDate", "DBF", "DateTimeAsDate", true, "dbf", "STAMP:D8.0", true},
      {"DateTimeAsDate=1 is no flag", "DBF", "DateTimeAsDate=1", true, "dbf", "STAMP:C25.0", true},
      {"LongStringsToMemo keeps short strings", "DBF", "LongStringsToMemo", true, "dbf", "NAME:C30.0", true},
      {"ConvertToDOS", "DBF", "ConvertToDOS", true, "", "caf\xC3\xA9", false},
  };
  int n = 0;
  for (const OptionCase& c : cases) {
    const std::string file = Dir.File("o" + std::to_string(++n) + "." + c.format);
    auto select = Select();
    TDataSet& data = c.firebird ? static_cast<TDataSet&>(*select) : Memory;
    ExportDataset(data, file, c.format, c.options);
    std::string read = ReadFile(file);
    if (c.reader.starts_with("csv")) read = RunReader("read_csv.py", {file, c.reader.substr(3)});
    if (c.reader == "xls") read = RunReader("read_xls.py", {file});
    if (c.reader == "dbf") read = RunReader("read_dbf.py", {file});
    EXPECT_EQ(read.find(c.expected) != std::string::npos, c.present) << c.name << "\n" << read;
  }
}

// Behind the buffering adapter the select still gives the scales.
TEST_F(ExportDatasetTest, DbfDecimalsOfABufferedSelect) {
  auto select = Select();
  TBufferedDataSet buffered(*select);
  buffered.Open();
  ExportDataset(buffered, Dir.File("b.dbf"), "DBF", "");
  EXPECT_NE(RunReader("read_dbf.py", {Dir.File("b.dbf")}).find("PRICE:N20.2 RATE:N20.4 "), std::string::npos);
}

// Color shemes are compared with case: anything else keeps Classic.
TEST_F(ExportDatasetTest, ColorShema) {
  const std::pair<const char*, THTMLTemplate> cases[] = {
      {"", htClassic}, {"ColorShema=gray", htClassic}, {"ColorShema=Gray", htGray},
      {"ColorShema=MSMoney", htMS_Money}, {"ColorShema=ColorFull", htColorFul}, {"ColorShema=Murky", htMurky}};
  for (const auto& [options, shema] : cases) {
    TVHTMLExport direct;
    direct.SetHTMLTemplate(shema);
    direct.SetDataset(&Memory);
    direct.FileName = Dir.File("direct.htm");
    direct.Export();
    ExportDataset(Memory, Dir.File("page.htm"), "HTML", options);
    EXPECT_EQ(ReadFile(Dir.File("page.htm")), ReadFile(Dir.File("direct.htm"))) << options;
  }
}

// The bare switch and "=1" give the same packet; without either, strings
// go as base64.
TEST_F(ExportDatasetTest, XmlSwitches) {
  const auto packet = [this](const std::string& options) {
    const std::string file = Dir.File("p.xml");
    auto select = Select();
    ExportDataset(*select, file, "XML", "Encoding= utf-8 ;" + options);
    EXPECT_TRUE(Lints(file));
    return WithoutLinesHolding(ReadFile(file), "<datapacket ");
  };
  const std::string bare = packet("StringAsText;DateTimeAsText;MemoAsText");
  EXPECT_EQ(packet("StringAsText=1;datetimeastext=1;MemoAsText=1"), bare);
  EXPECT_NE(bare.find("encoding=\"utf-8\""), std::string::npos);
  EXPECT_NE(bare.find("<field name=\"NAME\" value=\"plain\"/>"), std::string::npos);
  EXPECT_NE(bare.find("<field name=\"STAMP\" value=\"1999-12-31 23:59:59.000\"/>"), std::string::npos);
  const std::string none = packet("StringAsText=0");
  EXPECT_EQ(none.find("value=\"plain\""), std::string::npos);
  EXPECT_NE(none.find("<field name=\"NAME\" size=\"5\">"), std::string::npos);
}

TEST_F(ExportDatasetTest, BadInput) {
  TMemoryDataSet closed;
  closed.FieldDefs().Add("ID", ftInteger);
  const std::string missingDir = Dir.File("missing/t.out");
  struct Case {
    const char* name;
    TDataSet* data;
    std::string file;
    const char* format;
    std::string message;
  } cases[] = {
      {"unknown word", &Memory, Dir.File("t.json"), "JSON", "Unknown export format: JSON"},
      {"lower-case word", &Memory, Dir.File("t.csv"), "csv", "Unknown export format: csv"},
      {"padded word", &Memory, Dir.File("t.csv"), " CSV", "Unknown export format:  CSV"},
      {"empty word", &Memory, Dir.File("t"), "", "Unknown export format: "},
      {"empty file name", &Memory, "", "TXT", "Invalid file name!"},
      {"empty file name", &Memory, "", "DBF", "Invalid file name!"},
      {"closed dataset", &closed, Dir.File("c.xls"), "XLS", "Dataset not active!"},
      {"closed dataset", &closed, Dir.File("c.xml"), "XML", SDataSetClosed},
      {"missing directory", &Memory, missingDir, "HTML", "Cannot create file \"" + missingDir + "\"."},
      {"missing directory", &Memory, missingDir, "XML", "Cannot create file \"" + missingDir + "\"."},
  };
  for (const Case& c : cases) {
    try {
      ExportDataset(*c.data, c.file, c.format, "OmitCaptions");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message) << c.name;
    }
    if (!c.file.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.file)) << c.name;
    }
  }
}

TEST(TrimTrailingBlanks, OnlyBlanksGo) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc   ", "abc"}, {"  abc", "  abc"}, {"abc\t ", "abc\t"}, {"abc \r\n", "abc \r\n"}, {"   ", ""}, {"", ""}};
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(TrimTrailingBlanks(text), trimmed) << text;
}

}  // namespace
}  // namespace quaver::test
