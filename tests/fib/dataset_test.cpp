/*
 * Checks a TpFIBDataSet against a live Firebird table that holds one column for each SQL type
 * under test. The fixture creates T and ties the dataset to the fixture's transaction; each test
 * then sets the select text, opens the dataset and reads its fields. Rows are written beforehand
 * by separate statements, and the parameter test does so on the same transaction, so the dataset
 * sees them without a commit.
 */
#include <gtest/gtest.h>

#include "platform/fib/fib_dataset.h"
#include "platform/fib/query.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

class FibDataSetTest : public test::FbFixture {
 protected:
  FibDataSetTest() {
    ExecSQL(
        "CREATE TABLE T (ID INTEGER NOT NULL, S VARCHAR(10), C CHAR(3), SM SMALLINT, B BIGINT, "
        "N NUMERIC(18,4), N2 NUMERIC(9,2), D DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, "
        "BO BOOLEAN, TB BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY)");
    DataSet.SetTransaction(&Transaction);
  }

  TpFIBDataSet DataSet;
};

TEST_F(FibDataSetTest, ColumnsMapToTheClassLibraryFieldTypes) {
  DataSet.SetSelectSQL("SELECT * FROM T");
  DataSet.Open();
  // A size of 0 means that the size is not checked. For strings it is the declared length in
  // characters, so VARCHAR(10) gives 10; for ftBCD it is the number of decimals, so NUMERIC(18,4)
  // gives 4.
  struct Case {
    const char* name;
    TFieldType type;
    int size;
  } cases[] = {
      {"ID", ftInteger, 0}, {"S", ftString, 10}, {"C", ftString, 3}, {"SM", ftSmallint, 0},
      {"B", ftLargeint, 0}, {"N", ftBCD, 4},     {"N2", ftBCD, 2},   {"D", ftFloat, 0},
      {"DT", ftDate, 0},    {"TM", ftTime, 0},   {"TS", ftDateTime, 0}, {"BO", ftBoolean, 0},
      {"TB", ftMemo, 0},    {"BB", ftBlob, 0},
  };
  ASSERT_EQ(DataSet.FieldCount(), 14);
  for (const Case& c : cases) {
    TField& field = DataSet.FieldByName(c.name);
    EXPECT_EQ(field.DataType(), c.type) << c.name;
    if (c.size) {
      EXPECT_EQ(field.Size(), c.size) << c.name;
    }
  }
  EXPECT_TRUE(DataSet.FieldByName("ID").Required());
  EXPECT_FALSE(DataSet.FieldByName("S").Required());
  // T has no rows here, so the field list must come from the statement's description and not from
  // fetched data.
  EXPECT_TRUE(DataSet.Eof());
  EXPECT_TRUE(DataSet.IsUniDirectional());
}

TEST_F(FibDataSetTest, ParameterValuesReadBackEqualThroughTheDataSet) {
  FormatSettingsGuard guard;
  // The length is passed because the data begins with a zero byte, which would otherwise end the
  // string at once.
  std::string binary("\0\x01\xfe\xff", 4);
  TDateTime stamp = EncodeDateTime(1999, 12, 31, 23, 59, 59, 999);
  TFIBQuery insert;
  insert.SetTransaction(&Transaction);
  insert.SetSQL(
      "INSERT INTO T VALUES (:ID, :S, :C, :SM, :B, :N, :N2, :D, :DT, :TM, :TS, :BO, :TB, :BB)");
  insert.Prepare();
  insert.ParamByName("ID").SetInt64(1);
  insert.ParamByName("S").SetString("ÅÄÖ");
  insert.ParamByName("C").SetString("x");
  insert.ParamByName("SM").SetInt64(-32768);
  insert.ParamByName("B").SetInt64(INT64_MIN);
  // Currency counts ten-thousandths, so this is -922337203685477.5807. N has four decimals too,
  // and the value fills nearly the whole 64-bit range, so a detour through double would lose
  // digits.
  insert.ParamByName("N").SetCurrency(Currency{INT64_C(-9223372036854775807)});
  insert.ParamByName("N2").SetDouble(1234567.89);
  insert.ParamByName("D").SetDouble(1e300);
  insert.ParamByName("DT").SetDateTime(EncodeDate(2000, 2, 29));
  insert.ParamByName("TM").SetDateTime(EncodeTime(0, 0, 0, 1));
  insert.ParamByName("TS").SetDateTime(stamp);
  insert.ParamByName("BO").SetBoolean(false);
  insert.ParamByName("TB").SetString("line 1\r\nline 2");
  insert.ParamByName("BB").SetBlobData(binary);
  insert.ExecQuery();
  // The prepared insert is used again for a second row that is NULL throughout; ID must then be
  // set anew because the column is NOT NULL.
  for (int i = 0; i < insert.ParamCount(); ++i) insert.Params(i).Clear();
  insert.ParamByName("ID").SetInt64(2);
  insert.ExecQuery();

  DataSet.SetSelectSQL("SELECT * FROM T WHERE ID >= :FROM_ID ORDER BY ID");
  DataSet.Prepare();
  DataSet.ParamByName("FROM_ID").SetInt64(1);
  DataSet.Open();
  ASSERT_FALSE(DataSet.Eof());
  EXPECT_EQ(DataSet.RecNo(), 1);
  EXPECT_EQ(DataSet.FieldByName("S").AsString(), "ÅÄÖ");
  // CHAR(3) comes back padded with blanks to its full length, and the dataset does not trim it.
  EXPECT_EQ(DataSet.FieldByName("C").AsString(), "x  ");
  EXPECT_EQ(DataSet.FieldByName("SM").AsInteger(), -32768);
  EXPECT_EQ(DataSet.FieldByName("B").AsLargeInt(), INT64_MIN);
  EXPECT_EQ(DataSet.FieldByName("N").AsString(), "-922337203685477.5807");
  EXPECT_EQ(DataSet.FieldByName("N").AsCurrency().Value, INT64_C(-9223372036854775807));
  EXPECT_EQ(DataSet.FieldByName("N2").AsString(), "1234567.89");
  EXPECT_EQ(DataSet.FieldByName("D").AsFloat(), 1e300);
  EXPECT_EQ(DataSet.FieldByName("DT").AsDateTime(), EncodeDate(2000, 2, 29));
  EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", DataSet.FieldByName("TM").AsDateTime()), "00:00:00.001");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", DataSet.FieldByName("TS").AsDateTime()),
            "1999-12-31 23:59:59.999");
  // NULL is tested apart from the value, so that a stored false cannot be confused with a missing
  // one.
  EXPECT_FALSE(DataSet.FieldByName("BO").IsNull());
  EXPECT_FALSE(DataSet.FieldByName("BO").AsBoolean());
  EXPECT_EQ(DataSet.FieldByName("TB").AsString(), "line 1\r\nline 2");
  EXPECT_EQ(DataSet.FieldByName("BB").Value().AsString(), binary);
  DataSet.Next();
  ASSERT_FALSE(DataSet.Eof());
  // Starts at 1 because column 0 is ID, the one column that was filled in the second row.
  for (int i = 1; i < DataSet.FieldCount(); ++i)
    EXPECT_TRUE(DataSet.Fields()[i].IsNull()) << DataSet.Fields()[i].FieldName();
  DataSet.Next();
  EXPECT_TRUE(DataSet.Eof());
  // A unidirectional dataset starts again by reopening.
  DataSet.First();
  EXPECT_FALSE(DataSet.Eof());
  EXPECT_EQ(DataSet.FieldByName("ID").AsInteger(), 1);
  EXPECT_THROW(DataSet.Prior(), EDatabaseError);
}

// Both selected columns are called ID. The first keeps the name and the second becomes ID_1, so
// each can still be reached by name.
TEST_F(FibDataSetTest, ColumnsOfOneNameStayApart) {
  ExecSQL("INSERT INTO T (ID) VALUES (7)");
  DataSet.SetSelectSQL("SELECT A.ID, B.ID FROM T A JOIN T B ON B.ID = A.ID");
  DataSet.Open();
  EXPECT_EQ(DataSet.Fields()[0].FieldName(), "ID");
  EXPECT_EQ(DataSet.Fields()[1].FieldName(), "ID_1");
  EXPECT_EQ(DataSet.FieldByName("ID_1").AsInteger(), 7);
}

}  // namespace
}  // namespace quaver
