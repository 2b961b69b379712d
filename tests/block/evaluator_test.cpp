/*
 * Checks the stack evaluator for expressions together with the registry of built-in functions and
 * constants and the byte code both work on. A typical test writes postfix code into a statement
 * through Code, runs it with Eval and compares the result by ExpectSame. Built-ins and constants
 * registered as the program starts feed the call tests; Record and Count leave what they saw in
 * shared variables, which tests read after a run. Further tests look at the compiled bytes
 * directly, and at code that is cut short or changed between two runs.
 */
#include "block/evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "block/block_error.h"
#include "block/block_functions.h"
#include "block/parse_context.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

using V = Variant;

// Type and value both have to match, so an integer 4 fails where the double 4.0 is expected, even
// if VarCompare finds them equal.
void ExpectSame(const V& actual, const V& expected, const std::string& what) {
  EXPECT_TRUE(actual.VarType() == expected.VarType() && VarCompare(actual, expected) == 0)
      << what << ": " << actual << " expected " << expected;
}

// Built-ins of the tests, registered once for the process.
int countCalls = 0;
// Written by Record, last argument first. Entries at one index of seenArgs and seenVars belong to
// the same argument; each recorded call replaces them.
std::vector<V> seenArgs;
std::vector<TVar*> seenVars;

void Seven(TVarItemList&, TVLMBlock*, V& result) { result = V(7); }
// Leaves result untouched, to show what the expression sees then: the value of the previous call
// in it, or NULL.
void Silent(TVarItemList&, TVLMBlock*, V&) {}
void Count(TVarItemList&, TVLMBlock*, V& result) { result = V(++countCalls); }
void Two(TVarItemList& args, TVLMBlock*, V& result) {
  // Arguments are pushed from left to right, so the last one is popped first. Popping b and a in
  // the other order would turn A - B into B - A.
  const V b = args.Pop().Value;
  const V a = args.Pop().Value;
  result = a - b;
}
// Variadic: the count lies on top; records what lies below it, last
// argument first.
void Record(TVarItemList& args) {
  seenArgs.clear();
  seenVars.clear();
  const int32_t n = args.Pop().Value.AsInteger();
  for (int32_t i = 0; i < n; ++i) {
    TVarItem item = args.Pop();
    seenArgs.push_back(item.Value);
    seenVars.push_back(item.Var);
  }
}
void Sum(TVarItemList& args, TVLMBlock*, V& result) {
  Record(args);
  V total(0);
  for (const V& value : seenArgs) total = total + value;
  result = total;
}
void Last(TVarItemList& args, TVLMBlock*, V& result) {
  Record(args);
  result = seenArgs.empty() ? V::Null() : seenArgs.front();
}
void Fail(TVarItemList& args, TVLMBlock*, V&) {
  args.Pop();
  throw EConvertError("no number");
}

// The initialiser runs once, as the program starts, and fills the shared registry before the tests
// look anything up. An argument count of -1 marks a variadic function. Constants are registered
// without the two underscores that have to precede their names in EmitConstant.
const bool registered = [] {
  TVLMBlockFunctions& f = BlockFunctions();
  RegisterBlockFunction(f, "vlmc_test_Seven", 0, 1, "", Seven);
  RegisterBlockFunction(f, "vlmc_test_Silent", 0, 1, "", Silent);
  RegisterBlockFunction(f, "vlmc_test_Count", 0, 1, "", Count);
  RegisterBlockFunction(f, "vlmc_test_Two", 2, 1, "\"A : Integer\", \"B : Integer\"", Two);
  RegisterBlockFunction(f, "vlmc_test_Sum", -1, 1, "", Sum);
  RegisterBlockFunction(f, "vlmc_test_Last", -1, 1, "", Last);
  RegisterBlockFunction(f, "vlmc_test_Fail", 1, 1, "", Fail);
  f.Sort();
  RegisterBlockConstant("svFB20", V(9));
  RegisterBlockConstant("test_Text", V("abc"));
  RegisterBlockConstant("test_Half", V(0.5));
  RegisterBlockConstant("test_Null", V::Null());
  RegisterBlockConstant("test_Flag", V(true));
  return true;
}();

class FakeBlock : public TBlockRuntime {
 public:
  TVLMBlock* Block() override { return nullptr; }
  int32_t RowsAffected() const override { return 42; }
};

// Writes code into one statement through the parse context's emitters,
// as the grammar's actions do.
class Code {
 public:
  Code() {
    (void)registered;
    context_.Dialect = 3;
    context_.IsClientBlock = true;
    stmt_ = context_.NewStatement(1);
  }
  // A literal this small gives a double, by itself or combined with other literals, hence 4.0 and
  // not 4 among the expected values. LiteralsKeepTheirDigits covers integers too large for a
  // double.
  Code& Num(double value) {
    context_.EmitOpcode(ocInteger);
    context_.EmitNumber(value);
    return *this;
  }
  Code& Str(const std::string& text) {
    context_.EmitOpcode(ocString);
    context_.EmitString(text);
    return *this;
  }
  Code& Op(TVLMOpcode op) {
    context_.EmitOpcode(op);
    return *this;
  }
  Code& Oper(TVLMOperator op) {
    context_.EmitOperator(op);
    return *this;
  }
  Code& Var(TVar* var) {
    context_.EmitVariable(var);
    return *this;
  }
  Code& Call(const std::string& name, int32_t count) {
    CompileFunctionCall(context_, name, count, 100);
    return *this;
  }
  Code& BeginIn() {
    context_.BeginInList();
    return *this;
  }
  // Ends one item of an IN list. It follows each item, the last one included, before EndIn closes
  // the list.
  Code& Item() { return Op(ocEnd); }
  Code& EndIn() {
    context_.EndInList();
    return *this;
  }
  Code& Const(const std::string& name) {
    EXPECT_TRUE(EmitConstant(context_, name)) << name;
    return *this;
  }
  TVar* NewVar(const std::string& name, const V& value) {
    TVar* var = context_.AddVar(vkVariable);
    var->SetName(name, 3);
    var->SetValue(value);
    return var;
  }
  V Eval(TBlockRuntime* block = nullptr) { return EvaluateStatementExpression(*stmt_, block); }
  TParseContext& Context() { return context_; }
  TVLMProcStatement& Stmt() { return *stmt_; }

 private:
  TParseContext context_;
  TVLMProcStatement* stmt_;
};

struct Case {
  const char* what;
  std::function<void(Code&)> emit;
  V expected;
};

// Code is postfix, so the order of emission alone decides how operators bind. In A * B || C the
// concatenation comes first: 2 || 3 gives '23', and 10 * '23' is 230. NULL compares as a value
// that equals itself and lies below 0, but NULL AND FALSE and 'abc' || NULL yield NULL.
TEST(Evaluator, OperatorsInEmittedOrder) {
  const V T(true), F(false), Null = V::Null();
  const Case cases[] = {
      {"A - B * C emits A B C * -", [](Code& c) { c.Num(10).Num(2).Num(3).Oper(opMultiply).Oper(opSubtract); }, V(4.0)},
      {"(A - B) * C emits A B - C *", [](Code& c) { c.Num(10).Num(2).Oper(opSubtract).Num(3).Oper(opMultiply); },
       V(24.0)},
      {"A * B || C emits A B C || *", [](Code& c) { c.Num(10).Num(2).Num(3).Oper(opConcat).Oper(opMultiply); },
       V(230.0)},
      {"- A * B is -(A * B)", [](Code& c) { c.Num(2).Num(3).Oper(opMultiply).Oper(opNegate); }, V(-6.0)},
      {"7 / 2", [](Code& c) { c.Num(7).Num(2).Oper(opDivide); }, V(3.5)},
      {"'10' + 5", [](Code& c) { c.Str("10").Num(5).Oper(opAdd); }, V(15.0)},
      {"'a' + 'b'", [](Code& c) { c.Str("a").Str("b").Oper(opAdd); }, V("ab")},
      {"1 || 2", [](Code& c) { c.Num(1).Num(2).Oper(opConcat); }, V("12")},
      {"'abc' || NULL", [](Code& c) { c.Str("abc").Op(ocNull).Oper(opConcat); }, Null},
      {"NULL = NULL", [](Code& c) { c.Op(ocNull).Op(ocNull).Oper(opEqual); }, T},
      {"NULL < 0", [](Code& c) { c.Op(ocNull).Num(0).Oper(opLess); }, T},
      {"NULL <> 0", [](Code& c) { c.Op(ocNull).Num(0).Oper(opNotEqual); }, T},
      {"NULL AND FALSE", [](Code& c) { c.Op(ocNull).Op(ocFalse).Oper(opAnd); }, Null},
      {"TRUE OR FALSE", [](Code& c) { c.Op(ocTrue).Op(ocFalse).Oper(opOr); }, T},
      {"NOT TRUE", [](Code& c) { c.Op(ocTrue).Oper(opNot); }, F},
      {"'B' < 'a'", [](Code& c) { c.Str("B").Str("a").Oper(opLess); }, T},
      {"'ab' < 'abc'", [](Code& c) { c.Str("ab").Str("abc").Oper(opLess); }, T},
      {"3 !> 5", [](Code& c) { c.Num(3).Num(5).Oper(opNotGreater); }, T},
      {"5 !> 5", [](Code& c) { c.Num(5).Num(5).Oper(opNotGreater); }, T},
      {"3 !< 5", [](Code& c) { c.Num(3).Num(5).Oper(opNotLess); }, F},
      {"5 >= 5", [](Code& c) { c.Num(5).Num(5).Oper(opGreaterEqual); }, T},
      {"NULL IS NULL", [](Code& c) { c.Op(ocNull).Oper(opIsNull); }, T},
      {"0 IS NOT NULL", [](Code& c) { c.Num(0).Oper(opIsNotNull); }, T},
      {"+'x'", [](Code& c) { c.Str("x").Oper(opPlus); }, V("x")},
      {"ROW_COUNT", [](Code& c) { c.Op(ocRowCount); }, V(42)},
      {"an unknown opcode is skipped", [](Code& c) { c.Op(static_cast<TVLMOpcode>(77)).Num(1); }, V(1.0)},
      {"several values: the top one", [](Code& c) { c.Num(1).Num(2); }, V(2.0)},
  };
  FakeBlock block;
  for (const Case& c : cases) {
    Code code;
    c.emit(code);
    ExpectSame(code.Eval(&block), c.expected, c.what);
  }
}

TEST(Evaluator, EmptyAndMissingValues) {
  Code empty;
  ExpectSame(empty.Eval(), V::Null(), "empty code");
  // Code of no bytes gives NULL, while code that ends before pushing anything leaves the Variant
  // empty. The 1 after ocEnd is never reached.
  Code nothing;
  nothing.Op(ocEnd).Num(1);
  EXPECT_TRUE(nothing.Eval().IsEmpty()) << "code that pushed nothing";
  Code rows;
  rows.Op(ocRowCount);
  ExpectSame(rows.Eval(), V(0), "ROW_COUNT without a block");
  Code underflow;
  underflow.Num(1).Oper(opAdd);
  EXPECT_THROW(underflow.Eval(), EVariantError);
  Code zero;
  zero.Num(1).Num(0).Oper(opDivide);
  EXPECT_THROW(zero.Eval(), EZeroDivide);
  Code noVar;
  noVar.Var(nullptr);
  EXPECT_THROW(noVar.Eval(), EVLMBlockError);
}

// The value in front of the list is compared with each finished item. In 'b' IN ('a' || 'b') the
// item is 'ab', so the answer is false although 'b' was pushed on the way. NULL IN (NULL) is true,
// in line with NULL = NULL above.
TEST(Evaluator, InLists) {
  const V T(true), F(false);
  auto list123 = [](Code& c) { c.BeginIn().Num(1).Item().Num(2).Item().Num(3).Item().EndIn(); };
  const Case cases[] = {
      {"2 IN (1, 2, 3)", [&](Code& c) { c.Num(2); list123(c); }, T},
      {"5 IN (1, 2, 3)", [&](Code& c) { c.Num(5); list123(c); }, F},
      {"5 NOT IN (1, 2, 3)", [&](Code& c) { c.Num(5); list123(c); c.Oper(opNot); }, T},
      {"NULL IN (NULL)", [](Code& c) { c.Op(ocNull).BeginIn().Op(ocNull).Item().EndIn(); }, T},
      {"'b' IN ('a' || 'b')",
       [](Code& c) { c.Str("b").BeginIn().Str("a").Str("b").Oper(opConcat).Item().EndIn(); }, F},
      {"code after the list runs on",
       [&](Code& c) { c.Num(2); list123(c); c.Op(ocFalse).Oper(opAnd); }, F},
      {"(1 IN (2, 1 IN (5))) IN (FALSE)",
       [](Code& c) {
         // Inner list first: 1 IN (5) is false, and 1 equals neither 2 nor that false, so the
         // outer list is false too. That result is then looked up in (FALSE) and found, giving
         // true.
         c.Num(1).BeginIn().Num(2).Item().Num(1).BeginIn().Num(5).Item().EndIn().Item().EndIn();
         c.BeginIn().Op(ocFalse).Item().EndIn();
       },
       T},
  };
  for (const Case& c : cases) {
    Code code;
    c.emit(code);
    ExpectSame(code.Eval(), c.expected, c.what);
  }

  // The first equal item ends the search: later items are not evaluated.
  countCalls = 0;
  Code stops;
  // The item 2 matches before the call is reached; countCalls at 0 proves that the code of the
  // third item was skipped, not run and ignored.
  stops.Num(2).BeginIn().Num(1).Item().Num(2).Item().Call("vlmc_test_Count", 0).Item().EndIn();
  ExpectSame(stops.Eval(), T, "found before the call");
  EXPECT_EQ(countCalls, 0);
  Code reaches;
  reaches.Num(1).BeginIn().Num(2).Item().Call("vlmc_test_Count", 0).Item().EndIn();
  ExpectSame(reaches.Eval(), T, "the call's value is 1");
  EXPECT_EQ(countCalls, 1);
}

TEST(Evaluator, IndexedItems) {
  Code code;
  TVar* a = code.NewVar("A", V("zero"));
  a->SetItemByIndex(1, V("one"));
  a->SetItemByIndex(2, V("two"));
  // a[1, 2]: the push of a is taken back and replaced by the item form.
  code.Var(a);
  code.Context().EmitIndexedItem(a);
  // Both indexes are pushed before ocEnd, yet only the upper one, 2, picks the item; 1 has no
  // effect on the result.
  code.Num(1).Num(2).Op(ocEnd);
  code.Call("vlmc_test_Last", 1);
  EXPECT_EQ(code.Stmt().MainCode.Bytes().front(), ocIndexedItem);
  ExpectSame(code.Eval(), V("two"), "the last index counts");
  ASSERT_EQ(seenVars.size(), 1u);
  EXPECT_EQ(seenVars[0], a) << "an item is marked with its variable";
}

TEST(Evaluator, VariadicCallFindsTheCountOnTop) {
  Code code;
  TVar* x = code.NewVar("X", V(10));
  // The three arguments are 1, X with 10, and 3 negated to -3; the call itself adds the count on
  // top. The name is written in another case, and TargetName below still gets the registered
  // spelling.
  code.Num(1).Var(x).Num(3).Oper(opNegate).Call("vlmc_test_sum", 3);
  ExpectSame(code.Eval(), V(8.0), "1 + 10 - 3");
  ASSERT_EQ(seenArgs.size(), 3u);
  ExpectSame(seenArgs[0], V(-3.0), "the last argument lies right below the count");
  EXPECT_EQ(seenVars[1], x) << "a variable argument carries its variable";
  EXPECT_EQ(seenVars[0], nullptr) << "a computed value carries none";
  EXPECT_EQ(code.Stmt().TargetName, "vlmc_test_Sum");
  EXPECT_EQ(code.Context().Errors.Count(), 0);
}

TEST(Evaluator, TheResultCellLastsForOneExpression) {
  Code reused;
  // Seven gives 7 and Silent leaves that in the cell, so the sum is 7 + 7 = 14.
  reused.Call("vlmc_test_Seven", 0).Call("vlmc_test_Silent", 0).Oper(opAdd);
  ExpectSame(reused.Eval(), V(14), "a silent built-in yields the previous call's result");
  Code fresh;
  fresh.Call("vlmc_test_Silent", 0);
  ExpectSame(fresh.Eval(), V::Null(), "each expression starts with NULL");
  Code tested;
  tested.Call("vlmc_test_Silent", 0).Oper(opIsNull);
  ExpectSame(tested.Eval(), V(true), "a built-in that writes nothing gives NULL");
}

TEST(Evaluator, BuiltinErrorsPassThrough) {
  Code code;
  code.Str("x").Call("vlmc_test_Fail", 1);
  EXPECT_THROW(code.Eval(), EConvertError);
}

TEST(Evaluator, StatementArgsAndAssignments) {
  Code args;
  TVar* v = args.NewVar("V", V(5));
  // Two values are left on the stack: V + 2 and V. Each becomes one argument, in the order
  // written.
  args.Var(v).Num(2).Oper(opAdd).Var(v);
  TVarItemList list;
  EvaluateStatementArgs(args.Stmt(), nullptr, list);
  ASSERT_EQ(list.Count(), 2);
  ExpectSame(list[0].Value, V(7), "first argument: an integer literal is exact beside an integer");
  EXPECT_EQ(list[0].Var, nullptr);
  EXPECT_EQ(list[1].Var, v);

  // S .= 'b';
  Code append;
  TVar* s = append.NewVar("S", V("a"));
  TVLMProcStatement& stmt = append.Stmt();
  stmt.AssignedVars.push_back(s);
  stmt.Flags |= sfAppend;
  stmt.CurrentCode = &stmt.ValueCode;
  append.Str("b");
  EvaluateAssignment(stmt, nullptr);
  ExpectSame(s->Value(), V("ab"), "append");

  // R['k'] = 1; R['k'] .= 2;  R[3] = 'x';
  Code item;
  TVar* r = item.NewVar("R", V::Null());
  TVLMProcStatement& target = item.Stmt();
  // The target R['k'] is compiled into the main code first; only then is CurrentCode switched to
  // the value code. In the other order the index would end up in the value.
  item.Var(r);
  item.Context().EmitIndexedItem(r);
  item.Str("k").Op(ocEnd);
  target.CurrentCode = &target.ValueCode;
  item.Num(1);
  EvaluateAssignment(target, nullptr);
  target.Flags |= sfAppend;
  // The same value code runs again, so 1 is appended to the stored 1 as text and gives '11'. The
  // item is then found under K although it was written as k.
  EvaluateAssignment(target, nullptr);
  ExpectSame(r->GetItem(V("K")), V("11"), "keyed item, then appended to");
  EXPECT_EQ(r->RawItemCount(), 2);
}

TEST(Registry, ArgumentCountsAndUnknownNames) {
  struct CallCase {
    const char* name;
    int32_t count;
    // What CompileFunctionCall returns: 0 if a fixed argument count fits, the count it wanted if
    // not (2 for vlmc_test_Two given 1 or 3), -1 for a variadic function and NotABuiltin for an
    // unknown name.
    int32_t result;
    // In these cases 19 comes with too few arguments and 20 with too many; the variadic function
    // given none gets 19 as well.
    int error;  // the error kind added, or -1
  };
  const CallCase cases[] = {
      {"vlmc_test_Two", 2, 0, -1},          {"VLMC_TEST_TWO", 1, 2, 19},   {"vlmc_test_two", 3, 2, 20},
      {"vlmc_test_sum", 0, -1, 19},         {"vlmc_test_sum", 4, -1, -1},  {"vlmc_test_seven", 0, 0, -1},
      {"no_such_function", 2, NotABuiltin, -1},
  };
  for (const CallCase& c : cases) {
    Code code;
    const size_t before = code.Stmt().MainCode.Size();
    EXPECT_EQ(CompileFunctionCall(code.Context(), c.name, c.count, 100), c.result) << c.name << " " << c.count;
    const TParserErrors& errors = code.Context().Errors;
    if (c.error < 0) {
      EXPECT_EQ(errors.Count(), 0) << c.name;
    } else {
      ASSERT_EQ(errors.Count(), 1) << c.name;
      EXPECT_EQ(errors.Items(0).ErrorKind, c.error);
      EXPECT_EQ(errors.Items(0).Position, 99);
      EXPECT_EQ(errors.Items(0).Length, static_cast<int32_t>(std::string(c.name).size()));
    }
    const bool builtin = c.result != NotABuiltin;
    EXPECT_EQ(code.Stmt().CanEvaluateLocally(), builtin) << c.name;
    // A built-in with a wrong argument count still leaves code behind; an unknown name adds
    // neither code nor an error, which leaves its meaning to the caller.
    EXPECT_EQ(code.Stmt().MainCode.Size() > before, builtin) << c.name;
  }
  // The lowest int32_t, which cannot be mistaken for an argument count or for the -1 of a variadic
  // function.
  EXPECT_EQ(NotABuiltin, static_cast<int32_t>(0x80000000u));
  EXPECT_TRUE(IsBuiltinFunction("VLMC_test_sum"));
  EXPECT_FALSE(IsBuiltinFunction("vlmc_test"));
}

TEST(Registry, VariadicCallCompilesTheCount) {
  Code code;
  code.Call("vlmc_test_Sum", 4);
  const std::vector<uint8_t>& bytes = code.Stmt().MainCode.Bytes();
  // One byte of opcode, eight of function pointer, four of argument count. The pointer is an
  // address in this process, so compiled code is of no use in another run.
  ASSERT_EQ(bytes.size(), 1u + 8u + 4u);
  // Operands are little-endian.
  const auto operand = [&bytes](size_t at, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
    return value;
  };
  EXPECT_EQ(bytes[0], ocCall);
  EXPECT_EQ(operand(1, 8), reinterpret_cast<uintptr_t>(BlockFunctions().Find("vlmc_test_sum")));
  EXPECT_EQ(operand(9, 4), 4u);
}

TEST(Registry, Constants) {
  // Constants are compiled as literals, so the integer 9 returns as 9.0 and the double 0.5 as the
  // exact decimal 5 with one decimal place.
  const Case cases[] = {
      {"__svFB20", [](Code& c) { c.Const("__svFB20"); }, V(9.0)},
      {"__SVfb20", [](Code& c) { c.Const("__SVfb20"); }, V(9.0)},
      {"text", [](Code& c) { c.Const("__test_text"); }, V("abc")},
      {"number", [](Code& c) { c.Const("__test_Half"); }, V::Scaled(5, 1)},
      {"NULL", [](Code& c) { c.Const("__test_Null"); }, V::Null()},
  };
  for (const Case& c : cases) {
    Code code;
    c.emit(code);
    ExpectSame(code.Eval(), c.expected, c.what);
  }
  // Turned down are a name without the two underscores, an unknown name, a bare prefix and a
  // Boolean constant. A refusal must leave the code untouched.
  for (const char* name : {"svFB20", "__nothing", "__", "_", "", "__test_Flag"}) {
    Code code;
    EXPECT_FALSE(EmitConstant(code.Context(), name)) << name;
    EXPECT_TRUE(code.Stmt().MainCode.Empty()) << name;
  }
  Code tooLong;
  EXPECT_FALSE(EmitConstant(tooLong.Context(), "__" + std::string(1001, 'x')));
}

TEST(CodeStream, NumbersRoundTripThroughExtended) {
  for (double value : {0.0, -0.0, 1.0, -2.5, 1e300, -1e-310, 4.9e-324, 9007199254740993.0, 123456.789}) {
    uint8_t bytes[10];
    EncodeExtended(value, bytes);
    const double back = DecodeExtended(bytes);
    EXPECT_EQ(back, value);
    EXPECT_EQ(std::signbit(back), std::signbit(value));
  }
  uint8_t one[10];
  EncodeExtended(1.0, one);
  // The x87 extended format, lowest byte first: the eight mantissa bytes hold the leading 1 as an
  // explicit bit, 0x80 at the top, and the last two hold the exponent 0 plus its bias, 0x3FFF.
  const uint8_t expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_TRUE(std::equal(one, one + 10, expected));
}

// Literals keep every digit they were written with: integers as doubles
// while a double holds them, as 64-bit integers past that; decimals of up
// to 18 digits exact; a double's constant and what is past them stay
// doubles. Integers and decimals whose digits fit no 64-bit integer are
// refused, as the server refuses them.
TEST(CodeStream, LiteralsKeepTheirDigits) {
  const struct {
    TVLMOpcode Op;
    // Has to stay wider than double: 0.1L lies close enough to the decimal 0.1 to become exact,
    // while 0.1 carries the rounding of a double and is therefore kept as one.
    long double Value;
    V Expected;
  } cases[] = {
      {ocInteger, 3, V(3.0)},
      {ocInteger, 9007199254740992.0L, V(9007199254740992.0)},
      {ocInteger, 9223372036854775807.0L, V(int64_t{INT64_MAX})},
      {ocInteger, 9007199254740993.0L, V(int64_t{9007199254740993})},
      {ocNumber, 12345678901234.5678L, V::Scaled(123456789012345678, 4)},
      {ocNumber, 0.1L, V::Scaled(1, 1)},
      {ocNumber, 1.5e3L, V::Scaled(1500, 0)},
      {ocNumber, 0.1, V(0.1)},
      {ocNumber, 1e300L, V(1e300)},
  };
  for (const auto& c : cases) {
    Code code;
    code.Context().EmitOpcode(c.Op);
    code.Context().EmitNumber(c.Value);
    ExpectSame(code.Eval(), c.Expected, std::to_string(static_cast<double>(c.Value)));
  }
  // The limit is 9223372036854775807. 0x1p63 is one above it, and so are the digits of
  // 92233720368.54775808 once the point is taken away.
  for (const auto& [op, value] : {std::pair{ocInteger, 1e19L}, std::pair{ocInteger, 0x1p63L},
                                  std::pair{ocNumber, 92233720368.54775808L}, std::pair{ocNumber, 92233720.36854775809L}}) {
    Code code;
    code.Context().EmitOpcode(op);
    code.Context().EmitNumber(value);
    EXPECT_THROW(code.Eval(), EOverflow) << static_cast<double>(value);
  }
}

TEST(CodeStream, TruncatedCodeIsAnError) {
  TCodeStream code;
  code.EmitOpcode(ocString);
  code.EmitInt32(50);
  code.EmitString("short");
  V result;
  EXPECT_THROW(EvaluateExpression(nullptr, nullptr, code, result, nullptr, true), EVLMBlockError);

  // Every operand cut off, after a value that an operator could take.
  (void)registered;
  const TBlockFunc* sum = BlockFunctions().Find("vlmc_test_sum");
  // Each entry has a short or bad operand: four bytes where a pointer or a ten-byte number
  // belongs, a negative string length, or nothing at all. The last call has its function pointer
  // but one byte in place of the four of the count.
  const std::vector<std::function<void(TCodeStream&)>> cut = {
      [](TCodeStream& c) { c.EmitOpcode(ocVariable), c.EmitInt32(1); },
      [](TCodeStream& c) { c.EmitOpcode(ocIndexedItem), c.EmitInt32(1); },
      [](TCodeStream& c) { c.EmitOpcode(ocNumber), c.EmitInt32(1); },
      [](TCodeStream& c) { c.EmitOpcode(ocString); },
      [](TCodeStream& c) { c.EmitOpcode(ocString), c.EmitInt32(-1); },
      [](TCodeStream& c) { c.EmitOpcode(ocOperator); },
      [](TCodeStream& c) { c.EmitOperator(opIn), c.EmitOpcode(ocEnd); },
      [](TCodeStream& c) { c.EmitOpcode(ocCall), c.EmitInt32(1); },
      [sum](TCodeStream& c) { c.EmitOpcode(ocCall), c.EmitPointer(sum), c.EmitOpcode(ocEnd); },
  };
  for (size_t i = 0; i < cut.size(); ++i) {
    TCodeStream truncated;
    truncated.EmitOpcode(ocTrue);
    cut[i](truncated);
    EXPECT_THROW(EvaluateExpression(nullptr, nullptr, truncated, result, nullptr, true), EVLMBlockError) << i;
  }
}

// The code a statement runs is the code as it stands, also when it grew or
// was patched after it last ran.
TEST(CodeStream, ChangedCodeRunsAsChanged) {
  Code grown;
  grown.Num(1);
  ExpectSame(grown.Eval(), V(1.0), "before");
  // Code is added after a run; an evaluation that kept a decoded copy from the first run would
  // still give 1.
  grown.Num(2).Oper(opAdd);
  ExpectSame(grown.Eval(), V(3.0), "after emitting more");

  Code patched;
  patched.Num(2).BeginIn().Num(2).Item();
  EXPECT_THROW(patched.Eval(), EVLMBlockError) << "the end of the list is not yet written";
  patched.EndIn();
  ExpectSame(patched.Eval(), V(true), "after the end was patched in");

  Code taken;
  TVar* a = taken.NewVar("A", V("x"));
  a->SetItemByIndex(1, V("y"));
  taken.Var(a);
  ExpectSame(taken.Eval(), V("x"), "the variable");
  // Bytes that have already run are replaced here, not just added to, so a copy checked by its
  // start alone would be stale as well.
  taken.Context().EmitIndexedItem(a);
  taken.Num(1).Op(ocEnd);
  ExpectSame(taken.Eval(), V("y"), "its item, once the push was taken back");
}

}  // namespace
}  // namespace quaver
