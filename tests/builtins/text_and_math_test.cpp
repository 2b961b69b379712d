// Text and math built-ins called from blocks, with their edge cases and
// their failures.
#include <gtest/gtest.h>

#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

// One block body and the lines its run must log. A body with several SUSPENDs expects several
// lines: two Value texts joined with + give "(2.0)" and then "zero".
struct TCase {
  std::string Body;
  Lines Log;
};

// EXPECT_EQ lets the remaining rows run after a failure, and the body is printed because the rows
// share this one source line.
void Check(const std::vector<TCase>& cases) {
  for (const TCase& c : cases) EXPECT_EQ(RunBody(c.Body), c.Log) << c.Body;
}

// R = expression; SUSPEND;
std::string Value(const std::string& expression) { return "R = " + expression + "; SUSPEND;"; }

// The log line for a value that cannot be converted, with the ERROR prefix that sets failures
// apart from suspended rows.
const char* const kConversion = "ERROR Invalid variant type conversion";

// Joining a NULL with || gives NULL, which is logged as an empty line. So a call joined to 'x'
// that logs nothing returned NULL, while one joined to '.' that logs "." returned an empty text.
TEST(TextBuiltinsTest, EdgeCases) {
  // Several results are joined in one line: "6500255" is 65 for 'A', 0 for the empty text, 0 for
  // NULL and 255 for character 511, of which the low byte is kept. "3000" is a match at position 3
  // and three misses. StringReplace with 3 replaces all matches in any case, __rfIgnoreCase alone
  // stops after the first. Expected bytes such as "\xE9" "fac" are split into two literals because
  // a hex escape would take the following f, a and c as more digits.
  Check({
      {Value("vlmc_QuotedStr('O''Neil', '''')"), {"'O''Neil'"}},
      {Value("vlmc_QuotedStr('a', '\"x')"), {"\"a\""}},
      {Value("vlmc_QuotedStr(5, '') || vlmc_QuotedStr(NULL, '')"), {""}},
      {Value("vlmc_QuotedStr(5, '') || 'x'"), {"5x"}},
      {Value("vlmc_IntToHex(255, 4)"), {"00FF"}},
      {Value("vlmc_IntToHex(-1, 2)"), {"FFFFFFFF"}},
      {Value("vlmc_Copy('abcdef', 0, 3)"), {"abc"}},
      {Value("vlmc_Copy('abcdef', 7, 1) || '.'"), {"."}},
      {Value("vlmc_Copy('abcdef', 5, 10)"), {"ef"}},
      {Value("vlmc_Copy('abcdef', 2, -1) || '.'"), {"."}},
      {Value("vlmc_COPY('abc', 2, 1) || VLMC_copy('abc', 3, 1)"), {"bc"}},
      {Value("vlmc_Trim(' ' || vlmc_Chr(9) || 'x' || vlmc_CRLF())"), {"x"}},
      {Value("vlmc_Ord('A') || vlmc_Ord('') || vlmc_Ord(NULL) || vlmc_Ord(vlmc_Chr(511))"), {"6500255"}},
      {Value("vlmc_Pos('cd', 'abcdcd') || vlmc_Pos('', 'abc') || vlmc_Pos(NULL, 'a') || vlmc_Pos('a', NULL)"),
       {"3000"}},
      {Value("vlmc_Length('abc') || vlmc_StringTurn('abc')"), {"3cba"}},
      // Valid UTF-8 turns by characters; other text, and lengths and copies
      // everywhere, by bytes.
      {Value("vlmc_StringTurn('a\u00E9\u0416\U0001F600')"), {"\U0001F600\u0416\u00E9a"}},
      {Value("vlmc_StringTurn('caf' || vlmc_Chr(233) || 's')"), {"s\xE9" "fac"}},
      {Value("vlmc_StringTurn('\u00E9' || vlmc_Chr(233))"), {"\xE9\xA9\xC3"}},
      {Value("vlmc_Length('\u0416\u0443\u043A') || vlmc_Copy('\u0416\u0443\u043A', 3, 2)"), {"6\u0443"}},
      {Value("vlmc_AnsiUpperCase('abc') || vlmc_AnsiLowerCase('DEF')"), {"ABCdef"}},
      {Value("vlmc_AnsiLowerCase('\u00C0BC') || vlmc_AnsiUpperCase(' abc\u00E9 \u00DF \u0131')"),
       {"\u00E0bc ABC\u00C9 SS I"}},
      {Value("vlmc_AnsiLowerCase('\u0130 \u03A9 \u540D\u524D')"), {"i\u0307 \u03C9 \u540D\u524D"}},
      {Value("vlmc_AnsiLowerCase(vlmc_Chr(192) || 'BC') || vlmc_AnsiUpperCase('abc' || vlmc_Chr(233))"),
       {"\xE0" "bcABC\xC9"}},
      {Value("vlmc_StringReplace('Gr\u00D6\u00DFE gr\u00F6sse', 'gr\u00F6sse', 'x', 3)"), {"x x"}},
      {Value("vlmc_FormatIdent('\u540D\u524D')"), {"\"\u540D\u524D\""}},
      {Value("vlmc_Concat(1, 'b', 2.5)"), {"1b2.5"}},
      {"A = vlmc_Explode(';', 'a;;b;');" + std::string(ListA), {"0:[a]", "1:[]", "2:[b]", "3:[]"}},
      {"A = vlmc_Explode('', 'a;b');" + std::string(ListA), {"0:[a;b]"}},
      {"A = vlmc_Explode('--', '--x');" + std::string(ListA), {"0:[]", "1:[x]"}},
      {Value("vlmc_Format('100%%')"), {"100%%"}},
      {"X = (1 = 1);" + Value("vlmc_Format('%d', X)"), {"0"}},
      {Value("vlmc_Format('%.2f|%s|%d|%5s|%x', 2.5, 'x', vlmc_Length('1234567'), 'ab', vlmc_Ord(vlmc_Chr(255)))"),
       {"2.50|x|7|   ab|FF"}},
      {Value("vlmc_Format('%.4f', 1.23456)"), {"1.2346"}},
      // Integers stay integers; literals arrive as floating values.
      {Value("vlmc_Format('%f', vlmc_Length('ab'))"), {"ERROR Format '%f' invalid or incompatible with argument"}},
      {Value("vlmc_Format('%f', 2)"), {"2.00"}},
      {Value("vlmc_Format('%s %s', 'a')"), {"ERROR No argument for format '%s'"}},
      // A width or precision past what the formatter takes fails alike
      // written or given.
      {Value("vlmc_Format('%.*s', 5000000, 'abc')"), {"ERROR Format '%.*s' invalid or incompatible with argument"}},
      {Value("vlmc_Format('%.5000000s', 'abc')"), {"ERROR Format '%.5000000s' invalid or incompatible with argument"}},
      {Value("vlmc_StringReplace('aAbA', 'a', 'x', 3)"), {"xxbx"}},
      {Value("vlmc_StringReplace('aAbA', 'A', 'x', 0)"), {"axbA"}},
      {Value("vlmc_StringReplace('aAbA', 'a', 'x', __rfIgnoreCase)"), {"xAbA"}},
      {Value("vlmc_StringReplace('a.c', '.', '', __rfReplaceAll) || vlmc_StringReplace('ab', '', 'x', 1)"),
       {"acab"}},
      {Value("vlmc_FormatFloat('#,##0.00', 1234.5)"), {"1,234.50"}},
      {Value("vlmc_FormatFloat('0.0;(0.0);zero', -2)") + Value("vlmc_FormatFloat('0.0;(0.0);zero', 0)"),
       {"(2.0)", "zero"}},
      {Value("vlmc_FormatIdent('order')"), {"\"order\""}},
      {Value("vlmc_FormatIdent('ORDER')"), {"\"ORDER\""}},
      {Value("vlmc_FormatIdent('ORDERS') || vlmc_FormatIdent('MY_TABLE')"), {"ORDERSMY_TABLE"}},
      {Value("vlmc_FormatIdent('My_Table') || vlmc_FormatIdent('1ST') || vlmc_FormatIdent('$X')"),
       {"\"My_Table\"\"1ST\"\"$X\""}},
      {Value("vlmc_FormatIdent('\"X\"')"), {"\"\"\"X\"\"\""}},
      {Value("vlmc_FormatIdent('') || '.'"), {"."}},
  });
}

// A CHAR or VARCHAR variable's declared length counts the characters of
// valid UTF-8 and the bytes of other text.
TEST(TextBuiltinsTest, DeclaredLengthsCountCharactersOfUtf8) {
  // Z is cut from five characters to three, which are still 6 bytes for vlmc_Length. In C the byte
  // 233 is followed by a plain 's', which is no valid UTF-8, so the five bytes are cut to four and
  // the 's' goes.
  EXPECT_EQ(RunBlock("EXECUTE VLMBLOCK RETURNS (R VARCHAR(20)) AS\n"
                     "DECLARE VARIABLE Z VARCHAR(3) = '\u0416\u0443\u043A\u043E\u0432';\n"
                     "DECLARE VARIABLE C CHAR(4) = 'caf' || vlmc_Chr(233) || 's';\n"
                     "BEGIN R = Z || '|' || vlmc_Length(Z); SUSPEND; R = C || '|' || vlmc_Length(C); SUSPEND; END"),
            (Lines{"\u0416\u0443\u043A|6", "caf\xE9|4"}));
}

// The call returns the number of fields and puts the fields in A. The rows therefore log N first
// and then what ListA prints of A.
TEST(TextBuiltinsTest, CSVLines) {
  // The call is left open after its first argument; each row supplies the line, the quotes, the
  // delimiters and the options, and closes it.
  const std::string csv = "N = vlmc_ParseCSVLine(A, ";
  // In the first row the quoted comma stays inside "b,c" and the two commas in a row make an empty
  // field, so 4 fields come back; __csvEmptyStringAsNull turns that empty field into NULL. With 1
  // as the options the comma at the end of 'a,b,' opens no third field. In ';|' either character
  // splits. The last row passes a function call where the fields must be stored, which fails.
  Check({
      {csv + "'a,''b,c'',,d', '''', ',', 0); R = N; SUSPEND;" + ListA, {"4", "0:[a]", "1:[b,c]", "2:[]", "3:[d]"}},
      {csv + "'a,''b,c'',,d', '''', ',', __csvEmptyStringAsNull); R = N; SUSPEND;" + ListA,
       {"4", "0:[a]", "1:[b,c]", "2:NULL", "3:[d]"}},
      {csv + "'a,b,', '''', ',', 1); R = N; SUSPEND;" + ListA, {"2", "0:[a]", "1:[b]"}},
      {csv + "' x , y', '''', ',', 0); R = N; SUSPEND;" + ListA, {"2", "0:[ x ]", "1:[ y]"}},
      {csv + "'a;b|c', '', ';|', 0); R = N; SUSPEND;" + ListA, {"3", "0:[a]", "1:[b]", "2:[c]"}},
      // A quoted field without its closing quote runs to the end.
      {csv + "'\"a,b', '\"', '', 0); R = N; SUSPEND;" + ListA, {"1", "0:[a,b]"}},
      // The variable is emptied first.
      {"A = vlmc_Explode(',', 'x,y,z');" + csv + "'', '''', ',', 0); R = N; SUSPEND;" + ListA, {"0", "0:NULL"}},
      {"N = vlmc_ParseCSVLine(vlmc_CRLF(), 'a', '', ',', 0);",
       {"ERROR DestValues must be written as a variable"}},
  });
}

// Delimiters and quotes are whole characters of valid UTF-8 text; where a
// text is no UTF-8 they are bytes. Lengths still count bytes.
TEST(TextBuiltinsTest, CSVLinesAndQuotesTakeWholeUtf8Characters) {
  // Same open call as in CSVLines; the rows differ in whether line and delimiters are valid UTF-8.
  const std::string csv = "N = vlmc_ParseCSVLine(A, ";
  const std::string latin = "'a' || vlmc_Chr(167) || 'b' || vlmc_Chr(231) || vlmc_Chr(194) || 'c'";
  Check({
      {csv + "'a\u00A7gar\u00E7on\u00A7b', '''', '\u00A7', 0); R = N; SUSPEND;" + ListA,
       {"3", "0:[a]", "1:[gar\u00E7on]", "2:[b]"}},
      {csv + "'\u00ABx\u00A7y\u00AB\u00A7z', '\u00AB', '\u00A7', 0); R = N; SUSPEND;" + ListA,
       {"2", "0:[x\u00A7y]", "1:[z]"}},
      {csv + "' \u00ABa\u00AB\u00ABb\u00AB |\u00E7|', '\u00AB\u00BB', '|\u00A7', 1); R = N; SUSPEND;" + ListA,
       {"2", "0:[a\u00ABb]", "1:[\u00E7]"}},
      {csv + "'a\u00A7b\u00A7', '', '\u00A7', 1); R = N; SUSPEND;" + ListA, {"2", "0:[a]", "1:[b]"}},
      // Windows-1252 text: every byte of the options is a delimiter.
      {csv + latin + ", '', vlmc_Chr(167), 0); R = N; SUSPEND;" + ListA, {"2", "0:[a]", "1:[b\xE7\xC2" "c]"}},
      {csv + latin + ", '', '\u00A7', 0); R = N; SUSPEND;" + ListA, {"3", "0:[a]", "1:[b\xE7]", "2:[c]"}},
      {Value("vlmc_QuotedStr('O\u00ABNeil', '\u00AB')"), {"\u00ABO\u00AB\u00ABNeil\u00AB"}},
      {Value("vlmc_QuotedStr(5, '\u00AB\u00BB')"), {"\u00AB" "5\u00AB"}},
      {Value("vlmc_Length(vlmc_QuotedStr('\u0436', '\u00AB'))"), {"6"}},
      {Value("vlmc_QuotedStr('a' || vlmc_Chr(233), '\u00AB')"), {"\xC2" "a\xE9\xC2"}},
  });
}

// The conversion error ends the body before its SUSPEND, so it must be the single line logged. Not
// every built-in is this strict: vlmc_Ord and vlmc_Pos give 0 for NULL in EdgeCases above.
TEST(TextBuiltinsTest, NullWhereATextIsNeededFails) {
  // Texts that are no numbers fail like NULL does. vlmc_QuotedStr(NULL, '''') fails here, while
  // the same call with an empty quote text returns NULL.
  for (const char* call : {"vlmc_Length(NULL)", "vlmc_Copy(NULL, 1, 1)", "vlmc_Copy('a', NULL, 1)",
                           "vlmc_Concat('a', NULL)", "vlmc_AnsiUpperCase(NULL)", "vlmc_IntToHex('x', 2)",
                           "vlmc_QuotedStr(NULL, '''')", "vlmc_Explode(NULL, 'a')", "vlmc_FormatIdent(NULL)",
                           "vlmc_StringReplace('a', 'a', 'b', NULL)", "vlmc_Format(NULL, 1)", "vlmc_Chr(NULL)",
                           "vlmc_mod(NULL, 2)", "vlmc_div(1, 'x')", "vlmc_Power(NULL, 2)", "vlmc_Random2(1, NULL)"})
    EXPECT_EQ(RunBody(Value(call)), Lines{kConversion}) << call;
}

// Joining onto the variable the call starts with gives what joining a copy
// gives, and changes that variable alone.
TEST(TextBuiltinsTest, ConcatOntoItsFirstArgument) {
  // The pieces cover literals, typed variables and a variant. "S, S" reads the target again while
  // it is being joined onto: the result must be "aaa", and a join that grew S before reading it
  // the second time would give "aaaa".
  for (const char* pieces : {"'b'", "'b', 2, 1.5", "M", "D", "N", "X", "S, S"}) {
    const std::string p = pieces;
    // The block logs three lines: the join made from the copy T, the join stored back into S, and
    // T once more after S has changed.
    const Lines log = RunBlock(
        "EXECUTE VLMBLOCK RETURNS (R VARCHAR(1000)) AS DECLARE VARIABLE S VARCHAR(10); DECLARE VARIABLE T VARIANT;\n"
        "DECLARE VARIABLE M NUMERIC(15,2); DECLARE VARIABLE D DATE; DECLARE VARIABLE N INTEGER;\n"
        "DECLARE VARIABLE X VARIANT;\nBEGIN M = 1.5; D = '2024-02-29'; N = 7; X = 2.25; S = 'a'; T = S;\n"
        "R = vlmc_Concat(T, " + p + "); SUSPEND; S = vlmc_Concat(S, " + p + "); R = S; SUSPEND; R = T; SUSPEND; END");
    // Stops the test before log[1] and log[2] are read from a shorter log, as an error in the
    // block would leave.
    ASSERT_EQ(log.size(), 3u) << pieces;
    // Comparing the two joins with each other avoids spelling out how dates and numbers are
    // written as text.
    EXPECT_EQ(log[1], log[0]) << pieces;
    // T was assigned from S, so growing S in place must not reach the text T holds.
    EXPECT_EQ(log[2], "a") << pieces;
  }
  // The error is logged although TRY catches it, so its line precedes the suspended row. A failed
  // join leaves the variable as it was, 'a' or NULL. A number is a valid start and becomes text, 5
  // giving "5x".
  Check({
      {"A = 'a'; TRY A = vlmc_Concat(A, NULL); EXCEPT R = 'failed'; END R = R || ' ' || A; SUSPEND;", {kConversion, "failed a"}},
      {"A = NULL; TRY A = vlmc_Concat(A, 'x'); EXCEPT R = 'failed'; END IF (A IS NULL) THEN R = R || ' null'; SUSPEND;",
       {kConversion, "failed null"}},
      {"A = 5; A = vlmc_Concat(A, 'x'); R = A; SUSPEND;", {"5x"}},
  });
}

// The remainder takes the sign of the dividend and the quotient is cut toward zero: -7 by 2 gives
// -3 and -1, which fit together as -3 * 2 - 1 = -7.
TEST(MathBuiltinsTest, EdgeCases) {
  // vlmc_mod rounds its operands first: 7.6 becomes 8, which leaves 0, where cutting to 7 would
  // leave 1. Dividing -2147483648 by -1 gives a result one past the largest signed 32-bit integer.
  // Power returns NULL, not an error, for a root of a negative number, for 0 to a negative power
  // and for a result too large for a double. The random calls use ranges holding a single value,
  // so their results are fixed: 0, 5, AAA and B.
  Check({
      {Value("vlmc_mod(7, -2) || ' ' || vlmc_mod(-7, 2) || ' ' || vlmc_div(-7, 2) || ' ' || vlmc_div(7, 2)"),
       {"1 -1 -3 3"}},
      {Value("vlmc_mod(7.6, 2)"), {"0"}},
      {Value("vlmc_mod(1, 0)"), {"ERROR Division by zero"}},
      {Value("vlmc_div(1, 0)"), {"ERROR Division by zero"}},
      {Value("vlmc_div(-2147483648, -1)"), {"2147483648"}},
      {Value("vlmc_Power(2, 10) || ' ' || vlmc_Power(2, -1) || ' ' || vlmc_Power(0, 3) || ' ' || vlmc_Power(5, 0)"),
       {"1024 0.5 0 1"}},
      {Value("vlmc_Power(4, 0.5) || ' ' || vlmc_Power(-2, 3)"), {"2 -8"}},
      {Value("vlmc_Power(-8, 1/3) || 'x'"), {""}},
      {Value("vlmc_Power(0, -1) || 'x'"), {""}},
      {Value("vlmc_Power(10, 400) || 'x'"), {""}},
      // An integral exponent of a billion takes a few dozen steps.
      {Value("vlmc_Power(1, 1000000000) || ' ' || vlmc_Power(-1, 999999999)"), {"1 -1"}},
      {Value("vlmc_Random(1) || vlmc_Random2(5, 5) || vlmc_RandomString(3, 3, 65, 65) || vlmc_RandomChar(66, 66)"),
       {"05AAAB"}},
      {Value("vlmc_RandomString(0, 0, 65, 90) || '.'"), {"."}},
      // A range of 0 or less takes the minimum.
      {Value("vlmc_Random2(5, 1) || vlmc_RandomChar(67, 10) || vlmc_RandomString(2, 0, 68, 0)"), {"5CDD"}},
      {Value("vlmc_RandomVal(NULL) || 'x'"), {""}},
      {Value("vlmc_RandomVal('only')"), {"only"}},
      // Constants arrive as floating values: %d refuses them, %f prints them.
      {Value("vlmc_Format('%.1f', __GFRECURSIVESEARCH)"), {"1.0"}},
      {Value("vlmc_Format('%d', __gfrecursivesearch)"), {"ERROR Format '%d' invalid or incompatible with argument"}},
  });
}

// The draws differ from run to run, so the test checks their limits and says nothing about how
// evenly they fall.
TEST(MathBuiltinsTest, RandomDrawsStayInTheirRanges) {
  // A counts the draws outside their limits over 2000 rounds. Both ends of vlmc_Random2 and
  // vlmc_RandomChar may be drawn, while vlmc_Random(0) gives a fraction from 0 up to but not
  // including 1.
  const Lines log = RunBody(
      "A = 0; FOR K = 1 TO 2000 DO BEGIN N = vlmc_Random2(-3, 3); IF (N < -3 OR N > 3) THEN A = A + 1;\n"
      "X = vlmc_Random(0); IF (X < 0 OR X >= 1) THEN A = A + 1; X = vlmc_RandomVal(1, 2, 3);\n"
      "IF (X < 1 OR X > 3) THEN A = A + 1; X = vlmc_Ord(vlmc_RandomChar(97, 99));\n"
      "IF (X < 97 OR X > 99) THEN A = A + 1; END R = A; SUSPEND;");
  // An error inside the loop would log a line of its own and fail this comparison too.
  EXPECT_EQ(log, Lines{"0"});
}

}  // namespace
}  // namespace quaver::test
