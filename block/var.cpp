#include "block/var.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "block/block_error.h"
#include "block/evaluator.h"
#include "block/identifiers.h"
#include "block/server_text.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scaled_value.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

[[noreturn]] void IndexError(int32_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

inline void CheckIndex(int32_t index) {
  if (index < 0) IndexError(index);
}

bool IsNumericKey(const Variant& key) { return key.IsInteger() || key.IsFloat(); }

// A text key that reads as an integer is an index.
bool TextIndex(const Variant& key, int32_t& index) { return TryStrToInt(key.AsString(), index); }

// A scaled integer fits the storage of its declared type: 16, 32 or 64 bits.
bool FitsStorage(int64_t scaled, int32_t typeCode) {
  if (typeCode == tcSmallint) return scaled >= INT16_MIN && scaled <= INT16_MAX;
  if (typeCode == tcInteger) return scaled >= INT32_MIN && scaled <= INT32_MAX;
  return true;
}

// The integers of computed values, which the integer types take as they are.
bool IsWholeInteger(const Variant& v) { return v.VarType() == varInteger || v.VarType() == varInt64; }

// A DATE keeps the day of a value, a TIME the time of its day (before
// 1899-12-30 a TDateTime counts its day down and its time up), a TIMESTAMP
// both; text reads as the type's text.
Variant DateTimeValue(const Variant& value, int32_t typeCode) {
  if (typeCode == tcTime) {
    const TDateTime at = value.IsString() ? StrToTime(value.AsString()) : value.AsDateTime();
    return Variant::FromDateTime(std::fabs(at - std::trunc(at)));
  }
  const TDateTime at = value.IsString() ? StrToDateTime(value.AsString()) : value.AsDateTime();
  return Variant::FromDateTime(typeCode == tcDate ? std::trunc(at) : at);
}

// A FLOAT holds the nearest 32-bit float; a finite value past its range
// fails as the server's.
Variant SingleValue(double value) {
  const auto single = static_cast<float>(value);
  if (std::isinf(single) && std::isfinite(value)) NumericOutOfRange();
  return Variant(single);
}

}  // namespace

Variant DeclaredText(const Variant& value, int32_t declared, int32_t length) {
  switch (declared) {
    case tcDate: return Variant(ServerText(value, {.Dates = ftDate}));
    case tcTime: return Variant(ServerText(value, {.Dates = ftTime}));
    case tcFloat: return Variant(ServerText(value, {.Single = true}, length));
    case tcDouble: return Variant(ServerText(value, {}, length));
    case tcTimestamp:
    case tcBoolean: return Variant(ServerText(value));
    default: return value.IsCurrency() ? Variant(ServerText(value)) : value;
  }
}

void NumericOutOfRange() { throw EOverflow("arithmetic exception, numeric value is out of range"); }

void IntegerOverflow() {
  throw EOverflow(
      "Integer overflow.  The result of an integer operation caused the most significant bit of the result to carry.");
}

TVar::TVar() { SetValue(Variant::Null()); }

void TVar::SetName(const std::string& name, int32_t dialect) {
  const std::string prefix = name.substr(0, 4);
  SetListedName(prefix == "OLD." || prefix == "NEW." ? name : NormalizeIdent(name, dialect));
}

void TVar::SetTypeName(const std::string& name) { TypeName = UnquoteOrUpper(name); }

void TVar::SetValue(const Variant& value) {
  // While cell 0 holds the value, the value is all there is to set.
  if (firstIsValue_)
    value_ = value;
  else
    SetItemByIndex(0, value);
  Changed = true;
}

int32_t TVar::ItemCount() const { return std::max<int32_t>(1, RawItemCount()); }

Variant TVar::GetItemByIndex(int32_t index) const {
  CheckIndex(index);
  if (index >= RawItemCount()) return index == 0 ? value_ : Variant::Null();
  if (index == 0 && firstIsValue_) return value_;
  const std::optional<Variant>& cell = items_[static_cast<size_t>(index)];
  return cell ? *cell : Variant::Null();
}

void TVar::SetItemByIndex(int32_t index, const Variant& value) {
  CheckIndex(index);
  if (index >= RawItemCount()) items_.resize(static_cast<size_t>(index) + 1);
  if (index != 0) {
    items_[static_cast<size_t>(index)] = value;
    return;
  }
  items_[0].reset();
  value_ = value;
  firstIsValue_ = true;
}

// Cell 0 becomes a cell of its own before the cells move.
void TVar::SeparateFirst() {
  if (!firstIsValue_) return;
  items_[0] = value_;
  firstIsValue_ = false;
}

int32_t TVar::IndexOfKey(const std::string& key) const {
  for (const TItemKey& k : keys_)
    if (SameText(k.Key, key)) return k.Index;
  return -1;
}

Variant TVar::GetItem(const Variant& key) const {
  int32_t index = 0;
  if (IsNumericKey(key)) return GetItemByIndex(key.AsInteger());
  if (!key.IsString()) return Variant::Null();
  if (TextIndex(key, index)) return GetItemByIndex(index);
  index = IndexOfKey(key.AsString());
  return index < 0 ? Variant::Null() : GetItemByIndex(index);
}

void TVar::SetItem(const Variant& key, const Variant& value) {
  int32_t index = 0;
  if (IsNumericKey(key)) return SetItemByIndex(key.AsInteger(), value);
  if (!key.IsString()) return;
  if (TextIndex(key, index)) return SetItemByIndex(index, value);
  index = IndexOfKey(key.AsString());
  if (index >= 0) return SetItemByIndex(index, value);
  index = RawItemCount();
  SetItemByIndex(index, value);
  AddKey(key.AsString(), index);
}

void TVar::AddKey(const std::string& key, int32_t index) { keys_.push_back({key, index}); }

void TVar::AddNamedItem(const std::string& key, const Variant& value) {
  const int32_t index = ItemCount();
  SetItemByIndex(index, value);
  AddKey(key, index);
}

int32_t TVar::SetItemCount(const Variant& count) {
  int32_t n = 0;
  try {
    n = count.AsInteger();
  } catch (const Exception&) {
    return RawItemCount();
  }
  if (n < 0) return RawItemCount();
  std::erase_if(keys_, [n](const TItemKey& k) { return k.Index >= n; });
  if (items_.empty() || n == 0) firstIsValue_ = false;  // a new cell 0 is empty
  items_.resize(static_cast<size_t>(n));
  return RawItemCount();
}

void TVar::RotateItems(int32_t n) {
  if (items_.empty() || n == 0) return;
  // |n| single moves come down to one rotation by |n| modulo the count.
  const auto steps = static_cast<size_t>(std::llabs(static_cast<long long>(n)) % static_cast<long long>(items_.size()));
  SeparateFirst();
  if (n > 0)
    std::rotate(items_.begin(), items_.end() - static_cast<std::ptrdiff_t>(steps), items_.end());
  else
    std::rotate(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(steps), items_.end());
}

void TVar::Clear(bool keepValue) {
  items_.clear();
  firstIsValue_ = false;
  keys_.clear();
  if (!keepValue) SetValue(Variant::Null());
}

void TVar::InitValue(TBlockRuntime* block) {
  if (DefaultCode.Empty()) return;
  Variant result;
  const int32_t declared = EvaluateDeclared(nullptr, block, DefaultCode, result, IsExactType());
  SetValue(ConvertDefault(result, declared));
}

Variant TVar::ConvertDefault(const Variant& value, int32_t declared) const {
  if (value.IsNull()) return value;
  switch (TypeCode) {
    case tcSmallint:
    case tcInteger: return ExactValue(value);
    // MONEY and NMONEY without a scale leave their decimals to the server.
    case tcBigint: return Scale < 0 || (SubType != 4 && SubType != 5) ? ExactValue(value) : Variant(value.AsDouble());
    case tcFloat: return SingleValue(value.AsDouble());
    case tcDouble: return Variant(value.AsDouble());
    case tcDate:
    case tcTime:
    case tcTimestamp: return DateTimeValue(value, TypeCode);
    case tcChar:
    case tcVarchar: return VarAsText(DeclaredText(value, declared, Length), Length);
    case tcBlob: return Variant(DeclaredText(value, declared, Length).AsString());
    case tcEnum: return EnumValue(value);
    default: return value;
  }
}

bool TVar::IsScaledNumeric() const {
  return Scale < 0 && (TypeCode == tcSmallint || TypeCode == tcInteger || TypeCode == tcBigint);
}

// Every digit, as a column of the type keeps it; what its storage cannot
// hold fails as the server fails.
Variant TVar::ExactValue(const Variant& value) const {
  int64_t scaled = 0;
  if (Scale == 0 && IsWholeInteger(value))
    scaled = value.AsInt64();
  else if (!TryValueToScaledAsServer(value, -Scale, scaled))
    NumericOutOfRange();
  if (!FitsStorage(scaled, TypeCode)) NumericOutOfRange();
  if (Scale < 0) return ExactScaledValue(scaled, -Scale);
  if (TypeCode == tcSmallint) return Variant(static_cast<short>(scaled));
  if (TypeCode == tcInteger) return Variant(static_cast<int>(scaled));
  return Variant(static_cast<long long>(scaled));
}

Variant TVar::EnumValue(const Variant& value) const {
  const int32_t index = value.AsInteger();
  if (index < 0 || index >= EnumNames.Count())
    throw EVLMBlockError(Name + ": Index out of bounds - " + std::to_string(static_cast<uint32_t>(index)));
  return Variant(index);
}

void TVar::AssignValue(const Variant& value, int32_t declared) {
  // The common cases first: an integer into an integer type, a double into
  // a DOUBLE, a NUMERIC's own decimals.
  if (Scale == 0 && IsWholeInteger(value) && IsExactType() && SubType != 4 && SubType != 5)
    return SetValue(ExactValue(value));
  if (value.VarType() == varDouble && TypeCode == tcDouble) return SetValue(value);
  // An exact value of a NUMERIC's own scale needs no rounding.
  if (value.IsCurrency() && Scale < 0 && value.Scale() == -Scale && IsExactType() &&
      FitsStorage(value.Unscaled(), TypeCode))
    return SetValue(value);
  if (value.IsArray()) {
    Clear(false);
    const int32_t high = VarArrayHighBound(value);
    for (int32_t i = VarArrayLowBound(value); i <= high; ++i) SetItemByIndex(i, value.GetElement(i));
    return;
  }
  if (value.IsNull() || value.IsEmpty()) return SetValue(value);
  // Numbers and date-times take the declared type, as a default does.
  switch (TypeCode) {
    case tcSmallint:
    case tcInteger:
    case tcBigint:
    case tcFloat:
    case tcDouble:
    case tcDate:
    case tcTime:
    case tcTimestamp: return SetValue(ConvertDefault(value));
    case tcChar:
    case tcVarchar:
    case tcBlob: return SetValue(DeclaredText(value, declared, Length));
    default: SetValue(value);
  }
}

bool TVar::AppendText(std::string_view text) {
  if (!value_.IsString() || TypeCode == tcDate || TypeCode == tcTimestamp || IsScaledNumeric()) return false;
  // The text leaves the variable while it grows, so that nothing shares it.
  Variant value = std::exchange(value_, Variant());
  if (!items_.empty()) items_[0].reset();
  firstIsValue_ = false;
  try {
    value.AppendText(text);
  } catch (...) {
    SetValue(value);
    throw;
  }
  SetValue(value);
  return true;
}

std::string TVar::ParamListText() const {
  std::string text;
  for (int32_t i = 0; i < RawItemCount(); ++i) {
    if (i > 0) text += ',';
    text += ":Param_" + std::to_string(i) + "_";
  }
  return text;
}

}  // namespace quaver
