// Which INSERT texts are taken apart into a shape and literals, and how each
// literal is typed; everything else stays a text for the server.
#include "engine/literal_insert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace quaver {
namespace {

// The shape with "#" for each literal, and the literals as
// kind:value[/scale], S:text, F:double, R:float or L:reference, joined by
// blanks;
// "-" for no match.
std::string Describe(const std::string& text, int dialect = 3) {
  const std::optional<TLiteralInsert> insert = ParseLiteralInsert(text, dialect);
  if (!insert) return "-";
  std::string result = insert->Shape;
  for (char& c : result)
    if (c == '\0') c = '#';
  for (const TInsertLiteral& literal : insert->Literals) {
    switch (literal.Kind) {
      case TLiteralKind::Null: result += " N"; break;
      case TLiteralKind::Integer: result += " I:" + std::to_string(literal.Value); break;
      case TLiteralKind::BigInt: result += " B:" + std::to_string(literal.Value); break;
      case TLiteralKind::Scaled:
        result += " D:" + std::to_string(literal.Value) + "/" + std::to_string(literal.Scale);
        break;
      case TLiteralKind::String: result += " S:" + literal.Text; break;
      case TLiteralKind::Double:
      case TLiteralKind::Float: {
        const bool single = literal.Kind == TLiteralKind::Float;
        char number[32];
        std::snprintf(number, sizeof number, single ? "%.9g" : "%.17g", literal.Number);
        result += std::string(single ? " R:" : " F:") + number;
        break;
      }
      case TLiteralKind::Blob: result += " L:" + literal.Text; break;
    }
  }
  return result;
}

TEST(LiteralInsert, ShapesAndLiterals) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"INSERT INTO T (A, B, C) VALUES (1, 'x', 2.5)", "INSERT INTO T (A, B, C) VALUES (#, #, #) I:1 S:x D:25/1"},
      {"insert into T values(NULL,'it''s',-7)", "insert into T values(#,#,#) N S:it's I:-7"},
      {"INSERT INTO \"My (T)\"(\"A,B\") VALUES ('')", "INSERT INTO \"My (T)\"(\"A,B\") VALUES (#) S:"},
      // Comments and line breaks stay in the shape.
      {"/* c */ INSERT INTO T -- (X)\n VALUES ( 1 /* one */ , 2 ) -- end",
       "/* c */ INSERT INTO T -- (X)\n VALUES ( # /* one */ , # ) -- end I:1 I:2"},
      // Integers as the server types them: INTEGER up to its largest
      // magnitude, BIGINT past it; a decimal point makes a scaled BIGINT.
      {"INSERT INTO T VALUES (2147483647, -2147483647, 2147483648, -2147483648)",
       "INSERT INTO T VALUES (#, #, #, #) I:2147483647 I:-2147483647 B:2147483648 B:-2147483648"},
      {"INSERT INTO T VALUES (+5, 007, 999999999999999999)",
       "INSERT INTO T VALUES (#, #, #) I:5 I:7 B:999999999999999999"},
      {"INSERT INTO T VALUES (2.50, -.5, 5., 0.000000000000000001)",
       "INSERT INTO T VALUES (#, #, #, #) D:250/2 D:-5/1 D:5/0 D:1/18"},
      {"INSERT INTO T VALUES (1) RETURNING A", "-"},
      {"INSERT INTO T VALUES (1, 2 + 3)", "-"},
      {"INSERT INTO T VALUES (1.5.2)", "-"},
      {"INSERT INTO T VALUES (- 5)", "-"},
      {"INSERT INTO T VALUES (-'5')", "-"},
      {"INSERT INTO T VALUES (1000000000000000000)", "-"},
      {"INSERT INTO T VALUES (9999999999999999999)", "-"},
      {"INSERT INTO T VALUES (123456789012345678901234567890.5)", "-"},
      {"INSERT INTO T VALUES (0.0000000000000000001)", "-"},
      {"INSERT INTO T VALUES (_WIN1252 'x')", "-"},
      {"INSERT INTO T VALUES (DATE '2020-01-01')", "-"},
      {"INSERT INTO T VALUES (X'41')", "-"},
      {"INSERT INTO T VALUES (q'{x}')", "-"},
      {"INSERT INTO T VALUES (\"x\")", "-"},
      {"INSERT INTO T VALUES ('a' 'b')", "-"},
      {"INSERT INTO T VALUES ('a' || 'b')", "-"},
      {"INSERT INTO T VALUES ('open)", "-"},
      {"INSERT INTO T VALUES (1 /* open)", "-"},
      {"INSERT INTO T VALUES ()", "-"},
      {"INSERT INTO T VALUES (1,)", "-"},
      {"INSERT INTO T VALUES (:P)", "-"},
      {"INSERT INTO T VALUES (?)", "-"},
      {"INSERT INTO T DEFAULT VALUES", "-"},
      {"INSERT INTO T SELECT 1 FROM RDB$DATABASE", "-"},
      {"INSERT INTO T (A) VALUES (1); INSERT INTO T (A) VALUES (2)", "-"},
      {"UPDATE T SET A = 1", "-"},
      // A line comment ends at a line feed only.
      {"INSERT INTO T VALUES (1 -- x\r, 2)", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.Text), c.Expected) << c.Text;
}

// Doubles as FloatToSQLLiteral writes them, where the server's value is
// the nearest double; blob references of the side file.
TEST(LiteralInsert, ExactDoublesAndBlobReferences) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"INSERT INTO T VALUES (1e3, -2.5E-8, -0E0, +1.5e+2)",
       "INSERT INTO T VALUES (#, #, #, #) F:1000 F:-2.4999999999999999e-08 F:-0 F:150"},
      {"INSERT INTO T VALUES (6353292331469093*POWER(2,-46), -POWER(2,-1074), 16777215*power(2,104))",
       "INSERT INTO T VALUES (#, #, #) F:90.285714285714292 F:-4.9406564584124654e-324 "
       "F:3.4028234663852886e+38"},
      {"INSERT INTO T (A, B) VALUES (1, :h1F_A)", "INSERT INTO T (A, B) VALUES (#, #) I:1 L:h1F_A"},
      // The server's own reading of these may differ from the nearest double.
      {"INSERT INTO T VALUES (9.028571428571429e1)", "-"},
      {"INSERT INTO T VALUES (1e23)", "-"},
      {"INSERT INTO T VALUES (1e3.5)", "-"},
      {"INSERT INTO T VALUES (1e)", "-"},
      {"INSERT INTO T VALUES (1e99999)", "-"},
      // Only the exact forms: a mantissa past 2^53, a power off the doubles,
      // a product past the largest double, blanks, another base or function.
      {"INSERT INTO T VALUES (9007199254740993*POWER(2,0))", "-"},
      {"INSERT INTO T VALUES (1*POWER(2,-1075))", "-"},
      {"INSERT INTO T VALUES (2*POWER(2,1023))", "-"},
      {"INSERT INTO T VALUES (0*POWER(2,1))", "-"},
      {"INSERT INTO T VALUES (1.5*POWER(2,1))", "-"},
      {"INSERT INTO T VALUES (3 * POWER(2,1))", "-"},
      {"INSERT INTO T VALUES (3*POWER(3,1))", "-"},
      {"INSERT INTO T VALUES (3*POWER(2,1)+1)", "-"},
      {"INSERT INTO T VALUES (CAST(0.1 AS FLOAT), CAST(-0.33333334 AS FLOAT))",
       "INSERT INTO T VALUES (#, #) R:0.100000001 R:-0.333333343"},
      {"INSERT INTO T VALUES (CAST(3.4028235E38 AS FLOAT))", "-"},
      {"INSERT INTO T VALUES (CAST(POWER(2,1) AS FLOAT))", "-"},
      {"INSERT INTO T VALUES (CAST(0.1 AS DOUBLE PRECISION))", "-"},
      {"INSERT INTO T VALUES (CAST( 0.1 AS FLOAT))", "-"},
      {"INSERT INTO T VALUES (:H1_G)", "-"},
      {"INSERT INTO T VALUES (:h1_2x)", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.Text), c.Expected) << c.Text;
  EXPECT_EQ(Describe("INSERT INTO T VALUES (1e3)", 1), "-");
  EXPECT_EQ(Describe("INSERT INTO T VALUES (POWER(2,1))", 1), "-");
  EXPECT_EQ(Describe("INSERT INTO T VALUES (:h0_1)", 1), "INSERT INTO T VALUES (#) L:h0_1");
}

TEST(LiteralInsert, DialectOneTakesIntegersOnly) {
  EXPECT_EQ(Describe("INSERT INTO T VALUES (-2147483647, 'x', NULL)", 1),
            "INSERT INTO T VALUES (#, #, #) I:-2147483647 S:x N");
  // Dialect 1 reads these as DOUBLE PRECISION.
  EXPECT_EQ(Describe("INSERT INTO T VALUES (2147483648)", 1), "-");
  EXPECT_EQ(Describe("INSERT INTO T VALUES (2.5)", 1), "-");
  EXPECT_EQ(Describe("INSERT INTO T VALUES (1)", 2), "-");
}

TEST(LiteralInsert, TextWithANulByte) {
  EXPECT_EQ(Describe(std::string("INSERT INTO T VALUES ('a\0b')", 28)), "-");
}

}  // namespace
}  // namespace quaver
