/*
 * Checks the Excel exporter in two ways: the workbook's bytes against a hand-built string or a
 * golden file, and its cells as a Python reader script prints them. Tests fill a dataset, set
 * options on the fixture's exporter and usually go through Run, which exports to a temporary
 * folder and returns the file. Options and FileName stay set on the exporter, so a test can pass
 * the name to a reader or export again with one option changed. The last tests cover the row
 * limit, for a source that can be counted beforehand and for one that cannot.
 */
#include "export/excel_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/exceptions.h"
#include "tests/export/export_fixture.h"
#include "tests/rtl/forward_only_dataset.h"

namespace quaver::test {
namespace {

class ExcelExportTest : public ::testing::Test {
 protected:
  ExcelExportTest() { FillSample(Data); }

  // Exports the dataset and returns the file's bytes. It is for exports that should succeed; tests
  // that expect an error call Export themselves. The check is an EXPECT because an ASSERT cannot
  // be used in a function that returns a value.
  std::string Run(TDataSet& data, const std::string& name) {
    exporter.SetDataset(&data);
    exporter.FileName = Dir.File(name);
    EXPECT_TRUE(exporter.Export());
    return ReadFile(exporter.FileName);
  }

  TempDir Dir;
  TMemoryDataSet Data;
  TVExcelExport exporter;
};

// Builds a string from byte values, zeros included, which a plain literal turned into a string
// would stop at.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

// One integer column ID with the records 1 and 2, record by record.
TEST_F(ExcelExportTest, OneIntegerColumnRecordByRecord) {
  TMemoryDataSet data;
  data.FieldDefs().Add("ID", ftInteger);
  data.Open();
  for (int id : {1, 2}) {
    data.Append();
    data.Fields()[0].SetAsInteger(id);
    data.Post();
  }
  // Every record is a two-byte type, a two-byte length and that many bytes, low byte first. The
  // font's length of 10 covers 5 bytes and the 5 letters of "Arial", so changing a text means
  // changing its length as well. The number cells have 15 bytes, the last 8 being the double.
  // Their rows are 1 and 2 because the caption takes row 0, and their 66 is 64 + 2, for XF 2. The
  // width 0x0200 is 2 characters of 256 units.
  const std::string expected =
      Bytes({0x09, 0x08, 0x06, 0, 0, 0, 0x10, 0, 0, 0, 0x00, 0x02, 0x0A, 0, 0, 0, 4, 0, 0, 0, 0x0E, 0, 0, 0}) +
      Bytes({0x31, 0, 10, 0, 200, 0, 1, 0, 5}) + "Arial" +             // row-header font, bold
      Bytes({0x31, 0, 10, 0, 200, 0, 0, 0, 5}) + "Arial" +             // default font
      Bytes({0x15, 0, 14, 0, 13}) + "Page &P of &N" +                  // footer
      Bytes({0x1E, 0, 8, 0, 7}) + "General" +                          // format 0
      Bytes({0x1E, 0, 2, 0, 1}) + "0" +                                // format 1: ID's own
      Bytes({0x1E, 0, 2, 0, 1}) + "0" +                                // 2: integer
      Bytes({0x1E, 0, 11, 0, 10}) + "yyyy/mm/dd" +                     // 3: date-time
      Bytes({0x1E, 0, 6, 0, 5}) + "00.00" +                            // 4: float
      Bytes({0x1E, 0, 7, 0, 6}) + "00.00$" +                           // 5: currency
      Bytes({0x43, 0, 4, 0, 0, 0, 64, 0, 0x43, 0, 4, 0, 1, 0, 64, 0}) +  // XF 0, 1
      Bytes({0x43, 0, 4, 0, 1, 0, 65, 0}) +                            // XF 2: ID
      Bytes({0x43, 0, 4, 0, 1, 0, 66, 0, 0x43, 0, 4, 0, 1, 0, 67, 0}) +  // XF 3, 4
      Bytes({0x43, 0, 4, 0, 1, 0, 68, 0, 0x43, 0, 4, 0, 1, 0, 69, 0}) +  // XF 5, 6
      Bytes({0x04, 0, 10, 0, 0, 0, 0, 0, 64, 0, 0, 2}) + "ID" +        // caption
      Bytes({0x03, 0, 15, 0, 1, 0, 0, 0, 66, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}) +  // 1.0
      Bytes({0x03, 0, 15, 0, 2, 0, 0, 0, 66, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40}) +  // 2.0
      Bytes({0x24, 0, 4, 0, 0, 0, 0x00, 0x02}) +                       // 2 characters wide
      Bytes({0x0A, 0, 0, 0});
  EXPECT_EQ(Run(data, "id.xls"), expected);
}

TEST_F(ExcelExportTest, SampleWorkbookByteForByteAndAsXlrdReadsIt) {
  exporter.ExportMemos = true;
  // The entry matches the column NAME despite its lower case and the blanks around the equals
  // sign: the fourth width below is 12 * 256 = 3072.
  exporter.ColumnsWidth.Add("name = 12");
  ExpectGolden("sample.xls", Run(Data, "sample.xls"));
  // BIG is a text cell because a number cell is a double, which cannot hold 9007199254740993. The
  // empty values of record 3 are text cells too, but keep the number format of their column.
  EXPECT_EQ(RunReader("read_xls.py", {exporter.FileName}),
            "0,0 text ID [General]\n0,1 text SMALL [General]\n0,2 text BIG [General]\n"
            "0,3 text NAME [General]\n0,4 text PRICE [General]\n0,5 text AMOUNT [General]\n"
            "0,6 text QTY [General]\n0,7 text DAY [General]\n0,8 text AT [General]\n"
            "0,9 text STAMP [General]\n0,10 text FLAG [General]\n0,11 text NOTES [General]\n"
            "1,0 number 1.0 [0]\n1,1 number 7.0 [0]\n1,2 text 9007199254740993 []\n"
            "1,3 text O'Neil \"Q\" []\n1,4 number 3.14159 [00.00]\n1,5 number 12.5 [00.00$]\n"
            "1,6 number 1234.567 [00.00$]\n1,7 number 38051.0 []\n1,8 number 0.4309027777777778 []\n"
            "1,9 date 38051.43090856481 [yyyy/mm/dd]\n1,10 text True []\n"
            "1,11 text Line one\r\nLine <two> & \"three\" []\n"
            "2,0 number 2.0 [0]\n2,1 number -3.0 [0]\n2,2 text -5 []\n2,3 text caf\\xe9 <b>;</b> []\n"
            "2,4 number -0.5 [00.00]\n2,5 number -1.25 [00.00$]\n2,6 number -0.001 [00.00$]\n"
            "2,7 number 36525.0 []\n2,8 number 0.999988425925926 []\n2,9 date 36525.0 [yyyy/mm/dd]\n"
            "2,10 text False []\n2,11 text  []\n"
            "3,0 number 3.0 [0]\n3,1 text  [0]\n3,2 text  []\n3,3 text  []\n3,4 text  [00.00]\n"
            "3,5 text  [00.00$]\n3,6 text  [00.00$]\n3,7 text  []\n3,8 text  []\n3,9 text  [yyyy/mm/dd]\n"
            "3,10 text  []\n3,11 text  []\n"
            "widths 512 1280 768 3072 1280 1536 768 768 512 1280 1024 1280\n");
}

TEST_F(ExcelExportTest, WithoutCaptionsTheFirstRecordIsRowZero) {
  exporter.OmitCaptions = true;
  Run(Data, "omit.xls");
  const std::string cells = RunReader("read_xls.py", {exporter.FileName});
  // Only the first line is compared: with the captions left out, cell 0,0 must already hold a
  // value.
  EXPECT_EQ(cells.substr(0, cells.find('\n')), "0,0 number 1.0 [0]");
}

TEST_F(ExcelExportTest, LongStringsLoseTrailingBlanksThenAreCutTo255) {
  TMemoryDataSet data;
  data.FieldDefs().Add("S", ftString, 400);
  data.Open();
  data.Append();
  data.Fields()[0].SetAsString(std::string(300, 'x') + "   ");
  data.Post();
  const std::string file = Run(data, "long.xls");
  // 0xFF is the length byte for 255 characters. The 0x24 behind them is the first byte of the
  // column width record, so it shows that the text really ends there.
  EXPECT_NE(file.find(std::string("\xFF") + std::string(255, 'x') + "\x24"), std::string::npos);
}

// Strings and memos are text cells without their trailing blanks; the other
// blob kinds, the formatted memo among them, say only that they are blobs.
TEST_F(ExcelExportTest, TextAndBlobCells) {
  struct Case {
    TFieldType Type;
    const char* Value;
    const char* Cell;
  };
  const Case cases[] = {
      {ftString, "text  ", "text"},
      {ftMemo, "memo  ", "memo"},
      {ftFmtMemo, "{\\rtf1 x}", "(Blob)"},
      {ftGraphic, "GIF89a", "(Blob)"},
      {ftBoolean, "True", "True"},
  };
  TMemoryDataSet data;
  for (size_t i = 0; i < std::size(cases); ++i) data.FieldDefs().Add("F" + std::to_string(i), cases[i].Type, 20);
  data.Open();
  data.Append();
  for (size_t i = 0; i < std::size(cases); ++i) data.Fields()[static_cast<int>(i)].SetAsString(cases[i].Value);
  data.Post();
  exporter.ExportMemos = true;
  // Without captions the searches below can match only cell contents, not field names.
  exporter.OmitCaptions = true;
  const std::string file = Run(data, "blobs.xls");
  for (const Case& c : cases) {
    const std::string cell = c.Cell;
    // The length byte in front makes the match exact: "text" is searched as 4 and its letters, so
    // a cell that kept its two blanks, with a length of 6, would not be found. Both blob rows
    // match the same "(Blob)", so the checks after the loop look for their contents.
    EXPECT_NE(file.find(static_cast<char>(cell.size()) + cell), std::string::npos) << c.Type;
  }
  EXPECT_EQ(file.find("rtf1"), std::string::npos);
  EXPECT_EQ(file.find("GIF89a"), std::string::npos);
}

const char* const kTooManyRows = "Too many records for an Excel 2.1 sheet: it holds at most 16384 rows";

// The rows of the sheet as xlrd reads them, the caption "N" first when asked.
std::string SheetRows(int records, bool caption) {
  std::string rows = caption ? "== 0\nN\n" : "== 0\n";
  // Numbers are stored as doubles, so the reader prints record 7 as "7.0".
  for (int i = 0; i < records; ++i) rows += std::to_string(i) + ".0\n";
  return rows;
}

// Readers refuse or cut a sheet past 16,384 rows, the caption row included:
// a dataset that needs more is refused before any file is written, and one
// that fills the sheet reads whole.
TEST_F(ExcelExportTest, RowsUpToTheLastTheSheetHolds) {
  TMemoryDataSet data;
  data.FieldDefs().Add("N", ftInteger);
  data.Open();
  const auto append = [&](int n) {
    data.Append();
    data.Fields()[0].SetAsInteger(n);
    data.Post();
  };
  // One record fewer than the limit, since the caption takes a row as well: together they fill the
  // sheet exactly.
  for (int i = 0; i < ExcelMaxRows - 1; ++i) append(i);
  Run(data, "full.xls");
  EXPECT_EQ(RunReader("read_rows.py", {"xls:cp1252:" + exporter.FileName}), SheetRows(ExcelMaxRows - 1, true));

  // This record makes one row too many with the caption, and exactly enough once the caption is
  // omitted further down.
  append(ExcelMaxRows - 1);
  exporter.FileName = Dir.File("over.xls");
  try {
    exporter.Export();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kTooManyRows);
  }
  // The refused export must not leave even an empty file, so the count has to be checked before
  // the file is created.
  EXPECT_FALSE(std::filesystem::exists(exporter.FileName));
  // Without the caption row they fit exactly.
  exporter.OmitCaptions = true;
  Run(data, "omit.xls");
  EXPECT_EQ(RunReader("read_rows.py", {"xls:cp1252:" + exporter.FileName}), SheetRows(ExcelMaxRows, false));
}

// A forward-only source cannot be counted first: the export stops at the
// first row past the end, and a file of that name stays as it was.
TEST_F(ExcelExportTest, ForwardOnlySourceStopsAtTheLastRow) {
  std::vector<std::vector<Variant>> rows;
  // The <= makes one row more than the sheet holds; with captions omitted, the last row is the
  // first that does not fit.
  for (int i = 0; i <= ExcelMaxRows; ++i) rows.push_back({i});
  testing::ForwardOnlyDataSet source({testing::Def("N", ftInteger)}, rows);
  source.Open();
  exporter.SetDataset(&source);
  exporter.OmitCaptions = true;
  exporter.FileName = Dir.File("forward.xls");
  WriteFile(exporter.FileName, "an earlier sheet");
  try {
    exporter.Export();
    // FAIL leaves the test at once, so the checks after the handler run only when the error was
    // raised.
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), kTooManyRows);
  }
  // The source stands on the first row too many: the export read that far to learn that the sheet
  // was full, and no further.
  EXPECT_EQ(source.RecNo(), ExcelMaxRows + 1);
  // The limit shows only after thousands of rows have been read, so the existing file must not be
  // replaced before the source has been read to its end.
  EXPECT_EQ(ReadFile(exporter.FileName), "an earlier sheet");
}

}  // namespace
}  // namespace quaver::test
