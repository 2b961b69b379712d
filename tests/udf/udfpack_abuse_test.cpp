// Arguments at and past the declared limits, large blobs and many rows: the
// functions answer correctly or with NULL, the engine refuses what does not
// fit, and it is still answering afterwards.
#include <gtest/gtest.h>

#include <string>

#include "tests/udf/isql_session.h"

namespace quaver::test {
namespace {

// These constants hold SQL text, not the characters themselves, and the longer ones are built at
// start-up from those above them, so their order matters.
const std::string kLf = "ASCII_CHAR(10)";
const std::string kCr = "ASCII_CHAR(13)";
// A string of the declared CSTRING size.
const std::string kLimit = SqlLongText(32765, 'x');

// Joins two blob expressions as SQL text; nested calls join more, as in 3 * 32765 = 98295 bytes
// for kBig.
std::string Concat(const std::string& a, const std::string& b) { return "Concat_Blobs(" + a + ", " + b + ")"; }

// 98295 bytes of 'x', more than one read chunk.
const std::string kBig = Concat(Concat(SqlBlob(kLimit), SqlBlob(kLimit)), SqlBlob(kLimit));
// The same with its last byte changed.
const std::string kBigChanged =
    Concat(Concat(SqlBlob(kLimit), SqlBlob(kLimit)), SqlBlob(SqlLongText(32764, 'x') + " || 'y'"));
// Four lines, the third of which crosses a read chunk.
const std::string kLongMemo = Concat(
    Concat(SqlBlob(SqlLongText(32000, 'a') + " || " + kLf), SqlBlob(SqlLongText(32000, 'b') + " || " + kCr + " || " + kLf)),
    Concat(SqlBlob(SqlLongText(32000, 'd') + " || " + kLf), SqlBlob("'tail'")));

// Built on the first call and then shared, so the list evaluated and the list checked are the
// same.
const SqlCases& Cases() {
  static const SqlCases cases = {
      {"strlen at limit", "String_Length(" + kLimit + ")", "32765"},
      {"copy at limit", "String_Copy(" + kLimit + ", 32765, 5)", "x"},
      {"copy all at limit", "String_Length(String_Copy(" + kLimit + ", 1, -1))", "32765"},
      {"copy from max", "String_Copy(" + kLimit + ", 2147483647, 2147483647)", "<null>"},
      {"copy from min", "String_Copy(" + kLimit + ", -2147483648, 1)", "<null>"},
      {"string blob at limit", "Blob_Length(String_To_Blob(" + kLimit + "))", "32766"},
      {"string back at limit", "String_Length(Blob_To_String(String_To_Blob(" + kLimit + ")))", "32765"},
      {"strlen past limit", "String_Length(" + SqlLongText(32766, 'x') + ")", nullptr},
      {"big length", "Blob_Length(" + kBig + ")", "98295"},
      {"big integer", "Blob_To_Integer(" + kBig + ")", "2021161080"},
      {"big same", "Cmp_Blobs(" + kBig + ", " + kBig + ")", "1"},
      {"big last byte", "Cmp_Blobs(" + kBig + ", " + kBigChanged + ")", "0"},
      {"big concat", "Blob_Length(Concat_Blobs(" + kBig + ", " + kBig + "))", "196590"},
      {"big copy", "Cmp_Blobs(Concat_Blobs(" + kBig + ", NULL), " + kBig + ")", "1"},
      {"big lines", "Memo_Line_Count(" + kBig + ")", "1"},
      {"big line past end", "'[' || Memo_Get_Line(" + kBig + ", 2147483647) || ']'", "[]"},
      {"big line negative", "'[' || Memo_Get_Line(" + kBig + ", -2147483648) || ']'", "[]"},
      {"big as string", "Blob_To_String(" + kBig + ")", nullptr},
      {"big line too long", "Memo_Get_Line(" + kBig + ", 0)", nullptr},
      {"memo lines", "Memo_Line_Count(" + kLongMemo + ")", "4"},
      {"memo line 1", "String_Length(Memo_Get_Line(" + kLongMemo + ", 1))", "32000"},
      {"memo line across chunks", "String_Length(Memo_Get_Line(" + kLongMemo + ", 2))", "32000"},
      {"memo line across chunks text", "String_Copy(Memo_Get_Line(" + kLongMemo + ", 2), 31999, 5)", "dd"},
      {"memo last line", "Memo_Get_Line(" + kLongMemo + ", 3)", "tail"},
      {"double NaN", "Blob_To_Double(Concat_Blobs(Integer_To_Blob(-1), Integer_To_Blob(-1)))", nullptr},
      {"double infinity",
       "Blob_To_Double(Concat_Blobs(" + SqlBlob("LPAD('', 4, ASCII_CHAR(0))") + ", Integer_To_Blob(2146435072)))",
       nullptr},
      {"first timestamp", "Blob_To_TimeStamp(TimeStamp_To_Blob(TIMESTAMP '0001-01-01 00:00:00'))",
       "0001-01-01 00:00:00.0000"},
      {"last timestamp", "Blob_To_TimeStamp(TimeStamp_To_Blob(TIMESTAMP '9999-12-31 23:59:59.9999'))",
       "9999-12-31 23:59:59.9999"},
      {"many rows",
       "(SELECT SUM(String_Length(Memo_Get_Line(CAST(TRIM(RDB$TYPE_NAME) AS BLOB), 0)) + "
       "String_Length(Blob_To_String(String_To_Blob(TRIM(RDB$TYPE_NAME))))) FROM RDB$TYPES) = "
       "(SELECT 2 * SUM(OCTET_LENGTH(TRIM(RDB$TYPE_NAME))) FROM RDB$TYPES)",
       "TRUE"},
  };
  return cases;
}

// LONG_BLOB(n): a blob of n bytes 'x', made by doubling.
constexpr const char* kLongBlobFunction = R"(
SET TERM ^ ;
CREATE FUNCTION LONG_BLOB(N INTEGER) RETURNS BLOB SUB_TYPE 0 AS
  DECLARE B BLOB SUB_TYPE 0 = 'x';
BEGIN
  WHILE (OCTET_LENGTH(B) * 2 <= N) DO B = B || B;
  RETURN B || SUBSTRING(B FROM 1 FOR N - OCTET_LENGTH(B));
END^
SET TERM ; ^
COMMIT;
)";

// A string result past its declared length, in every band of the length's
// low 16 bits, fails with the engine's truncation error.
TEST(UdfpackAbuse, ResultsPastTheDeclaredLengthFailWithTruncation) {
  // LONG_BLOB doubles its blob while twice the length still fits, then adds the rest: for 32765 it
  // stops at 16384 and appends 16381 bytes.
  const UdfDatabase database(kLongBlobFunction);
  // The exact limit must still pass, or the refusals below would prove little.
  SqlCases cases = {{"blob of 32765", "OCTET_LENGTH(Blob_To_String(LONG_BLOB(32765)))", "32765"},
                    {"line of 32765", "OCTET_LENGTH(Memo_Get_Line(LONG_BLOB(32765), 0))", "32765"}};
  int refused = 0;
  // Cut to 16 bits, 65536 reads as 0 and both 65539 and 4 MiB + 3 read as 3, so a length narrowed
  // too early would seem to fit; 32766 is one past the limit.
  for (const int length : {32766, 65535, 65536, 65539, 4 * 1024 * 1024 + 3}) {
    const std::string blob = "LONG_BLOB(" + std::to_string(length) + ")";
    cases.push_back({"blob of " + std::to_string(length), "OCTET_LENGTH(Blob_To_String(" + blob + "))", nullptr});
    cases.push_back({"line of " + std::to_string(length), "OCTET_LENGTH(Memo_Get_Line(" + blob + ", 0))", nullptr});
    refused += 2;
  }
  const SqlValues result = database.Evaluate(cases);
  ExpectValues(result, cases);
  size_t truncations = 0;
  // Stepping one past each match lets find move on to the next.
  for (size_t at = 0; (at = result.run.output.find("SQLSTATE = 22001", at)) != std::string::npos; ++at) ++truncations;
  // A missing value alone does not say why the statement failed; five lengths through two
  // functions must give ten truncation errors.
  EXPECT_EQ(truncations, static_cast<size_t>(refused)) << result.run.output;
}

TEST(UdfpackAbuse, LimitsAndLargeBlobsNeverTakeTheEngineDown) {
  const UdfDatabase database;
  const SqlValues result = database.Evaluate(Cases());
  ExpectValues(result, Cases());
  // ExpectValues only sees that refused cases gave no value; the messages show that each of these
  // kinds of refusal occurred at least once.
  for (const char* refusal : {"string right truncation", "Invalid floating point value returned by UDF",
                              "Floating point overflow in result from UDF"}) {
    EXPECT_NE(result.run.output.find(refusal), std::string::npos) << refusal << "\n" << result.run.output;
  }
}

}  // namespace
}  // namespace quaver::test
