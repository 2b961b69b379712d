// Variant: the one dynamically typed value of the system. It holds nothing
// (unassigned, distinct from NULL), NULL, a Boolean, an integer of the class
// library's widths, a floating value, a currency, a date-and-time, a
// binary-safe string or a one-dimensional array with a low bound. A
// currency is an exact scaled integer: the class library's four decimals,
// the 0 to 18 decimals of a NUMERIC/DECIMAL value, or the more decimals of
// a product of such values. Values
// convert to each other on demand; failures raise EVariantError with the
// class library's messages.
#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"

namespace quaver {

// The class library's type codes, as VarType reports them.
enum : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varString = 0x0100,
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
};

inline constexpr const char* SInvalidVarCast = "Invalid variant type conversion";
inline constexpr const char* SInvalidVarOp = "Invalid variant operation";
inline constexpr const char* SVarNotArray = "Variant is not an array";
inline constexpr const char* SVarArrayBounds = "Variant or safe array index out of bounds";
inline constexpr const char* SVarArrayCreate = "Error creating variant or safe array";

class Variant {
 public:
  Variant() : type_(varEmpty), int_(0) {}  // unassigned
  Variant(const Variant& other) : type_(other.type_), scale_(other.scale_) {
    if (other.IsPlain())
      int_ = other.int_;
    else
      CopyFrom(other);
  }
  Variant(Variant&& other) noexcept : type_(other.type_), scale_(other.scale_) {
    if (other.IsPlain())
      int_ = other.int_;
    else
      MoveFrom(other);
  }
  Variant& operator=(const Variant& other) {
    if (IsPlain() && other.IsPlain()) {
      type_ = other.type_;
      scale_ = other.scale_;
      int_ = other.int_;
    } else if (this != &other) {
      Assign(Variant(other));
    }
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept {
    if (IsPlain() && other.IsPlain()) {
      type_ = other.type_;
      scale_ = other.scale_;
      int_ = other.int_;
    } else if (this != &other) {
      Assign(std::move(other));
    }
    return *this;
  }
  ~Variant() {
    if (!IsPlain()) Release();
  }

  Variant(bool value) : type_(varBoolean), int_(value ? 1 : 0) {}
  Variant(signed char value) : type_(varShortInt), int_(value) {}
  Variant(unsigned char value) : type_(varByte), int_(value) {}
  Variant(short value) : type_(varSmallint), int_(value) {}
  Variant(unsigned short value) : type_(varWord), int_(value) {}
  Variant(int value) : type_(varInteger), int_(value) {}
  Variant(unsigned value) : type_(varLongWord), int_(value) {}
  Variant(long value) : type_(varInt64), int_(value) {}
  Variant(long long value) : type_(varInt64), int_(value) {}
  Variant(float value) : type_(varSingle), double_(value) {}
  Variant(double value) : type_(varDouble), double_(value) {}
  Variant(Currency value) : type_(varCurrency), scale_(4), int_(value.Value) {}
  Variant(const char* value) : Variant(std::string(value ? value : "")) {}
  Variant(std::string value) : type_(varString), string_(std::make_shared<std::string>(std::move(value))) {}
  Variant(std::string_view value) : Variant(std::string(value)) {}
  Variant(char* value) : Variant(static_cast<const char*>(value)) {}
  // A char, an unsigned 64-bit number or another pointer does not say what
  // it means: the caller converts it first.
  Variant(char) = delete;
  template <class T>
  Variant(T*) = delete;

  static Variant Null() {
    Variant v;
    v.type_ = varNull;
    return v;
  }
  // The exact number unscaled / 10^scale, a currency of `scale` (0 to
  // MaxExactScale) decimals; other scales raise "Invalid variant type
  // conversion".
  static Variant Scaled(int64_t unscaled, int scale);
  static Variant FromDateTime(TDateTime value) {
    Variant v(value);
    v.type_ = varDate;
    return v;
  }
  // A string value that shares text with its holder instead of copying it.
  // The holder changes the text only while nothing else holds it
  // (use_count() is 1), and makes itself a copy otherwise.
  static Variant SharedText(std::shared_ptr<std::string> text);

  // The type code; arrays report varArray | varVariant.
  uint16_t VarType() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsArray() const { return (type_ & varArray) != 0; }
  bool IsString() const { return type_ == varString; }
  bool IsBoolean() const { return type_ == varBoolean; }
  bool IsDate() const { return type_ == varDate; }
  bool IsCurrency() const { return type_ == varCurrency; }
  bool IsInteger() const;  // any of the integer widths
  bool IsFloat() const { return type_ == varSingle || type_ == varDouble; }
  // A currency's decimals and its value times 10^Scale(); 0 and the
  // integer value for integers.
  int Scale() const { return type_ == varCurrency ? scale_ : 0; }
  int64_t Unscaled() const { return type_ == varCurrency ? int_ : AsInt64(); }

  // Conversions. NULL, arrays and text that does not read as the wanted
  // type raise EVariantError "Invalid variant type conversion"; an
  // unassigned value gives 0, "" or False. Floating values become integers
  // by rounding halves to the even neighbour; values outside the target's
  // range are a conversion error. Text goes through FormatSettings.
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const { return type_ == varInteger || type_ == varInt64 ? int_ : ToInt64(); }
  double AsDouble() const {
    if (type_ == varDouble) return double_;
    return type_ == varInteger ? static_cast<double>(int_) : ToDouble();
  }
  bool AsBoolean() const;  // numbers: non-zero; text: True/False or a number
  TDateTime AsDateTime() const;  // text: a date and time, else a number
  Currency AsCurrency() const;  // a finer currency rounds half away from zero

  // Array elements by their own index (between the low and high bound);
  // other indexes raise "Variant or safe array index out of bounds", a
  // value that is no array "Variant is not an array".
  const Variant& GetElement(int32_t index) const;
  void SetElement(int32_t index, Variant value);

  // Appends text to a string value (other values raise "Invalid variant
  // operation"). The text grows in place while no other value shares it,
  // so appending piece after piece takes amortised constant time.
  void AppendText(std::string_view text);

 private:
  struct ArrayData;
  friend Variant VarArrayCreate(int32_t low, int32_t high);
  friend int32_t VarArrayLowBound(const Variant& value, int dim);
  friend int32_t VarArrayHighBound(const Variant& value, int dim);

  // Plain values hold everything in their eight bytes: copying them copies
  // the bytes. Strings hold their shared text, arrays their own elements
  // (copies are deep, as variant arrays are values).
  bool IsPlain() const { return type_ != varString && !IsArray(); }
  int64_t ToInt64() const;
  double ToDouble() const;
  void CopyFrom(const Variant& other);
  void MoveFrom(Variant& other) noexcept;
  void Assign(Variant&& other) noexcept;
  void Release() noexcept;

  const ArrayData& Array() const;
  size_t Slot(int32_t index) const;
  const std::string& Text() const;

  uint16_t type_;
  uint8_t scale_ = 0;  // decimals of a currency
  union {
    int64_t int_;      // integers, Booleans (0/1), currency (x 10^scale_)
    double double_;    // single, double, date
    ArrayData* array_;  // none after a move
    // Shared, as text values never change while shared: copying a value
    // copies no text. None after a move.
    std::shared_ptr<std::string> string_;
  };
};

inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
inline uint16_t VarType(const Variant& v) { return v.VarType(); }

// The text of a value with NULL and unassigned as "" (the class library's
// VarToStr); use AsString where NULL must fail.
std::string VarToStr(const Variant& v);

// The value converted to the given type code. Narrow integer types keep the
// low bits of the 32-bit integer value (70000 as varSmallint is 4464); text
// becomes a date with the date-and-time text conversion. NULL stays NULL
// only for varNull; otherwise it is a conversion error.
Variant VarAsType(const Variant& v, uint16_t varType);
// The text of the value cut to at most maxLength characters (CHAR(n)
// columns): of valid UTF-8 text whole characters, of other text bytes.
Variant VarAsText(const Variant& v, int maxLength);

// Arrays: elements are unassigned when created; high may be low - 1 (an
// empty array). Bounds of a value that is no array raise "Variant is not an
// array"; only dimension 1 exists.
Variant VarArrayCreate(int32_t low, int32_t high);
Variant VarArrayOf(const std::vector<Variant>& items);  // bounds 0 .. n-1
int32_t VarArrayLowBound(const Variant& value, int dim = 1);
int32_t VarArrayHighBound(const Variant& value, int dim = 1);

// Arithmetic of the block language's evaluator. NULL in gives NULL out; an
// unassigned or array operand raises "Invalid variant operation". Integer
// with integer stays integer, 64-bit where the result needs it (continued in
// floating point past 64 bits);
// exact numbers (integers, currency) stay exact: + and - keep the larger
// scale, * the sum of the scales, and a result past 18 digits continues in
// floating point; any number with a float is float; a date wins over
// everything (a text beside a date reads as a number when it is one, else
// as a date; a point in time moved by days is a point again, also before
// 1899-12-30); a string with a number reads the string as a float; string +
// string concatenates, string - or * string works on the numbers.
Variant operator+(const Variant& l, const Variant& r);
Variant operator-(const Variant& l, const Variant& r);
Variant operator*(const Variant& l, const Variant& r);
// Always a floating division; x / 0 raises EZeroDivide, 0 / 0 EInvalidOp.
Variant operator/(const Variant& l, const Variant& r);
Variant operator-(const Variant& r);
// The texts of both sides joined; NULL when either side is NULL.
Variant VarConcat(const Variant& l, const Variant& r);

// Logic: Booleans, and a Boolean or a string with a string, give the logical
// result; numbers combine bitwise as integers (True is -1); NULL gives NULL.
Variant VarAnd(const Variant& l, const Variant& r);
Variant VarOr(const Variant& l, const Variant& r);
Variant VarNot(const Variant& r);

// Comparison of the evaluator's operators: -1, 0 or 1. NULL equals NULL and
// orders before every other value; strings compare byte by byte with case;
// a string with a number compares as numbers, a string or a Boolean with a
// Boolean as Booleans (False first); integers and currency with integers
// or currency compare exactly; other numbers (dates too) as floating
// values. An unassigned or array operand raises "Invalid variant operation".
int VarCompare(const Variant& l, const Variant& r);
// The value comparison of the built-ins: as VarCompare, but a currency of
// up to four decimals with anything but a date compares as currency, and
// an integer with a Boolean as integers.
int CompareValues(const Variant& l, const Variant& r);

// The evaluator's comparison operators (VarCompare).
inline bool operator==(const Variant& l, const Variant& r) { return VarCompare(l, r) == 0; }
inline std::weak_ordering operator<=>(const Variant& l, const Variant& r) {
  return VarCompare(l, r) <=> 0;
}

// For diagnostics and test output: the type code and the text.
std::ostream& operator<<(std::ostream& out, const Variant& v);

}  // namespace quaver
