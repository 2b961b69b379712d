#include "block/evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "block/block_error.h"
#include "block/block_functions.h"
#include "block/statement.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "platform/fib/isc_date_time.h"
#include "platform/fib/stop_watch.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/scaled_value.h"

namespace quaver {
namespace {

[[noreturn]] void InvalidOperation() { throw EVariantError(SInvalidVarOp); }
[[noreturn]] void InvalidCode() { throw EVLMBlockError("Invalid expression code"); }

TVar* CheckedVar(const TCodeInstruction& i) {
  if (i.TruncatedAt) InvalidCode();
  if (!i.Ref) throw EVLMBlockError("Unknown variable");
  return static_cast<TVar*>(const_cast<void*>(i.Ref));
}

Variant Text(const Variant& a, const Variant& b) { return Variant(VarToStr(a) + VarToStr(b)); }

bool IsUnary(uint8_t op) {
  return op == opNegate || op == opPlus || op == opNot || op == opIsNull || op == opIsNotNull;
}

Variant Unary(uint8_t op, const Variant& r) {
  switch (op) {
    case opNegate: return Variant(-1) * r;
    case opNot: return VarNot(r);
    case opIsNull: return Variant(r.IsNull());
    case opIsNotNull: return Variant(!r.IsNull());
    default: return r;  // opPlus
  }
}

// Operators whose whole-number literals meet an exact operand as integers:
// arithmetic keeps its digits, and a comparison needs no double.
bool LiteralsMeetExactly(uint8_t op) {
  return op == opAdd || op == opSubtract || op == opMultiply || (op >= opLess && op <= opEqual) || op == opNotLess ||
         op == opNotGreater;
}

bool IsExactNumber(const Variant& v) {
  const uint16_t type = v.VarType();
  return type == varInteger || type == varInt64 || type == varCurrency || v.IsInteger();
}

bool IsLogic(uint8_t op) { return op == opNot || op == opAnd || op == opOr; }

bool IsArithmetic(uint8_t op) { return op == opAdd || op == opSubtract || op == opMultiply || op == opNegate; }

Variant WholeValue(double value) {
  const auto whole = static_cast<int64_t>(value);
  if (whole >= INT32_MIN && whole <= INT32_MAX) return Variant(static_cast<int>(whole));
  return Variant(static_cast<long long>(whole));
}

// An integer literal beside an exact number is that exact integer, so that
// NUMERIC arithmetic keeps its digits as the server's does.
// Literals past 64 bits stay doubles.
void MeetExactly(TVarItem& l, TVarItem& r) {
  if (l.WholeLiteral && IsExactNumber(r.Value) && std::fabs(l.Value.AsDouble()) < 0x1p63)
    l.Value = WholeValue(l.Value.AsDouble());
  if (r.WholeLiteral && IsExactNumber(l.Value) && std::fabs(r.Value.AsDouble()) < 0x1p63)
    r.Value = WholeValue(r.Value.AsDouble());
}

// An operand as a whole number: an integer, or an integer literal held as
// a double; wide when it needs 64 bits.
bool WholeOperand(const TVarItem& item, int64_t& value, bool& wide) {
  const uint16_t type = item.Value.VarType();
  if (type == varInteger || type == varInt64) {
    value = item.Value.AsInt64();
    wide = type == varInt64;
    return true;
  }
  if (type != varDouble || !item.WholeLiteral) return false;
  const double literal = item.Value.AsDouble();
  if (!(std::fabs(literal) < 0x1p63)) return false;
  value = static_cast<int64_t>(literal);
  wide = value < INT32_MIN || value > INT32_MAX;
  return true;
}

// The result of a comparison operator; false for other operators.
bool CompareWhole(uint8_t op, int64_t a, int64_t b, bool& result) {
  switch (op) {
    case opLess: result = a < b; return true;
    case opLessEqual:
    case opNotGreater: result = a <= b; return true;
    case opGreater: result = a > b; return true;
    case opGreaterEqual:
    case opNotLess: result = a >= b; return true;
    case opNotEqual: result = a != b; return true;
    case opEqual: result = a == b; return true;
    default: return false;
  }
}

// a op b for +, - and *; false for other operators and past 64 bits.
bool WholeArithmetic(uint8_t op, int64_t a, int64_t b, int64_t& result) {
  switch (op) {
    case opAdd: return !__builtin_add_overflow(a, b, &result);
    case opSubtract: return !__builtin_sub_overflow(a, b, &result);
    case opMultiply: return !__builtin_mul_overflow(a, b, &result);
    default: return false;
  }
}

// The sum, difference or product of integer literals, or of values
// computed from them alone, is exact as the server's INTEGER and BIGINT
// arithmetic is, and fails past 64 bits as the server's: again such a value
// below kLeastExactInteger, a 64-bit integer from it on. False, with
// nothing changed, for other operators (a comparison of the doubles is
// exact).
bool LiteralOperation(uint8_t op, TVarItem& l, const TVarItem& r) {
  int64_t a = 0, b = 0, result = 0;
  bool wide = false;
  if ((op != opAdd && op != opSubtract && op != opMultiply) || !WholeOperand(l, a, wide) || !WholeOperand(r, b, wide))
    return false;
  if (!WholeArithmetic(op, a, b, result)) IntegerOverflow();
  l.WholeLiteral = result > -kLeastExactInteger && result < kLeastExactInteger;
  l.Value = l.WholeLiteral ? Variant(static_cast<double>(result)) : Variant(static_cast<long long>(result));
  l.Typed = !l.WholeLiteral;
  l.Var = nullptr;
  return true;
}

// Integers, and integer literals beside them, worked on in place without
// the variant's dispatch, as the general way would (the common case of
// loops). False, with nothing changed, for other operands and operators
// and for a result past 64 bits, which the general way takes on.
bool WholeOperation(uint8_t op, TVarItem& l, const TVarItem& r) {
  if (l.WholeLiteral && r.WholeLiteral) return LiteralOperation(op, l, r);
  int64_t a = 0, b = 0, result = 0;
  bool lWide = false, rWide = false, truth = false;
  if (!WholeOperand(l, a, lWide) || !WholeOperand(r, b, rWide)) return false;
  if (CompareWhole(op, a, b, truth)) {
    l.Value = Variant(truth);
    l.Typed = false;
  } else {
    if (!WholeArithmetic(op, a, b, result)) return false;
    const bool wide = lWide || rWide || result < INT32_MIN || result > INT32_MAX;
    l.Value = wide ? Variant(static_cast<long long>(result)) : Variant(static_cast<int>(result));
    l.Typed = l.Typed || r.Typed;
  }
  l.Var = nullptr;
  l.WholeLiteral = false;
  return true;
}

// The declared type of a value on the stack: its variable's, or what it
// was computed from.
int32_t DeclaredOf(const TVarItem& item) { return item.Var ? item.Var->TypeCode : item.Declared; }

bool IsDateKind(int32_t type) { return type == tcDate || type == tcTime || type == tcTimestamp; }
bool IsFloating(int32_t type) { return type == tcFloat || type == tcDouble; }

bool IsWholeType(uint16_t type) { return type == varInteger || type == varInt64; }

// A double beside a double, or beside an integer or a NUMERIC's value when
// it is no integer literal (that one meets them exactly).
bool FloatOperands(const TVarItem& l, const TVarItem& r) {
  const uint16_t a = l.Value.VarType(), b = r.Value.VarType();
  if (a == varDouble && b == varDouble) return true;
  if (a == varDouble && (IsWholeType(b) || b == varCurrency)) return !l.WholeLiteral;
  return b == varDouble && (IsWholeType(a) || a == varCurrency) && !r.WholeLiteral;
}

// Doubles, and integers beside them, worked on in place as the general way
// would (the common case of untyped loops). False, with nothing changed,
// for other operands and operators, and for a result that overflows, which
// the general way raises.
bool FloatOperation(uint8_t op, TVarItem& l, const TVarItem& r) {
  if (!FloatOperands(l, r)) return false;
  const double x = l.Value.AsDouble(), y = r.Value.AsDouble();
  bool truth = false;
  if (CompareWhole(op, x < y ? -1 : (x > y ? 1 : 0), 0, truth)) {
    // A negated FLOAT compares at its own precision.
    if (DeclaredOf(l) == tcFloat || DeclaredOf(r) == tcFloat) return false;
    l.Value = Variant(truth);
    l.Typed = false;
    l.Declared = 0;
  } else {
    double result = 0;
    switch (op) {
      case opAdd: result = x + y; break;
      case opSubtract: result = x - y; break;
      case opMultiply: result = x * y; break;
      default: return false;
    }
    if (!std::isfinite(result) && std::isfinite(x) && std::isfinite(y)) return false;
    l.Declared = IsFloating(DeclaredOf(l)) || IsFloating(DeclaredOf(r)) ? tcDouble : 0;
    l.Value = Variant(result);
    l.Typed = l.Typed || r.Typed;
  }
  l.Var = nullptr;
  l.WholeLiteral = false;
  return true;
}

// An exact operand: a NUMERIC's value, an integer or an integer literal,
// as its unscaled digits and its scale.
bool ExactOperand(const TVarItem& item, int64_t& value, int& scale) {
  bool wide = false;
  scale = item.Value.Scale();
  if (item.Value.VarType() != varCurrency) return WholeOperand(item, value, wide);
  value = item.Value.Unscaled();
  return true;
}

// A typed exact value, an exact literal or an integer literal.
bool IsTypedExact(const TVarItem& item) { return item.Typed || item.WholeLiteral; }

// NUMERIC values, and integers beside them, worked on in place as the
// general way would: sums and differences at the larger scale, products at
// the sum of the scales, comparisons exact (typed values at a scale that
// holds both, as the server compares them). False,
// with nothing changed, for other operands and operators and for digits
// past 64 bits, which the general way takes on.
bool ScaledOperation(uint8_t op, TVarItem& l, const TVarItem& r) {
  int64_t a = 0, b = 0, x = 0, y = 0, result = 0;
  int ls = 0, rs = 0;
  if ((l.Value.VarType() != varCurrency && r.Value.VarType() != varCurrency) || !ExactOperand(l, a, ls) ||
      !ExactOperand(r, b, rs))
    return false;
  const bool product = op == opMultiply;
  int scale = product ? ls + rs : std::max(ls, rs);
  bool truth = false;
  if (product || ls == rs) {
    x = a;
    y = b;
  } else if (!Rescale(a, ls, scale, x) || !Rescale(b, rs, scale, y)) {
    // The server compares typed values at the finer scale, which must hold both.
    if (CompareWhole(op, 0, 0, truth) && IsTypedExact(l) && IsTypedExact(r)) NumericOutOfRange();
    return false;
  }
  if (CompareWhole(op, x, y, truth)) {
    l.Value = Variant(truth);
    l.Typed = false;
  } else {
    if (!WholeArithmetic(op, x, y, result)) return false;
    l.Value = product ? ProductValue(result, scale) : Variant::Scaled(result, scale);
    l.Typed = l.Typed || r.Typed;
  }
  l.Declared = 0;
  l.Var = nullptr;
  l.WholeLiteral = false;
  return true;
}

// The short ways, picked by the operands' types.
bool ShortOperation(uint8_t op, TVarItem& l, const TVarItem& r) {
  const uint16_t a = l.Value.VarType(), b = r.Value.VarType();
  if (a != varCurrency && b != varCurrency) return WholeOperation(op, l, r) || FloatOperation(op, l, r);
  return ((a == varDouble || b == varDouble) && FloatOperation(op, l, r)) || ScaledOperation(op, l, r);
}

// The declared type of an operator's result on operands declared l and r
// (0 for a unary operator's missing one): days added to a date keep its
// type (a DATE and a TIME make a TIMESTAMP), floating arithmetic gives a
// DOUBLE and a negated FLOAT stays one, logic on a BOOLEAN gives one; 0 for
// the rest.
int32_t DeclaredResult(uint8_t op, int32_t l, int32_t r, const Variant& result) {
  if (result.IsDate() && (op == opAdd || op == opSubtract)) {
    if (IsDateKind(l) && IsDateKind(r)) return tcTimestamp;
    return IsDateKind(l) ? l : IsDateKind(r) ? r : 0;
  }
  if (result.IsFloat() && (IsFloating(l) || IsFloating(r))) {
    if (op == opNegate || op == opPlus) return l;
    return IsArithmetic(op) || op == opDivide ? tcDouble : 0;
  }
  if (result.IsBoolean() && (l == tcBoolean || r == tcBoolean) && (op == opNot || op == opAnd || op == opOr))
    return tcBoolean;
  return 0;
}

constexpr int64_t kTicksPerDay = 864000000;  // 1/10000 s

int64_t TimeTicks(const Variant& time) { return DateTimeToIscTimestamp(time.AsDateTime()).timestamp_time; }

bool IsNumber(const Variant& v) { return v.IsInteger() || v.IsFloat() || v.IsCurrency(); }

// A TIME plus or minus a number of seconds, rounded to 1/10000 s and
// wrapped around midnight, and a TIME minus a TIME, the seconds between
// them to 1/10000: as the server works them. False, with nothing changed,
// for other operands.
[[gnu::noinline]] bool TimeOperation(uint8_t op, TVarItem& l, const TVarItem& r) {
  const bool lTime = DeclaredOf(l) == tcTime && l.Value.IsDate();
  const bool rTime = DeclaredOf(r) == tcTime && r.Value.IsDate();
  if (op == opSubtract && lTime && rTime) {
    l.Value = ExactScaledValue(TimeTicks(l.Value) - TimeTicks(r.Value), 4);
    l.Typed = true;
    l.Declared = 0;
  } else if ((op == opAdd && lTime != rTime) || (op == opSubtract && lTime && !rTime)) {
    const Variant& number = lTime ? r.Value : l.Value;
    int64_t seconds = 0;
    if (!IsNumber(number)) return false;
    if (!TryValueToScaledAsServer(number, 4, seconds)) NumericOutOfRange();
    seconds %= kTicksPerDay;
    int64_t ticks = (TimeTicks(lTime ? l.Value : r.Value) + (op == opAdd ? seconds : -seconds)) % kTicksPerDay;
    if (ticks < 0) ticks += kTicksPerDay;
    l.Value = Variant::FromDateTime(IscTimeToDateTime(static_cast<ISC_TIME>(ticks)));
    l.Typed = false;
    l.Declared = tcTime;
  } else {
    return false;
  }
  l.Var = nullptr;
  l.WholeLiteral = false;
  return true;
}

// A DATE plus or minus a number of days, rounded to whole days half away
// from zero, is again a DATE, as the server works it. False, with nothing
// changed, for other operands.
[[gnu::noinline]] bool DateOperation(uint8_t op, TVarItem& l, const TVarItem& r) {
  const bool lDate = DeclaredOf(l) == tcDate && l.Value.IsDate();
  const bool rDate = DeclaredOf(r) == tcDate && r.Value.IsDate();
  if (!((op == opAdd && lDate != rDate) || (op == opSubtract && lDate && !rDate))) return false;
  const Variant& number = lDate ? r.Value : l.Value;
  if (!IsNumber(number)) return false;
  int64_t days = 0;
  if (!TryValueToScaledAsServer(number, 0, days)) NumericOutOfRange();
  const double date = DateTimeToInstant((lDate ? l.Value : r.Value).AsDateTime());
  l.Value = Variant::FromDateTime(InstantToDateTime(date + static_cast<double>(op == opAdd ? days : -days)));
  l.Typed = false;
  l.Declared = tcDate;
  l.Var = nullptr;
  l.WholeLiteral = false;
  return true;
}

// A DATE plus a TIME (either order) is the TIMESTAMP of that day at that
// time, as the server joins them: a TDateTime counts the time of a day
// before 1899-12-30 backwards, so the sum is no sum of the two doubles.
// False, with nothing changed, for other operands.
[[gnu::noinline]] bool DateTimeSum(uint8_t op, TVarItem& l, const TVarItem& r) {
  const int32_t lType = DeclaredOf(l), rType = DeclaredOf(r);
  if (op != opAdd || !l.Value.IsDate() || !r.Value.IsDate() ||
      !((lType == tcDate && rType == tcTime) || (lType == tcTime && rType == tcDate)))
    return false;
  const Variant& date = lType == tcDate ? l.Value : r.Value;
  const Variant& time = lType == tcDate ? r.Value : l.Value;
  ISC_TIMESTAMP stamp = DateTimeToIscTimestamp(date.AsDateTime());
  stamp.timestamp_time = static_cast<ISC_TIME>(TimeTicks(time));
  l.Value = Variant::FromDateTime(IscTimestampToDateTime(stamp));
  l.Typed = false;
  l.Declared = tcTimestamp;
  l.Var = nullptr;
  l.WholeLiteral = false;
  return true;
}

// A FLOAT's value: of a FLOAT variable, or a negated one.
bool IsSingle(const TVarItem& item) {
  return item.Value.VarType() == varSingle || (item.Value.IsFloat() && DeclaredOf(item) == tcFloat);
}

// A FLOAT beside an exact number or an integer literal compares at the
// FLOAT's precision, as the server compares them.
bool AtSinglePrecision(bool lSingle, bool rSingle, const Variant& other, bool wholeLiteral) {
  return lSingle != rSingle && (IsExactNumber(other) || wholeLiteral);
}

int CompareSingles(const Variant& l, const Variant& r) {
  const auto x = static_cast<float>(l.AsDouble()), y = static_cast<float>(r.AsDouble());
  return x < y ? -1 : (x > y ? 1 : 0);
}

// A comparison at a FLOAT's precision; false, with nothing changed, for
// other operands and operators.
[[gnu::noinline]] bool SingleComparison(uint8_t op, TVarItem& l, const TVarItem& r) {
  const bool lSingle = IsSingle(l);
  const TVarItem& other = lSingle ? r : l;
  bool truth = false;
  if (!AtSinglePrecision(lSingle, IsSingle(r), other.Value, other.WholeLiteral) ||
      !CompareWhole(op, CompareSingles(l.Value, r.Value), 0, truth))
    return false;
  l.Value = Variant(truth);
  l.Typed = false;
  l.Declared = 0;
  l.Var = nullptr;
  l.WholeLiteral = false;
  return true;
}

// Equal as IN finds an item.
bool EqualItem(const Variant& item, const Variant& tested) {
  const bool lSingle = item.VarType() == varSingle, rSingle = tested.VarType() == varSingle;
  if (AtSinglePrecision(lSingle, rSingle, lSingle ? tested : item, false)) return CompareSingles(item, tested) == 0;
  return VarCompare(item, tested) == 0;
}

// A DATE minus a DATE is the whole days between them, a TIMESTAMP minus a
// TIMESTAMP the days to nine decimals (rounded half away from zero), as
// the server works them. False, with nothing changed, for other operands.
[[gnu::noinline]] bool DateDifference(uint8_t op, TVarItem& l, const TVarItem& r) {
  const int32_t type = DeclaredOf(l);
  if (op != opSubtract || (type != tcDate && type != tcTimestamp) || DeclaredOf(r) != type || !l.Value.IsDate() ||
      !r.Value.IsDate())
    return false;
  const ISC_TIMESTAMP a = DateTimeToIscTimestamp(l.Value.AsDateTime());
  const ISC_TIMESTAMP b = DateTimeToIscTimestamp(r.Value.AsDateTime());
  const int64_t days = static_cast<int64_t>(a.timestamp_date) - b.timestamp_date;
  if (type == tcDate) {
    l.Value = Variant(static_cast<int>(days));
  } else {
    // 10^9 / kTicksPerDay = 125 / 108
    const int64_t ticks = days * kTicksPerDay + static_cast<int64_t>(a.timestamp_time) - b.timestamp_time;
    l.Value = ExactScaledValue((ticks * 125 + (ticks < 0 ? -54 : 54)) / 108, 9);
  }
  l.Typed = true;
  l.Declared = 0;
  l.Var = nullptr;
  l.WholeLiteral = false;
  return true;
}

// An integer literal held as the double a block's number is (code that
// gives ocInteger a fraction holds no integer).
bool IsWholeLiteral(const TCodeInstruction& i) {
  if (i.Opcode != ocInteger || i.Literal.VarType() != varDouble) return false;
  const double value = i.Literal.AsDouble();
  return std::trunc(value) == value;
}

// A number literal's cell: an integer literal held as a double meets exact
// numbers as an integer, an exponent literal is a DOUBLE, and an exact
// literal's arithmetic fails past 64 bits, as the server's.
void MarkLiteral(const TCodeInstruction& i, TVarItem& item) {
  item.WholeLiteral = IsWholeLiteral(i);
  item.Typed = i.Literal.VarType() != varDouble;  // integers and NUMERIC values
  if (i.DoubleLiteral) item.Declared = tcDouble;
}

// Types whose values the server writes in its own form.
bool HasServerText(int32_t declared) { return IsDateKind(declared) || IsFloating(declared) || declared == tcBoolean; }

// Typed values, and exact values computed from them, join as the text they
// give a text variable; the block's other values, NULL and arrays are left
// to the variant's rules.
Variant ConcatOperand(const TVarItem& item) {
  const int32_t declared = DeclaredOf(item);
  if (item.Value.IsNull() || item.Value.IsArray() || !(item.Typed || HasServerText(declared))) return item.Value;
  return DeclaredText(item.Value, declared);
}

Variant Concat(const TVarItem& l, const TVarItem& r) { return VarConcat(ConcatOperand(l), ConcatOperand(r)); }

// Exact operands whose result passes 64 bits fail as the server's: a sum
// or difference whose operands do not meet at the larger scale is out of
// range, any other result an integer overflow.
[[noreturn]] void ExactOverflow(uint8_t op, const Variant& l, const Variant* r) {
  int64_t unused = 0;
  const int scale = r ? std::max(l.Scale(), r->Scale()) : 0;
  if (r && op != opMultiply &&
      (!Rescale(l.Unscaled(), l.Scale(), scale, unused) || !Rescale(r->Unscaled(), r->Scale(), scale, unused)))
    NumericOutOfRange();
  IntegerOverflow();
}

Variant Binary(uint8_t op, const Variant& l, const Variant& r) {
  switch (op) {
    case opAdd: return l + r;
    case opSubtract: return l - r;
    case opDivide: return l / r;
    case opMultiply: return l * r;
    case opLess: return Variant(VarCompare(l, r) < 0);
    case opLessEqual:
    case opNotGreater: return Variant(VarCompare(l, r) <= 0);
    case opGreater: return Variant(VarCompare(l, r) > 0);
    case opGreaterEqual:
    case opNotLess: return Variant(VarCompare(l, r) >= 0);
    case opNotEqual: return Variant(VarCompare(l, r) != 0);
    case opEqual: return Variant(VarCompare(l, r) == 0);
    case opAnd: return VarAnd(l, r);
    case opOr: return VarOr(l, r);
    default: InvalidOperation();
  }
}

// One run over the decoded instructions of one code stream, from a given
// instruction up to the end or past the next ocEnd. The result cell of
// built-in calls belongs to the run: a built-in that writes no result
// yields the previous call's.
class Machine {
 public:
  // Results of date, floating and logic operators keep their declared type:
  // text takes it, and TIME and DATE arithmetic asks for it.
  Machine(TVLMProcStatement* owner, TBlockRuntime* block, const TCodeProgram& program, TVarItemList& stack)
      : owner_(owner), block_(block), program_(program), stack_(stack) {}

  // Gives the index of the instruction after the last one run.
  size_t Run(size_t pc) {
    const TCodeInstruction* const code = program_.Instructions.data();
    const size_t end = program_.Count();
    while (pc < end) {
      const TCodeInstruction& i = code[pc++];
      if (i.TruncatedAt != 0) Truncated(i);
      switch (i.Opcode) {
        case ocEnd: return pc;
        case ocVariable: {
          TVar* var = CheckedVar(i);
          stack_.Push(var->Value(), var);
          stack_.FromTop(0).Typed = var->IsExactType();
          break;
        }
        case ocInteger:
        case ocNumber:
          if (i.PastRange) [[unlikely]]
            NumericOutOfRange();
          stack_.Push(i.Literal);
          MarkLiteral(i, stack_.FromTop(0));
          break;
        case ocString: stack_.Push(i.Literal); break;
        case ocNull: stack_.Push(Variant::Null()); break;
        case ocIndexedItem: pc = PushItem(i, pc); break;
        case ocRowCount: stack_.Push(Variant(block_ ? block_->RowsAffected() : 0)); break;
        case ocFalse: stack_.Push(Variant(false)); break;
        case ocTrue: stack_.Push(Variant(true)); break;
        case ocOperator: pc = ApplyOperator(i, pc); break;
        case ocCall: Call(i); break;
        default: break;  // unknown opcodes carry no operands
      }
    }
    return pc;
  }

 private:
  // A cut-off instruction does what comes before its missing operand, then
  // fails.
  [[noreturn]] void Truncated(const TCodeInstruction& i) {
    if (i.TruncatedAt == 2 && i.Opcode == ocOperator) Pop();  // IN takes its operand first
    if (i.TruncatedAt == 2 && i.Opcode == ocCall) Entry(i);
    InvalidCode();
  }

  // The value of nested code (an index, an IN item) from pc, run on a
  // stack of its own; pc moves past it.
  Variant Nested(size_t& pc);

  // With several indexes written the last one counts.
  size_t PushItem(const TCodeInstruction& i, size_t pc) {
    TVar* var = CheckedVar(i);
    const Variant key = Nested(pc);
    stack_.Push(var->GetItem(key), var);
    return pc;
  }

  const TBlockFunc& Entry(const TCodeInstruction& i) {
    const auto* entry = static_cast<const TBlockFunc*>(i.Ref);
    if (!entry || !entry->Func) throw EVLMBlockError("Unknown function.");
    if (owner_ && owner_->TargetName != entry->Name) owner_->TargetName = entry->Name;
    return *entry;
  }

  // A built-in that may act outside the block's memory is not called once a
  // stop came.
  void Call(const TCodeInstruction& i) {
    const TBlockFunc& entry = Entry(i);
    if (!entry.InMemory && CurrentWorkStopCame()) throw EVLMBlockError(TVLMBlock::StoppedMessage);
    if (entry.ArgCount < 0) stack_.Push(Variant(i.Operand));
    try {
      entry.Func(stack_, block_ ? block_->Block() : nullptr, callResult_);
    } catch (...) {
      if (block_) block_->CallFailed(owner_);
      throw;
    }
    stack_.Push(callResult_);
  }

  Variant Pop() {
    Variant value = stack_.PopValue();
    if (value.IsEmpty()) InvalidOperation();
    return value;
  }

  // Operands are worked on where they lie; an operator that fails has
  // taken them off as a pop would have.
  size_t ApplyOperator(const TCodeInstruction& i, size_t pc) {
    const uint8_t op = i.Operator;
    if (op == opIn) return InList(i, pc);
    const int needed = IsUnary(op) ? 1 : 2;
    if (stack_.Count() < needed || stack_.FromTop(0).Value.IsEmpty() ||
        (needed == 2 && stack_.FromTop(1).Value.IsEmpty())) {
      for (int n = 0; n < needed; ++n) Pop();  // one of them fails
    }
    TVarItem& target = stack_.FromTop(needed - 1);
    // The short ways for integers and doubles.
    if (needed == 2 && ShortOperation(op, target, stack_.FromTop(0))) {
      stack_.Drop();
      return pc;
    }
    if (needed == 2 && (target.Value.IsDate() || stack_.FromTop(0).Value.IsDate()) &&
        (TimeOperation(op, target, stack_.FromTop(0)) || DateOperation(op, target, stack_.FromTop(0)) ||
         DateDifference(op, target, stack_.FromTop(0)) || DateTimeSum(op, target, stack_.FromTop(0)))) [[unlikely]] {
      stack_.Drop();
      return pc;
    }
    if (needed == 2 && (target.Value.IsFloat() || stack_.FromTop(0).Value.IsFloat()) &&
        SingleComparison(op, target, stack_.FromTop(0))) [[unlikely]] {
      stack_.Drop();
      return pc;
    }
    const bool whole = needed == 1 && target.WholeLiteral && (op == opNegate || op == opPlus);
    if (needed == 2 && (target.WholeLiteral || stack_.FromTop(0).WholeLiteral) && LiteralsMeetExactly(op))
      MeetExactly(target, stack_.FromTop(0));
    const bool typed = IsArithmetic(op) && (target.Typed || (needed == 2 && stack_.FromTop(0).Typed));
    const bool exact = typed && IsExactNumber(target.Value) && (needed == 1 || IsExactNumber(stack_.FromTop(0).Value));
    try {
      const Variant* right = needed == 2 ? &stack_.FromTop(0).Value : nullptr;
      Variant value = op == opConcat ? Concat(target, stack_.FromTop(0))
                      : right        ? Binary(op, target.Value, *right)
                                     : Unary(op, target.Value);
      // Exact operands that gave no exact result went past 64 bits.
      if (exact && !IsExactNumber(value)) ExactOverflow(op, target.Value, right);
      target.Value = std::move(value);
    } catch (...) {
      for (int n = 0; n < needed; ++n) stack_.Drop();
      throw;
    }
    const Variant& result = target.Value;
    if (result.IsDate() || result.IsFloat() || (result.IsBoolean() && IsLogic(op))) [[unlikely]]
      Declare(op, target, needed == 2 ? &stack_.FromTop(0) : nullptr);
    else
      target.Declared = 0;
    target.Var = nullptr;
    target.WholeLiteral = whole;
    target.Typed = typed;
    if (needed == 2) stack_.Drop();
    return pc;
  }

  // The declared type of the result in target, computed from its operands;
  // kept off the path of plain arithmetic.
  [[gnu::noinline]] static void Declare(uint8_t op, TVarItem& target, const TVarItem* right) {
    target.Declared = static_cast<uint8_t>(
        DeclaredResult(op, DeclaredOf(target), right ? DeclaredOf(*right) : 0, target.Value));
  }

  // The items follow in the code, each ending with ocEnd; the operand is the
  // position after the list. The first equal item ends the search.
  size_t InList(const TCodeInstruction& i, size_t pc) {
    const Variant tested = Pop();
    const int32_t end = i.Operand;
    if (end < 0 || static_cast<size_t>(end) < program_.OffsetOf(pc) || static_cast<size_t>(end) > program_.StreamSize)
      InvalidCode();
    bool found = false;
    while (!found && program_.OffsetOf(pc) + 1 < static_cast<size_t>(end))
      found = EqualItem(Nested(pc), tested);
    const int64_t after = program_.IndexAt(static_cast<size_t>(end));
    if (after < 0) InvalidCode();
    stack_.Push(Variant(found));
    return static_cast<size_t>(after);
  }

  TVLMProcStatement* owner_;
  TBlockRuntime* block_;
  const TCodeProgram& program_;
  TVarItemList& stack_;
  Variant callResult_ = Variant::Null();  // a built-in that writes nothing gives NULL
};

// Evaluation stacks are kept for the next expression, so that evaluating
// one allocates nothing once a few have run. An evaluation inside another
// (index code, a built-in that runs a block) takes the next stack.
class TStackLease {
 public:
  TStackLease() : pool_(pool), Stack(Take(pool_)) {}
  ~TStackLease() {
    Stack.Clear();
    --pool_.InUse;
  }
  TStackLease(const TStackLease&) = delete;
  TStackLease& operator=(const TStackLease&) = delete;

 private:
  struct TPool {
    std::vector<std::unique_ptr<TVarItemList>> Stacks;
    size_t InUse = 0;
  };

  static TVarItemList& Take(TPool& pool) {
    if (pool.InUse == pool.Stacks.size()) pool.Stacks.push_back(std::make_unique<TVarItemList>());
    return *pool.Stacks[pool.InUse++];
  }

  static thread_local TPool pool;
  TPool& pool_;

 public:
  TVarItemList& Stack;
};

thread_local TStackLease::TPool TStackLease::pool;

// An empty stack gives an unassigned value.
Variant Machine::Nested(size_t& pc) {
  TStackLease lease;
  pc = Machine(owner_, block_, program_, lease.Stack).Run(pc);
  return lease.Stack.PopValue();
}

// The text of a literal or a variable; false for other code, for unknown
// variables and for values that do not join as text (NULL, unassigned,
// arrays). A typed variable gives its declared text where "||" reads it,
// its plain text where a call reads it.
bool PieceText(const TCodeInstruction& i, std::string& text, bool declared) {
  switch (i.Opcode) {
    case ocString: text += i.Literal.AsString(); return true;
    case ocNumber:
    case ocInteger:
      if (i.PastRange) return false;
      text += i.DoubleLiteral ? DeclaredText(i.Literal, tcDouble).AsString() : i.Literal.AsString();
      return true;
    case ocVariable: {
      const auto* var = static_cast<const TVar*>(i.Ref);
      if (!var) return false;
      const Variant& value = var->Value();
      if (value.IsNull() || value.IsEmpty() || value.IsArray()) return false;
      text += declared && (var->IsExactType() || HasServerText(var->TypeCode))
                  ? DeclaredText(value, var->TypeCode).AsString()
                  : value.AsString();
      return true;
    }
    default: return false;
  }
}

bool IsConcat(const TCodeInstruction& i) { return i.Opcode == ocOperator && i.Operator == opConcat && !i.TruncatedAt; }

bool IsJoinCall(const TCodeInstruction& i, size_t arguments) {
  const auto* entry = static_cast<const TBlockFunc*>(i.Ref);
  return i.Opcode == ocCall && !i.TruncatedAt && entry && entry->JoinsTexts && entry->Func &&
         i.Operand == static_cast<int32_t>(arguments);
}

// The texts of the pieces at 1, 1 + step, ... before end.
bool PiecesText(const std::vector<TCodeInstruction>& program, size_t step, size_t end, bool declared,
                std::string& text) {
  for (size_t at = 1; at < end; at += step)
    if (program[at].TruncatedAt || !PieceText(program[at], text, declared)) return false;
  return true;
}

// "T = T || a || b ..." and "T = vlmc_Concat(T, a, b ...)" with literals
// and variables for a, b ...: their texts go onto the end of T's text in
// place. False, with nothing changed, for any other code, and when the
// general way must decide (NULL pieces, errors, a target that holds no
// text).
bool ConcatInPlace(TVar& target, const TCodeStream& code) {
  if (!target.Value().IsString()) return false;
  const std::vector<TCodeInstruction>& program = code.Program().Instructions;
  const size_t count = program.size();
  if (count < 3 || program[0].Opcode != ocVariable || program[0].TruncatedAt || program[0].Ref != &target)
    return false;
  std::string tail;
  if (IsJoinCall(program.back(), count - 1)) {
    if (!PiecesText(program, 1, count - 1, false, tail)) return false;
  } else {
    if (count % 2 == 0) return false;
    for (size_t at = 2; at < count; at += 2)
      if (!IsConcat(program[at])) return false;
    if (!PiecesText(program, 2, count, true, tail)) return false;
  }
  return target.AppendText(tail);
}

// With exact, a value that integer literals alone gave is its exact integer,
// as a variable of an exact type takes it; otherwise the double it is held as.
void TakeOutcome(Variant& result, bool wholeLiteral, bool exact) {
  if (exact && wholeLiteral) result = WholeValue(result.AsDouble());
}

// The value of code that is one literal or one variable, which needs no
// stack; false for other code. With kDeclared, declared receives the
// variable's type.
template <bool kDeclared>
bool SingleValue(const TCodeProgram& program, size_t start, Variant& result, int32_t& declared, bool exact) {
  if (program.Count() != start + 1) return false;
  const TCodeInstruction& i = program.Instructions[start];
  if (i.TruncatedAt != 0) return false;
  switch (i.Opcode) {
    case ocNumber:
    case ocInteger:
      if (i.PastRange) NumericOutOfRange();
      result = i.Literal;
      TakeOutcome(result, IsWholeLiteral(i), exact);
      if constexpr (kDeclared)
        if (i.DoubleLiteral) declared = tcDouble;
      return true;
    case ocString: result = i.Literal; return true;
    case ocVariable:
      if (!i.Ref) return false;
      result = static_cast<const TVar*>(i.Ref)->Value();
      if constexpr (kDeclared) declared = static_cast<const TVar*>(i.Ref)->TypeCode;
      return true;
    default: return false;
  }
}

// A variable or a number literal that needs no check when pushed.
bool IsPlainOperand(const TCodeInstruction& i) {
  if (i.TruncatedAt != 0) return false;
  return i.Opcode == ocVariable ? i.Ref != nullptr : (i.Opcode == ocInteger || i.Opcode == ocNumber) && !i.PastRange;
}

// The cell a plain operand pushes.
TVarItem OperandItem(const TCodeInstruction& i) {
  auto* var = i.Opcode == ocVariable ? static_cast<TVar*>(const_cast<void*>(i.Ref)) : nullptr;
  TVarItem item(var ? var->Value() : i.Literal, var);  // one cell, built where it is returned
  if (var)
    item.Typed = var->IsExactType();
  else
    MarkLiteral(i, item);
  return item;
}

// The value of code that is one operator on two variables or literals,
// when the short way for integers, doubles or NUMERIC values takes it,
// which needs no stack; false for other code.
template <bool kDeclared>
bool BinaryValue(const TCodeProgram& program, size_t start, Variant& result, int32_t& declared, bool exact) {
  if (program.Count() != start + 3) return false;
  const TCodeInstruction* const code = &program.Instructions[start];
  if (code[2].Opcode != ocOperator || code[2].TruncatedAt != 0 || !IsPlainOperand(code[0]) ||
      !IsPlainOperand(code[1]))
    return false;
  TVarItem l = OperandItem(code[0]);
  const TVarItem r = OperandItem(code[1]);
  if (!ShortOperation(code[2].Operator, l, r)) return false;
  if constexpr (kDeclared) declared = DeclaredOf(l);
  result = std::move(l.Value);
  TakeOutcome(result, l.WholeLiteral, exact);
  return true;
}

// EvaluateExpression; with kDeclared (and no argument stack) declared
// receives the declared type of the result, which other evaluations spare,
// and exact asks for the outcome of integer literals as exact integers.
template <bool kDeclared>
void Evaluate(TVLMProcStatement* owner, TBlockRuntime* block, TCodeStream& code, Variant& result,
              TVarItemList* argStack, bool rewind, int32_t& declared, bool exact = false) {
  result = Variant::Null();
  if (code.Empty()) return;
  const TCodeProgram& program = code.Program();
  const int64_t start = rewind ? 0 : program.IndexAt(code.Position);
  if (start < 0) InvalidCode();
  if (!argStack && (SingleValue<kDeclared>(program, static_cast<size_t>(start), result, declared, exact) ||
                    BinaryValue<kDeclared>(program, static_cast<size_t>(start), result, declared, exact))) {
    code.Position = program.StreamSize;
    return;
  }
  TStackLease lease;
  TVarItemList& ownStack = lease.Stack;
  TVarItemList& stack = argStack ? *argStack : ownStack;
  try {
    code.Position = program.OffsetOf(Machine(owner, block, program, stack).Run(static_cast<size_t>(start)));
  } catch (...) {
    if (!argStack) result = ownStack.PopValue();
    throw;
  }
  if (argStack) return;
  const bool wholeLiteral = !ownStack.Empty() && ownStack.FromTop(0).WholeLiteral;
  if constexpr (kDeclared)
    if (!ownStack.Empty()) declared = DeclaredOf(ownStack.FromTop(0));
  result = ownStack.PopValue();
  TakeOutcome(result, wholeLiteral, exact);
}

}  // namespace

void EvaluateExpression(TVLMProcStatement* owner, TBlockRuntime* block, TCodeStream& code, Variant& result,
                        TVarItemList* argStack, bool rewind) {
  int32_t unused = 0;
  Evaluate<false>(owner, block, code, result, argStack, rewind, unused);
}

int32_t EvaluateDeclared(TVLMProcStatement* owner, TBlockRuntime* block, TCodeStream& code, Variant& result,
                         bool exact) {
  int32_t declared = 0;
  Evaluate<true>(owner, block, code, result, nullptr, true, declared, exact);
  return declared;
}

Variant EvaluateStatementExpression(TVLMProcStatement& stmt, TBlockRuntime* block, TCodeStream* code) {
  Variant result;
  EvaluateExpression(&stmt, block, code ? *code : stmt.MainCode, result, nullptr, true);
  return result;
}

void EvaluateStatementArgs(TVLMProcStatement& stmt, TBlockRuntime* block, TVarItemList& args) {
  Variant unused;
  EvaluateExpression(&stmt, block, stmt.MainCode, unused, &args, true);
}

void EvaluateAssignment(TVLMProcStatement& stmt, TBlockRuntime* block) {
  const bool simple = stmt.MainCode.Empty() && !stmt.AssignedVars.empty() && stmt.AssignedVars.front();
  const bool append = (stmt.Flags & sfAppend) != 0;
  if (simple && !append && ConcatInPlace(*stmt.AssignedVars.front(), stmt.ValueCode)) return;
  // Only text variables ask how the value was declared, and variables of
  // exact types for integer literals as exact integers.
  Variant value;
  int32_t declared = 0;
  const TVar* plain = simple && !append ? stmt.AssignedVars.front() : nullptr;
  if (plain && (plain->IsTextType() || plain->IsExactType()))
    declared = EvaluateDeclared(&stmt, block, stmt.ValueCode, value, plain->IsExactType());
  else
    EvaluateExpression(&stmt, block, stmt.ValueCode, value, nullptr, true);
  if (stmt.MainCode.Empty()) {
    if (stmt.AssignedVars.empty() || !stmt.AssignedVars.front()) throw EVLMBlockError("Unknown variable");
    TVar* target = stmt.AssignedVars.front();
    if (append) {
      if (target->AppendText(VarToStr(value))) return;
      value = Text(target->Value(), value);
    }
    return target->AssignValue(value, declared);
  }
  TCodeStream& code = stmt.MainCode;
  const TCodeProgram& program = code.Program();
  if (program.Instructions.front().Opcode != ocIndexedItem) return;
  TVar* target = CheckedVar(program.Instructions.front());
  code.Position = program.OffsetOf(1);
  Variant key;
  EvaluateExpression(&stmt, block, code, key, nullptr, false);
  if (append) value = Text(target->GetItem(key), value);
  target->SetItem(key, value);
}

}  // namespace quaver
