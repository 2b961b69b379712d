// The udfpack functions declared and called from SQL on the embedded engine.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>

#include "tests/udf/isql_session.h"

namespace quaver::test {
namespace {

// Drives both the renaming of calls and the list of expected exports, so a function added to
// udfpack belongs here too. The array's size must follow: a list shorter than it would leave null
// pointers at the end, from which strings are built below.
constexpr std::array<const char*, 20> kFunctions = {
    "NowUTC",          "Cmp_Blobs",       "Integer_To_Blob", "Double_To_Blob",    "TimeStamp_To_Blob",
    "String_To_Blob",  "Concat_Blobs",    "Blob_To_Integer", "Blob_To_Double",    "Blob_To_TimeStamp",
    "Blob_To_String",  "Blob_Length",     "String_Length",   "String_Copy",       "Memo_Line_Count",
    "Memo_Get_Line",   "Bit_And",         "Bit_Or",          "Bit_Not",           "Bit_Xor"};

// The declaration script with every SQL name given a prefix.
std::string Renamed(const std::string& script, const std::string& prefix) {
  // Only the name after the keywords changes: with U_, the declaration of Bit_And declares
  // U_Bit_And while its ENTRY_POINT still says 'Bit_And'. The prefix must not start with a digit,
  // which would be read as part of the group number in $1.
  return std::regex_replace(script, std::regex("(DECLARE EXTERNAL FUNCTION )(\\w+)"), "$1" + prefix + "$2");
}

// U_<name>: the same functions bound to the underscore exports.
std::string UnderscoreDeclarations() {
  // The SQL name and the export are changed separately, so U_Bit_And ends up bound to '_Bit_And'.
  return std::regex_replace(Renamed(UdfDatabase::DeclarationScript(), "U_"),
                            std::regex("ENTRY_POINT '(\\w+)'"), "ENTRY_POINT '_$1'");
}

// P_<name>: every argument in the plain form, where NULL arrives as 0 or ''.
std::string PlainDeclarations() {
  // The lookahead leaves the comma or line break in place, so a list INTEGER NULL, INTEGER NULL
  // becomes INTEGER, INTEGER.
  return std::regex_replace(Renamed(UdfDatabase::DeclarationScript(), "P_"), std::regex(" NULL(?=[,\\n])"), "");
}

// N_<name>: blobs and integers that arrive as null addresses when NULL.
constexpr const char* kNullDeclarations = R"(
DECLARE EXTERNAL FUNCTION N_Blob_Length BLOB NULL
  RETURNS INTEGER BY VALUE ENTRY_POINT 'Blob_Length' MODULE_NAME 'udfpack';
DECLARE EXTERNAL FUNCTION N_Cmp_Blobs BLOB NULL, BLOB NULL
  RETURNS INTEGER BY VALUE ENTRY_POINT 'Cmp_Blobs' MODULE_NAME 'udfpack';
DECLARE EXTERNAL FUNCTION N_Concat_Blobs BLOB NULL, BLOB NULL, BLOB
  RETURNS PARAMETER 3 ENTRY_POINT 'Concat_Blobs' MODULE_NAME 'udfpack';
DECLARE EXTERNAL FUNCTION N_Blob_To_String BLOB NULL
  RETURNS CSTRING(100) CHARACTER SET NONE FREE_IT ENTRY_POINT 'Blob_To_String' MODULE_NAME 'udfpack';
DECLARE EXTERNAL FUNCTION N_Memo_Line_Count BLOB NULL
  RETURNS INTEGER BY VALUE ENTRY_POINT 'Memo_Line_Count' MODULE_NAME 'udfpack';
DECLARE EXTERNAL FUNCTION N_Bit_And INTEGER NULL, INTEGER NULL
  RETURNS INTEGER BY VALUE ENTRY_POINT 'Bit_And' MODULE_NAME 'udfpack';
DECLARE EXTERNAL FUNCTION N_Bit_Not INTEGER NULL
  RETURNS INTEGER BY VALUE ENTRY_POINT 'Bit_Not' MODULE_NAME 'udfpack';
DECLARE EXTERNAL FUNCTION Blob_Segments BLOB
  RETURNS CSTRING(1000) FREE_IT ENTRY_POINT 'Blob_Segments' MODULE_NAME 'udfpack_segment_probe';
DECLARE EXTERNAL FUNCTION Segmented_Blob CSTRING(1000), BLOB
  RETURNS PARAMETER 2 ENTRY_POINT 'Segmented_Blob' MODULE_NAME 'udfpack_segment_probe';
COMMIT;
)";

// HEX_OF(blob): the blob's bytes as lower-case hexadecimal.
constexpr const char* kHexFunction = R"(
SET TERM ^ ;
CREATE FUNCTION HEX_OF(B BLOB SUB_TYPE 0) RETURNS VARCHAR(8000) AS
  DECLARE I INTEGER = 1;
  DECLARE C INTEGER;
  DECLARE R VARCHAR(8000) = '';
BEGIN
  IF (B IS NULL) THEN RETURN NULL;
  WHILE (I <= OCTET_LENGTH(B)) DO BEGIN
    C = ASCII_VAL(CAST(SUBSTRING(B FROM I FOR 1) AS CHAR(1) CHARACTER SET OCTETS));
    R = R || SUBSTRING('0123456789abcdef' FROM C / 16 + 1 FOR 1)
          || SUBSTRING('0123456789abcdef' FROM MOD(C, 16) + 1 FOR 1);
    I = I + 1;
  END
  RETURN R;
END^
SET TERM ; ^
COMMIT;
)";

// Made on the first call and then shared by the tests, as creating it takes a whole isql session;
// if the constructor throws, the next call tries again.
const UdfDatabase& Database() {
  // The UdfDatabase constructor already declares the functions under their own names, so the
  // prefixes keep these further declarations from clashing with them.
  static const UdfDatabase database(UnderscoreDeclarations() + PlainDeclarations() + kNullDeclarations +
                                    kHexFunction);
  return database;
}

const std::string kCr = "ASCII_CHAR(13)";
// By the cases below, a line feed ends a memo line and none follows a final one, so 'a' with a
// line feed is one line. A carriage return alone makes no line, and one at the start of a line is
// dropped, as in the case that reads y.
const std::string kLf = "ASCII_CHAR(10)";
// A blob of no bytes is not NULL: Cmp_Blobs answers 0 for that pair but 1 for two empty blobs,
// though Blob_Length is 0 for both.
const std::string kEmptyBlob = SqlBlob("''");
// Positions count from 1: String_Copy from 3 with count 10 stops at the end with cdef, a count of
// -1 copies the rest, and a start of 0, below it or past the end gives NULL.
const std::string kAbcdef = "'abcdef'";
// 300 bytes: 0123456789 thirty times.
const std::string kBlob300 = SqlBlob("RPAD(CAST('' AS VARCHAR(1) CHARACTER SET NONE), 300, '0123456789')");

std::string Memo(const std::string& expression) { return SqlBlob(expression); }

// A blob written with one segment per '|'-separated piece, empty ones too.
std::string Segmented(const std::string& pieces) { return "Segmented_Blob(" + pieces + ")"; }
// The bars inside the SQL quotes are separators for the probe, giving the segments abc, an empty
// one and defg. Outside the quotes || joins strings, and Cases uses both in one argument: 'a' ||
// line feed || '||b' makes the pieces a with its line feed, an empty one and b.
const std::string kWithEmptySegment = Segmented("'abc||defg'");

// Two tests share this table. Labels must differ, since a repeated one would hide the earlier
// answer, and must hold no '=' or quote. Brackets around a value tell an empty string from NULL,
// which would read <null>: HEX_OF returns NULL for a NULL blob, so [] for Integer_To_Blob(NULL)
// proves an empty blob. Concat_Blobs cuts each operand by itself, 300 = 127 + 127 + 46, so two of
// them give six segments, not five.
const SqlCases& Cases() {
  // Integers are stored low byte first without trailing zeros, but with at least one byte: 256 is
  // 00 01 00 00, kept as 0001. Reading takes the first four bytes, so ABCDEFG gives 0x44434241 =
  // 1145258561. A timestamp is days, then ticks: noon on day 0 is 432000000 = 0x19bfcc00, stored
  // as 00ccbf19 after four zero bytes, and midnight of day 51544 = 0xc958 is just 58c9. The text
  // hello gives a day number far past year 9999, hence NULL.
  static const SqlCases cases = {
      // Scalars to blobs and back: little-endian bytes, trailing zeros dropped.
      {"int 0", "HEX_OF(Integer_To_Blob(0))", "00"},
      {"int 256", "HEX_OF(Integer_To_Blob(256))", "0001"},
      {"int -2", "HEX_OF(Integer_To_Blob(-2))", "feffffff"},
      {"int 0 back", "Blob_To_Integer(Integer_To_Blob(0))", "0"},
      {"int 256 back", "Blob_To_Integer(Integer_To_Blob(256))", "256"},
      {"int min back", "Blob_To_Integer(Integer_To_Blob(-2147483648))", "-2147483648"},
      {"int from 7 bytes", "Blob_To_Integer(" + SqlBlob("'ABCDEFG'") + ")", "1145258561"},
      {"int from empty", "Blob_To_Integer(" + kEmptyBlob + ")", "0"},
      {"int from NULL", "Blob_To_Integer(NULL)", "0"},
      {"double 1", "HEX_OF(Double_To_Blob(1))", "000000000000f03f"},
      {"double 0", "HEX_OF(Double_To_Blob(0))", "00"},
      {"double back", "Blob_To_Double(Double_To_Blob(-2.5)) = -2.5", "TRUE"},
      {"double from NULL", "Blob_To_Double(NULL) = 0", "TRUE"},
      {"timestamp 1858", "HEX_OF(TimeStamp_To_Blob(TIMESTAMP '1858-11-17 12:00:00'))", "0000000000ccbf19"},
      {"timestamp 2000", "HEX_OF(TimeStamp_To_Blob(TIMESTAMP '2000-01-01 00:00:00'))", "58c9"},
      {"timestamp back",
       "Blob_To_TimeStamp(TimeStamp_To_Blob(TIMESTAMP '2024-02-29 23:59:59.1234'))", "2024-02-29 23:59:59.1234"},
      {"timestamp from 1 byte", "Blob_To_TimeStamp(Integer_To_Blob(0))", "1858-11-17 00:00:00.0000"},
      {"timestamp from text", "Blob_To_TimeStamp(String_To_Blob('hello'))", "<null>"},
      {"timestamp from NULL", "Blob_To_TimeStamp(NULL)", "1858-11-17 00:00:00.0000"},
      {"string ab", "HEX_OF(String_To_Blob('ab'))", "616200"},
      {"string empty", "HEX_OF(String_To_Blob(''))", "00"},
      {"string empty back", "'[' || Blob_To_String(String_To_Blob('')) || ']'", "[]"},
      {"string back", "Blob_To_String(String_To_Blob('hello'))", "hello"},
      {"string from blob", "Blob_To_String(" + SqlBlob("'hello'") + ")", "hello"},
      {"string from NULL", "'[' || Blob_To_String(NULL) || ']'", "[]"},
      {"string segments", "Blob_Segments(String_To_Blob('ab'))", "3"},
      // Lengths.
      {"length NULL", "Blob_Length(NULL)", "0"},
      {"length empty", "Blob_Length(" + kEmptyBlob + ")", "0"},
      {"length abc", "Blob_Length(" + SqlBlob("'abc'") + ")", "3"},
      // Comparison.
      {"cmp NULL NULL", "Cmp_Blobs(NULL, NULL)", "1"},
      {"cmp NULL empty", "Cmp_Blobs(NULL, " + kEmptyBlob + ")", "0"},
      {"cmp empty NULL", "Cmp_Blobs(" + kEmptyBlob + ", NULL)", "0"},
      {"cmp empty empty", "Cmp_Blobs(" + kEmptyBlob + ", " + kEmptyBlob + ")", "1"},
      {"cmp same length", "Cmp_Blobs(" + SqlBlob("'abc'") + ", String_To_Blob('ab'))", "0"},
      {"cmp same", "Cmp_Blobs(String_To_Blob('abc'), String_To_Blob('abc'))", "1"},
      {"cmp last byte", "Cmp_Blobs(" + SqlBlob("'abc'") + ", " + SqlBlob("'abd'") + ")", "0"},
      {"cmp longer", "Cmp_Blobs(" + SqlBlob("'abc'") + ", " + SqlBlob("'abcd'") + ")", "0"},
      // Concatenation, written in pieces of 127 bytes.
      {"concat", "HEX_OF(Concat_Blobs(" + SqlBlob("'ab'") + ", " + SqlBlob("'cd'") + "))", "61626364"},
      {"concat NULL NULL", "Blob_Length(Concat_Blobs(NULL, NULL))", "0"},
      {"concat empty", "HEX_OF(Concat_Blobs(" + kEmptyBlob + ", " + SqlBlob("'z'") + "))", "7a"},
      {"concat 300 segments", "Blob_Segments(Concat_Blobs(NULL, " + kBlob300 + "))", "127,127,46"},
      {"concat 300 content", "Cmp_Blobs(Concat_Blobs(NULL, " + kBlob300 + "), " + kBlob300 + ")", "1"},
      {"concat 300 twice", "Blob_Segments(Concat_Blobs(" + kBlob300 + ", " + kBlob300 + "))",
       "127,127,46,127,127,46"},
      {"concat 300 twice text",
       "Blob_To_String(Concat_Blobs(" + kBlob300 + ", " + kBlob300 + ")) = RPAD('', 600, '0123456789')", "TRUE"},
      // Strings.
      {"strlen", "String_Length('abc')", "3"},
      {"strlen empty", "String_Length('')", "0"},
      {"strlen NULL", "String_Length(NULL)", "0"},
      {"copy to end", "String_Copy(" + kAbcdef + ", 3, 10)", "cdef"},
      {"copy last", "String_Copy(" + kAbcdef + ", 6, 1)", "f"},
      {"copy middle", "String_Copy(" + kAbcdef + ", 2, 3)", "bcd"},
      {"copy past end", "String_Copy(" + kAbcdef + ", 7, 1)", "<null>"},
      {"copy count 0", "String_Copy(" + kAbcdef + ", 3, 0)", "<null>"},
      {"copy start 0", "String_Copy(" + kAbcdef + ", 0, 2)", "<null>"},
      {"copy negative start", "String_Copy(" + kAbcdef + ", -1, 2)", "<null>"},
      {"copy negative count", "String_Copy(" + kAbcdef + ", 2, -1)", "bcdef"},
      {"copy empty", "String_Copy('', 1, 1)", "<null>"},
      {"copy NULL", "String_Copy(NULL, 1, 1)", "<null>"},
      {"copy NULL start", "String_Copy(" + kAbcdef + ", NULL, 1)", "<null>"},
      // Memo lines.
      {"lines a CRLF b", "Memo_Line_Count(" + Memo("'a' || " + kCr + " || " + kLf + " || 'b'") + ")", "2"},
      {"lines a LF", "Memo_Line_Count(" + Memo("'a' || " + kLf) + ")", "1"},
      {"lines CRLF", "Memo_Line_Count(" + Memo(kCr + " || " + kLf) + ")", "1"},
      {"lines CR", "Memo_Line_Count(" + Memo(kCr) + ")", "0"},
      {"lines LF LF", "Memo_Line_Count(" + Memo(kLf + " || " + kLf) + ")", "2"},
      {"lines text", "Memo_Line_Count(" + SqlBlob("'abc'") + ")", "1"},
      {"lines empty", "Memo_Line_Count(" + kEmptyBlob + ")", "0"},
      {"lines NULL", "Memo_Line_Count(NULL)", "0"},
      {"line 1 after CR", "Memo_Get_Line(" + Memo("'x' || " + kCr + " || " + kLf + " || " + kCr + " || 'y'") + ", 1)",
       "y"},
      {"line 0", "Memo_Get_Line(" + Memo("'x' || " + kCr + " || " + kLf + " || 'y'") + ", 0)", "x"},
      {"line empty middle", "'[' || Memo_Get_Line(" + Memo("'a' || " + kLf + " || " + kLf + " || 'c'") + ", 1) || ']'",
       "[]"},
      {"line last", "Memo_Get_Line(" + Memo("'a' || " + kLf + " || " + kLf + " || 'c'") + ", 2)", "c"},
      {"line past end", "'[' || Memo_Get_Line(" + Memo("'a' || " + kLf + " || 'b'") + ", 2) || ']'", "[]"},
      {"line negative", "'[' || Memo_Get_Line(" + Memo("'a'") + ", -1) || ']'", "[]"},
      {"line of NULL", "'[' || Memo_Get_Line(NULL, 0) || ']'", "[]"},
      {"line NULL number", "Memo_Get_Line(" + Memo("'a'") + ", NULL)", "<null>"},
      // Blobs with empty segments are read to their end.
      {"empty segment kept", "Blob_Segments(" + kWithEmptySegment + ")", "3,0,4"},
      {"empty segment string", "Blob_To_String(" + kWithEmptySegment + ")", "abcdefg"},
      {"empty segments leading", "Blob_To_String(" + Segmented("'|||ab|c'") + ")", "abc"},
      {"empty segment length", "Blob_Length(Concat_Blobs(" + kWithEmptySegment + ", NULL))", "7"},
      {"empty segment concat", "HEX_OF(Concat_Blobs(" + Segmented("'a||b'") + ", " + Segmented("'|c'") + "))",
       "616263"},
      {"empty segment cmp", "Cmp_Blobs(" + kWithEmptySegment + ", " + SqlBlob("'abcdefg'") + ")", "1"},
      {"empty segment cmp self", "Cmp_Blobs(" + kWithEmptySegment + ", " + kWithEmptySegment + " || '')", "1"},
      {"empty segment integer", "Blob_To_Integer(" + Segmented("'ab||cd'") + ")", "1684234849"},
      {"empty segment lines", "Memo_Line_Count(" + Segmented("'a' || " + kLf + " || '||b'") + ")", "2"},
      {"empty segment line", "Memo_Get_Line(" + Segmented("'a' || " + kLf + " || '||b'") + ", 1)", "b"},
      // Bits.
      {"and", "Bit_And(12, 10)", "8"},
      {"or", "Bit_Or(12, 10)", "14"},
      {"xor", "Bit_Xor(12, 10)", "6"},
      {"not 0", "Bit_Not(0)", "-1"},
      {"not -1", "Bit_Not(-1)", "0"},
      {"and sign", "Bit_And(-1, 2147483647)", "2147483647"},
      {"xor sign", "Bit_Xor(-1, 2147483647)", "-2147483648"},
      {"or NULL", "Bit_Or(NULL, 5)", "5"},
      // NULL arguments in the plain form arrive as 0 or the empty string...
      {"plain int NULL", "HEX_OF(P_Integer_To_Blob(NULL))", "00"},
      {"plain double NULL", "HEX_OF(P_Double_To_Blob(NULL))", "00"},
      {"plain timestamp NULL", "HEX_OF(P_TimeStamp_To_Blob(NULL))", "00"},
      {"plain string NULL", "HEX_OF(P_String_To_Blob(NULL))", "00"},
      {"plain strlen NULL", "P_String_Length(NULL)", "0"},
      {"plain copy NULL", "P_String_Copy(NULL, 1, 1)", "<null>"},
      {"plain copy NULL count", "P_String_Copy(" + kAbcdef + ", 2, NULL)", "<null>"},
      {"plain line NULL number", "P_Memo_Get_Line(" + Memo("'a'") + ", NULL)", "a"},
      // ...and in the NULL form as null addresses.
      {"null int NULL", "'[' || HEX_OF(Integer_To_Blob(NULL)) || ']'", "[]"},
      {"null double NULL", "'[' || HEX_OF(Double_To_Blob(NULL)) || ']'", "[]"},
      {"null timestamp NULL", "'[' || HEX_OF(TimeStamp_To_Blob(NULL)) || ']'", "[]"},
      {"null string NULL", "'[' || HEX_OF(String_To_Blob(NULL)) || ']'", "[]"},
      {"null blob length", "N_Blob_Length(NULL)", "0"},
      {"null blob cmp", "N_Cmp_Blobs(NULL, NULL)", "1"},
      {"null blob cmp empty", "N_Cmp_Blobs(NULL, " + kEmptyBlob + ")", "0"},
      {"null blob concat", "HEX_OF(N_Concat_Blobs(NULL, " + SqlBlob("'ab'") + "))", "6162"},
      {"null blob string", "'[' || N_Blob_To_String(NULL) || ']'", "[]"},
      {"null blob lines", "N_Memo_Line_Count(NULL)", "0"},
      {"null bit and", "N_Bit_And(NULL, 5)", "0"},
      {"null bit not", "N_Bit_Not(NULL)", "-1"},
      {"now", "NowUTC() IS NOT NULL", "TRUE"},
      {"now whole seconds", "EXTRACT(MILLISECOND FROM NowUTC()) = 0", "TRUE"},
  };
  return cases;
}

// Every call of a udfpack function in the cases made through its U_ name.
SqlCases ThroughUnderscoreNames(SqlCases cases) {
  std::string names;
  for (const char* name : kFunctions) names += (names.empty() ? "" : "|") + std::string(name);
  // The underscore counts as a word character, so there is no boundary inside N_Bit_And or
  // P_String_Copy and those calls keep their names. In nested calls only the listed functions
  // change: HEX_OF(Integer_To_Blob(0)) becomes HEX_OF(U_Integer_To_Blob(0)).
  const std::regex call("\\b(" + names + ")\\(");
  for (SqlCase& c : cases) c.expression = std::regex_replace(c.expression, call, "U_$1(");
  return cases;
}

// The cases go through one session, so a crash in one of them costs the answers of those after it
// and fails the test as a whole.
TEST(Udfpack, CasesFromSql) { ExpectValues(Database().Evaluate(Cases()), Cases()); }

TEST(Udfpack, UnderscoreNamesGiveTheSameResults) {
  const SqlCases cases = ThroughUnderscoreNames(Cases());
  // Had the renaming matched nothing, the test would run the plain names again and pass without
  // touching the underscore exports.
  ASSERT_NE(cases.front().expression, Cases().front().expression);
  ExpectValues(Database().Evaluate(cases), cases);
}

TEST(Udfpack, NowUtcAgainstLocalTimeOfTheEngine) {
  struct Zone {
    const char* tz;
    int offset_seconds;
  };
  // In a POSIX TZ value the sign counts west of UTC, so XST-5:30 is 5.5 * 3600 = 19800 seconds
  // ahead and YST+7 is 7 * 3600 = 25200 behind.
  for (const Zone zone : {Zone{"XST-5:30", 19800}, Zone{"YST+7", -25200}}) {
    // Local time minus UTC minus the zone's offset leaves a drift near zero. The 000 appended to
    // the seconds makes them milliseconds, as in 19800000. The space after the minus matters for
    // the negative offset, where -- would begin a SQL comment. The expected text is empty because
    // the value is checked as a number below.
    const SqlValues result = Database().Evaluate(
        {{"drift", "DATEDIFF(MILLISECOND, NowUTC(), CURRENT_TIMESTAMP) - " + std::to_string(zone.offset_seconds) +
                       "000", ""}},
        std::string("TZ=") + zone.tz);
    ASSERT_FALSE(result.run.crashed) << result.run.output;
    // A refused statement must end the test here, with isql's output, because at() below throws
    // for a missing label.
    ASSERT_EQ(result.values.count("drift"), 1u) << result.run.output;
    // NowUTC drops the milliseconds and runs after the statement's
    // CURRENT_TIMESTAMP was taken, however long that takes on a busy
    // machine; a wrong zone is off by hours.
    EXPECT_LE(std::abs(std::stoll(result.values.at("drift"))), 600000) << zone.tz;
  }
}

TEST(Udfpack, ModuleExportsBothNamesAndNothingElse) {
  // -D lists the dynamic symbols, which a loader can see, and --defined-only leaves out those the
  // module takes from other libraries.
  const std::string command = "nm -D --defined-only '" + (BuildDir() / "udfpack.so").string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  // The widths in the fscanf format are one below the array sizes, which leaves room for the
  // closing zero.
  char address[64], kind[8], name[256];
  while (fscanf(pipe, "%63s %7s %255s", address, kind, name) == 3) exported.insert(name);
  ASSERT_EQ(pclose(pipe), 0);
  // Twenty functions under two names make 40 symbols; comparing whole sets also catches a helper
  // exported by accident.
  std::set<std::string> expected;
  for (const char* function : kFunctions) {
    expected.insert(function);
    expected.insert(std::string("_") + function);
  }
  EXPECT_EQ(exported, expected);
}

}  // namespace
}  // namespace quaver::test
