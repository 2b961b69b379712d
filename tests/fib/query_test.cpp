/*
 * Drives TFIBQuery through its life on a live Firebird server: set the text, prepare, bind
 * parameters, execute, step through rows and read fields. The fixture supplies table T and one
 * query bound to its transaction, and the tests reuse that query for statement after statement.
 * They cover exact round trips of values, parameter naming, the different statement kinds, and
 * what becomes of a cursor when its transaction ends.
 */
#include <gtest/gtest.h>

#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/date_time.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

class FibQueryTest : public test::FbFixture {
 protected:
  FibQueryTest() {
    Query.SetTransaction(&Transaction);
    ExecSQL(
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(50), C CHAR(5), I INTEGER, "
        "B BIGINT, N NUMERIC(18,4), D DOUBLE PRECISION, DT DATE, TM TIME, TS TIMESTAMP, BO BOOLEAN, "
        "TB BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY)");
  }

  // No Prepare is called, as ExecQuery prepares the text itself. Tests that bind parameters call
  // Prepare on their own first, since the parameters exist only after it.
  void Run(const std::string& sql) {
    Query.SetSQL(sql);
    Query.ExecQuery();
  }

  TFIBQuery Query;
};

TEST_F(FibQueryTest, ValuesOfEveryKindGoInAndComeBackEqual) {
  // The explicit length keeps the leading zero byte. The literal spells out eleven bytes, and the
  // twelfth is its closing zero, so the value also ends in a zero byte.
  std::string binary("\0\x01\xff\r\n\x80 zero", 12);
  // Longer than the 65535 bytes one blob segment can hold, so writing and reading must work across
  // several segments.
  std::string bigText(100000, 'x');
  TDateTime stamp = EncodeDateTime(2024, 2, 29, 23, 59, 58, 987);
  Query.SetSQL(
      "INSERT INTO T (ID, S, C, I, B, N, D, DT, TM, TS, BO, TB, BB) "
      "VALUES (:ID, :S, :C, :I, :B, :N, :D, :DT, :TM, :TS, :BO, :TB, :BB)");
  Query.Prepare();
  EXPECT_EQ(Query.SQLType(), SQLInsert);
  EXPECT_EQ(Query.ParamCount(), 13);
  Query.ParamByName("ID").SetInt64(1);
  Query.ParamByName("S").SetString("grüße 'quoted'");
  Query.ParamByName("C").SetString("ab");
  // Written as a subtraction because 2147483648 does not fit an int, and the Variant should be
  // built from an int.
  Query.ParamByName("I").SetValue(Variant(-2147483647 - 1));
  // This is 2^53 + 1, the first whole number that a double cannot hold, so any conversion through
  // floating point would show.
  Query.ParamByName("B").SetInt64(INT64_C(9007199254740993));
  Query.ParamByName("N").SetString("12345678901234.5678");
  Query.ParamByName("D").SetDouble(0.1);
  Query.ParamByName("DT").SetDateTime(EncodeDate(1850, 1, 2));
  Query.ParamByName("TM").SetDateTime(EncodeTime(13, 14, 15, 678));
  Query.ParamByName("TS").SetValue(Variant::FromDateTime(stamp));
  Query.ParamByName("BO").SetBoolean(true);
  Query.ParamByName("TB").SetString(bigText);
  Query.ParamByName("BB").SetBlobData(binary);
  Query.ExecQuery();
  EXPECT_EQ(Query.RowsAffected(), 1);
  // The same statement again: NULL everywhere but the key, an empty blob.
  for (int i = 0; i < Query.ParamCount(); ++i) Query.Params(i).Clear();
  Query.ParamByName("ID").SetValue(Variant(2));
  // An empty blob is a value of its own and must not be stored as NULL; the second row is checked
  // for this below.
  Query.ParamByName("BB").SetBlobData("");
  Query.ExecQuery();

  Run("SELECT * FROM T ORDER BY ID");
  EXPECT_EQ(Query.SQLType(), SQLSelect);
  ASSERT_FALSE(Query.Eof());
  EXPECT_EQ(Query.FieldByName("S").AsString(), "grüße 'quoted'");
  EXPECT_EQ(Query.FieldByName("I").Value().VarType(), varInteger);
  EXPECT_EQ(Query.FieldByName("I").AsInteger(), -2147483647 - 1);
  EXPECT_EQ(Query.FieldByName("B").Value().VarType(), varInt64);
  EXPECT_EQ(Query.FieldByName("B").AsInt64(), INT64_C(9007199254740993));
  EXPECT_EQ(Query.FieldByName("N").AsString(), "12345678901234.5678");
  // The raw value counts ten-thousandths: 12345678901234.5678 becomes 123456789012345678. The
  // field reports the same four decimals as a scale of -4.
  EXPECT_EQ(Query.FieldByName("N").Value().AsCurrency().Value, INT64_C(123456789012345678));
  EXPECT_EQ(Query.FieldByName("N").Scale(), -4);
  EXPECT_EQ(Query.FieldByName("D").AsDouble(), 0.1);
  EXPECT_EQ(Query.FieldByName("DT").AsDateTime(), EncodeDate(1850, 1, 2));
  int h, m, s, ms;
  DecodeTime(Query.FieldByName("TM").AsDateTime(), h, m, s, ms);
  // Packs the parts into one number so that a single comparison covers them: 13:14:15.678 gives
  // 130000000 + 1400000 + 15000 + 678 = 131415678.
  EXPECT_EQ(h * 10000000 + m * 100000 + s * 1000 + ms, 131415678);
  int y, mo, d;
  DecodeDateTime(Query.FieldByName("TS").AsDateTime(), y, mo, d, h, m, s, ms);
  EXPECT_EQ(std::vector<int>({y, mo, d, h, m, s, ms}), std::vector<int>({2024, 2, 29, 23, 59, 58, 987}));
  EXPECT_EQ(Query.FieldByName("BO").Value().VarType(), varBoolean);
  EXPECT_TRUE(Query.FieldByName("BO").AsBoolean());
  EXPECT_EQ(Query.FieldByName("TB").AsString(), bigText);
  EXPECT_EQ(BlobAsString(Query.FieldByName("BB")), binary);
  EXPECT_EQ(Query.FieldByName("S").RelationName(), "T");
  EXPECT_EQ(Query.FieldByName("S").SQLType(), SQL_VARYING);

  ASSERT_TRUE(Query.Next());
  // BB is left out because it holds an empty blob in this row, not NULL. ID is the key and has a
  // value.
  for (const char* name : {"S", "C", "I", "B", "N", "D", "DT", "TM", "TS", "BO", "TB"}) {
    EXPECT_TRUE(Query.FieldByName(name).IsNull()) << name;
    EXPECT_TRUE(Query.FieldByName(name).Value().IsNull()) << name;
    // Reading a NULL blob as a string yields an empty string, not an error.
    EXPECT_EQ(BlobAsString(Query.FieldByName("TB")), "");
  }
  EXPECT_FALSE(Query.FieldByName("BB").IsNull());
  EXPECT_EQ(Query.FieldByName("BB").AsString(), "");
  EXPECT_FALSE(Query.Next());
  EXPECT_TRUE(Query.Eof());
  // Read only after Next has returned false, when both rows have been fetched.
  EXPECT_EQ(Query.RecordCount(), 2);
}

// A value becomes Currency only if it fits four decimals and the 64-bit range.
// 922337203685477580.7 has one decimal, but in ten-thousandths it would overflow, and six decimals
// are too many, so both turn into double. The text must stay exact even then, which means it
// cannot be made from that double. With scale 0 the value is a plain integer.
TEST_F(FibQueryTest, ScaledValuesStayExactOrFallBackToFloat) {
  struct Case {
    const char* expression;
    uint16_t varType;
    const char* text;
  } cases[] = {
      {"CAST(-12.5 AS NUMERIC(9,2))", varCurrency, "-12.50"},
      {"CAST(922337203685477580.7 AS NUMERIC(18,1))", varDouble, "922337203685477580.7"},
      {"CAST(1.123456 AS NUMERIC(18,6))", varDouble, "1.123456"},
      {"CAST(7 AS NUMERIC(4,0))", varInteger, "7"},
  };
  for (const Case& c : cases) {
    Run(std::string("SELECT ") + c.expression + " FROM RDB$DATABASE");
    EXPECT_EQ(Query.Fields(0).Value().VarType(), c.varType) << c.expression;
    EXPECT_EQ(Query.Fields(0).AsString(), c.text) << c.expression;
  }
}

// An exact number keeps its value on the way to every kind of column, a
// text blob included.
TEST_F(FibQueryTest, ExactNumbersKeepTheirScale) {
  Query.SetSQL("INSERT INTO T (ID, S, N, D, TB) VALUES (:ID, :S, :N, :D, :TB)");
  Query.Prepare();
  Query.ParamByName("ID").SetInt64(1);
  // The integer and its number of decimals make -12345 with 3 mean -12.345. Only N, declared with
  // four decimals, reads back with a padded zero.
  for (const char* name : {"S", "N", "D", "TB"}) Query.ParamByName(name).SetScaledInt(-12345, 3);
  Query.ExecQuery();
  Query.ParamByName("ID").SetInt64(2);
  // 12345 ten-thousandths are 1.2345, which has as many decimals as N and so looks the same in
  // every column.
  for (const char* name : {"S", "N", "D", "TB"}) Query.ParamByName(name).SetCurrency(Currency{12345});
  Query.ExecQuery();
  Run("SELECT S, N, D, TB FROM T ORDER BY ID");
  EXPECT_EQ(Query.Fields(0).AsString() + " " + Query.Fields(1).AsString() + " " + Query.Fields(2).AsString() + " " +
                Query.Fields(3).AsString(),
            "-12.345 -12.3450 -12.345 -12.345");
  ASSERT_TRUE(Query.Next());
  EXPECT_EQ(Query.Fields(0).AsString() + " " + Query.Fields(1).AsString() + " " + Query.Fields(2).AsString() + " " +
                Query.Fields(3).AsString(),
            "1.2345 1.2345 1.2345 1.2345");
}

TEST_F(FibQueryTest, UtfCharValuesHoldTheirDeclaredNumberOfCharacters) {
  ExecSQL("INSERT INTO T (ID, C) VALUES (1, 'äb')");
  Run("SELECT C FROM T");
  // CHAR(5) takes up to four bytes for each UTF-8 character, hence 20 bytes. The text must be cut
  // to five characters, so "äb" gets three blanks and not the blanks that would fill the whole
  // buffer.
  EXPECT_EQ(Query.Fields(0).Size(), 20);
  EXPECT_EQ(Query.Fields(0).AsString(), "äb   ");
  EXPECT_EQ(Query.Fields(0).Value().AsString(), "äb   ");
}

TEST_F(FibQueryTest, RepeatedNameIsBoundToOneValue) {
  ExecSQL("INSERT INTO T (ID) VALUES (1)");
  Run("SELECT COUNT(*) FROM T");
  Query.SetSQL("UPDATE T SET I = :V, B = :v + 1 WHERE ID = :ID OR ID = :V");
  Query.Prepare();
  ASSERT_EQ(Query.ParamCount(), 2);
  Query.ParamByName("V").SetInt64(7);
  Query.ParamByName("id").SetInt64(1);
  Query.ExecQuery();
  EXPECT_EQ(Query.RowsAffected(), 1);
  EXPECT_EQ(QueryValue("SELECT I || '/' || B FROM T"), "7/8");
}

TEST_F(FibQueryTest, UnknownParameterNameIsAnError) {
  Query.SetSQL("SELECT * FROM T WHERE ID = :ID");
  Query.Prepare();
  try {
    Query.ParamByName("NOPE");
    FAIL() << "no error";
  } catch (const EFIBError& e) {
    EXPECT_EQ(e.SQLCode(), fibeUnknownParameter);
  }
}

// The :N in the block's body is a variable of the block and must not be taken for a parameter,
// even with ParamCheck on. SUSPEND makes the block deliver rows, so it is read like a select.
TEST_F(FibQueryTest, ExecuteBlockWithSuspendPreparesAsASelect) {
  ExecSQL("INSERT INTO T (ID) VALUES (1)");
  ExecSQL("INSERT INTO T (ID) VALUES (2)");
  Query.ParamCheck = true;
  Run("EXECUTE BLOCK RETURNS (N INT) AS BEGIN SELECT COUNT(*) FROM T INTO :N; SUSPEND; END");
  EXPECT_EQ(Query.SQLType(), SQLSelect);
  EXPECT_EQ(Query.ParamCount(), 0);
  ASSERT_FALSE(Query.Eof());
  EXPECT_EQ(Query.FieldByName("N").AsInteger(), 2);
}

TEST_F(FibQueryTest, ExecuteProcedureReturnsItsSingleRow) {
  ExecSQL("CREATE PROCEDURE P (A INT) RETURNS (N INT) AS BEGIN N = A * 5; END");
  Query.SetSQL("EXECUTE PROCEDURE P :A");
  Query.Prepare();
  Query.ParamByName("A").SetInt64(3);
  Query.ExecQuery();
  EXPECT_EQ(Query.SQLType(), SQLExecProcedure);
  // The output row is available right after execution, without a call to Next; the first Next then
  // reports the end.
  EXPECT_FALSE(Query.Eof());
  EXPECT_EQ(Query.FieldByName("N").AsInteger(), 15);
  EXPECT_FALSE(Query.Next());
}

// In the q'!...!' form a quote inside the delimiters is plain text, so an odd number of quotes is
// valid and "a'''b" keeps all three. The text must reach the server unchanged, which also leaves
// it to the server to refuse the literal that is never closed.
TEST_F(FibQueryTest, ImmediateTextWithAnOddQuoteInsideALiteralRuns) {
  const struct {
    const char* SQL;
    const char* Value;  // of S, nullptr when the server refuses the text
  } cases[] = {
      {"INSERT INTO T (ID, S) VALUES (1, q'!it's!')", "it's"},
      {"INSERT INTO T (ID, S) VALUES (2, Q'{a'''b}')", "a'''b"},
      {"INSERT INTO T (ID, S) VALUES (3, 'open)", nullptr},
  };
  for (const auto& c : cases) {
    Query.SetSQL(c.SQL);
    if (c.Value) {
      Query.ExecuteImmediate();
      Query.FreeHandle();
    } else {
      EXPECT_THROW(Query.ExecuteImmediate(), EFIBError) << c.SQL;
    }
  }
  EXPECT_EQ(QueryValue("SELECT LIST(S, '|') FROM (SELECT S FROM T ORDER BY ID)"), "it's|a'''b");
}

// Two different states must fail: a query whose transaction exists but is not active, and a query
// that was never given a transaction.
TEST_F(FibQueryTest, StatementsWithoutTransactionOrDatabaseFailClearly) {
  Transaction.Commit();
  Query.SetSQL("SELECT 1 FROM RDB$DATABASE");
  EXPECT_THROW(Query.ExecQuery(), EFIBError);
  TFIBQuery orphan;
  orphan.SetSQL("SELECT 1 FROM RDB$DATABASE");
  try {
    orphan.ExecQuery();
    FAIL() << "no error";
  } catch (const EFIBError& e) {
    EXPECT_NE(e.SQLCode(), 0);
  }
}

// Commit closes the cursor on the server, so Next returns false and CursorLost tells this apart
// from a normal end of rows. The statement survives: after a new StartTransaction, ExecQuery runs
// without setting the text again and resets the flag.
TEST_F(FibQueryTest, CommitEndsTheCursorButKeepsTheStatement) {
  ExecSQL("INSERT INTO T (ID) VALUES (1)");
  Run("SELECT ID FROM T");
  EXPECT_TRUE(Query.Open());
  Transaction.Commit();
  EXPECT_FALSE(Query.Open());
  EXPECT_TRUE(Query.CursorLost());
  EXPECT_FALSE(Query.Next());
  Transaction.StartTransaction();
  Query.ExecQuery();
  EXPECT_FALSE(Query.CursorLost());
  EXPECT_EQ(Query.Fields(0).AsInteger(), 1);
}

// Only a cursor that may still have had rows is lost with its transaction.
TEST_F(FibQueryTest, ACursorReadToItsEndIsNotLostWithItsTransaction) {
  ExecSQL("INSERT INTO T (ID) VALUES (1)");
  Run("SELECT ID FROM T");
  EXPECT_FALSE(Query.Next());
  Transaction.Rollback();
  EXPECT_FALSE(Query.CursorLost());
  Transaction.StartTransaction();
  Run("SELECT ID FROM T");
  // Closing the query before the rollback also means that no cursor is lost, although its rows
  // were not read to the end.
  Query.Close();
  Transaction.Rollback();
  EXPECT_FALSE(Query.CursorLost());
}

}  // namespace
}  // namespace quaver
