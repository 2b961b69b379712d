// Integer division, powers and random values.
#include <chrono>
#include <cmath>
#include <random>

#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// Provides integer division, random draws and powers to block code. The random functions share one
// generator, created and seeded from the clock on the first draw, and reach it through RandomBelow
// and RandomBetween, apart from the fractional draw of vlmc_Random. Operands are popped last
// first, so the right-hand one or the upper bound comes before its partner. A zero divisor raises,
// while a power without a finite value gives NULL.
std::mt19937& Generator() {
  static std::mt19937 generator(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return generator;
}

// 0 .. range - 1; a range of 0 or less draws nothing and gives 0.
int64_t RandomBelow(int64_t range) {
  // The distribution needs its lower bound not above its upper one, which range - 1 would break
  // here.
  if (range <= 0) return 0;
  // Both bounds are inclusive: a range of 6 draws 0 to 5.
  return std::uniform_int_distribution<int64_t>(0, range - 1)(Generator());
}

// min .. max; max below min gives min.
int64_t RandomBetween(int64_t min, int64_t max) { return min + RandomBelow(max - min + 1); }

// Both operands as integers, the divisor checked.
void PopDivision(TVarItemList& args, int64_t& dividend, int64_t& divisor) {
  divisor = PopValue(args).AsInteger();
  dividend = PopValue(args).AsInteger();
  // Dividing an integer by zero is undefined in C++, so this must come before the callers use % or
  // /.
  if (divisor == 0) throw EDivByZero("Division by zero");
}

// The remainder takes the sign of the dividend: -7 and 3 give -1.
void vlmc_mod(TVarItemList& args, TVLMBlock*, Variant& result) {
  int64_t dividend = 0, divisor = 0;
  PopDivision(args, dividend, divisor);
  result = static_cast<int>(dividend % divisor);
}

// The quotient is cut towards zero: -7 and 2 give -3.
void vlmc_div(TVarItemList& args, TVLMBlock*, Variant& result) {
  int64_t dividend = 0, divisor = 0;
  PopDivision(args, dividend, divisor);
  result = Variant(static_cast<int64_t>(dividend / divisor));
}

void vlmc_Random(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant range = PopValue(args);
  // A range of 0 asks for a fraction from 0 up to but not including 1. Other ranges give an
  // integer: 10 draws 0 to 9, and -5 gives 0.
  if (CompareValues(range, Variant(0)) == 0)
    result = std::uniform_real_distribution<double>(0.0, 1.0)(Generator());
  else
    result = static_cast<int>(RandomBelow(range.AsInteger()));
}

void vlmc_Random2(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int64_t max = PopValue(args).AsInteger();
  const int64_t min = PopValue(args).AsInteger();
  // Both ends can come up: 5 and 5 always give 5, and a minimum of 3 with a maximum of 1 gives 3.
  result = Variant(RandomBetween(min, max));
}

// Only the low byte of the drawn code is kept: 321 becomes 65, the letter A.
char RandomChar(int64_t min, int64_t max) { return static_cast<char>(RandomBetween(min, max) & 0xFF); }

void vlmc_RandomChar(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int64_t max = PopValue(args).AsInteger();
  const int64_t min = PopValue(args).AsInteger();
  result = std::string(1, RandomChar(min, max));
}

void vlmc_RandomString(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int64_t maxCode = PopValue(args).AsInteger();
  const int64_t minCode = PopValue(args).AsInteger();
  const int64_t maxLength = PopValue(args).AsInteger();
  const int64_t minLength = PopValue(args).AsInteger();
  result = std::string();
  // The length is drawn once, before any character. A negative one is raised to 0, since as a
  // size_t it would be enormous.
  std::string text(static_cast<size_t>(std::max<int64_t>(0, RandomBetween(minLength, maxLength))), '\0');
  for (char& c : text) c = RandomChar(minCode, maxCode);
  result = text;
}

void vlmc_RandomVal(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::vector<Variant> values = PopVariadic(args);
  // With no values the result is left as it came in; the index below would otherwise wrap around.
  if (values.empty()) return;
  // Counts back from the last value: of three, a draw of 0 takes index 2 and a draw of 2 takes
  // index 0.
  result = values[values.size() - 1 - static_cast<size_t>(RandomBelow(static_cast<int64_t>(values.size())))];
}

// An integral exponent by squaring; NaN when the power has no value.
double IntegralPower(double base, double exponent) {
  if (base == 0 && exponent < 0) return NAN;
  double power = 1;
  double factor = base;
  // Each round handles one binary digit of the exponent. For 3 to the 5th, n runs 5, 2, 1: power
  // becomes 3, factor goes 9 then 81, and power ends as 3 * 81 = 243.
  for (double n = std::fabs(exponent); n >= 1; n = std::floor(n / 2)) {
    if (std::fmod(n, 2) == 1) power *= factor;
    factor *= factor;
  }
  // The loop used the exponent without its sign: 2 to the -3 is 1 / 8 = 0.125.
  return exponent < 0 ? 1 / power : power;
}

void vlmc_Power(TVarItemList& args, TVLMBlock*, Variant& result) {
  const double exponent = PopValue(args).AsDouble();
  const double base = PopValue(args).AsDouble();
  result = Variant::Null();
  double power = 0;
  // The order matters: 0 to the 0 gives 1 here, and a zero base with a positive exponent is
  // settled before the logarithm could see it.
  if (exponent == 0)
    power = 1;
  else if (base == 0 && exponent > 0)
    power = 0;
  else if (exponent == std::trunc(exponent))
    power = IntegralPower(base, exponent);
  else
    power = base < 0 ? NAN : std::exp(exponent * std::log(base));
  // NaN and infinity leave the NULL: -8 to the 0.5 has no real value, and 10 to the 400 overflows
  // a double.
  if (std::isfinite(power)) result = power;
}

}  // namespace

void RegisterMathBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_mod", 2, "\"Param_1 : Integer\", \"Param_2 : Integer\"", vlmc_mod},
      {"vlmc_div", 2, "\"Param_1 : Integer\", \"Param_2 : Integer\"", vlmc_div},
      {"vlmc_Random", 1, "\"Range : Integer\"", vlmc_Random},
      {"vlmc_Random2", 2, "\"MinValue : Integer\", \"MaxValue : Integer\"", vlmc_Random2},
      {"vlmc_RandomChar", 2, "\"MinOrdValue : Integer\", \"MaxOrdValue : Integer\"", vlmc_RandomChar},
      {"vlmc_RandomString", 4, "", vlmc_RandomString},
      {"vlmc_RandomVal", -1, "", vlmc_RandomVal},
      {"vlmc_Power", 2, "\"Base : double precision\", \"Exponent : double precision\"", vlmc_Power},
  });
}

}  // namespace quaver
