#include "engine/prepared_insert.h"

#include <algorithm>
#include <cstdint>

#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scaled_value.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The longest VARCHAR the server takes, in bytes.
constexpr int kLongestVarchar = 32765;

bool IsExactNumber(TLiteralKind kind) {
  return kind == TLiteralKind::Integer || kind == TLiteralKind::BigInt || kind == TLiteralKind::Scaled;
}

bool IsNumber(TLiteralKind kind) {
  return IsExactNumber(kind) || kind == TLiteralKind::Double || kind == TLiteralKind::Float;
}

// An integer or decimal literal's digits at a scale at least its own, where
// a BIGINT holds them.
std::optional<int64_t> Rescaled(const TInsertLiteral& literal, int scale) {
  int64_t digits = 0;
  if (literal.Scale > scale || !Rescale(literal.Value, literal.Scale, scale, digits)) return {};
  return digits;
}

// The double the server makes of a literal: an integer or decimal is its
// digits converted, then divided by its power of ten (a double exactly).
double ServerDouble(const TInsertLiteral& literal) {
  if (!IsExactNumber(literal.Kind)) return literal.Number;
  int64_t power = 1;
  Rescale(1, 0, literal.Scale, power);  // a literal has at most 18 decimals
  return static_cast<double>(literal.Value) / static_cast<double>(power);
}

bool Takes(const TInsertSlot& slot, const TInsertLiteral& literal) {
  if (literal.Kind == TLiteralKind::Null) return true;
  if (slot.ByColumn && slot.Kind == TLiteralKind::Double) return IsNumber(literal.Kind);
  if (slot.ByColumn && slot.Kind == TLiteralKind::Scaled)
    return IsExactNumber(literal.Kind) && Rescaled(literal, slot.Scale).has_value();
  return slot.Kind == literal.Kind && slot.Scale == literal.Scale;
}

TInsertColumn ColumnOf(const TFIBXSQLVAR& param) {
  switch (param.SQLType()) {
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
      // Dialect 1 keeps large NUMERIC columns as doubles with a scale.
      return {param.Scale() == 0 ? TColumnKind::Approximate : TColumnKind::Other};
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return {param.Scale() <= 0 ? TColumnKind::Exact : TColumnKind::Other, -param.Scale()};
    case SQL_BLOB:
      return {TColumnKind::Blob};
  }
  return {};
}

// The slot for one place of a shape from the literals of the two statements
// that prepare it: typed by its column where every literal there is one the
// column's slot takes, else by the literal.
TInsertSlot SlotFor(const TInsertColumn& column, const TInsertSlot& first, const TInsertSlot& second) {
  const auto both = [&](auto test) {
    return (first.Kind == TLiteralKind::Null || test(first.Kind)) &&
           (second.Kind == TLiteralKind::Null || test(second.Kind));
  };
  if (column.Kind == TColumnKind::Approximate && both(IsNumber)) return {TLiteralKind::Double, 0, true};
  if (column.Kind == TColumnKind::Exact && both(IsExactNumber))
    return {TLiteralKind::Scaled, std::max({column.Scale, first.Scale, second.Scale}), true};
  if (column.Kind == TColumnKind::Blob && both([](TLiteralKind kind) { return kind == TLiteralKind::Blob; }))
    return {TLiteralKind::Blob, 0, true};
  return first.Kind != TLiteralKind::Null ? first : second;
}

bool IsName(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
  });
}

// A string the parameter takes as the server would take the literal: short
// enough for the parameter's VARCHAR, and well-formed in a character set of
// several bytes (any other text is left to the server's own checks).
bool FitsCharset(const std::string& text, const TConnectionCharset& charset) {
  if (text.size() > static_cast<size_t>(kLongestVarchar / charset.BytesPerCharacter)) return false;
  if (charset.BytesPerCharacter == 1) return true;
  return charset.Name == "UTF8" ? IsUtf8(text) : IsAscii(text);
}

// The type the server gives the literal, as a cast of the parameter.
std::string ParameterText(const TInsertSlot& slot, const TConnectionCharset& charset) {
  switch (slot.Kind) {
    case TLiteralKind::Null: return "NULL";
    case TLiteralKind::Integer: return "CAST(? AS INTEGER)";
    case TLiteralKind::BigInt: return "CAST(? AS BIGINT)";
    case TLiteralKind::Scaled: return "CAST(? AS NUMERIC(18, " + IntToStr(slot.Scale) + "))";
    case TLiteralKind::Double: return "CAST(? AS DOUBLE PRECISION)";
    case TLiteralKind::Float: return "CAST(? AS FLOAT)";
    // Typed by its column, as the named parameter it replaces.
    case TLiteralKind::Blob: return "?";
    case TLiteralKind::String:
      return "CAST(? AS VARCHAR(" + IntToStr(kLongestVarchar / charset.BytesPerCharacter) + ") CHARACTER SET " +
             charset.Name + ")";
  }
  return "NULL";
}

std::string PreparedText(const std::string& shape, const std::vector<TInsertSlot>& slots,
                         const TConnectionCharset& charset) {
  std::string sql;
  size_t slot = 0;
  for (char c : shape) {
    if (c == '\0')
      sql += ParameterText(slots[slot++], charset);
    else
      sql += c;
  }
  return sql;
}

// The column of each place, as the server describes a parameter there;
// none known when it will not prepare the shape so.
std::vector<TInsertColumn> DescribeColumns(const TFIBQuery& engineQuery, const std::string& shape, size_t count) {
  std::vector<TInsertColumn> columns(count);
  TFIBQuery query;
  query.SetDatabase(engineQuery.Database());
  query.SetTransaction(engineQuery.Transaction());
  query.ParamCheck = false;
  // A blob slot's parameter is the bare one a column types.
  query.SetSQL(PreparedText(shape, std::vector<TInsertSlot>(count, {TLiteralKind::Blob}), {}));
  try {
    query.Prepare();
  } catch (const std::exception&) {
    return columns;
  }
  if (query.ParamCount() != static_cast<int>(count)) return columns;
  for (size_t i = 0; i < count; ++i) columns[i] = ColumnOf(query.Params(static_cast<int>(i)));
  return columns;
}

// Read on a transaction of its own, which reserves nothing for the script's.
TConnectionCharset ReadCharset(const TFIBQuery& engineQuery) {
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(engineQuery.Database());
  TFIBQuery query;
  query.SetTransaction(&transaction);
  query.ParamCheck = false;
  query.SetSQL("SELECT RDB$CHARACTER_SET_ID, RDB$CHARACTER_SET_NAME, RDB$BYTES_PER_CHARACTER, 'A' "
               "FROM RDB$CHARACTER_SETS");
  transaction.StartTransaction();
  query.ExecQuery();
  TConnectionCharset charset;
  const int id = query.Fields(3).CharacterSetId();
  for (; !query.Eof(); query.Next()) {
    if (query.Fields(0).AsInteger() != id) continue;
    charset.Name = Trim(query.Fields(1).AsString());
    charset.BytesPerCharacter = std::max(1, query.Fields(2).AsInteger());
  }
  query.FreeHandle();
  transaction.Commit();
  if (!IsName(charset.Name)) charset.Name.clear();
  return charset;
}

}  // namespace

TPreparedInsert::TPreparedInsert() = default;

TPreparedInsert::~TPreparedInsert() = default;

bool TPreparedInsert::Execute(TFIBQuery& engineQuery, const std::string& text, const TBlobParamFiller& fillBlob) {
  const std::optional<TLiteralInsert> insert = ParseLiteralInsert(text, engineQuery.CheckedDatabase().SQLDialect);
  if (!insert || insert->Shape == refusedShape_) return false;
  if (!Current(engineQuery, *insert)) {
    std::optional<std::vector<TInsertSlot>> slots = SecondInARow(engineQuery, *insert);
    const bool prepared = slots && Prepare(engineQuery, *insert, std::move(*slots));
    pendingShape_.clear();
    pendingSlots_.clear();
    if (!prepared) {
      pendingShape_ = insert->Shape;
      for (const TInsertLiteral& literal : insert->Literals) pendingSlots_.push_back({literal.Kind, literal.Scale});
      return false;
    }
  }
  if (!TakesStrings(*insert)) return false;
  Bind(*insert, fillBlob);
  try {
    query_->ExecQuery();
  } catch (...) {
    Drop();
    throw;
  }
  return true;
}

void TPreparedInsert::Drop() {
  query_.reset();
  shape_.clear();
  slots_.clear();
  pendingShape_.clear();
  pendingSlots_.clear();
  refusedShape_.clear();
  describedShape_.clear();
  columns_.clear();
  charset_.reset();
}

bool TPreparedInsert::Current(const TFIBQuery& engineQuery, const TLiteralInsert& insert) const {
  if (!query_ || !query_->Prepared() || query_->Database() != engineQuery.Database() ||
      query_->Transaction() != engineQuery.Transaction() || insert.Shape != shape_)
    return false;
  for (size_t i = 0; i < slots_.size(); ++i)
    if (!Takes(slots_[i], insert.Literals[i])) return false;
  return true;
}

// The same shape as the INSERT before, with slots for its places that take
// the literals of both.
std::optional<std::vector<TInsertSlot>> TPreparedInsert::SecondInARow(const TFIBQuery& engineQuery,
                                                                      const TLiteralInsert& insert) {
  if (insert.Shape != pendingShape_) return {};
  if (describedShape_ != insert.Shape) {
    columns_ = DescribeColumns(engineQuery, insert.Shape, pendingSlots_.size());
    describedShape_ = insert.Shape;
  }
  std::vector<TInsertSlot> slots;
  for (size_t i = 0; i < pendingSlots_.size(); ++i) {
    const TInsertLiteral& second = insert.Literals[i];
    slots.push_back(SlotFor(columns_[i], pendingSlots_[i], {second.Kind, second.Scale}));
    if (!Takes(slots[i], second)) return {};
  }
  return slots;
}

// A shape the server does not prepare, or whose strings cannot be typed,
// is left to the server as it is from then on.
bool TPreparedInsert::Prepare(TFIBQuery& engineQuery, const TLiteralInsert& insert, std::vector<TInsertSlot> slots) {
  int parameters = 0;
  bool strings = false;
  for (const TInsertSlot& slot : slots) {
    if (slot.Kind != TLiteralKind::Null) ++parameters;
    strings = strings || slot.Kind == TLiteralKind::String;
  }
  auto query = std::make_unique<TFIBQuery>();
  try {
    if (strings && !charset_) charset_ = ReadCharset(engineQuery);
    if (strings && charset_->Name.empty()) {
      refusedShape_ = insert.Shape;
      return false;
    }
    query->SetDatabase(engineQuery.Database());
    query->SetTransaction(engineQuery.Transaction());
    query->ParamCheck = false;
    query->SetSQL(PreparedText(insert.Shape, slots, charset_.value_or(TConnectionCharset{})));
    query->Prepare();
  } catch (const std::exception&) {
    refusedShape_ = insert.Shape;
    return false;
  }
  if (query->SQLType() != SQLInsert || query->ParamCount() != parameters) {
    refusedShape_ = insert.Shape;
    return false;
  }
  query_ = std::move(query);
  shape_ = insert.Shape;
  slots_ = std::move(slots);
  return true;
}

// Only a string slot takes a string, and preparing one read the charset.
bool TPreparedInsert::TakesStrings(const TLiteralInsert& insert) const {
  for (const TInsertLiteral& literal : insert.Literals)
    if (literal.Kind == TLiteralKind::String && !(charset_ && FitsCharset(literal.Text, *charset_))) return false;
  return true;
}

void TPreparedInsert::Bind(const TLiteralInsert& insert, const TBlobParamFiller& fillBlob) {
  int index = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].Kind == TLiteralKind::Null) continue;
    TFIBXSQLVAR& param = query_->Params(index++);
    const TInsertLiteral& literal = insert.Literals[i];
    if (literal.Kind == TLiteralKind::Null)
      param.Clear();
    else if (literal.Kind == TLiteralKind::String)
      param.SetString(literal.Text);
    else if (literal.Kind == TLiteralKind::Blob)
      fillBlob(param, literal.Text);
    else if (slots_[i].Kind == TLiteralKind::Double || !IsExactNumber(literal.Kind))
      param.SetDouble(ServerDouble(literal));
    else
      param.SetScaledInt(*Rescaled(literal, slots_[i].Scale), slots_[i].Scale);
  }
}

}  // namespace quaver
