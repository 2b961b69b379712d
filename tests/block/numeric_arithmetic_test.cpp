// Block arithmetic on NUMERIC, DECIMAL, BIGINT and DOUBLE PRECISION values,
// held as declared defaults, fetched into typed variables and fetched into
// VARIANT variables, against the embedded engine's own SELECT of the same
// expression: an exact result to its last digit and its scale, a floating
// one to the bit (the double nearest to an exact answer of the engine).
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "block/parse_context.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/fib/query.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

struct TOperand {
  const char* Name;
  const char* Type;
  const char* Value;
};

// Scales 0 to 4 and past them, SMALLINT, INTEGER and BIGINT storage up to
// precision 18, and the other number types.
const TOperand kOperands[] = {
    {"N0", "NUMERIC(9,0)", "7"},
    {"S1", "NUMERIC(4,1)", "-12.3"},
    {"N2", "NUMERIC(15,2)", "12.35"},
    {"P2", "NUMERIC(9,2)", "1234567.89"},
    {"D3", "DECIMAL(9,3)", "1.005"},
    {"N4", "NUMERIC(9,4)", "-3.1416"},
    {"N6", "NUMERIC(18,6)", "123456.789012"},
    {"N10", "NUMERIC(18,10)", "3.1415926535"},
    {"B18", "NUMERIC(18,0)", "123456789012345678"},
    {"I", "INTEGER", "1000"},
    {"B", "BIGINT", "9007199254740993"},
    {"E", "DOUBLE PRECISION", "0.001"},
};

struct TCase {
  const char* Block;
  bool Exact;                     // the block's result keeps every digit
  const char* Engine = nullptr;   // the engine's form where the block differs
  const char* Target = nullptr;   // the result variable's declared type
  bool TypedFails = false;        // past 64 bits: typed operands fail as the engine's
};

// Literals of the block are exact, as the engine's are. The engine's form
// of / and of results past 18 digits computes in doubles as the block does
// for VARIANT operands; the engine would give a truncated quotient or an
// overflow error, and with typed operands the block fails as the engine.
const TCase kCases[] = {
    {"N2 * N4", true},
    {"N2 + N4", true},
    {"N2 - N4", true},
    {"-N4", true},
    {"N0 * N2", true},
    {"S1 * N4", true},
    {"D3 + S1 * N0", true},
    {"P2 * N2", true},
    {"N2 * N2 * N2 * N2 * N2", true},
    {"N6 * N4", true},
    {"N6 + N10 - N2", true},
    {"I * N4", true},
    {"I * I * N2", true},
    {"B + N2", true},
    {"B18 - N0 * I", true},
    {"N2 * 0.00001 * 100000", true},
    {"N2 * E", false},
    {"P2 * 0.001", true},
    {"N4 * E + N2", false},
    {"N10 * 3", true},
    {"((1000000 * 2147483647) * (E * N2)) * 1000000", false},
    {"vlmc_Power(N2, 5)", false, "POWER(N2, 5)"},
    {"N2 / N4", false, "CAST(N2 AS DOUBLE PRECISION) / CAST(N4 AS DOUBLE PRECISION)"},
    {"N6 * N6", false, "CAST(N6 AS DOUBLE PRECISION) * CAST(N6 AS DOUBLE PRECISION)", nullptr, true},
    {"N10 * N10", false, "CAST(N10 AS DOUBLE PRECISION) * CAST(N10 AS DOUBLE PRECISION)", nullptr, true},
    {"B * N2", false, "CAST(B AS DOUBLE PRECISION) * CAST(N2 AS DOUBLE PRECISION)", nullptr, true},
    {"B18 + N4", false, "CAST(B18 AS DOUBLE PRECISION) + CAST(N4 AS DOUBLE PRECISION)", nullptr, true},
    // A NUMERIC or DECIMAL result variable rounds to its scale as a column
    // of the type does, exact or floating operands alike.
    {"N2 * N4", true, nullptr, "NUMERIC(15,2)"},
    {"N6 * N4", true, nullptr, "NUMERIC(18,4)"},
    {"N10 + N6", true, nullptr, "NUMERIC(18,6)"},
    {"S1 * N0", true, nullptr, "NUMERIC(4,1)"},
    {"B - N0 * I", true, nullptr, "NUMERIC(18,2)"},
    {"N2 * E", true, nullptr, "NUMERIC(9,4)"},
    {"N2 * 0.00001 * 100000", true, nullptr, "NUMERIC(9,2)"},
    {"N10 * 3", true, nullptr, "NUMERIC(18,10)"},
    {"N2 / N4", true, "CAST(N2 AS DOUBLE PRECISION) / CAST(N4 AS DOUBLE PRECISION)", "DECIMAL(9,3)"},
    // Integer literals keep every digit, alone and in sums and products.
    {"2147483647 * 2147483647", true},
    {"892953110603 * 1000003 - 1", true},
    {"892953110603", true, nullptr, "NUMERIC(18,6)"},
    {"22448380057949 + 0", true, nullptr, "NUMERIC(18,4)"},
    {"5434783747 * 1", true, nullptr, "DECIMAL(18,9)"},
};

enum class TSource { Defaults, TypedFetch, VariantFetch };

// What the engine answers: the digits and scale of an exact number, or a
// double.
struct TAnswer {
  bool Exact = false;
  int64_t Unscaled = 0;
  int Scale = 0;
  double Float = 0;
};

class NumericArithmeticTest : public FbFixture {
 protected:
  NumericArithmeticTest() {
    std::string columns, values;
    for (const TOperand& o : kOperands) {
      columns += std::string(columns.empty() ? "" : ", ") + o.Name + " " + o.Type;
      values += std::string(values.empty() ? "" : ", ") + o.Value;
    }
    ExecSQL("CREATE TABLE NUMS (" + columns + ")");
    ExecSQL("INSERT INTO NUMS VALUES (" + values + ")");
    RegisterBuiltins();
  }

  // R1, R2, ... hold the cases' results.
  static std::string BlockText(TSource source) {
    std::string text = "EXECUTE VLMBLOCK AS\n";
    std::string names, targets;
    for (const TOperand& o : kOperands) {
      const std::string type = source == TSource::VariantFetch ? "VARIANT" : o.Type;
      text += std::string("DECLARE VARIABLE ") + o.Name + " " + type;
      if (source == TSource::Defaults) text += std::string(" = '") + o.Value + "'";
      text += ";\n";
      names += std::string(names.empty() ? "" : ", ") + o.Name;
      targets += std::string(targets.empty() ? "" : ", :") + o.Name;
    }
    for (size_t i = 0; i < std::size(kCases); ++i)
      if (kCases[i].Target) text += "DECLARE VARIABLE R" + std::to_string(i) + " " + kCases[i].Target + ";\n";
    text += "BEGIN\n";
    if (source != TSource::Defaults) text += "  SELECT " + names + " FROM NUMS INTO :" + targets + ";\n";
    for (size_t i = 0; i < std::size(kCases); ++i) {
      const std::string assign = "R" + std::to_string(i) + " = " + kCases[i].Block + ";";
      text += kCases[i].TypedFails ? "  TRY " + assign + " EXCEPT R" + std::to_string(i) + " = 'refused'; END\n"
                                   : "  " + assign + "\n";
    }
    return text + "END";
  }

  // R0 ... R<count - 1> after the block has run.
  std::vector<Variant> BlockResults(const std::string& text, size_t count) {
    TVLMBlock block;
    block.SetText(text);
    block.Prepare();
    EXPECT_TRUE(block.IsPrepared());
    block.DefaultConnection()->Database = &Database;
    block.DefaultConnection()->Transaction = &Transaction;
    std::string errors;
    block.OnError = [&errors](TVLMBlock&, TVLMProcStatement*, const Exception& e, bool handled) {
      if (!handled) errors += e.Message();
    };
    block.Execute();
    EXPECT_EQ(errors, "");
    std::vector<Variant> results;
    for (size_t i = 0; i < count; ++i) {
      const TVar* var = block.ParseResult()->Vars.FindByName("R" + std::to_string(i));
      results.push_back(var ? var->Value() : Variant());
    }
    return results;
  }

  TAnswer EngineAnswer(const std::string& expression) {
    TFIBQuery query;
    query.SetTransaction(&Transaction);
    query.SetSQL("SELECT " + expression + " FROM NUMS");
    query.ExecQuery();
    const TFIBXSQLVAR& column = query.Fields(0);
    TAnswer answer;
    const int type = column.SQLType();
    answer.Exact = type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
    if (answer.Exact) {
      answer.Unscaled = column.AsScaledInt();
      answer.Scale = -column.Scale();
      // The nearest double, read from the engine's exact text.
      answer.Float = std::strtod(column.AsString().c_str(), nullptr);
    } else {
      answer.Float = column.AsDouble();
    }
    return answer;
  }

  // An exact result to its last digit and scale, else the same double.
  static void ExpectSame(const Variant& ours, const TAnswer& theirs, bool exact) {
    if (exact) {
      ASSERT_TRUE(theirs.Exact);
      EXPECT_TRUE(ours.IsCurrency() || ours.IsInteger()) << ours;
      EXPECT_EQ(ours.Scale(), theirs.Scale) << ours;
      EXPECT_EQ(ours.Unscaled(), theirs.Unscaled) << ours;
    } else {
      EXPECT_EQ(ours.VarType(), varDouble) << ours;
      EXPECT_EQ(std::bit_cast<uint64_t>(ours.AsDouble()), std::bit_cast<uint64_t>(theirs.Float))
          << ours << " engine " << theirs.Float;
    }
  }
};

TEST_F(NumericArithmeticTest, ResultsMatchTheEngine) {
  std::vector<TAnswer> answers;
  for (const TCase& c : kCases) {
    const std::string expression = c.Engine ? c.Engine : c.Block;
    answers.push_back(EngineAnswer(c.Target ? "CAST(" + expression + " AS " + c.Target + ")" : expression));
  }
  const struct {
    TSource Source;
    const char* Name;
  } sources[] = {{TSource::Defaults, "defaults"},
                 {TSource::TypedFetch, "fetched into typed variables"},
                 {TSource::VariantFetch, "fetched into VARIANT variables"}};
  for (const auto& source : sources) {
    const std::vector<Variant> results = BlockResults(BlockText(source.Source), std::size(kCases));
    for (size_t i = 0; i < std::size(kCases); ++i) {
      SCOPED_TRACE(std::string(kCases[i].Block) + (kCases[i].Target ? std::string(" into ") + kCases[i].Target : "") +
                   ", " + source.Name);
      if (kCases[i].TypedFails && source.Source != TSource::VariantFetch)
        EXPECT_EQ(VarToStr(results[i]), "refused");
      else
        ExpectSame(results[i], answers[i], kCases[i].Exact);
    }
  }
}

// A column fetched into a variable of another type takes the variable's
// type as the engine's CAST of the column does.
TEST_F(NumericArithmeticTest, FetchedColumnsTakeTheVariablesType) {
  const struct {
    const char* Column;
    const char* Type;
  } cases[] = {
      {"N6", "NUMERIC(9,2)"},     {"N6", "NUMERIC(18,4)"},  {"N10", "NUMERIC(18,6)"},
      {"N4", "NUMERIC(18,10)"},   {"N4", "NUMERIC(4,1)"},   {"S1", "NUMERIC(9,4)"},
      {"N0", "DECIMAL(9,3)"},     {"I", "NUMERIC(9,2)"},    {"B", "NUMERIC(18,2)"},
      {"E", "NUMERIC(9,4)"},      {"N10", "DOUBLE PRECISION"}, {"P2", "DOUBLE PRECISION"},
  };
  std::string text = "EXECUTE VLMBLOCK AS\n", columns, targets;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string name = "R" + std::to_string(i);
    text += "DECLARE VARIABLE " + name + " " + cases[i].Type + ";\n";
    columns += std::string(columns.empty() ? "" : ", ") + cases[i].Column;
    targets += (targets.empty() ? ":" : ", :") + name;
  }
  const std::vector<Variant> results =
      BlockResults(text + "BEGIN\n  SELECT " + columns + " FROM NUMS INTO " + targets + ";\nEND", std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(std::string(cases[i].Column) + " into " + cases[i].Type);
    const bool exact = std::string(cases[i].Type) != "DOUBLE PRECISION";
    ExpectSame(results[i], EngineAnswer(std::string("CAST(") + cases[i].Column + " AS " + cases[i].Type + ")"), exact);
  }
}

}  // namespace
}  // namespace quaver::test
