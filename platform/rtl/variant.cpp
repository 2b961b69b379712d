/*
 * Implements a dynamically typed value: its storage, conversions, arrays and the arithmetic, logic
 * and comparison on it. Arithmetic, logic and comparison sort their operands into a few kinds,
 * refuse unassigned values and arrays, settle NULL, and then pick integer, exact scaled, date,
 * text or floating rules, in an order that matters. These rules read their operands through the
 * As... conversions, so a text that does not fit raises there. The value keeps its data in a union
 * selected by the type code, so code that changes one must keep the other in step: strings share a
 * counted text, arrays own their elements, and other values are plain bytes.
 */
#include "platform/rtl/variant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <ostream>
#include <stdexcept>

#include "platform/rtl/decimal_number.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scaled_value.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The classes the operators distinguish.
enum class Kind { Empty, Null, Boolean, Integer, Float, Currency, Date, String, Array };

Kind KindOf(const Variant& v) {
  // Arrays go first: their type code has no case below and would end up in the default as an
  // integer. That default takes in the integer widths, so a new type code counts as Integer until
  // it gets a case of its own.
  if (v.IsArray()) return Kind::Array;
  switch (v.VarType()) {
    case varEmpty: return Kind::Empty;
    case varNull: return Kind::Null;
    case varBoolean: return Kind::Boolean;
    case varSingle:
    case varDouble: return Kind::Float;
    case varCurrency: return Kind::Currency;
    case varDate: return Kind::Date;
    case varString: return Kind::String;
    default: return Kind::Integer;
  }
}

// Boolean belongs to this class and to the integer-like one, so the order in which a caller tests
// the classes decides how it is treated.
bool IsBooleanLike(Kind k) { return k == Kind::Boolean || k == Kind::String; }
bool IsIntegerLike(Kind k) { return k == Kind::Integer || k == Kind::Boolean; }
bool IsExact(Kind k) { return IsIntegerLike(k) || k == Kind::Currency; }

[[noreturn]] void InvalidCast() { throw EVariantError(SInvalidVarCast); }
[[noreturn]] void InvalidOp() { throw EVariantError(SInvalidVarOp); }

// Unassigned values and arrays take part in no operation.
void CheckOperand(const Variant& v) {
  // NULL passes here; callers deal with it next, so NULL beside an unassigned value raises instead
  // of giving NULL.
  if (v.IsEmpty() || v.IsArray()) InvalidOp();
}

// Halves go to the even neighbour; NaN and values beyond 64 bits fail.
int64_t RoundToInt64(double value) {
  double r = std::nearbyint(value);
  // Written as a negated range test because NaN fails both comparisons. The upper bound is
  // exclusive: 2^63 exists as a double but not as an int64_t, while -2^63 exists as both.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) InvalidCast();
  return static_cast<int64_t>(r);
}

// The exponent must be at most 18, as 10^19 overflows 64 bits; callers branch off larger scales
// first.
int64_t PowerOf10(int exponent) {
  int64_t power = 1;
  for (int i = 0; i < exponent; ++i) power *= 10;
  return power;
}

// Halves go to the even neighbour, as doubles do.
int64_t ScaledToInt64(int64_t scaled, int scale) {
  if (scale > 18) {  // less than one unit: past a half it is one
    constexpr int64_t half = 5000000000000000000;
    // From scale 20 on even the largest 64-bit number is below 0.1, so the result is zero.
    if (scale > 19) return 0;
    // At scale 19 the value is scaled / 10^19, so half a unit is 5 x 10^18. An exact half gives 0,
    // the even neighbour.
    return scaled > half ? 1 : (scaled < -half ? -1 : 0);
  }
  const int64_t divisor = PowerOf10(scale);
  int64_t q = scaled / divisor;
  int64_t rem = scaled % divisor;
  // rem and divisor - |rem| cannot overflow, unlike 2 * rem.
  int64_t magnitude = rem < 0 ? -rem : rem;
  // Division truncates toward zero, so q moves away from zero when the remainder is past a half,
  // or is a half and q is odd. At scale 1, 25 gives q 2 and stays 2, 35 gives q 3 and becomes 4,
  // and -35 becomes -4.
  if (magnitude > divisor - magnitude || (magnitude == divisor - magnitude && q % 2 != 0)) q += rem < 0 ? -1 : 1;
  return q;
}

// The double nearest to the exact value.
double ScaledToDouble(int64_t scaled, int scale) {
  // Both parts are exact doubles, so the division rounds once.
  constexpr int64_t exactDoubles = int64_t{1} << 53;
  // 10^18 is 2^18 x 5^18, and 5^18 fits the 53 bits of a double, so each divisor up to that scale
  // is exact.
  if (scaled > -exactDoubles && scaled < exactDoubles && scale <= 18)
    return static_cast<double>(scaled) / static_cast<double>(PowerOf10(scale));
  // With more digits the conversion to double could round before the division rounds again, so
  // these values go through the decimal type.
  double value = 0;
  DecimalToDouble(DecimalFromScaled(scaled, scale), value);
  return value;
}

double StringToDouble(const std::string& s) {
  double value = 0;
  if (!TryStrToFloat(s, value)) InvalidCast();
  return value;
}

int64_t StringToInt64(const std::string& s) {
  int64_t value = 0;
  // The integer reading comes first because a double would lose the low digits of numbers beyond
  // 2^53. Only other text, such as a fraction, is read as a double and rounded.
  if (TryStrToInt64(s, value)) return value;
  return RoundToInt64(StringToDouble(s));
}

bool StringToBoolean(const std::string& s) {
  if (SameText(s, "True")) return true;
  if (SameText(s, "False")) return false;
  // Text other than the two words must read as a number, and anything else raises a conversion
  // error.
  return StringToDouble(s) != 0;
}

TDateTime StringToDateTime(const std::string& s) {
  TDateTime value = 0;
  if (TryStrToDateTime(s, value)) return value;
  return StringToDouble(s);
}

// An operand beside a date in arithmetic and comparison: a text counts as
// a number when it reads as one, else as a date and time. A point in time
// is taken on the line of days where arithmetic holds (before 1899-12-30 a
// TDateTime counts its day down and its time up); IsPoint says which it was.
double DateOperand(const Variant& v, bool& isPoint) {
  double value = 0;
  isPoint = false;
  // The number reading comes first, so the text "1" beside a date means one day and is not a point
  // in time.
  if (v.IsString() && TryStrToFloat(v.AsString(), value)) return value;
  // Numbers, currencies and Booleans are plain counts of days, with True as -1.
  if (!v.IsDate() && !v.IsString()) return v.AsDateTime();
  isPoint = true;
  // Only a date, or a text that did not read as a number, gets here. A text that is no date either
  // raises in the conversion.
  return DateTimeToInstant(v.AsDateTime());
}

double DateOperand(const Variant& v) {
  bool isPoint = false;
  return DateOperand(v, isPoint);
}

int Sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
int Sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

int CompareBytes(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  // memcmp compares the bytes as unsigned and may return any non-zero number, so the next line
  // reduces it to -1 or 1.
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  // When one text begins with the other the shorter one orders first: "ab" comes before "abc".
  return Sign(static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()));
}

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
}

// An integer result stays 32-bit unless an operand was 64-bit or it does not fit.
Variant IntegerResult(int64_t value, bool wide) {
  // 2147483647 + 1 does not fit and becomes the Int64 2147483648; the same sum of smaller numbers
  // stays an Integer.
  if (wide || !FitsInt32(value)) return Variant(value);
  return Variant(static_cast<int32_t>(value));
}

bool AnyInt64(const Variant& l, const Variant& r) {
  // Only varInt64 widens the result. A LongWord does not: LongWord 5 plus 1 gives a 32-bit Integer
  // 6.
  return l.VarType() == varInt64 || r.VarType() == varInt64;
}

// ---- arithmetic ----

enum class ArithOp { Add, Subtract, Multiply };

// Overflow and invalid results of finite operands raise the platform's
// floating-point errors instead of spreading INF and NAN.
[[noreturn]] void FloatError(double result) {
  if (std::isnan(result)) throw EInvalidOp("Invalid floating point operation");
  throw EOverflow("Floating point overflow");
}

inline double CheckedFloat(double result, double l, double r) {
  // INF or NaN that was already an operand passes through. Only finite operands with a non-finite
  // result raise, as 1e308 * 10 does.
  if (!std::isfinite(result) && std::isfinite(l) && std::isfinite(r)) FloatError(result);
  return result;
}

double FloatOp(ArithOp op, double l, double r) {
  switch (op) {
    case ArithOp::Add: return CheckedFloat(l + r, l, r);
    case ArithOp::Subtract: return CheckedFloat(l - r, l, r);
    case ArithOp::Multiply: return CheckedFloat(l * r, l, r);
  }
  return 0;
}

// Exact operands stay exact: + and - at the larger scale, * at the sum of
// the scales, as long as the digits fit 64 bits, whatever the scale (past
// MaxExactScale rounded half away from zero to it). A result whose digits
// do not fit is computed again in floating point.
Variant ScaledOp(ArithOp op, const Variant& l, const Variant& r) {
  // Integers and Booleans take part with scale 0, and True has the unscaled value -1.
  const int ls = l.Scale(), rs = r.Scale();
  const int64_t a = l.Unscaled(), b = r.Unscaled();
  int64_t result = 0, x = 0, y = 0;
  const int scale = std::max(ls, rs);
  if (op == ArithOp::Multiply) {
    // 1.5 * 0.25 is 15 at scale 1 times 25 at scale 2, giving 375 at scale 3, which is 0.375.
    if (!__builtin_mul_overflow(a, b, &result)) return ProductValue(result, ls + rs);
  } else if (Rescale(a, ls, scale, x) && Rescale(b, rs, scale, y) &&
             !(op == ArithOp::Add ? __builtin_add_overflow(x, y, &result) : __builtin_sub_overflow(x, y, &result))) {
    // 1.5 + 0.25 first becomes 150 and 25 at scale 2, then 175 at scale 2, which is 1.75.
    return Variant::Scaled(result, scale);
  }
  return Variant(FloatOp(op, l.AsDouble(), r.AsDouble()));
}

// Integers stay 32-bit unless an operand is 64-bit or the result needs 64
// bits, as the server's integer arithmetic does; a result past 64 bits is
// computed again in floating point.
Variant IntegerOp(ArithOp op, const Variant& l, const Variant& r) {
  // Booleans arrive as 0 and -1, so True + True is -2.
  int64_t a = l.AsInt64(), b = r.AsInt64(), result = 0;
  bool overflow = false;
  switch (op) {
    case ArithOp::Add: overflow = __builtin_add_overflow(a, b, &result); break;
    case ArithOp::Subtract: overflow = __builtin_sub_overflow(a, b, &result); break;
    case ArithOp::Multiply: overflow = __builtin_mul_overflow(a, b, &result); break;
  }
  // Works from the operands again, as the wrapped result is of no use: 9223372036854775807 + 1
  // becomes a Double near 9.22e18.
  if (overflow) return FloatOp(op, static_cast<double>(a), static_cast<double>(b));
  return IntegerResult(result, AnyInt64(l, r));
}

// A point in time moved by days is again a point; two points give the days
// between them.
Variant DateArithmetic(ArithOp op, const Variant& l, const Variant& r) {
  bool lPoint = false, rPoint = false;
  const double x = DateOperand(l, lPoint), y = DateOperand(r, rPoint);
  const double result = FloatOp(op, x, y);
  // Only a result that is itself a point goes back from the line of days. Take 1899-12-29 06:00,
  // stored as -1.25, plus half a day: the instant -0.75 becomes -0.25, stored as -1.75, which is
  // 18:00 of the same day. Adding to the stored number would give -0.75, 18:00 a day later.
  if (op != ArithOp::Multiply && lPoint != rPoint) return Variant::FromDateTime(InstantToDateTime(result));
  // A difference of two points is a bare count of days, yet its type code is still varDate.
  return Variant::FromDateTime(result);
}

// Integers and doubles, the common operands of block code, which need none
// of the other classes' rules.
bool IsIntegerOrDouble(const Variant& v) {
  return v.VarType() == varInteger || v.VarType() == varInt64 || v.VarType() == varDouble;
}
bool IsWholeNumber(const Variant& v) { return v.VarType() == varInteger || v.VarType() == varInt64; }

Variant Arithmetic(ArithOp op, const Variant& l, const Variant& r) {
  // Neither NULL, unassigned values nor arrays match here, so the shortcut needs no operand
  // checks. It gives the same results as the longer path below.
  if (IsIntegerOrDouble(l) && IsIntegerOrDouble(r)) {
    if (IsWholeNumber(l) && IsWholeNumber(r)) return IntegerOp(op, l, r);
    return Variant(FloatOp(op, l.AsDouble(), r.AsDouble()));
  }
  CheckOperand(l);
  CheckOperand(r);
  if (l.IsNull() || r.IsNull()) return Variant::Null();
  Kind a = KindOf(l), b = KindOf(r);
  // Only + joins texts: "2" + "3" is "23", while "2" * "3" falls through to floating point and
  // gives 6.
  if (a == Kind::String && b == Kind::String && op == ArithOp::Add) return Variant(l.AsString() + r.AsString());
  // Must come before the numeric rules, since the other operand may be an integer, a currency or a
  // text.
  if (a == Kind::Date || b == Kind::Date) return DateArithmetic(op, l, r);
  // Integers are also exact numbers, so they are taken out first; ScaledOp would turn their result
  // into a currency of scale 0.
  if (IsIntegerLike(a) && IsIntegerLike(b)) return IntegerOp(op, l, r);
  if (IsExact(a) && IsExact(b)) return ScaledOp(op, l, r);
  return Variant(FloatOp(op, l.AsDouble(), r.AsDouble()));
}

// ---- logic ----

enum class LogicOp { And, Or };

Variant Bitwise(LogicOp op, const Variant& l, const Variant& r) {
  // Both sides become integers first, so a float is rounded (6.4 counts as 6) and a text must read
  // as a number.
  int64_t a = l.AsInt64(), b = r.AsInt64();
  return IntegerResult(op == LogicOp::And ? (a & b) : (a | b), AnyInt64(l, r));
}

Variant Logic(LogicOp op, const Variant& l, const Variant& r) {
  CheckOperand(l);
  CheckOperand(r);
  // NULL wins even where the other side would settle the result: False and NULL give NULL.
  if (l.IsNull() || r.IsNull()) return Variant::Null();
  // Both sides must be Boolean or text. A number beside a Boolean goes bitwise, where True is -1
  // with all bits set: 6 and True gives 6, 6 or True gives -1.
  if (IsBooleanLike(KindOf(l)) && IsBooleanLike(KindOf(r))) {
    // Both sides are converted before they are combined, so an unreadable text raises even beside
    // a False.
    bool a = l.AsBoolean(), b = r.AsBoolean();
    return Variant(op == LogicOp::And ? (a && b) : (a || b));
  }
  return Bitwise(op, l, r);
}

// ---- comparison ----

// a x 10^shift against b: b's whole units of 10^shift first, then what
// is left of b, so that no side is ever scaled up.
int CompareShifted(int64_t a, int shift, int64_t b) {
  // To compare 1.5 with 1.507, a is 15, shift is 2 and b is 1507: units is 15, equal to a, and the
  // rest of 7 makes a the smaller. Past a shift of 18 the power exceeds any 64-bit b, so b has no
  // whole units.
  const int64_t units = shift > 18 ? 0 : b / PowerOf10(shift);
  if (a != units) return a < units ? -1 : 1;
  // The remainder has the sign of b, so it settles equal units for negative numbers too: -1.00
  // against -1.50 leaves -50, and a is the greater.
  const int64_t rest = shift > 18 ? b : b % PowerOf10(shift);
  return rest > 0 ? -1 : (rest < 0 ? 1 : 0);
}

// Exactly, whatever the scales.
int CompareScaled(const Variant& l, const Variant& r) {
  const int shift = r.Scale() - l.Scale();
  if (shift >= 0) return CompareShifted(l.Unscaled(), shift, r.Unscaled());
  // The side with fewer decimals has to come first, so the operands swap and the sign of the
  // answer turns round.
  return -CompareShifted(r.Unscaled(), -shift, l.Unscaled());
}

int CompareNumbers(const Variant& l, const Variant& r) {
  Kind a = KindOf(l), b = KindOf(r);
  // A Boolean counts here as 0 or -1, so True equals the integer -1.
  if (IsIntegerLike(a) && IsIntegerLike(b)) return Sign(l.AsInt64(), r.AsInt64());
  if (IsExact(a) && IsExact(b)) return CompareScaled(l, r);
  // An integer with a text that reads as an integer compares exactly.
  int64_t text = 0;
  // As doubles, 9007199254740993 and the text "9007199254740992" would be equal; as integers they
  // differ.
  if (a == Kind::Integer && b == Kind::String && TryStrToInt64(r.AsString(), text)) return Sign(l.AsInt64(), text);
  if (a == Kind::String && b == Kind::Integer && TryStrToInt64(l.AsString(), text)) return Sign(text, r.AsInt64());
  if (a == Kind::Date || b == Kind::Date) return Sign(DateOperand(l), DateOperand(r));
  return Sign(l.AsDouble(), r.AsDouble());
}

int Compare(const Variant& l, const Variant& r, bool currencyExact) {
  if (IsIntegerOrDouble(l) && IsIntegerOrDouble(r)) {
    if (IsWholeNumber(l) && IsWholeNumber(r)) return Sign(l.AsInt64(), r.AsInt64());
    return Sign(l.AsDouble(), r.AsDouble());
  }
  CheckOperand(l);
  CheckOperand(r);
  // NULL counts as 0 and any other value as 1, which makes two NULLs equal and puts NULL before
  // the rest.
  if (l.IsNull() || r.IsNull()) return Sign(int64_t{!l.IsNull()}, int64_t{!r.IsNull()});
  Kind a = KindOf(l), b = KindOf(r);
  // Has to stay ahead of the Boolean rule, which also accepts two texts and would fail on those
  // that read neither as a Boolean nor as a number.
  if (a == Kind::String && b == Kind::String) return CompareBytes(l.AsString(), r.AsString());
  // The bool is widened directly to 0 or 1, so False comes first; through AsInt64 True would be -1
  // and order before it.
  if (IsBooleanLike(a) && IsBooleanLike(b)) return Sign(int64_t{l.AsBoolean()}, int64_t{r.AsBoolean()});
  // Applies to a currency beside a float or a text. Currency 0.1 against the Single 0.1 is equal
  // here, while as doubles the Single is slightly larger. Scales above 4 are left out because
  // AsCurrency would round them. A float or text that does not fit a currency raises.
  if (currencyExact && (a == Kind::Currency || b == Kind::Currency) && a != Kind::Date && b != Kind::Date &&
      !(IsExact(a) && IsExact(b)) && l.Scale() <= 4 && r.Scale() <= 4) {
    return Sign(l.AsCurrency().Value, r.AsCurrency().Value);
  }
  return CompareNumbers(l, r);
}

const char* TypeName(uint16_t type) {
  switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varBoolean: return "Boolean";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    // Arrays report varArray | varVariant, which has no case above.
    default: return "Array";
  }
}

}  // namespace

// ---- construction ----

struct Variant::ArrayData {
  // The element at Items[i] has the index Low + i.
  int32_t Low = 0;
  std::vector<Variant> Items;
};

void Variant::CopyFrom(const Variant& other) {
  // The constructor has already set type_, but no union member lives yet, hence the placement new
  // rather than an assignment. Array elements are copied one by one, nested arrays included, while
  // strings inside them go on sharing their text.
  if (type_ == varString)
    new (&string_) std::shared_ptr<std::string>(other.string_);
  else
    array_ = other.array_ ? new ArrayData(*other.array_) : nullptr;
}

// The moved-from value keeps its type without text or elements.
void Variant::MoveFrom(Variant& other) noexcept {
  if (type_ == varString) {
    new (&string_) std::shared_ptr<std::string>(std::move(other.string_));
  } else {
    // Ownership passes over; if other kept the pointer, both destructors would delete the same
    // array.
    array_ = other.array_;
    other.array_ = nullptr;
  }
}

// other may live inside this value (an element of its array), so it moves
// out before this value lets go of what it holds.
void Variant::Assign(Variant&& other) noexcept {
  Variant taken(std::move(other));
  // Plain values have nothing to release, and Release would take their bytes for an array pointer.
  if (!IsPlain()) Release();
  // Must be set before MoveFrom, which reads type_ to choose the union member. taken keeps its own
  // type, and its destructor then finds an empty pointer.
  type_ = taken.type_;
  scale_ = taken.scale_;
  if (taken.IsPlain())
    int_ = taken.int_;
  else
    MoveFrom(taken);
}

void Variant::Release() noexcept {
  if (type_ == varString)
    string_.~shared_ptr();
  else
    delete array_;
  // Leaves a valid unassigned value, so that a later destructor or assignment does not release the
  // same data twice.
  type_ = varEmpty;
  int_ = 0;
}

Variant Variant::Scaled(int64_t unscaled, int scale) {
  if (scale < 0 || scale > MaxExactScale) InvalidCast();
  // The Currency constructor sets scale 4, which the next line replaces: Scaled(12345, 2) is
  // 123.45.
  Variant v(Currency{unscaled});
  v.scale_ = static_cast<uint8_t>(scale);
  return v;
}

Variant Variant::SharedText(std::shared_ptr<std::string> text) {
  Variant v;
  // A null pointer becomes a new empty text. The type code changes only afterwards, so if the
  // allocation throws, v is still plain and its destructor leaves string_ alone.
  new (&v.string_) std::shared_ptr<std::string>(text ? std::move(text) : std::make_shared<std::string>());
  v.type_ = varString;
  return v;
}

void Variant::AppendText(std::string_view text) {
  if (!IsString()) InvalidOp();
  // With a single holder nobody else can see the change, so the text grows in place.
  if (string_ && string_.use_count() == 1) {
    string_->append(text);
    return;
  }
  // Other holders keep the old text unchanged. A moved-from string also comes this way and starts
  // from an empty text.
  std::string joined;
  joined.reserve(Text().size() + text.size());
  joined.append(Text()).append(text);
  string_ = std::make_shared<std::string>(std::move(joined));
}

namespace {
// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
const std::string kNoText;
}  // namespace

// Returns a reference, which for a string is good only as long as its shared text lives and stays
// unchanged.
const std::string& Variant::Text() const {
  return IsString() && string_ ? *string_ : kNoText;
}

bool Variant::IsInteger() const {
  switch (type_) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: return true;
    default: return false;
  }
}

// ---- conversions ----

std::string Variant::AsString() const {
  switch (KindOf(*this)) {
    case Kind::Empty: return {};
    case Kind::Boolean: return int_ ? "True" : "False";
    case Kind::Integer: return IntToStr(int_);
    case Kind::Float:
      // Whole numbers below 15 digits read the same either way; integer text is quicker.
      if (type_ == varDouble && double_ == std::trunc(double_) && std::fabs(double_) < 1e15 && double_ != 0)
        return IntToStr(static_cast<int64_t>(double_));
      // A Single is stored widened to a double; seven digits make it read 0.1 instead of showing
      // the digits the widening brings in.
      return type_ == varSingle ? FloatToStrF(double_, ffGeneral, 7, 0) : FloatToStr(double_);
    case Kind::Currency: return ScaledToStr(int_, scale_);
    case Kind::Date: return DateTimeToStr(double_);
    case Kind::String: return Text();
    case Kind::Null:
    case Kind::Array: break;
  }
  InvalidCast();
}

int64_t Variant::ToInt64() const {
  switch (KindOf(*this)) {
    case Kind::Empty: return 0;
    // True is -1, all bits set, which is what the bitwise operators rely on.
    case Kind::Boolean: return int_ ? -1 : 0;
    case Kind::Integer: return int_;
    case Kind::Float:
    case Kind::Date: return RoundToInt64(double_);
    case Kind::Currency: return ScaledToInt64(int_, scale_);
    case Kind::String: return StringToInt64(Text());
    case Kind::Null:
    case Kind::Array: break;
  }
  InvalidCast();
}

int32_t Variant::AsInteger() const {
  int64_t value = AsInt64();
  // Values outside 32 bits raise instead of losing their high bits: 2147483648 is a conversion
  // error.
  if (!FitsInt32(value)) InvalidCast();
  return static_cast<int32_t>(value);
}

double Variant::ToDouble() const {
  switch (KindOf(*this)) {
    case Kind::Empty: return 0;
    case Kind::Boolean: return int_ ? -1 : 0;
    case Kind::Integer: return static_cast<double>(int_);
    case Kind::Float:
    case Kind::Date: return double_;
    case Kind::Currency: return ScaledToDouble(int_, scale_);
    case Kind::String: return StringToDouble(Text());
    case Kind::Null:
    case Kind::Array: break;
  }
  InvalidCast();
}

bool Variant::AsBoolean() const {
  switch (KindOf(*this)) {
    case Kind::Empty: return false;
    case Kind::Boolean:
    case Kind::Integer:
    // The unscaled number is zero exactly when the value is, whatever the scale, so 0.01 is True
    // without any conversion.
    case Kind::Currency: return int_ != 0;
    case Kind::Float:
    // No rounding takes place: 0.4 is True, although as an integer it is 0.
    case Kind::Date: return double_ != 0;
    case Kind::String: return StringToBoolean(Text());
    case Kind::Null:
    case Kind::Array: break;
  }
  InvalidCast();
}

TDateTime Variant::AsDateTime() const {
  // Text is tried as a date before it is tried as a number, the reverse of the order DateOperand
  // uses.
  if (type_ == varString) return StringToDateTime(Text());
  return AsDouble();
}

Currency Variant::AsCurrency() const {
  Currency result;
  switch (KindOf(*this)) {
    case Kind::Empty: return result;
    case Kind::Currency:
      // Brings the digits to four decimals: 1.25 at scale 2 goes from 125 to 12500. Digits that no
      // longer fit 64 bits raise.
      if (!Rescale(int_, scale_, 4, result.Value)) InvalidCast();
      return result;
    case Kind::Boolean:
    case Kind::Integer:
      // Scaling up costs four digits, so whole numbers beyond about 922 trillion do not fit and
      // raise.
      if (__builtin_mul_overflow(AsInt64(), CurrencyScale, &result.Value)) InvalidCast();
      return result;
    case Kind::Float:
    case Kind::Date:
      if (!TryFloatToCurr(double_, result)) InvalidCast();
      return result;
    case Kind::String:
      if (!TryStrToCurr(Text(), result)) InvalidCast();
      return result;
    case Kind::Null:
    case Kind::Array: break;
  }
  InvalidCast();
}

std::string VarToStr(const Variant& v) {
  // Only NULL needs a case of its own: AsString already gives "" for an unassigned value, and
  // arrays still raise.
  if (v.IsNull()) return {};
  return v.AsString();
}

Variant VarAsType(const Variant& v, uint16_t varType) {
  // A currency of other than four decimals becomes the class library's.
  const bool otherCurrency = v.IsCurrency() && v.Scale() != 4;
  // Comes before the NULL and array check, so either may be asked for its own type code and is
  // returned as it is.
  if ((varType == v.VarType() && !otherCurrency) || varType == varVariant) return v;
  if (varType == varEmpty) return Variant();
  if (varType == varNull) return Variant::Null();
  if (v.IsNull() || v.IsArray()) InvalidCast();
  switch (varType) {
    case varSmallint: return Variant(static_cast<int16_t>(v.AsInteger()));
    case varShortInt: return Variant(static_cast<int8_t>(v.AsInteger()));
    case varByte: return Variant(static_cast<uint8_t>(v.AsInteger()));
    case varWord: return Variant(static_cast<uint16_t>(v.AsInteger()));
    // Goes through 64 bits because AsInteger would refuse the upper half of the range, such as
    // 4294967295. The low 32 bits are kept, so -1 becomes 4294967295.
    case varLongWord: return Variant(static_cast<uint32_t>(v.AsInt64()));
    case varInteger: return Variant(v.AsInteger());
    case varInt64: return Variant(v.AsInt64());
    case varSingle: return Variant(static_cast<float>(v.AsDouble()));
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant(v.AsCurrency());
    case varDate: return Variant::FromDateTime(v.AsDateTime());
    case varBoolean: return Variant(v.AsBoolean());
    case varString:
    // The result is an ordinary varString; no value of type varOleStr is made.
    case varOleStr: return Variant(v.AsString());
    default: InvalidCast();
  }
}

Variant VarAsText(const Variant& v, int maxLength) {
  std::string text = v.AsString();
  text.resize(CharacterPrefix(text, maxLength));
  return Variant(std::move(text));
}

// ---- arrays ----

Variant VarArrayCreate(int32_t low, int32_t high) {
  // Counted in 64 bits, since the full range of 32-bit bounds holds 4294967296 elements.
  int64_t count = int64_t{high} - low + 1;
  if (count < 0) throw EVariantError(SVarArrayCreate);
  Variant v;
  try {
    auto data = std::make_unique<Variant::ArrayData>();
    data->Low = low;
    data->Items.resize(static_cast<size_t>(count));
    // Ownership leaves the unique_ptr only once the elements exist, so a failed resize frees the
    // data.
    v.array_ = data.release();
  } catch (const std::bad_alloc&) {
    throw EVariantError(SVarArrayCreate);
  } catch (const std::length_error&) {
    throw EVariantError(SVarArrayCreate);
  }
  // Set last: until now v counts as plain, so an exception on the way destroys it without touching
  // an array.
  v.type_ = varArray | varVariant;
  return v;
}

Variant VarArrayOf(const std::vector<Variant>& items) {
  // An empty list gives the bounds 0 and -1, which make an empty array.
  Variant v = VarArrayCreate(0, static_cast<int32_t>(items.size()) - 1);
  for (size_t i = 0; i < items.size(); ++i) v.SetElement(static_cast<int32_t>(i), items[i]);
  return v;
}

const Variant::ArrayData& Variant::Array() const {
  // A moved-from array keeps its type code but has no elements, and raises as well.
  if (!IsArray() || !array_) throw EVariantError(SVarNotArray);
  return *array_;
}

size_t Variant::Slot(int32_t index) const {
  const ArrayData& a = Array();
  // Subtracts in 64 bits because an index and a low bound far apart would overflow 32. With Low 5,
  // index 7 is slot 2.
  int64_t slot = int64_t{index} - a.Low;
  if (slot < 0 || slot >= static_cast<int64_t>(a.Items.size())) throw EVariantError(SVarArrayBounds);
  return static_cast<size_t>(slot);
}

const Variant& Variant::GetElement(int32_t index) const {
  size_t slot = Slot(index);
  // The reference points into the array and ends with the element, for instance when the array is
  // assigned to or destroyed.
  return array_->Items[slot];
}

void Variant::SetElement(int32_t index, Variant value) {
  size_t slot = Slot(index);
  // value is a separate object by now, so a copy of another element, or of the whole array, can be
  // stored in the array itself.
  array_->Items[slot] = std::move(value);
}

int32_t VarArrayLowBound(const Variant& value, int dim) {
  const Variant::ArrayData& a = value.Array();
  // Checked after Array(), so a value that is no array reports that first, whatever dim is.
  if (dim != 1) throw EVariantError(SVarArrayBounds);
  return a.Low;
}

int32_t VarArrayHighBound(const Variant& value, int dim) {
  const Variant::ArrayData& a = value.Array();
  if (dim != 1) throw EVariantError(SVarArrayBounds);
  // An empty array gives Low - 1, so a loop from the low to the high bound does not run.
  return static_cast<int32_t>(a.Low + static_cast<int64_t>(a.Items.size()) - 1);
}

// ---- operators ----

Variant operator+(const Variant& l, const Variant& r) { return Arithmetic(ArithOp::Add, l, r); }
Variant operator-(const Variant& l, const Variant& r) { return Arithmetic(ArithOp::Subtract, l, r); }
Variant operator*(const Variant& l, const Variant& r) { return Arithmetic(ArithOp::Multiply, l, r); }
// As a product with -1 it follows the rules of *: NULL stays NULL, a currency keeps its scale, a
// text gives a Double, and negating the Integer -2147483648 gives an Int64.
Variant operator-(const Variant& r) { return Arithmetic(ArithOp::Multiply, Variant(-1), r); }

Variant operator/(const Variant& l, const Variant& r) {
  CheckOperand(l);
  CheckOperand(r);
  if (l.IsNull() || r.IsNull()) return Variant::Null();
  // Exact operands are turned into doubles too, so 7 / 2 is 3.5 and 6 / 2 is the Double 3.
  double a = l.AsDouble(), b = r.AsDouble();
  // Zero divisors are caught before dividing, since a floating division would quietly give INF or
  // NAN.
  if (b == 0) {
    if (a == 0 || std::isnan(a)) throw EInvalidOp("Invalid floating point operation");
    throw EZeroDivide("Floating point division by zero");
  }
  return Variant(CheckedFloat(a / b, a, b));
}

Variant VarConcat(const Variant& l, const Variant& r) {
  CheckOperand(l);
  CheckOperand(r);
  if (l.IsNull() || r.IsNull()) return Variant::Null();
  // Joins the texts whatever the types, unlike +: 1 and 2 give "12".
  return Variant(l.AsString() + r.AsString());
}

Variant VarAnd(const Variant& l, const Variant& r) { return Logic(LogicOp::And, l, r); }
Variant VarOr(const Variant& l, const Variant& r) { return Logic(LogicOp::Or, l, r); }

Variant VarNot(const Variant& r) {
  CheckOperand(r);
  if (r.IsNull()) return Variant::Null();
  if (IsBooleanLike(KindOf(r))) return Variant(!r.AsBoolean());
  // Numbers flip their bits, so not 5 is -6; a float is rounded to an integer first.
  return IntegerResult(~r.AsInt64(), r.VarType() == varInt64);
}

int VarCompare(const Variant& l, const Variant& r) { return Compare(l, r, false); }
int CompareValues(const Variant& l, const Variant& r) { return Compare(l, r, true); }

std::ostream& operator<<(std::ostream& out, const Variant& v) {
  out << TypeName(v.VarType());
  if (v.IsArray()) {
    out << '[' << VarArrayLowBound(v) << ".." << VarArrayHighBound(v) << "](";
    for (int32_t i = VarArrayLowBound(v); i <= VarArrayHighBound(v); ++i) {
      // Elements print through this same operator, so nested arrays print in full. An empty array
      // with low bound 0 prints as Array[0..-1]().
      out << (i == VarArrayLowBound(v) ? "" : ", ") << v.GetElement(i);
    }
    return out << ')';
  }
  // Only scales other than the usual four decimals are shown, which tells apart currencies whose
  // text alone might look the same.
  if (v.IsCurrency() && v.Scale() != 4) out << '(' << v.Scale() << ')';
  if (v.IsEmpty() || v.IsNull()) return out;
  return out << ' ' << (v.IsString() ? '"' + v.AsString() + '"' : v.AsString());
}

}  // namespace quaver
