// Every format read from a Firebird select: the file equals the one written
// from an in-memory copy of the same rows, and the independent readers take it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "export/ascii_export.h"
#include "export/dbf_export.h"
#include "export/excel_export.h"
#include "export/html_export.h"
#include "export/xml_dataset.h"
#include "platform/fib/fib_dataset.h"
#include "platform/os/process.h"
#include "tests/export/export_fixture.h"
#include "tests/support/decimal_text.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Writer = std::function<void(TDataSet& data, const std::string& fileName)>;

template <class T>
Writer ExporterWriter(const std::function<void(T&)>& configure = {}) {
  return [configure](TDataSet& data, const std::string& fileName) {
    T exporter;
    if (configure) configure(exporter);
    exporter.SetDataset(&data);
    exporter.FileName = fileName;
    ASSERT_TRUE(exporter.Export());
  };
}

Writer AsciiWriter(TASCIIExportType type) {
  return ExporterWriter<TVASCIIExport>([type](TVASCIIExport& e) {
    e.ExportType = type;
    e.QuoteStrings = true;
    e.ExportMemos = true;
  });
}

class FibExportTest : public FbFixture {
 protected:
  FibExportTest() {
    ExecSQL(
        "CREATE TABLE T (ID INTEGER NOT NULL, S VARCHAR(20), SM SMALLINT, B BIGINT, N NUMERIC(15,3), "
        "D DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, BO BOOLEAN, TB BLOB SUB_TYPE TEXT, "
        "BB BLOB SUB_TYPE BINARY)");
    ExecSQL(
        "INSERT INTO T VALUES (1, 'O''Neil \"Q\" <b>', 7, 9007199254740993, 1234.567, 3.14159, "
        "DATE '2004-03-05', TIME '10:20:30', TIMESTAMP '2004-03-05 10:20:30.5', TRUE, "
        "'Line one <two> & \"three\"', x'0102FF')");
    ExecSQL(
        "INSERT INTO T VALUES (2, 'caf\xC3\xA9;', -3, -5, -0.001, -0.5, DATE '1999-12-31', TIME '23:59:59', "
        "TIMESTAMP '1999-12-31 00:00:00', FALSE, '', x'')");
    ExecSQL("INSERT INTO T (ID) VALUES (3)");
  }

  // A fresh select over the rows.
  std::unique_ptr<TpFIBDataSet> Select(const std::string& sql = "SELECT * FROM T ORDER BY ID") {
    return OpenSelect(sql);
  }

  // Writes the select and an in-memory copy of it; both files must be equal.
  std::string WriteBoth(const Writer& write, const std::string& name,
                        const std::string& sql = "SELECT * FROM T ORDER BY ID") {
    auto select = Select(sql);
    write(*select, Dir.File("fb_" + name));
    TMemoryDataSet copy;
    auto source = Select(sql);
    copy.LoadFromDataSet(*source);
    copy.FieldByName("ID").SetRequired(true);  // NOT NULL, as the select says
    write(copy, Dir.File("mem_" + name));
    const std::string fromFirebird = ReadFile(Dir.File("fb_" + name));
    EXPECT_EQ(fromFirebird, ReadFile(Dir.File("mem_" + name))) << name;
    EXPECT_FALSE(fromFirebird.empty());
    return Dir.File("fb_" + name);
  }
};

TEST_F(FibExportTest, TextFormats) {
  for (auto [type, name] : {std::pair{etTxt, "t.txt"}, {etCSV, "t.csv"}, {etDIF, "t.dif"}, {etSYLK, "t.slk"}}) {
    WriteBoth(AsciiWriter(type), name);
  }
  const std::string csv = Dir.File("fb_t.csv");
  const std::string start = "ID|S|SM|B|N|D|DT|TM|TS|BO|TB\n1|O'Neil \"Q\" <b>|7|9007199254740993|1234.567|";
  EXPECT_EQ(RunReader("read_csv.py", {csv, ";"}).substr(0, start.size()), start);
  // Both passes of the fixed-width format read the select once.
  EXPECT_NE(ReadFile(Dir.File("fb_t.txt")).find("caf\xC3\xA9;"), std::string::npos);
}

// The formats that read the rows twice keep a forward-only select's rows
// in a file between the passes: many rows (past what the buffer holds in
// memory) come out as from memory, and ssconvert reads every row of the
// DIF file back.
TEST_F(FibExportTest, ManyRowsReadTwiceAsFromMemory) {
  constexpr int kRows = 5000;
  ExecSQL("CREATE TABLE M (ID INTEGER NOT NULL, S VARCHAR(40), N NUMERIC(12,2), DT DATE, TB BLOB SUB_TYPE TEXT)");
  ExecSQL("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= " + std::to_string(kRows) +
          ") DO BEGIN INSERT INTO M VALUES (:I, IIF(MOD(:I, 7) = 0, NULL, 'row <' || :I || '> ' || RPAD('', MOD(:I, 30), 'x')),"
          " :I / 8.0, DATE '2000-01-01' + :I, IIF(MOD(:I, 5) = 0, NULL, 'memo ' || :I)); I = I + 1; END END");
  const std::string sql = "SELECT * FROM M ORDER BY ID";
  for (auto [type, name] : {std::pair{etTxt, "m.txt"}, {etDIF, "m.dif"}}) WriteBoth(AsciiWriter(type), name, sql);
  // ssconvert merges two files at least: the one from memory comes second.
  const std::string rows =
      RunReader("read_rows.py", {"dif:latin-1:" + Dir.File("fb_m.dif"), "dif:latin-1:" + Dir.File("mem_m.dif")});
  // Each file: its "== N" line, the captions and the rows.
  EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2 * (kRows + 2));
  EXPECT_NE(rows.find("\n" + std::to_string(kRows) + "|row <" + std::to_string(kRows) + "> " + std::string(20, 'x') + "|"),
            std::string::npos)
      << rows.substr(rows.size() - 300);
}

TEST_F(FibExportTest, Html) {
  const std::string page = ReadFile(WriteBoth(ExporterWriter<TVHTMLExport>(), "t.htm"));
  EXPECT_NE(page.find(">O'Neil &quot;Q&quot; &lt;b&gt;</td>"), std::string::npos);
}

TEST_F(FibExportTest, Excel) {
  const std::string cells = RunReader("read_xls.py", {WriteBoth(ExporterWriter<TVExcelExport>(), "t.xls")});
  EXPECT_NE(cells.find("1,4 number 1234.567 [00.00$]"), std::string::npos) << cells;
  EXPECT_NE(cells.find("2,1 text caf\\xc3\\xa9; []"), std::string::npos) << cells;
}

TEST_F(FibExportTest, XmlPacket) {
  const Writer write = [](TDataSet& data, const std::string& fileName) {
    TXMLDataset writer;
    writer.DataSet = &data;
    writer.Encoding = "utf-8";
    writer.Options = xmloStringFieldsAsText | xmloMemoFieldsAsText | xmloDateTimeFieldsAsText;
    writer.Clock = [] { return EncodeDateTime(2026, 1, 2, 3, 4, 5, 6); };
    writer.SaveToFile(fileName);
    EXPECT_EQ(writer.RecordsSaved(), 3);
  };
  const std::string file = WriteBoth(write, "t.xml");
  const std::string rows = RunReader("read_xml.py", {file});
  EXPECT_NE(rows.find("count 3\n"), std::string::npos);
  EXPECT_NE(rows.find("|N=1234.567|D=3.14159|DT=2004-03-05|TM=10:20:30.000|TS=2004-03-05 10:20:30.500|BO=True|"),
            std::string::npos)
      << rows;
  ProcessOptions lint;
  lint.UseInterpreter = false;
  lint.CommandLine = "xmllint --noout " + file;
  lint.TimeoutMs = 60000;
  EXPECT_EQ(RunProcess(lint).ExitCode, 0);
}

TEST_F(FibExportTest, DBase) {
  const Writer write = [](TDataSet& data, const std::string& fileName) {
    TVDBFExport exporter;
    exporter.SetDataset(&data);
    exporter.FileName = fileName;
    ASSERT_TRUE(exporter.Export());
    // The day of writing is the only difference two runs may have.
    WriteFile(fileName, WithFixedDbfDate(ReadFile(fileName)));
  };
  const std::string table = WriteBoth(write, "t.dbf");
  EXPECT_EQ(ReadFile(Dir.File("fb_t.dbt")), ReadFile(Dir.File("mem_t.dbt")));
  const std::string records = RunReader("read_dbf.py", {table});
  EXPECT_NE(records.find("ID=1|S='O\\'Neil \"Q\" <b>'|SM=7|B=9007199254740993|N=1234.567|D=3.1416|"
                         "DT=datetime.date(2004, 3, 5)|TM='10:20:30'|TS='2004-03-05 10:20:30'|BO=True|"
                         "TB='Line one <two> & \"three\"'|BB='\\x01\\x02\\xff'"),
            std::string::npos)
      << records;
}

// NUMERIC columns of every scale written whole into dBase number columns,
// read back from the file's bytes; a value no number column can hold stops
// the export and names its column, the records before it complete.
using FibExactNumberTest = FbFixture;

TEST_F(FibExactNumberTest, DBaseKeepsEveryDigit) {
  struct Column {
    std::string Name;
    int Precision;
    int Scale;
    // The most digits the column's integer holds, the largest of them.
    std::string Largest;
  };
  std::vector<Column> columns;
  for (int scale = 1; scale <= 18; ++scale)
    columns.push_back({"S" + std::to_string(scale), 18, scale, "9223372036854775807"});
  columns.push_back({"P", 4, 2, "32767"});
  columns.push_back({"Q", 9, 3, "2147483647"});
  std::string create = "CREATE TABLE E (ID INTEGER", header = "ID:N20.0";
  for (const Column& c : columns) {
    create += ", " + c.Name + " NUMERIC(" + std::to_string(c.Precision) + "," + std::to_string(c.Scale) + ")";
    header += " " + c.Name + ":N" + std::to_string(c.Precision == 18 ? 20 : c.Precision + 3) + "." +
              std::to_string(c.Scale);
  }
  ExecSQL(create + ")");
  std::mt19937 random(20261217);
  // Edge rows (every digit of the precision, one unit, zero, the integer's
  // largest) and random ones; even rows negative, but for the largest.
  std::string expected = header + "\n";
  for (int row = 1; row <= 20; ++row) {
    std::string insert = "INSERT INTO E VALUES (" + std::to_string(row), line = std::to_string(row);
    for (const Column& c : columns) {
      const bool negative = row % 2 == 0 && row != 6;
      const std::string text = row <= 2   ? DecimalText(std::string(c.Precision, '9'), c.Scale, negative)
                               : row <= 4 ? DecimalText("1", c.Scale, negative)
                               : row == 5 ? DecimalText("0", c.Scale, negative)
                               : row == 6 ? DecimalText(c.Largest, c.Scale, false)
                                          : RandomDecimal(random, c.Precision, c.Scale);
      insert += ", '" + text + "'";
      line += "|" + text;
    }
    ExecSQL(insert + ")");
    expected += line + "\n";
  }
  TVDBFExport exporter;
  exporter.FileName = Dir.File("exact.dbf");
  {
    auto select = OpenSelect("SELECT * FROM E ORDER BY ID");
    exporter.SetDataset(select.get());
    ASSERT_TRUE(exporter.Export());
  }
  EXPECT_EQ(RunReader("read_dbf_numbers.py", {exporter.FileName}), expected);

  ExecSQL("INSERT INTO E (ID, S4) VALUES (21, '-922337203685477.5808')");
  auto select = OpenSelect("SELECT * FROM E ORDER BY ID");
  exporter.SetDataset(select.get());
  try {
    exporter.Export();
    FAIL() << "exported";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "The value -922337203685477.5808 of column S4 does not fit the 20 characters of a dBase number");
  }
  EXPECT_EQ(RunReader("read_dbf_numbers.py", {exporter.FileName}), expected);
}

}  // namespace
}  // namespace quaver::test
