/*
 * Exports small datasets as fixed-width text, CSV, DIF and SYLK and compares the files with stored
 * samples or literal strings. The fixture holds a filled dataset and one exporter: a test sets its
 * options, then Run attaches the dataset, picks type and file, exports and returns the bytes
 * written. Options stay on the exporter between runs. Tests that need other data or one exporter
 * per row build their own.
 */
#include "export/ascii_export.h"

#include <gtest/gtest.h>

#include "tests/export/export_fixture.h"
#include "tests/rtl/forward_only_dataset.h"

namespace quaver::test {
namespace {

class AsciiExportTest : public ::testing::Test {
 protected:
  AsciiExportTest() { FillSample(Data); }

  // Works on the exporter as the test has set it up, and resets only dataset, type and file name.
  // The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::string Run(TASCIIExportType type, const std::string& name) {
    exporter.SetDataset(&Data);
    exporter.ExportType = type;
    exporter.FileName = Dir.File(name);
    EXPECT_TRUE(exporter.Export());
    return ReadFile(exporter.FileName);
  }

  // Members are destroyed in reverse order: first the exporter, then the dataset it points to, and
  // the directory last.
  TempDir Dir;
  TMemoryDataSet Data;
  TVASCIIExport exporter;
};

TEST_F(AsciiExportTest, FixedWidthWithMeasuredColumns) {
  exporter.ExportMemos = true;
  exporter.Title = "Sample";
  exporter.Header.Add("head line");
  exporter.Footer.Add("foot line");
  ExpectGolden("sample_auto.txt", Run(etTxt, "auto.txt"));
}

// The dispatcher's setting: no measuring, strings as wide as declared plus
// one, other columns unaligned.
TEST_F(AsciiExportTest, FixedWidthWithDeclaredColumns) {
  exporter.TxtOptions.AutoCalc = false;
  exporter.TxtOptions.ColumnsWidth.Add("SMALL=4");
  ExpectGolden("sample_fixed.txt", Run(etTxt, "fixed.txt"));
}

TEST_F(AsciiExportTest, FixedWidthWithoutCaptionsStartsWithTheFirstRecord) {
  exporter.OmitCaptions = true;
  const std::string text = Run(etTxt, "omit.txt");
  // No caption line comes first, and the ID column is one character wide because the two letters
  // of its caption no longer count. With captions the record would start with a blank.
  EXPECT_EQ(text.substr(0, 2), "1 ");
}

// Declared widths, read by caption; one below zero counts as no width.
TEST_F(AsciiExportTest, FixedWidthColumnsWidthLines) {
  struct Case {
    const char* Line;
    bool OmitCaptions;
    // The whole rest of the file: the last record is not followed by a line break.
    const char* FirstRecord;
  };
  // The name has 10 characters. NAME=12 pads it to 12 plus one separating blank; 3 is too narrow,
  // but the value is not cut. "x" is no number, so the declared 20 + 1 applies, and so it does for
  // "name", since case matters here. Blanks around the caption and the number are ignored. With
  // ID=-3 and no captions the ID takes just its own width.
  const Case cases[] = {
      {"NAME=12", false, " 1 O'Neil \"Q\"   "},
      {" NAME = 3", false, " 1 O'Neil \"Q\" "},
      {"NAME=x", false, " 1 O'Neil \"Q\"            "},
      {"name=12", false, " 1 O'Neil \"Q\"            "},
      {"NAME=-5", false, " 1 O'Neil \"Q\" "},
      {"NAME=-5", true, "1 O'Neil \"Q\" "},
      {"ID=-3", true, "1 O'Neil \"Q\"            "},
  };
  TMemoryDataSet data;
  data.FieldDefs().Add("ID", ftInteger);
  data.FieldDefs().Add("NAME", ftString, 20);
  data.Open();
  data.Append();
  data.Fields()[0].SetAsInteger(1);
  data.Fields()[1].SetAsString("O'Neil \"Q\"");
  data.Post();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    // A new exporter for each row, since ColumnsWidth would otherwise collect the lines of earlier
    // rows.
    TVASCIIExport txt;
    txt.SetDataset(&data);
    txt.TxtOptions.AutoCalc = false;
    txt.TxtOptions.ColumnsWidth.Add(c.Line);
    txt.OmitCaptions = c.OmitCaptions;
    txt.FileName = Dir.File("widths.txt");
    try {
      ASSERT_TRUE(txt.Export());
    } catch (const std::exception& e) {
      FAIL() << e.what();
    }
    const std::string text = ReadFile(txt.FileName);
    // With captions the first line is skipped, so both forms are compared from the start of the
    // record.
    EXPECT_EQ(text.substr(c.OmitCaptions ? 0 : text.find("\r\n") + 2), c.FirstRecord);
  }
}

// Strings, memos and dates stand at the left of their column, all else at
// the right; the formatted memo is one of the blob kinds.
TEST_F(AsciiExportTest, FixedWidthAlignmentByType) {
  struct Case {
    TFieldType Type;
    const char* Value;
    bool Left;
  };
  // The caption VALUE_COLUMN is longer than any value here, so each cell is padded and the side of
  // the blanks can be seen.
  const Case cases[] = {
      {ftString, "ab", true},
      {ftMemo, "ab", true},
      {ftDate, "2004-03-05", true},
      {ftTime, "10:20:30", true},
      {ftDateTime, "2004-03-05", true},
      {ftFmtMemo, "ab", false},
      {ftGraphic, "ab", false},
      {ftInteger, "7", false},
      {ftLargeint, "7", false},
      {ftBCD, "1.5", false},
      {ftBoolean, "True", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    TMemoryDataSet data;
    FillOneValue(data, c.Type, 20, c.Value, "VALUE_COLUMN");
    TVASCIIExport txt;
    txt.ExportMemos = true;
    txt.SetDataset(&data);
    txt.FileName = Dir.File("align.txt");
    ASSERT_TRUE(txt.Export());
    const std::string text = ReadFile(txt.FileName);
    const std::string record = text.substr(text.find("\r\n") + 2);
    // 12 characters for the caption's width and one separating blank.
    ASSERT_EQ(record.size(), 13u);
    EXPECT_EQ(record[0] != ' ', c.Left) << record;
  }
}

TEST_F(AsciiExportTest, CsvWithoutQuoting) { ExpectGolden("sample_plain.csv", Run(etCSV, "plain.csv")); }

// Quoting is tested with "," as delimiter, and the file is read by a second implementation, not
// just compared with a stored sample.
TEST_F(AsciiExportTest, CsvWithQuotedStringsReadsBackInPython) {
  exporter.QuoteStrings = true;
  exporter.CSVComma = ',';
  ExpectGolden("sample_quoted.csv", Run(etCSV, "quoted.csv"));
  // Python's csv module sees the same cells: the quotes and the delimiter
  // inside the names stay inside their cells.
  const std::string cells = RunReader("read_csv.py", {exporter.FileName, ","});
  EXPECT_EQ(cells,
            "ID|SMALL|BIG|NAME|PRICE|AMOUNT|QTY|DAY|AT|STAMP|FLAG\n"
            "1|7|9007199254740993|O'Neil \"Q\"|3.14|12.50$|1234.567|2004-03-05|10:20:30|2004-03-05|True\n"
            "2|-3|-5|caf\\xe9 <b>;</b>|-0.50|-1.25$|-0.001|1999-12-31|23:59:59|1999-12-31|False\n"
            "3|0|||0.00|0.00$|||||\n");
}

TEST_F(AsciiExportTest, DataInterchangeFormat) {
  exporter.Title = "Sample";
  ExpectGolden("sample.dif", Run(etDIF, "sample.dif"));
}

TEST_F(AsciiExportTest, DataInterchangeFormatOfAnEmptyDataset) {
  TMemoryDataSet empty;
  FillEmptySample(empty);
  // Set by hand, because Run would attach the filled sample again.
  exporter.SetDataset(&empty);
  exporter.ExportType = etDIF;
  exporter.FileName = Dir.File("empty.dif");
  ASSERT_TRUE(exporter.Export());
  ExpectGolden("empty.dif", ReadFile(exporter.FileName));
}

TEST_F(AsciiExportTest, SymbolicLink) { ExpectGolden("sample.slk", Run(etSYLK, "sample.slk")); }

// Measuring and counting walk the records twice; a forward-only source is
// read once into a buffer and gives the same file.
TEST_F(AsciiExportTest, ForwardOnlySourceGivesTheSameFile) {
  using testing::Def;
  testing::ForwardOnlyDataSet source({Def("ID", ftInteger), Def("NAME", ftString, 10)},
                                     {{1, "a"}, {22, "bbb"}, {333, "cc"}});
  source.Open();
  TMemoryDataSet copy;
  copy.LoadFromDataSet(source);
  // Filling the copy has used up the source, which cannot go back, so it is closed and opened
  // again before the exports.
  source.Close();
  source.Open();
  // Fixed-width text measures its columns first and DIF counts its records first, so both need a
  // second walk.
  for (TASCIIExportType type : {etTxt, etDIF}) {
    TVASCIIExport fromSource, fromCopy;
    fromSource.ExportType = fromCopy.ExportType = type;
    fromSource.SetDataset(&source);
    fromCopy.SetDataset(&copy);
    fromSource.FileName = Dir.File("source.out");
    fromCopy.FileName = Dir.File("copy.out");
    ASSERT_TRUE(fromSource.Export());
    ASSERT_TRUE(fromCopy.Export());
    EXPECT_EQ(ReadFile(fromSource.FileName), ReadFile(fromCopy.FileName)) << type;
  }
  // Opened once by the test, and once more for the second export's read.
  EXPECT_EQ(source.OpenCount, 3);
}

// The sample has three records. Measuring the columns is a walk of its own but raises no events,
// so the text export counts 3 and not 6.
TEST_F(AsciiExportTest, EventsFireOncePerRecordAndPass) {
  int exported = 0, fetched = 0, begin = 0, end = 0;
  exporter.OnRecordExported = [&](TVExport&, int) { ++exported; };
  exporter.OnRecordFetched = [&](TVExport&, int) { ++fetched; };
  exporter.OnBeginExport = [&](TVExport&) { ++begin; };
  exporter.OnEndExport = [&](TVExport&) { ++end; };
  Run(etTxt, "events.txt");
  EXPECT_EQ(std::vector<int>({exported, fetched, begin, end}), std::vector<int>({3, 3, 1, 1}));
  Run(etDIF, "events.dif");
  // The counters are not reset: 3 from the text export and 3 from this one.
  EXPECT_EQ(std::vector<int>({exported, fetched}), std::vector<int>({6, 6}));
}

TEST_F(AsciiExportTest, CaptionsAndUserFormats) {
  TMemoryDataSet data;
  data.FieldDefs().Add("ID", ftInteger);
  data.FieldDefs().Add("PRICE", ftFloat);
  data.FieldDefs().Add("HIDDEN", ftInteger).Visible = false;
  data.Open();
  data.Append();
  data.Fields()[0].SetAsInteger(5);
  data.Fields()[1].SetAsFloat(2.5);
  data.Post();
  exporter.SetDataset(&data);
  exporter.Captions.Add("id = Number");
  exporter.Captions.Add("NUMBER=No.");
  exporter.Captions.Add("no equals sign");
  exporter.UserFormats.Add(" price =0.000");
  exporter.UserFormats.Add("ID=000");
  exporter.ExportType = etCSV;
  exporter.FileName = Dir.File("captions.csv");
  ASSERT_TRUE(exporter.Export());
  // Caption lines apply in order to the caption as it stands: ID becomes Number, which the next
  // line turns into "No.". A line without "=" has no effect. The format "ID=000" still finds its
  // column after that, so formats go by field name. Names match in any case and with blanks around
  // them, and the invisible field is left out.
  EXPECT_EQ(ReadFile(exporter.FileName), "No.;PRICE\r\n005;2.500\r\n");
}

}  // namespace
}  // namespace quaver::test
