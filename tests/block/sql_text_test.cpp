// The SQL text a block statement sends: marks become parameter names or
// literals, literals keep their values exactly, and a text written with
// literal values still reads as the author meant.
#include <gtest/gtest.h>

#include "block/parse_context.h"
#include "block/sql_text.h"
#include "block/statement.h"
#include "block/var.h"
#include "platform/rtl/date_time.h"

namespace quaver {
namespace {

struct TVarCase {
  int32_t TypeCode;
  int32_t Scale;
  int32_t Precision;
  int32_t Length;
  Variant Value;
};

class SqlTextTest : public ::testing::Test {
 protected:
  TVar& NewVar(const TVarCase& c) {
    auto var = std::make_unique<TVar>();
    var->Name = "V" + std::to_string(Context.Vars.Count());
    var->TypeCode = c.TypeCode;
    var->Scale = c.Scale;
    var->Precision = c.Precision;
    var->Length = c.Length;
    var->SetValue(c.Value);
    return *Context.Vars.Add(std::move(var));
  }

  TVLMProcStatement& NewStatement(int32_t kind, const std::string& sql, const std::vector<TVarCase>& vars) {
    TVLMProcStatement* stmt = Context.NewStatement(1);
    stmt->Kind = kind;
    stmt->SQLText = sql;
    for (const TVarCase& c : vars) stmt->ReadVars.push_back(&NewVar(c));
    return *stmt;
  }

  TParseContext Context;
  // A block and a connection both in UTF8.
  const TLiteralSet Utf8{{"UTF8", "UTF8"}};
};

TEST_F(SqlTextTest, MarksOutsideLiteralsIdentifiersAndCommentsTakeTheVariables) {
  const struct {
    int32_t Kind;
    const char* SQL;
    std::vector<TVarCase> Vars;
    const char* Expected;
  } cases[] = {
      {skInsert, "INTO T (\"A?\", B) VALUES ( ? , 'what?' -- and ?\n) /* ? */ RETURNING ID", {{tcInteger, 0, 0, 0, 1}},
       "INTO T (\"A?\", B) VALUES ( (cast(:Param_0_ as integer)) , 'what?'  \n)   RETURNING ID"},
      // Parameters are of the variables' declared types, untyped ones of their values' as their literals
      // would be; an untyped NULL as the server describes it.
      {skUpdate, "T SET A = 'it''s ?', B =  ?  WHERE C =  ? ", {{tcVarchar, 0, 0, 10, "ab"}, {tcVariant, 0, 0, 0, 2}},
       "T SET A = 'it''s ?', B =  (cast(:Param_0_ as varchar(10)))  WHERE C =  (cast(:Param_1_ as bigint)) "},
      {skUpdate, "T SET B = ?, C = ?, D = ?", {{tcVariant, 0, 0, 0, "x"}, {tcVariant, 0, 0, 0, Variant::Scaled(150, 2)},
       {tcVariant, 0, 0, 0, Variant::Null()}},
       "T SET B = (cast(:Param_0_ as varchar(8191))), C = (cast(:Param_1_ as numeric(18,2))), D = :Param_2_"},
      // Text longer than declared goes as long as it is.
      {skDelete, "FROM T WHERE C = ? OR D = ?", {{tcVarchar, 0, 0, 2, "abc"}, {tcTime, 0, 0, 0, Variant::Null()}},
       "FROM T WHERE C = (cast(:Param_0_ as varchar(3))) OR D = (cast(:Param_1_ as time))"},
      // Conditions write values in whole, line breaks too.
      {skIf, " ?  = 'a b'", {{tcChar, 0, 0, 4, "a\nb"}}, " 'a\nb '  = 'a b'"},
      // More marks than variables: the rest stay.
      {skSelect, " ? ,  ? ", {{tcVariant, 0, 0, 0, Variant::Null()}}, " :Param_0_ ,  ? "},
  };
  for (const auto& c : cases) {
    const TVLMProcStatement& stmt = NewStatement(c.Kind, c.SQL, c.Vars);
    EXPECT_EQ(BuildStatementSQL(stmt, Utf8), c.Expected) << c.SQL;
  }
}

TEST_F(SqlTextTest, LiteralsKeepTheirValues) {
  const struct {
    TVarCase Var;
    const char* Expected;
  } cases[] = {
      // A VARCHAR keeps its own length in characters; a bare literal would be a CHAR.
      {{tcVarchar, 0, 0, 20, "O'Brien  \r\n"}, "cast('O''Brien  \r\n' as varchar(11))"},
      {{tcVarchar, 0, 0, 20, "\u0416\u0443\u043A"}, "cast('\u0416\u0443\u043A' as varchar(3))"},
      {{tcVarchar, 0, 0, 20, ""}, "cast('' as varchar(1))"},
      {{tcChar, 0, 0, 5, "ab"}, "'ab   '"},
      {{tcChar, 0, 0, 5, "\u0416\u0443\u043A"}, "'\u0416\u0443\u043A  '"},
      {{tcChar, 0, 0, 4, "\xE9t"}, "'\xE9t  '"},
      {{tcBlob, 0, 0, 0, "it's"}, "X'69742773'"},
      {{tcVariant, 0, 0, 0, "x'y"}, "'x''y'"},
      {{tcVariant, 0, 0, 0, 7}, "7"},
      {{tcBigint, -2, 15, 0, 12.5}, "cast(12.5 as numeric(15,2))"},
      {{tcBigint, -4, 18, 0, "12345678901234.5678"}, "cast(12345678901234.5678 as numeric(18,4))"},
      {{tcBigint, 0, 0, 0, Variant(int64_t{9007199254740993})}, "cast(9007199254740993 as bigint)"},
      {{tcDouble, 0, 0, 0, 1.0 / 3.0}, "cast(0.3333333333333333 as double precision)"},
      {{tcSmallint, 0, 0, 0, 5}, "cast(5 as smallint)"},
      {{tcBoolean, 0, 0, 0, true}, "TRUE"},
      {{tcDate, 0, 0, 0, Variant::FromDateTime(EncodeDate(9, 1, 5))}, "cast('0009-01-05' as date)"},
      {{tcTime, 0, 0, 0, Variant::FromDateTime(EncodeTime(9, 5, 3, 7))}, "cast('09:05:03.0070' as time)"},
      {{tcTimestamp, 0, 0, 0, Variant::FromDateTime(EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 678))},
       "cast('2024-02-29 13:14:15.6780' as timestamp)"},
      {{tcInteger, -2, 9, 0, Variant::Null()}, "cast(null as numeric(9,2))"},
      {{tcSmallint, 0, 0, 0, Variant::Null()}, "cast(null as smallint)"},
      {{tcBigint, 0, 0, 0, Variant::Null()}, "cast(null as bigint)"},
      {{tcBigint, -2, 15, 0, Variant::Null()}, "cast(null as numeric(15,2))"},
      // NULL text is typed as declared: a bare CHAR would pad.
      {{tcVarchar, 0, 0, 10, Variant::Null()}, "cast(null as varchar(10))"},
      {{tcChar, 0, 0, 3, Variant::Null()}, "cast(null as char(3))"},
      {{tcVarchar, 0, 0, 32000, Variant::Null()}, "cast(null as varchar(8191))"},
      {{tcBlob, 0, 0, 0, Variant::Null()}, "cast(null as blob sub_type binary)"},
      {{tcVariant, 0, 0, 0, Variant::Null()}, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValueLiteral(NewVar(c.Var), false, false, Utf8), c.Expected) << c.Expected;
  // Past what the server casts in every set it stays bare.
  const std::string longest(8191, 'x'), longer(8192, 'x');
  EXPECT_EQ(ValueLiteral(NewVar({tcVarchar, 0, 0, 9000, longest}), false, false, Utf8),
            "cast('" + longest + "' as varchar(8191))");
  EXPECT_EQ(ValueLiteral(NewVar({tcVarchar, 0, 0, 9000, longer}), false, false, Utf8), "'" + longer + "'");
}

// Text is counted in the characters of the set the server reads it in: the
// connection's, or the block's where it is converted on the way. A NUL,
// which ends a quoted literal there, goes in a binary literal of the
// connection's set, as the script writers write stored text.
TEST_F(SqlTextTest, TextLiteralsFitTheConnectionsSet) {
  using namespace std::string_literals;
  const struct {
    const char* Block;
    const char* Connection;
    TVarCase Var;
    std::string Expected;
  } cases[] = {
      {"UTF8", "UTF8", {tcVarchar, 0, 0, 10, "\xC3\xA9"}, "cast('\xC3\xA9' as varchar(1))"},
      {"WIN1252", "WIN1252", {tcVarchar, 0, 0, 10, "\xC3\xA9"}, "cast('\xC3\xA9' as varchar(2))"},
      {"NONE", "NONE", {tcVarchar, 0, 0, 10, "\xC3\xA9"}, "cast('\xC3\xA9' as varchar(2))"},
      {"NONE", "UTF8", {tcVarchar, 0, 0, 10, "\xC3\xA9"}, "cast('\xC3\xA9' as varchar(1))"},
      {"UTF8", "WIN1252", {tcVarchar, 0, 0, 10, "\xC3\xA9"}, "cast('\xC3\xA9' as varchar(1))"},
      // A lead byte and its trail are one character, a half-width kana one.
      {"SJIS_0208", "SJIS_0208", {tcVarchar, 0, 0, 10, "\x82\xA0" "a\xB1"}, "cast('\x82\xA0" "a\xB1' as varchar(3))"},
      {"WIN1252", "WIN1252", {tcChar, 0, 0, 4, "\xC3\xA9"}, "'\xC3\xA9  '"},
      {"UTF8", "UTF8", {tcVarchar, 0, 0, 10, "x\0"s}, "cast(_UTF8 X'7800' as varchar(2))"},
      // On NONE too: a bare binary literal would be OCTETS.
      {"NONE", "NONE", {tcVarchar, 0, 0, 10, "\xC3\xA9\0"s}, "cast(_NONE X'C3A900' as varchar(3))"},
      {"NONE", "NONE", {tcVariant, 0, 0, 0, "a\0b"s}, "_NONE X'610062'"},
      {"NONE", "NONE", {tcVarchar, 0, 0, 40000, Variant::Null()}, "cast(null as varchar(32765))"},
      {"UTF8", "WIN1252", {tcVarchar, 0, 0, 10, "\xC3\xA9\0"s}, "cast(_WIN1252 X'E900' as varchar(2))"},
      {"UTF8", "UTF8", {tcChar, 0, 0, 3, "\0"s}, "_UTF8 X'002020'"},
      {"UTF8", "UTF8", {tcVariant, 0, 0, 0, "abc\0d"s}, "_UTF8 X'6162630064'"},
      // A binary blob is bytes in every set, bytes of ASCII too.
      {"UTF8", "UTF8", {tcBlob, 0, 0, 0, "\0\xFF"s}, "X'00FF'"},
      {"UTF8", "UTF8", {tcBlob, 0, 0, 0, "\xC3\xA9"}, "X'C3A9'"},
      {"UTF8", "UTF8", {tcBlob, 0, 0, 0, "ab"}, "X'6162'"},
  };
  for (const auto& c : cases) {
    const TLiteralSet set{{c.Block, c.Connection}};
    EXPECT_EQ(ValueLiteral(NewVar(c.Var), false, false, set), c.Expected) << c.Block << " " << c.Connection;
  }
  // A text blob holding a NUL is text of NONE on a NONE connection.
  TVar& note = NewVar({tcBlob, 0, 0, 0, "a\0"s});
  note.SubType = 1;
  EXPECT_EQ(ValueLiteral(note, false, false, {{"UTF8", "NONE"}}), "_NONE X'6100'");
  // OCTETS text is bytes too, counted one by one, a CHAR padded with NULs.
  const struct {
    TVarCase Var;
    std::string Expected;
  } octets[] = {
      {{tcVarchar, 0, 0, 10, "\xC3\xA9"}, "cast(X'C3A9' as varchar(2) character set octets)"},
      {{tcVarchar, 0, 0, 10, "a\0"s}, "cast(X'6100' as varchar(2) character set octets)"},
      {{tcVarchar, 0, 0, 10, "ab"}, "cast(X'6162' as varchar(2) character set octets)"},
      {{tcChar, 0, 0, 4, "\xC3\xA9"}, "X'C3A90000'"},
      {{tcChar, 0, 0, 4, Variant::Null()}, "cast(null as char(4) character set octets)"},
  };
  for (const auto& c : octets) {
    TVar& var = NewVar(c.Var);
    var.CharacterSet = "OCTETS";
    EXPECT_EQ(ValueLiteral(var, false, false, Utf8), c.Expected) << c.Expected;
  }
  // An ODBC source reads no binary literal: its text stays quoted, and its
  // NULL text is the CHAR every server casts to.
  const TLiteralSet odbc{{"UTF8", "UTF8"}, false};
  EXPECT_EQ(ValueLiteral(NewVar({tcVarchar, 0, 0, 10, "x\0"s}), false, false, odbc), "cast('x\0"s + "' as varchar(2))");
  EXPECT_EQ(ValueLiteral(NewVar({tcVarchar, 0, 0, 10, Variant::Null()}), false, false, odbc), "cast(null as char)");
}

TEST_F(SqlTextTest, InlinedTextsReplaceNamesOnceAndTestNullsOutsideAssignments) {
  const struct {
    const char* SQL;
    std::vector<TVarCase> Vars;
    const char* Expected;
  } cases[] = {
      // A value holding a parameter name is not read again.
      {"INSERT INTO T VALUES (:Param_0_, :param_1_)", {{tcVarchar, 0, 0, 20, ":Param_1_"}, {tcInteger, 0, 0, 0, 2}},
       "INSERT INTO T VALUES (cast(':Param_1_' as varchar(9)), cast(2 as integer))"},
      // Names inside literals, identifiers and comments stay.
      {"SELECT ':Param_0_', \":Param_0_\" FROM T /* :Param_0_ */ WHERE A = :Param_0_", {{tcVariant, 0, 0, 0, 1}},
       "SELECT ':Param_0_', \":Param_0_\" FROM T /* :Param_0_ */ WHERE A = 1"},
      // Parameter 1 is not the start of parameter 10.
      {"SELECT :Param_1_, :Param_10_ FROM T", {{tcVariant, 0, 0, 0, 10}, {tcVariant, 0, 0, 0, 20}},
       "SELECT 20, :Param_10_ FROM T"},
      // Comparisons with a NULL written in become tests; assignments keep
      // storing NULL; the author's own "= NULL" stays.
      {"UPDATE T SET A = :Param_0_, B = NULL WHERE C = :Param_0_ AND D <= NULL AND E = ' = NULL' OR F = NULL",
       {{tcVariant, 0, 0, 0, Variant::Null()}},
       "UPDATE T SET A = null, B = NULL WHERE C  IS NULL AND D <= NULL AND E = ' = NULL' OR F = NULL"},
      {"SELECT 1 FROM T WHERE NULL IS NULL AND NULL  IS NOT NULL OR XNULL IS NULL", {},
       "SELECT 1 FROM T WHERE 0 = 0 AND 0 <> 0 OR XNULL IS NULL"},
  };
  for (const auto& c : cases) {
    const TVLMProcStatement& stmt = NewStatement(skUpdate, "", c.Vars);
    EXPECT_EQ(InlineParamValues(stmt, c.SQL, Utf8), c.Expected) << c.SQL;
  }
}

}  // namespace
}  // namespace quaver
