#include "block/var.h"

#include <algorithm>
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

Variant DateFromText(const Variant& value, TDateTime (*convert)(const std::string&)) {
  if (!value.IsString()) return value;
  return Variant::FromDateTime(convert(value.AsString()));
}

}  // namespace

TVar::TVar() { SetValue(Variant::Null()); }

void TVar::SetName(const std::string& name, int32_t dialect) {
  const std::string prefix = name.substr(0, 4);
  Name = prefix == "OLD." || prefix == "NEW." ? name : NormalizeIdent(name, dialect);
}

void TVar::SetTypeName(const std::string& name) { TypeName = UnquoteOrUpper(name); }

void TVar::SetValue(const Variant& value) {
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
  EvaluateExpression(nullptr, block, DefaultCode, result, nullptr, true);
  SetValue(ConvertDefault(result));
}

Variant TVar::ConvertDefault(const Variant& value) const {
  if (value.IsNull()) return value;
  switch (TypeCode) {
    case tcSmallint: return Scale < 0 ? ExactValue(value) : VarAsType(ExactValue(value), varSmallint);
    case tcInteger: return Scale < 0 ? ExactValue(value) : VarAsType(ExactValue(value), varInteger);
    // MONEY and NMONEY without a scale leave their decimals to the server.
    case tcBigint: return Scale < 0 || (SubType != 4 && SubType != 5) ? ExactValue(value) : Variant(value.AsDouble());
    case tcFloat:
    case tcDouble: return Variant(value.AsDouble());
    case tcDate: return DateFromText(value, StrToDate);
    case tcTime: return DateFromText(value, StrToTime);
    case tcTimestamp: return DateFromText(value, StrToDateTime);
    case tcChar:
    case tcVarchar: return VarAsText(value, Length);
    case tcBlob: return Variant(value.AsString());
    case tcEnum: return EnumValue(value);
    default: return value;
  }
}

bool TVar::IsScaledNumeric() const {
  return Scale < 0 && (TypeCode == tcSmallint || TypeCode == tcInteger || TypeCode == tcBigint);
}

// NUMERIC, DECIMAL and BIGINT keep every digit, as a column of the type
// does; only what does not fit 64 bits becomes a double.
Variant TVar::ExactValue(const Variant& value) const {
  int64_t scaled = 0;
  if (!TryValueToScaledAsServer(value, -Scale, scaled)) return Variant(value.AsDouble());
  return ExactScaledValue(scaled, -Scale);
}

Variant TVar::EnumValue(const Variant& value) const {
  const int32_t index = value.AsInteger();
  if (index < 0 || index >= EnumNames.Count())
    throw EVLMBlockError(Name + ": Index out of bounds - " + std::to_string(static_cast<uint32_t>(index)));
  return Variant(index);
}

void TVar::AssignValue(const Variant& value) {
  if (value.IsArray()) {
    Clear(false);
    const int32_t high = VarArrayHighBound(value);
    for (int32_t i = VarArrayLowBound(value); i <= high; ++i) SetItemByIndex(i, value.GetElement(i));
    return;
  }
  if ((TypeCode == tcDate || TypeCode == tcTimestamp) && !value.IsNull()) {
    const TDateTime date = value.IsString() ? StrToDateTime(value.AsString()) : value.AsDateTime();
    return SetValue(Variant::FromDateTime(date));
  }
  if (value.IsNull() || value.IsEmpty()) return SetValue(value);
  // Numbers and times take the declared type, as a default does.
  switch (TypeCode) {
    case tcSmallint:
    case tcInteger:
    case tcBigint:
    case tcFloat:
    case tcDouble:
    case tcTime: return SetValue(ConvertDefault(value));
    // Text takes an exact number with every digit of its scale, as the
    // server writes it.
    case tcChar:
    case tcVarchar:
    case tcBlob: return SetValue(value.IsCurrency() ? Variant(ServerText(value)) : value);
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
