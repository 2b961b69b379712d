// TVar: a block variable, an input or output parameter, an implicitly
// declared variable, a trigger context variable (NEW.x / OLD.x) or a dataset
// variable. It carries its declaration, its compiled default value and its
// value: item 0 mirrors the scalar value, further items make the variable
// an array or a record, and named items are found through their keys.
// TVars: the variables of one parse result, in declaration order.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "block/code_stream.h"
#include "block/named_list.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TBlockRuntime;
class TVLMBlockDataset;

// Declared types (TVar::TypeCode).
enum TVarTypeCode : int32_t {
  tcDomain = 0,  // typed by a domain or TYPE OF only
  tcVariant = 1,
  tcSmallint = 7,
  tcInteger = 8,
  tcFloat = 10,
  tcDate = 12,
  tcTime = 13,
  tcChar = 14,
  tcBigint = 16,
  tcBoolean = 17,
  tcDouble = 27,
  tcTimestamp = 35,
  tcVarchar = 37,
  tcBlob = 261,
  tcDataset = 1000,
  tcEnum = 1002,
};

// TVar::VarKind.
enum TVarKind : int32_t { vkVariable = 0, vkInput = 1, vkOutput = 2 };

// TVar::Flags.
enum TVarFlag : uint8_t {
  vfAssigned = 8,  // a default value counts
  vfRead = 16,
  vfTyped = 32,    // typed by a domain or TYPE OF
  vfTypeOf = 64,
};

struct TItemKey {
  std::string Key;
  int32_t Index;
};

class TVar : public TNamedItem {
 public:
  TVar();
  TVar(const TVar&) = delete;
  TVar& operator=(const TVar&) = delete;

  std::string DeclaredName;
  int32_t VarKind = vkVariable;
  int32_t TypeCode = tcDomain;
  int32_t Scale = 0;
  int32_t Length = 0;
  std::string CharacterSet;
  int32_t SubType = 0;
  std::string SubTypeName;
  int32_t Precision = 0;
  std::string TypeName;
  int32_t NamePos = 0;
  int32_t NameLength = 0;
  bool Referenced = false;
  std::string Comment;
  bool Changed = true;
  TStringList EnumNames;
  std::string DefaultText;
  TCodeStream DefaultCode;
  uint8_t Flags = 0;
  int32_t DefaultStart = 0;
  int32_t DefaultEnd = 0;
  TVLMBlockDataset* Dataset = nullptr;  // bound by AS DATASET at run time

  // NEW.x and OLD.x keep their name as given; other names are normalised.
  void SetName(const std::string& name, int32_t dialect);
  void SetTypeName(const std::string& name);
  void AddEnumName(const std::string& name) { EnumNames.Add(name); }

  const Variant& Value() const { return value_; }
  void SetValue(const Variant& value);

  // Items. Negative indexes raise EListError.
  int32_t ItemCount() const;  // at least 1
  int32_t RawItemCount() const { return static_cast<int32_t>(items_.size()); }
  Variant GetItemByIndex(int32_t index) const;
  void SetItemByIndex(int32_t index, const Variant& value);
  // Numeric keys (and text that reads as an integer) are indexes; other text
  // names a keyed item; any other key type reads NULL and writes nothing.
  Variant GetItem(const Variant& key) const;
  void SetItem(const Variant& key, const Variant& value);
  void AddKey(const std::string& key, int32_t index);
  // Stores value at index ItemCount() under key: named items start at 1.
  void AddNamedItem(const std::string& key, const Variant& value);
  const std::vector<TItemKey>& ItemKeys() const { return keys_; }
  // -1 when the key is not recorded; keys compare without regard to case.
  int32_t IndexOfKey(const std::string& key) const;
  // Grows with empty cells or drops cells from the end with their keys;
  // a negative count or one that is no integer changes nothing. Gives the
  // number of cells afterwards.
  int32_t SetItemCount(const Variant& count);
  // Positive n moves the last cell to the front n times, negative n the
  // first cell to the end.
  void RotateItems(int32_t n);
  void Clear(bool keepValue);

  // Evaluates the default value, if any, and stores it converted to the
  // declared type.
  void InitValue(TBlockRuntime* block);
  // The local assignment: arrays fill the items, dates convert, NUMERIC and
  // DECIMAL round to their scale; text variables take typed values, known
  // by declared (the source's TypeCode, 0 for none), as the server's text.
  void AssignValue(const Variant& value, int32_t declared = 0);
  // Appends text to the value when it is a string that assigning a string
  // keeps as it is (true); otherwise changes nothing (false). The text
  // grows in place when no other value shares it.
  bool AppendText(std::string_view text);
  // NUMERIC and DECIMAL: an integer type with decimals.
  bool IsScaledNumeric() const;
  // SMALLINT, INTEGER, BIGINT, NUMERIC and DECIMAL.
  bool IsExactType() const { return TypeCode == tcSmallint || TypeCode == tcInteger || TypeCode == tcBigint; }
  // CHAR, VARCHAR and BLOB.
  bool IsTextType() const { return TypeCode == tcChar || TypeCode == tcVarchar || TypeCode == tcBlob; }
  // A value for a SMALLINT, INTEGER, BIGINT, NUMERIC or DECIMAL variable,
  // rounded to its scale with every digit kept; EOverflow "arithmetic
  // exception, numeric value is out of range" when its storage cannot hold it.
  Variant ExactValue(const Variant& value) const;
  // ":Param_0_,:Param_1_,..." for every item cell.
  std::string ParamListText() const;

 private:
  Variant ConvertDefault(const Variant& value, int32_t declared = 0) const;
  Variant EnumValue(const Variant& value) const;
  void SeparateFirst();

  Variant value_;
  // An empty optional is an empty cell, but for cell 0 while firstIsValue_
  // says that it holds value_ (a scalar value is stored once).
  std::vector<std::optional<Variant>> items_;
  bool firstIsValue_ = false;
  std::vector<TItemKey> keys_;
};

using TVars = TNamedList<TVar>;

// The text of a value in text, known by declared (a TVarTypeCode, 0 for
// none): an exact number with every digit of its scale, and a value
// declared DATE, TIME, TIMESTAMP, BOOLEAN, FLOAT or DOUBLE, as the server
// writes it (a floating value in up to length characters); the block's
// other values as they are.
Variant DeclaredText(const Variant& value, int32_t declared, int32_t length = 0);

// EOverflow "arithmetic exception, numeric value is out of range": what
// the server reports for a number its type cannot hold.
[[noreturn]] void NumericOutOfRange();
// EOverflow "Integer overflow. ...": what the server reports for exact
// arithmetic whose digits pass 64 bits.
[[noreturn]] void IntegerOverflow();

}  // namespace quaver
