/*
 * Checks how expressions in a block compile to postfix code, what that code yields when run, and
 * which errors bad calls give. CompileValue wraps an expression in an assignment inside a small
 * block; its statement's ValueCode is either compared byte for byte with a stream built by Code or
 * run by Evaluate. The streams hold variable pointers, so expected code and variable values must
 * come from the same parse context as the compiled statement. Other tests parse whole blocks for
 * local evaluation, implicit variables and argument counts, and the last one feeds mutated texts
 * to three parse functions.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "block/block_functions.h"
#include "block/evaluator.h"
#include "block/parse_entry.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

void Twice(TVarItemList& args, TVLMBlock*, Variant& result) { result = args.Pop().Value * Variant(2); }

// A one-argument built-in of these tests, registered once.
void RegisterTwice() {
  // The initialiser of a function-local static runs on the first call alone, so any test may call
  // this without registering the name twice.
  static bool done = [] {
    RegisterBlockFunction(BlockFunctions(), "vlmc_parsertest_twice", 1, 1, "\"A : Integer\"", Twice);
    return true;
  }();
  (void)done;
}

// Stmt is a plain pointer taken from Ctx's statement list, so a Compiled must be kept as long as
// its statement or code is in use.
struct Compiled {
  std::unique_ptr<TParseContext> Ctx;
  TVLMProcStatement* Stmt;
};

// Compiles "X = <expression>;" in a client block declaring A, B, C, X.
Compiled CompileValue(const std::string& expression) {
  // Must come before the parse: argument counts are checked while parsing, which needs the
  // function to be registered.
  RegisterTwice();
  std::string text = "EXECUTE VLMBLOCK AS DECLARE A VARIANT; DECLARE B VARIANT; DECLARE C VARIANT;\n"
                     "DECLARE X VARIANT;\nBEGIN X = " + expression + "; END";
  auto ctx = ParseBlock(text, 3, svUnknown);
  // EXPECT rather than ASSERT, since ASSERT macros return without a value and cannot be used in a
  // function that returns one.
  EXPECT_EQ(ctx->Errors.Count(), 0) << expression;
  // Taken before ctx is moved from. The move hands over ownership and leaves the context where it
  // is, so the pointer stays good.
  TVLMProcStatement* stmt = ctx->Statements.Items(0);
  return {std::move(ctx), stmt};
}

// Expected code written with the emitters: "A" pushes variable A, digits an
// integer, "'s" a string, other items name an operator.
TCodeStream Code(const TParseContext& ctx, const std::vector<std::string>& items) {
  TCodeStream code;
  for (const std::string& item : items) {
    // Only a single capital letter is a variable; longer words such as "neg" or "and" fall through
    // to the operator table.
    if (item.size() == 1 && item[0] >= 'A' && item[0] <= 'Z') {
      code.EmitOpcode(ocVariable);
      // The variable's address in this very context; the same text parsed a second time would give
      // different bytes.
      code.EmitPointer(ctx.FindVar(item));
    } else if (item[0] >= '0' && item[0] <= '9') {
      code.EmitOpcode(ocInteger);
      code.EmitNumber(std::stod(item));
    } else if (item[0] == '\'') {
      code.EmitOpcode(ocString);
      // The item has a leading apostrophe and no closing one: "'x" emits the string x.
      code.EmitString(item.substr(1));
    } else {
      static const std::vector<std::pair<std::string, TVLMOperator>> ops = {
          {"+", opAdd}, {"-", opSubtract}, {"*", opMultiply}, {"/", opDivide}, {"||", opConcat},
          {"neg", opNegate}, {"=", opEqual}, {"<", opLess}, {"and", opAnd}, {"or", opOr}, {"not", opNot}};
      // An item missing from the table emits nothing, so a mistyped operator shows up as a byte
      // mismatch in the test.
      for (const auto& [name, op] : ops)
        if (name == item) code.EmitOperator(op);
    }
  }
  return code;
}

TEST(ExpressionCompile, OperatorPrecedenceInPostfixOrder) {
  struct Case {
    std::string Expression;
    std::vector<std::string> Code;
  };
  // The expected order pins the binding strength: || is tightest, then * and /, then unary minus,
  // then binary + and -, then comparisons, NOT, AND and OR. So "- A * X || 1" negates the whole
  // product, while "- A - B" negates A alone.
  const std::vector<Case> cases = {
      {"- A * X || 1", {"A", "X", "1", "||", "*", "neg"}},
      {"A - B * C", {"A", "B", "C", "*", "-"}},
      {"A * B || C", {"A", "B", "C", "||", "*"}},
      {"- A - B", {"A", "neg", "B", "-"}},
      {"(A + B) / 2", {"A", "B", "+", "2", "/"}},
      {"A = 1 OR NOT B < 2 AND C = 'x'", {"A", "1", "=", "B", "2", "<", "not", "C", "'x", "=", "and", "or"}},
  };
  for (const Case& c : cases) {
    Compiled compiled = CompileValue(c.Expression);
    EXPECT_EQ(compiled.Stmt->ValueCode.Bytes(), Code(*compiled.Ctx, c.Code).Bytes()) << c.Expression;
    EXPECT_TRUE(compiled.Stmt->MainCode.Empty()) << c.Expression;
  }
}

TEST(ExpressionCompile, NotInIsTheListFollowedByNot) {
  Compiled c = CompileValue("A NOT IN (1, 2)");
  TCodeStream expected = Code(*c.Ctx, {"A"});
  expected.EmitOperator(opIn);
  // A placeholder for the end of the list, filled in below once the size is known.
  expected.EmitInt32(0);
  expected.EmitOpcode(ocInteger);
  expected.EmitNumber(1);
  expected.EmitOpcode(ocEnd);
  expected.EmitOpcode(ocInteger);
  expected.EmitNumber(2);
  expected.EmitOpcode(ocEnd);
  expected.EmitOpcode(ocEnd);
  // Offset 11 is where the placeholder sits, behind the push of A and the IN operator. It receives
  // the stream size after the list's last ocEnd and before NOT is emitted, so the stored position
  // is that of the NOT.
  expected.PatchInt32(11, static_cast<int32_t>(expected.Size()));
  expected.EmitOperator(opNot);
  EXPECT_EQ(c.Stmt->ValueCode.Bytes(), expected.Bytes());
}

// Setup runs between compiling and evaluating, because the variables exist only once the text is
// parsed. Expressions made of literals leave it empty. The context lives until the result has been
// returned.
Variant Evaluate(const std::string& expression, const std::function<void(TParseContext&)>& setup = {}) {
  Compiled c = CompileValue(expression);
  if (setup) setup(*c.Ctx);
  return EvaluateStatementExpression(*c.Stmt, nullptr, &c.Stmt->ValueCode);
}

TEST(ExpressionCompile, CompiledCodeEvaluates) {
  auto values = [](TParseContext& ctx) {
    ctx.FindVar("A")->SetValue(Variant(2));
    ctx.FindVar("X")->SetValue(Variant(3));
    ctx.FindVar("B")->SetValue(Variant(10));
  };
  // X || 1 joins 3 and 1 to "31", which times 2 and negated gives -62; with * binding tighter than
  // || the result would differ.
  EXPECT_EQ(Evaluate("- A * X || 1", values).AsDouble(), -62.0);
  EXPECT_EQ(Evaluate("B - A * X", values).AsDouble(), 4.0);
  // Integer literals divide without truncation.
  EXPECT_EQ(Evaluate("7 / 2").AsDouble(), 3.5);
  EXPECT_EQ(Evaluate("'ab' || 'c'").AsString(), "abc");
  EXPECT_TRUE(Evaluate("A IN (1, 2)", values).AsBoolean());
  EXPECT_FALSE(Evaluate("A NOT IN (1, 2)", values).AsBoolean());
  EXPECT_TRUE(Evaluate("NULL IS NULL").AsBoolean());
  EXPECT_EQ(Evaluate("vlmc_parsertest_twice(B + 1)", values).AsDouble(), 22.0);
}

TEST(ExpressionCompile, LocalEvaluationAndImplicitVariables) {
  RegisterTwice();
  struct Case {
    std::string Body;
    bool Local;
  };
  // A registered block function and a plain concatenation can be evaluated locally. UPPER, CAST,
  // NEXT VALUE, BETWEEN and an unregistered function cannot, though each still parses without an
  // error.
  const std::vector<Case> cases = {
      {"X = UPPER(Y);", false},
      {"X = vlmc_parsertest_twice(Y);", true},
      {"X = NEXT VALUE FOR G;", false},
      {"X = CAST(Y AS INTEGER);", false},
      {"X = Y || 'a';", true},
      {"X = unknown_function(Y);", false},
      {"IF (Y BETWEEN 1 AND 2) THEN EXIT;", false},
  };
  for (const Case& c : cases) {
    auto ctx = ParseBlock("EXECUTE VLMBLOCK AS BEGIN " + c.Body + " END", 3, svUnknown);
    EXPECT_EQ(ctx->Errors.Count(), 0) << c.Body;
    EXPECT_EQ(ctx->Statements.Items(0)->CanEvaluateLocally(), c.Local) << c.Body;
  }
  // An undeclared name becomes a VARIANT variable by default. Under OPTION EXPLICIT it is an error
  // instead; A is declared there so that B is the single name reported.
  auto implicit = ParseBlock("EXECUTE VLMBLOCK AS BEGIN A = B + 1; END", 3, svUnknown);
  ASSERT_NE(implicit->FindVar("B"), nullptr);
  EXPECT_EQ(implicit->FindVar("B")->TypeCode, tcVariant);
  auto strict = ParseBlock("EXECUTE VLMBLOCK OPTION EXPLICIT AS DECLARE A VARIANT; BEGIN A = B + 1; END", 3, svUnknown);
  ASSERT_EQ(strict->Errors.Count(), 1);
  EXPECT_EQ(strict->Errors.Items(0).ErrorKind, 1);
  EXPECT_EQ(strict->Errors.Items(0).Subject, "B");
}

TEST(ExpressionCompile, BuiltinArgumentCounts) {
  RegisterTwice();
  auto few = ParseBlock("EXECUTE VLMBLOCK AS BEGIN X = vlmc_parsertest_twice(); END", 3, svUnknown);
  ASSERT_EQ(few->Errors.Count(), 1);
  EXPECT_EQ(few->Errors.Items(0).ErrorKind, 19);
  // The upper-case spelling also shows that the function is found regardless of case. Too many
  // arguments give kind 20, too few give 19, and a bare name counts as a call with no arguments.
  auto many = ParseBlock("EXECUTE VLMBLOCK AS BEGIN X = VLMC_PARSERTEST_TWICE(1, 2); END", 3, svUnknown);
  ASSERT_EQ(many->Errors.Count(), 1);
  EXPECT_EQ(many->Errors.Items(0).ErrorKind, 20);
  auto bare = ParseBlock("EXECUTE VLMBLOCK AS BEGIN X = vlmc_parsertest_twice; END", 3, svUnknown);
  ASSERT_EQ(bare->Errors.Count(), 1);
  EXPECT_EQ(bare->Errors.Items(0).ErrorKind, 19);
}

// The count errors sit on the token after the call's closing parenthesis
// (after the name of a call written without one), minus one.
TEST(ExpressionCompile, BuiltinArgumentCountPositions) {
  RegisterTwice();
  struct Case {
    std::string Body;
    int32_t Position;
  };
  // Positions count from 0 in the whole text, where the body starts at 26. In the first case the
  // 21-character name fills 26 to 46 and the parentheses 47 and 48, so the semicolon is at 49. The
  // error's length is that of the name.
  const std::vector<Case> cases = {
      {"vlmc_parsertest_twice(); X = 1;", 49},
      {"vlmc_parsertest_twice(1, 2);", 53},
      {"X = vlmc_parsertest_twice();", 53},
      {"X = vlmc_parsertest_twice;", 51},
  };
  for (const Case& c : cases) {
    auto ctx = ParseBlock("EXECUTE VLMBLOCK AS BEGIN " + c.Body + " END", 3, svUnknown);
    ASSERT_EQ(ctx->Errors.Count(), 1) << c.Body;
    EXPECT_EQ(ctx->Errors.Items(0).Position, c.Position) << c.Body;
    EXPECT_EQ(ctx->Errors.Items(0).Length, 21) << c.Body;
  }
}

// Random and truncated texts: always a parse result or the parser's own
// exception, never a crash or a hang.
TEST(ExpressionCompile, FuzzedTextsGiveParserErrors) {
  const std::vector<std::string> seeds = {
      "EXECUTE VLMBLOCK (A INTEGER) RETURNS (R VARCHAR(10)) AS DECLARE X INTEGER = 1; BEGIN "
      "IF (A > 1) THEN R = 'x'; ELSE R = UPPER(A); FOR SELECT B FROM T WHERE C IN (1, 2) INTO :X DO "
      "BEGIN TRY X = X + 1; EXCEPT EXCEPTION E; END END FOREACH (Q AS W) DO X = W[1]; END",
      "CREATE PROCEDURE P (A INTEGER) RETURNS (B INTEGER) AS DECLARE C CURSOR FOR (SELECT * FROM T); "
      "BEGIN UPDATE T SET A = :A WHERE EXISTS (SELECT 1 FROM U); WHEN SQLCODE -803 DO EXIT; END",
      "CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN NEW.A = COALESCE(OLD.A, 0) || 'x'; END",
  };
  const std::string alphabet = "()[],;:.=<>+-*/|'\"? \r\nABEFINSTXabc012_@$";
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  int results = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = seeds[i % seeds.size()];
    if (i % 3 == 0) text.resize(random() % (text.size() + 1));
    // Up to five edits; the empty check keeps the modulo below from dividing by zero after an
    // erase has removed the last character.
    for (int edits = random() % 6; edits > 0 && !text.empty(); --edits) {
      size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = alphabet[random() % alphabet.size()]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
    }
    for (auto parse : {ParseBlock, ParsePSQL, ParseExecuteBlock}) {
      try {
        auto ctx = parse(text, 1 + 2 * (i % 2), static_cast<uint8_t>(i % 13));
        ctx->Statements.ResolveTexts(text);
        // Counted only when both the parse and ResolveTexts finish. Any exception type other than
        // Exception escapes the catch and fails the test.
        ++results;
      } catch (const Exception&) {
      }
    }
  }
  // 3000 texts through three functions make 9000 calls, so fewer than 1000 may end in an
  // exception.
  EXPECT_GT(results, 8000);
}

}  // namespace
}  // namespace quaver
