/*
 * Checks the dBase writer and the exporter built on it by reading back the files they leave. The
 * writer tests drive TDBF by hand in the order it needs: create the table, create the memo file
 * when there are M columns, write values column by column, close, and only then read the bytes.
 * The exporter tests fill an in-memory dataset, hand it to TVDBFExport, name a file in a temporary
 * folder and compare the result with literal bytes, golden files or the output of a Python reader
 * script. Settings on an exporter stay in force for later exports of the same test.
 */
#include "export/dbf_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>

#include "export/dbf_proc.h"
#include "platform/rtl/format_settings.h"
#include "tests/export/export_fixture.h"

namespace quaver::test {
namespace {

// Reads a little-endian number by walking from its highest byte down, so the bytes A1 00 at offset
// 8 give 0, then 0 << 8 | 0xA1 = 161. The size is at most 4, the bytes of the result, and at +
// size must lie within the string.
uint32_t Le(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  // The cast to uint8_t matters where char is signed: 0xA1 would otherwise widen to 0xFFFFFFA1 and
  // set the upper bits of the result.
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Runs the action and turns an EDBFError into its code, with 0 for an action that throws nothing.
// Other exception types pass through and fail the test that called it.
int ErrorCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const EDBFError& e) {
    // EXPECT rather than ASSERT, since an ASSERT macro returns without a value and cannot stand in
    // a function that returns int.
    EXPECT_EQ(e.Message(), DBFErrorMessage(e.Code()));
    return e.Code();
  }
  return 0;
}

TEST(DbfTableName, ResolvesToTheDbfFile) {
  struct Case {
    const char* name;
    const char* table;
  };
  // Only an extension in the last path component counts: the dot of "dir.x" is left alone, and
  // "a.b.c" loses just ".c". A name that already ends in ".dbf" keeps its own spelling instead of
  // getting the upper-case ".DBF".
  for (const Case& c : std::vector<Case>{{"data", "data.DBF"},
                                         {"data.txt", "data.DBF"},
                                         {"data.dbf", "data.dbf"},
                                         {"dir.x/data", "dir.x/data.DBF"},
                                         {"dir/a.b.c", "dir/a.b.DBF"}}) {
    std::string table;
    ASSERT_TRUE(ResolveDBFFileName(c.name, table)) << c.name;
    EXPECT_EQ(table, c.table);
  }
  std::string table;
  // Blanks after the folder are no file name, so resolving reports failure. The constructor turns
  // the same condition into error 101.
  EXPECT_FALSE(ResolveDBFFileName("dir/  ", table));
  EXPECT_EQ(DBFMemoFileName("C.a.b/data.dbf"), "C.a.b/data.dbt");
  EXPECT_EQ(ErrorCode([] { TDBF dbf("dir/"); }), 101);
}

TEST(DbfErrors, MessagesAreTheWindows1251Texts) {
  // The text is spelled as byte escapes so the check does not depend on the encoding of the source
  // file. 107 is also the code expected when a write fails during an export.
  EXPECT_EQ(DBFErrorMessage(107), "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8 \xE2 \xF4\xE0\xE9\xEB");
  EXPECT_EQ(DBFErrorMessage(42), "\xCD\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xE0\xFF \xEE\xF8\xE8\xE1\xEA\xE0");
}

// GoogleTest builds a new fixture object for each test, so Dir is created anew for every one of
// them.
class DbfWriterTest : public ::testing::Test {
 protected:
  TempDir Dir;
};

TEST_F(DbfWriterTest, HeaderDescriptorsAndRecords) {
  {
    TDBF dbf(Dir.File("t"));
    // 100 is the status when there is no table to read yet; an existing file of zero bytes gives
    // the same.
    EXPECT_EQ(dbf.Status(), 100);
    // The definitions are awkward on purpose: a lower-case type letter, a name with blanks around
    // it, 18 decimals in a width of 15, and a number 30 wide. They come back as 'N', "NAME", 14
    // decimals and a width of 20.
    TBaseList fields = {{"id", 'n', 6, 0}, {" Name ", 'C', 20, 0}, {"VALUE", 'N', 15, 18}, {"RATE", 'N', 30, 4}};
    ASSERT_TRUE(dbf.CreateTable(&fields, 3));
    EXPECT_EQ(dbf.FieldCount(), 4);
    EXPECT_EQ(dbf.FieldType(0), 'N');
    EXPECT_EQ(dbf.FieldWidth(3), 20);
    // An index one past the last column is answered with width 0, not with an error.
    EXPECT_EQ(dbf.FieldWidth(4), 0);
    // No call ends a record. Going back to column 0 begins the next one, which is why the header
    // must count 3 records after these twelve writes.
    for (int record = 1; record <= 3; ++record) {
      dbf.WriteFieldValue(0, std::to_string(record));
      dbf.WriteFieldValue(1, "a name longer than twenty characters");
      dbf.WriteFieldValue(2, "1");
      dbf.WriteFieldValue(3, "2");
    }
    // The file is read only after Close, when the last record and the header's record count must
    // be on disk.
    dbf.Close();
  }
  const std::string file = ReadFile(Dir.File("t.DBF"));
  EXPECT_EQ(file[0], 3);
  EXPECT_EQ(Le(file, 4, 4), 3u);          // records
  // One 32-byte block for the file header, four for the field descriptors and one closing byte
  // make 161, so the closing 0x0D sits at offset 160 and the first record at 161.
  EXPECT_EQ(Le(file, 8, 2), 32u * 5 + 1);  // header length
  // The leading 1 is the deletion flag in front of every record; the sum is 62.
  EXPECT_EQ(Le(file, 10, 2), 1u + 6 + 20 + 15 + 20);
  // The explicit length keeps the zero bytes in the expected string; without it the string would
  // end after "ID" and the padding would go unchecked.
  EXPECT_EQ(file.substr(32, 11), std::string("ID\0\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(file.substr(64, 11), std::string("NAME\0\0\0\0\0\0\0", 11));
  // Offsets count from the start of the record, so the first column lies at 1, behind the deletion
  // flag, and the second at 1 + 6 = 7.
  EXPECT_EQ(Le(file, 32 + 12, 4), 1u);     // offsets
  EXPECT_EQ(Le(file, 64 + 12, 4), 7u);
  EXPECT_EQ(static_cast<int>(file[96 + 17]), 14);  // decimals at most width - 1
  EXPECT_EQ(static_cast<int>(file[128 + 17]), 4);
  EXPECT_EQ(file[160], '\x0D');
  // The first blank is the deletion flag. The writer pads on the right for numbers as well as for
  // text, and cuts the long name to its 20 characters. Right alignment of numbers, seen in the
  // exporter's tables below, is not done here.
  EXPECT_EQ(file.substr(161, 62), " 1     a name longer than t1" + std::string(14, ' ') + "2" + std::string(19, ' '));
  // 161 + 186 = 347 bytes exactly, so nothing follows the last record.
  EXPECT_EQ(file.size(), 161u + 3 * 62);
}

TEST_F(DbfWriterTest, MemoTextsTakeWholeBlocks) {
  {
    TDBF dbf(Dir.File("m.dbf"));
    TBaseList fields = {{"A", 'M', 0, 0}, {"B", 'M', 0, 0}};
    dbf.CreateTable(&fields, 0x83);
    dbf.CreateMemoFile();
    // 600 characters and two end marks are 602 bytes, which need two blocks of 512. This memo
    // therefore takes blocks 1 and 2, the empty one block 3, "z" block 4 and "y" block 5, leaving
    // 6 as the next free block.
    dbf.WriteFieldValue(0, std::string(600, 'x'));
    dbf.WriteFieldValue(1, "");
    dbf.WriteFieldValue(0, "z");
    dbf.WriteFieldValue(1, "y");
    dbf.Close();
  }
  const std::string table = ReadFile(Dir.File("m.dbf"));
  // A memo column holds its block number right-aligned in 10 characters. The tenth blank at the
  // start of each record is the deletion flag.
  EXPECT_EQ(table.substr(Le(table, 8, 2)), "          1         3          4         5");
  const std::string memo = ReadFile(Dir.File("m.dbt"));
  EXPECT_EQ(Le(memo, 0, 4), 6u);  // the next free block
  EXPECT_EQ(memo.substr(512, 602), std::string(600, 'x') + "\x1A\x1A");
  // An empty text still gets a block of its own, holding only the end marks, and its column points
  // there instead of staying blank.
  EXPECT_EQ(memo.substr(3 * 512, 2), "\x1A\x1A");
  // Before each memo the file's last byte and one more are end marks.
  EXPECT_EQ(memo.substr(4 * 512), "z\x1A\x1A\x1A" + std::string(508, '\0') + "y\x1A\x1A");
}

// The header and record lengths are 16-bit fields: a table they cannot
// describe is refused instead of written with lengths cut short.
TEST_F(DbfWriterTest, TablesTheHeaderCannotDescribeAreRefused) {
  struct Case {
    int Columns;
    char Letter;
    int Width;
    bool Fits;
  };
  // A record takes 1 + columns * width bytes, so 258 * 254 + 1 = 65533 fits and one more column
  // passes 65535. A header takes 32 + 32 * columns + 1 bytes, so 2046 columns give 65505 and 2047
  // give 65537. The width of 1 in the last two rows keeps the records short, leaving the header as
  // the only limit reached.
  const Case cases[] = {
      {258, 'C', 254, true},    // records of 65533 bytes
      {259, 'C', 254, false},   // 65787
      {2046, 'L', 1, true},     // a header of 65505 bytes
      {2047, 'L', 1, false},    // 65537
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Columns);
    TBaseList fields;
    for (int i = 0; i < c.Columns; ++i) {
      fields.push_back({"F" + std::to_string(i), c.Letter, static_cast<uint8_t>(c.Width), 0});
    }
    TDBF dbf(Dir.File("wide" + std::to_string(c.Columns)));
    if (c.Fits) {
      EXPECT_TRUE(dbf.CreateTable(&fields, 3));
      EXPECT_EQ(dbf.FieldCount(), c.Columns);
      continue;
    }
    try {
      dbf.CreateTable(&fields, 3);
      // Records the missing error without leaving the function, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(),
                "The columns do not fit a dBase table: its header and each record hold at most 65535 bytes");
    }
  }
}

// Readers key columns by name: a name the cut to 10 bytes makes equal to an
// earlier one ends in "_" and a number, within the 10 bytes and between two
// characters of UTF-8 text.
TEST_F(DbfWriterTest, NamesAreUniqueWithinATable) {
  struct Case {
    std::string Given;
    std::string Written;
  };
  const std::string han = "\xE5\x90\x8D";  // three bytes
  // Order matters, as each name is compared with those written before it. "customer_name2" is cut
  // to CUSTOMER_N, which is taken, so it shrinks to 8 bytes plus "_1". The column really called
  // CUSTOMER_1 then finds its name gone, and _2 as well, and becomes CUSTOMER_3. In the last row
  // "_1" leaves 8 bytes for the base; the third character would end at byte 9, so it is dropped
  // whole and 6 bytes remain.
  std::vector<Case> cases = {
      {"CUSTOMER_NAME1", "CUSTOMER_N"},
      {"customer_name2", "CUSTOMER_1"},
      {"CUSTOMER_NAME3", "CUSTOMER_2"},
      {"CUSTOMER_1", "CUSTOMER_3"},
      {"ID", "ID"},
      {" id ", "ID_1"},
      {han + han + han + "x", han + han + han + "X"},
      {han + han + han + "xy", han + han + "_1"},
  };
  cases.push_back({"LONG_COLUMN_NAME", "LONG_COLUM"});
  for (int n = 1; n < 10; ++n) cases.push_back({"LONG_COLUMN_NAME", "LONG_COL_" + std::to_string(n)});
  // The tenth repeat needs a suffix of three bytes, so the base gives up one more letter: 7 + 3 =
  // 10.
  cases.push_back({"LONG_COLUMN_NAME", "LONG_CO_10"});
  TBaseList fields;
  for (const Case& c : cases) fields.push_back({c.Given, 'C', 1, 0});
  {
    TDBF dbf(Dir.File("names"));
    dbf.CreateTable(&fields, 3);
    dbf.Close();
  }
  const std::string file = ReadFile(Dir.File("names.DBF"));
  for (size_t i = 0; i < cases.size(); ++i) {
    // Descriptor i starts at 32 * (i + 1), behind the file header. Going through c_str() ends the
    // name at its first zero byte and so drops the padding.
    EXPECT_EQ(std::string(file.substr(32 * (i + 1), 11).c_str()), cases[i].Written) << cases[i].Given;
  }
}

// A table opened again takes its records at its end and its memos after the
// last one; the header counts them all.
TEST_F(DbfWriterTest, ExistingTableTakesMoreRecords) {
  // Opens the table, creates it if there is none, and writes each value to both columns. On the
  // second call the constructor has already read the columns, so the creation is skipped and the
  // writes continue behind the old records.
  const auto append = [&](const std::vector<std::string>& values) {
    TDBF dbf(Dir.File("more.dbf"));
    // A negative count means no table was loaded, as opposed to one with columns.
    if (dbf.FieldCount() < 0) {
      TBaseList fields = {{"N", 'C', 3, 0}, {"M", 'M', 0, 0}};
      dbf.CreateTable(&fields, 0x83);
      dbf.CreateMemoFile();
    }
    for (const std::string& value : values) {
      dbf.WriteFieldValue(0, value);
      dbf.WriteFieldValue(1, value);
    }
    dbf.Close();
  };
  append({"a", "b"});
  append({"c"});
  const std::string table = ReadFile(Dir.File("more.dbf"));
  EXPECT_EQ(Le(table, 4, 4), 3u);
  // Each record is 1 + 3 + 10 = 14 bytes. The third, written after reopening, points at block 3,
  // so the numbering went on from the memo file's header.
  EXPECT_EQ(table.substr(Le(table, 8, 2)), " a           1 b           2 c           3");
  const std::string memo = ReadFile(Dir.File("more.dbt"));
  EXPECT_EQ(Le(memo, 0, 4), 4u);
  const std::string gap = "\x1A\x1A\x1A" + std::string(508, '\0');
  // Reading starts at the last byte of the header block, which is an end mark too. The literal is
  // split after "\x1A" because the letter a is a hex digit and would otherwise be taken into the
  // escape.
  EXPECT_EQ(memo.substr(511), "\x1A" "a" + gap + "b" + gap + "c\x1A\x1A");
}

TEST_F(DbfWriterTest, ExistingFiles) {
  // An empty file counts as a table still to be created, whereas 10 bytes, fewer than the 32 of a
  // header, are an error.
  WriteFile(Dir.File("empty.dbf"), "");
  TDBF empty(Dir.File("empty.dbf"));
  EXPECT_EQ(empty.Status(), 100);
  EXPECT_FALSE(empty.Active());
  WriteFile(Dir.File("short.dbf"), "0123456789");
  EXPECT_EQ(ErrorCode([&] { TDBF dbf(Dir.File("short.dbf")); }), 109);
  EXPECT_EQ(ErrorCode([&] { TDBF dbf(Dir.File("missing/x.dbf")); }), 103);
}

// Gives each test the sample records and an exporter already attached to them. Data is declared
// before exporter so that it is destroyed after it, since the exporter was handed its address.
class DbfExportTest : public ::testing::Test {
 protected:
  DbfExportTest() {
    FillSample(Data);
    exporter.SetDataset(&Data);
  }

  TempDir Dir;
  TMemoryDataSet Data;
  TVDBFExport exporter;
};

TEST_F(DbfExportTest, SampleTableAndMemoFile) {
  // Entries go by column position: four zeros cover ID, SMALL, BIG and NAME so that the 2 lands on
  // PRICE, the fifth column.
  exporter.AddFieldDecimals(0);
  exporter.AddFieldDecimals(0);
  exporter.AddFieldDecimals(0);
  exporter.AddFieldDecimals(0);
  exporter.AddFieldDecimals(2);  // PRICE; AMOUNT and QTY keep their own
  exporter.FileName = Dir.File("sample.txt");
  // The header holds the day of the export: either day, should it cross midnight.
  const auto header = [](TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    return std::string({static_cast<char>(year - 1900), static_cast<char>(month), static_cast<char>(day)});
  };
  const std::string before = header(Date());
  ASSERT_TRUE(exporter.Export());
  const std::string after = header(Date());
  const std::string table = ReadFile(Dir.File("sample.DBF"));
  EXPECT_TRUE(table.substr(1, 3) == before || table.substr(1, 3) == after) << "not the day of the export";
  // The date changes from day to day, so it is checked above and replaced by a fixed one before
  // the comparison with the golden file.
  ExpectGolden("sample.dbf", WithFixedDbfDate(table));
  ExpectGolden("sample.dbt", ReadFile(Dir.File("sample.dbt")));
  // BIG holds 2^53 + 1, which a double cannot represent, so it comes through only if it is never
  // converted to one. In record 3 the integers read back as None but the float and exact columns
  // as 0.0.
  EXPECT_EQ(RunReader("read_dbf.py", {Dir.File("sample.DBF")}),
            "version 0x83\n"
            "ID:N20.0 SMALL:N6.0 BIG:N20.0 NAME:C20.0 PRICE:N20.2 AMOUNT:N20.4 QTY:N18.3 DAY:D8.0 AT:C15.0 "
            "STAMP:C25.0 FLAG:L1.0 NOTES:M10.0 DATA:M10.0\n"
            "ID=1|SMALL=7|BIG=9007199254740993|NAME='O\\'Neil \"Q\"'|PRICE=3.14|AMOUNT=12.5|QTY=1234.567|"
            "DAY=datetime.date(2004, 3, 5)|AT='10:20:30'|STAMP='2004-03-05 10:20:30'|FLAG=True|"
            "NOTES='Line one\\r\\nLine <two> & \"three\"'|DATA='\\x01\\x02\\xff'\n"
            "ID=2|SMALL=-3|BIG=-5|NAME='caf\\xe9 <b>;</b>'|PRICE=-0.5|AMOUNT=-1.25|QTY=-0.001|"
            "DAY=datetime.date(1999, 12, 31)|AT='23:59:59'|STAMP='1999-12-31'|FLAG=False|NOTES=''|DATA=''\n"
            "ID=3|SMALL=None|BIG=None|NAME=''|PRICE=0.0|AMOUNT=0.0|QTY=0.0|DAY=None|AT='00:00:00'|STAMP='1899-12-30'|"
            "FLAG=None|NOTES=''|DATA=''\n");
}

// Only the table really written is replaced; the name given stays alone.
TEST_F(DbfExportTest, NeverTouchesTheFileNamedWhenItIsNotTheTable) {
  WriteFile(Dir.File("keep.txt"), "precious");
  // The old table is larger than the new one, so a size below 5000 shows that the file was
  // truncated and not just overwritten from the start.
  WriteFile(Dir.File("keep.DBF"), std::string(5000, 'o'));
  exporter.FileName = Dir.File("keep.txt");
  ASSERT_TRUE(exporter.Export());
  EXPECT_EQ(ReadFile(Dir.File("keep.txt")), "precious");
  const std::string table = ReadFile(Dir.File("keep.DBF"));
  EXPECT_EQ(Le(table, 4, 4), 3u);
  EXPECT_LT(table.size(), 5000u);
}

TEST_F(DbfExportTest, LongPathsAndDottedFoldersKeepTheMemoBesideTheTable) {
  // The only dot in the path is in a folder name. Looking for an extension without regard to
  // separators would cut the path at "a.b" and put the files elsewhere.
  const std::filesystem::path folder = Dir.Path() / "a.b" / std::string(80, 'd');
  std::filesystem::create_directories(folder);
  exporter.FileName = (folder / "table").string();
  ASSERT_TRUE(exporter.Export());
  EXPECT_TRUE(std::filesystem::exists(folder / "table.DBF"));
  EXPECT_TRUE(std::filesystem::exists(folder / "table.dbt"));
  EXPECT_EQ(RunReader("read_dbf.py", {(folder / "table.DBF").string()}).substr(0, 12), "version 0x83");
}

TEST_F(DbfExportTest, ColumnsOfTheVisibleFields) {
  TMemoryDataSet data;
  data.FieldDefs().Add("ID", ftInteger);
  data.FieldDefs().Add("HIDDEN", ftString, 5).Visible = false;
  data.FieldDefs().Add("NAME", ftString, 30).DisplayLabel = "A very long label";
  data.FieldDefs().Add("LONG", ftString, 300);
  data.FieldDefs().Add("F", ftFloat);
  data.Open();
  data.Append();
  data.Fields()[0].SetAsInteger(7);
  data.Fields()[2].SetAsString("caf\xE9");
  data.Fields()[3].SetAsString(std::string(260, 'L'));
  data.Fields()[4].SetAsFloat(3.14159);
  data.Post();
  exporter.SetDataset(&data);
  // One entry per field, the hidden one included. They are equal, so F gets 2 decimals whether
  // entries are counted by field or by visible column.
  for (int i = 0; i < 5; ++i) exporter.AddFieldDecimals(2);
  exporter.FileName = Dir.File("cols");
  ASSERT_TRUE(exporter.Export());
  std::string table = ReadFile(Dir.File("cols.DBF"));
  EXPECT_EQ(table[0], 3);
  EXPECT_EQ(table.substr(32, 10), std::string("ID\0\0\0\0\0\0\0\0", 10));
  EXPECT_EQ(table.substr(64, 10), "A VERY LON");
  const size_t record = Le(table, 8, 2);
  EXPECT_EQ(table.substr(record, 21), " " + std::string(19, ' ') + "7");
  // After the flag and the 20 characters of ID, NAME takes offsets 21 to 50 and LONG starts at 51;
  // the single L checks that border. F follows at 51 + 254 = 305.
  EXPECT_EQ(table.substr(record + 21, 31), "caf\xE9" + std::string(26, ' ') + std::string(1, 'L'));
  EXPECT_EQ(table.substr(record + 51 + 254, 20), std::string(16, ' ') + "3.14");

  // The same file is exported again with other settings. LONG now moves to a memo, which turns the
  // version byte from 3 into 0x83.
  exporter.LongStringsToMemo = true;
  exporter.ConvertToDOS = true;
  ASSERT_TRUE(exporter.Export());
  table = ReadFile(Dir.File("cols.DBF"));
  EXPECT_EQ(static_cast<uint8_t>(table[0]), 0x83);
  EXPECT_EQ(table.substr(Le(table, 8, 2) + 21, 4), "caf\x82");  // CP850
  EXPECT_EQ(ReadFile(Dir.File("cols.dbt")).substr(512, 262), std::string(260, 'L') + "\x1A\x1A");
}

// A float keeps its digits as it reads, rounded to all the decimals of its
// entry (as many as a column of 20 characters holds beside a sign and a
// point), as dbfread reads it back; one that no column holds stops the
// export naming its column, never stars or fewer decimals.
TEST_F(DbfExportTest, NumbersFitTheirColumn) {
  struct Case {
    int Decimals;
    double Value;
    const char* Read;  // or the error
  };
  // A column has 20 characters, so 18 decimals leave room for a point and one digit: 3.14159 fits,
  // while -1.5 would need 21 and is refused. An entry of 256 is brought down to 18 and one of -1
  // up to 0, where 2.5 rounds to 3. The double nearest to -99999999999999.999 is -1e14, whose text
  // with 3 decimals takes exactly 20 characters.
  const Case cases[] = {
      {2, 3.14159, "V:N20.2\nV=3.14"},
      {0, 3.7, "V:N20.0\nV=4"},
      {18, 3.14159, "V:N20.18\nV=3.14159"},
      {18, 1.0 / 3, "V:N20.18\nV=0.3333333333333333"},
      {4, 12345678901.1234, "V:N20.4\nV=12345678901.1234"},
      {4, -1234567890.12345, "V:N20.4\nV=-1234567890.1235"},
      {4, 123456789012345.0, "V:N20.4\nV=123456789012345.0"},
      {4, 99999999999.9999, "V:N20.4\nV=99999999999.9999"},
      {13, 99.9999999999999, "V:N20.13\nV=99.9999999999999"},
      {16, -0.7284314160083111, "V:N20.16\nV=-0.7284314160083111"},
      {16, 1e-16, "V:N20.16\nV=1e-16"},
      {5, 9999999999.99999, "V:N20.5\nV=9999999999.99999"},
      {3, -99999999999999.999, "V:N20.3\nV=-100000000000000.0"},
      {-1, 2.5, "V:N20.0\nV=3"},
      {256, 2.5, "V:N20.18\nV=2.5"},
      {4, 1e20, "The value 100000000000000000000.0000 of column V does not fit the 20 characters of a dBase number"},
      {4, 1.7976931348623157e308, "of column V does not fit the 20 characters of a dBase number"},
      {4, 3.4e38, "The value 340000000000000000000000000000000000000.0000 of column V does not fit"},
      {18, -1.5, "The value -1.500000000000000000 of column V does not fit"},
      {2, std::numeric_limits<double>::infinity(), "The value INF of column V does not fit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Decimals) + " " + std::to_string(c.Value));
    TMemoryDataSet data;
    FillOneValue(data, ftFloat, 0, c.Value);
    TVDBFExport exporter;
    exporter.SetDataset(&data);
    exporter.AddFieldDecimals(c.Decimals);
    exporter.FileName = Dir.File("num.dbf");
    // Read serves both outcomes. If a case meant to fail exports after all, the reader's output
    // does not match the error text and the test fails. Errors are searched, not compared whole,
    // so a row can leave out the hundreds of digits of the largest double.
    try {
      ASSERT_TRUE(exporter.Export());
      EXPECT_EQ(RunReader("read_dbf.py", {Dir.File("num.dbf")}), "version 0x3\n" + std::string(c.Read) + "\n");
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Read), std::string::npos) << e.Message();
    }
  }
}

// Currency and BCD columns are as wide as their precision and scale need and
// keep every digit, whatever decimal separator the process uses; a value no
// number column holds stops the export and names its column.
TEST_F(DbfExportTest, ExactNumbersKeepEveryDigit) {
  struct Case {
    TFieldType Type;
    int Precision;
    int Scale;
    long long Scaled;
    const char* Read;  // or the error
  };
  // A BCD column is its precision plus 3 wide, for a sign, a leading zero and a point, with 20 as
  // the limit: precision 5 gives N8.5. With 18 decimals, -0.999999999999999999 has 21 characters
  // and fits only without its leading zero. INT64_MAX at scale 4 takes exactly 20, and INT64_MIN
  // needs one more for the sign.
  const Case cases[] = {
      {ftCurrency, 0, 4, INT64_MAX, "V:N20.4\n922337203685477.5807\n"},
      {ftCurrency, 0, 4, -1, "V:N20.4\n-0.0001\n"},
      {ftBCD, 18, 2, 999999999999999999, "V:N20.2\n9999999999999999.99\n"},
      {ftBCD, 0, 2, -999999999999999999, "V:N20.2\n-9999999999999999.99\n"},
      {ftBCD, 5, 5, -12345, "V:N8.5\n-0.12345\n"},
      {ftBCD, 18, 18, -999999999999999999, "V:N20.18\n-0.999999999999999999\n"},
      {ftBCD, 4, 1, 0, "V:N7.1\n0.0\n"},
      {ftCurrency, 0, 4, INT64_MIN,
       "The value -922337203685477.5808 of column V does not fit the 20 characters of a dBase number"},
      {ftBCD, 18, 3, INT64_MIN,
       "The value -9223372036854775.808 of column V does not fit the 20 characters of a dBase number"},
  };
  FormatSettingsGuard guard;
  // A number text built with the process settings would now carry a comma, which the expected
  // values would expose.
  FormatSettings.DecimalSeparator = ',';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Read);
    TMemoryDataSet data;
    TFieldDef& def = data.FieldDefs().Add("V", c.Type, c.Type == ftBCD ? c.Scale : 0);
    def.Precision = c.Precision;
    def.Scale = c.Type == ftBCD ? c.Scale : 0;
    data.Open();
    data.Append();
    // The value is given as a scaled integer, -12345 at scale 5 for -0.12345, so no double rounds
    // it before the exporter sees it.
    data.Fields()[0].SetData(c.Type == ftBCD ? Variant(c.Scaled) : Variant(Currency{c.Scaled}));
    data.Post();
    TVDBFExport exporter;
    exporter.SetDataset(&data);
    exporter.FileName = Dir.File("exact.dbf");
    try {
      ASSERT_TRUE(exporter.Export());
      EXPECT_EQ(RunReader("read_dbf_numbers.py", {Dir.File("exact.dbf")}), c.Read);
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Read);
    }
  }
}

// An export that stops part way leaves a memo file whose header names the
// first block after the memos written, so nothing written is handed out again.
TEST_F(DbfExportTest, StoppedExportLeavesTheMemoHeaderRight) {
  struct Case {
    int StopAfter;
    uint32_t NextBlock;
  };
  // The sample has two memo columns, NOTES and DATA, and each memo of these records takes one
  // block, the empty ones of record 2 included. After one record blocks 1 and 2 are used and 3 is
  // next; after two records it is 5.
  for (const Case& c : {Case{1, 3}, Case{2, 5}}) {
    int records = 0;
    // The callback holds references to this pass's counter and case, so it must be set again on
    // each pass before exporting.
    exporter.OnRecordExported = [&](TVExport&, int) {
      if (++records == c.StopAfter) throw Exception("stopped");
    };
    exporter.FileName = Dir.File("stopped.dbf");
    EXPECT_THROW(exporter.Export(), Exception);
    const std::string memo = ReadFile(Dir.File("stopped.dbt"));
    EXPECT_EQ(Le(memo, 0, 4), c.NextBlock) << c.StopAfter;
    // The table reads as far as it was written.
    const std::string table = ReadFile(Dir.File("stopped.dbf"));
    EXPECT_EQ(Le(table, 4, 4), static_cast<uint32_t>(c.StopAfter));
    // The size shows that the table ends with a complete record, with no part of another behind
    // it.
    EXPECT_EQ(table.size(), Le(table, 8, 2) + c.StopAfter * Le(table, 10, 2));
  }
}

// The OEM conversion is for texts: binary values keep their bytes.
TEST_F(DbfExportTest, ConvertToDosLeavesBinaryValuesAlone) {
  struct Case {
    TFieldType Type;
    std::string Written;
  };
  const std::string value = "caf\xE9\x01\xFF";
  // In CP850 0xE9 becomes 0x82 and 0xFF becomes 0x98, while 0x01 stays. The two binary types must
  // show the original bytes.
  const Case cases[] = {
      {ftString, "caf\x82\x01\x98"},
      {ftMemo, "caf\x82\x01\x98\x1A\x1A"},
      {ftBlob, value + "\x1A\x1A"},
      {ftGraphic, value + "\x1A\x1A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Type);
    TMemoryDataSet data;
    FillOneValue(data, c.Type, 10, value);
    exporter.SetDataset(&data);
    exporter.ConvertToDOS = true;
    exporter.FileName = Dir.File("dos.dbf");
    ASSERT_TRUE(exporter.Export());
    const std::string table = ReadFile(Dir.File("dos.dbf"));
    // A string lies in the table itself, one byte into the record; the other types are read from
    // block 1 of the memo file to its end, marks included.
    const std::string written = c.Type == ftString ? table.substr(Le(table, 8, 2) + 1, value.size())
                                                   : ReadFile(Dir.File("dos.dbt")).substr(512);
    EXPECT_EQ(written, c.Written);
  }
}

// A text column becomes a memo with LongStringsToMemo when its text can take
// 254 bytes or more: a UTF-8 connection's characters take up to four. A cut
// ends between two characters wherever the text is valid UTF-8, whatever the
// connection; dbfread decodes every value strictly.
TEST_F(DbfExportTest, LongTextByTheBytesItCanTake) {
  const auto letters = [](int count) { return Repeated("\xE5\x90\x8D", count); };
  struct Case {
    bool Utf8;
    bool ToMemo;
    int Size;
    std::string Column;  // type letter and width
    std::string Read;
  };
  // Each letter takes 3 bytes, but the column is sized for 4. With Utf8, size 64 can need 256
  // bytes and goes to a memo, while 63 needs 252 and stays a C252. A column of 254 holds 84
  // letters, 252 bytes, as the 85th would end at 255; a column of 100 holds 33.
  const Case cases[] = {
      {true, true, 100, "M10", letters(100)},
      {true, false, 100, "C254", letters(84)},
      {true, true, 64, "M10", letters(64)},
      {true, true, 63, "C252", letters(63)},
      {false, true, 100, "C100", letters(33)},
      {false, false, 100, "C100", letters(33)},
      {false, true, 254, "M10", letters(100)},
      {false, false, 300, "C254", letters(84)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Utf8) + " " + std::to_string(c.ToMemo) + " " + std::to_string(c.Size));
    TMemoryDataSet data;
    FillOneValue(data, ftString, c.Size, letters(std::min(c.Size, 100)), "S");
    TVDBFExport exporter;
    exporter.SetDataset(&data);
    exporter.Utf8Text = c.Utf8;
    exporter.LongStringsToMemo = c.ToMemo;
    exporter.FileName = Dir.File("long.dbf");
    ASSERT_TRUE(exporter.Export());
    const std::string table = ReadFile(Dir.File("long.dbf"));
    // Bytes 11 and 16 of the first descriptor are the type letter and the width. The cast keeps a
    // width of 254 from printing as -2 where char is signed.
    EXPECT_EQ(table[32 + 11] + std::to_string(static_cast<uint8_t>(table[32 + 16])), c.Column);
    EXPECT_EQ(RunReader("read_rows.py", {"dbf:utf-8:" + Dir.File("long.dbf")}), "== 0\nS=" + c.Read + "\n");
  }
}

// Two names alike in their first 10 characters stay two columns to a reader.
TEST_F(DbfExportTest, ColumnsWithTheSameFirstTenCharacters) {
  TMemoryDataSet data;
  data.FieldDefs().Add("CUSTOMER_NAME1", ftString, 10);
  data.FieldDefs().Add("CUSTOMER_NAME2", ftString, 10);
  // The memo column is cut to CUSTOMER_N as well, so it takes the next number, CUSTOMER_2.
  data.FieldDefs().Add("CUSTOMER_NOTE", ftMemo);
  data.Open();
  data.Append();
  data.Fields()[0].SetAsString("Ann");
  data.Fields()[1].SetAsString("Bob");
  data.Fields()[2].SetAsString("Cy");
  data.Post();
  exporter.SetDataset(&data);
  exporter.FileName = Dir.File("names.dbf");
  ASSERT_TRUE(exporter.Export());
  EXPECT_EQ(RunReader("read_dbf.py", {Dir.File("names.dbf")}),
            "version 0x83\n"
            "CUSTOMER_N:C10.0 CUSTOMER_1:C10.0 CUSTOMER_2:M10.0\n"
            "CUSTOMER_N='Ann'|CUSTOMER_1='Bob'|CUSTOMER_2='Cy'\n");
}

TEST(DbfDateText, YearMonthDay) {
  // An empty date becomes eight blanks, the full width of a D column, so the columns after it keep
  // their places.
  EXPECT_EQ(DateTextToDBF(""), "        ");
  EXPECT_EQ(DateTextToDBF("2004-03-05"), "20040305");
  EXPECT_EQ(DateTextToDBF("0099-12-01"), "00991201");
}

// A write the system refuses is an error, never a finished export.
TEST_F(DbfExportTest, FailedWriteIsReported) {
  TMemoryDataSet data;
  data.FieldDefs().Add("S", ftString, 200);
  data.Open();
  // 50 records of 201 bytes come to 10050, well past the 4096 the file may grow to below.
  for (int i = 0; i < 50; ++i) {
    data.Append();
    data.Fields()[0].SetAsString(std::string(200, 's'));
    data.Post();
  }
  exporter.SetDataset(&data);
  exporter.FileName = Dir.File("full.dbf");
  int code = 0;
  {
    // The limit lives in a block of its own so that it covers the export and nothing after it. A
    // code of 0 would mean the export claimed to have finished.
    const TFileSizeLimit limit(4096);
    code = ErrorCode([&] { exporter.Export(); });
  }
  EXPECT_EQ(code, 107);
}

}  // namespace
}  // namespace quaver::test
