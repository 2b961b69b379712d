// TFIBXSQLVAR: one output column or one input parameter of a query, over the
// client API's XSQLVAR slots. A parameter named more than once in the SQL
// text has one slot per occurrence, all bound to the one value.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fib/blob_stream.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TFIBQuery;

// An XSQLDA of a given capacity, owned.
class TXSQLDABuffer {
 public:
  explicit TXSQLDABuffer(int capacity = 1) { Resize(capacity); }
  void Resize(int capacity);
  XSQLDA* operator->() { return Get(); }
  XSQLDA* Get() { return reinterpret_cast<XSQLDA*>(storage_.data()); }

 private:
  std::vector<int64_t> storage_;
};

class TFIBXSQLVAR {
 public:
  TFIBXSQLVAR(TFIBQuery& owner, std::vector<XSQLVAR*> slots, std::string name);
  TFIBXSQLVAR(const TFIBXSQLVAR&) = delete;
  TFIBXSQLVAR& operator=(const TFIBXSQLVAR&) = delete;

  // The column's alias or the parameter's name.
  const std::string& Name() const { return name_; }
  std::string SQLName() const;       // the column's own name in its relation
  std::string RelationName() const;  // empty for expressions
  // The type the server described, without the nullable bit.
  int SQLType() const { return described_.sqltype & ~1; }
  int SQLSubtype() const { return described_.sqlsubtype; }
  int Scale() const { return described_.sqlscale; }
  int Size() const;  // bytes
  bool IsNullable() const { return (described_.sqltype & 1) != 0; }
  // Character set of a text column, or of a text blob.
  int CharacterSetId() const;
  // Declared length in characters of a text column.
  int CharacterLength() const;

  bool IsNull() const;
  // NULL, a Boolean, int32 (SMALLINT, INTEGER), int64 (BIGINT), currency
  // (NUMERIC/DECIMAL with up to 4 decimals, exact), double, date-time, or a
  // string (text and blobs as bytes).
  Variant Value() const;
  // NUMERIC/DECIMAL exactly; dates as DATE, TIME or both; "" for NULL.
  std::string AsString() const;
  int32_t AsInteger() const { return Value().AsInteger(); }
  int64_t AsInt64() const { return Value().AsInt64(); }
  double AsDouble() const { return Value().AsDouble(); }
  bool AsBoolean() const { return Value().AsBoolean(); }
  TDateTime AsDateTime() const { return Value().AsDateTime(); }
  Currency AsCurrency() const { return Value().AsCurrency(); }
  // The unscaled integer of an exact numeric column.
  int64_t AsScaledInt() const;
  // The identifier of a blob column's value.
  TISCQuad AsQuad() const;

  // Parameters: set to NULL, or to a value converted for the type the
  // server described (text to a blob parameter creates the blob).
  void Clear();
  void SetValue(const Variant& value);
  void SetString(const std::string& value);
  void SetInt64(int64_t value);
  void SetDouble(double value);
  void SetCurrency(Currency value);
  // An exact number: the integer of its digits and the count of them after
  // the decimal point.
  void SetScaledInt(int64_t value, int scale);
  void SetDateTime(TDateTime value);
  void SetBoolean(bool value);
  void SetQuad(const TISCQuad& id);
  // Creates a blob in the query's transaction and binds its identifier.
  void SetBlobData(const std::string& bytes);

  TFIBQuery& Owner() const { return owner_; }
  // For the layer itself: after a new describe, the first slot's buffer.
  void BindOutputBuffer();

 private:
  const XSQLVAR& Slot() const { return *slots_.front(); }
  const char* Data() const { return Slot().sqldata; }
  std::string TextValue() const;
  Variant NumericValue() const;
  // Binds every slot to value bytes of the given client type.
  void Bind(short type, short scale, short subtype, const void* bytes, size_t size);
  bool DescribedIs(int type) const { return SQLType() == type; }
  bool DescribedIsText() const { return DescribedIs(SQL_TEXT) || DescribedIs(SQL_VARYING); }
  // A text column too long for the client's slot is fetched as a text blob.
  bool FetchedAsBlob() const;

  TFIBQuery& owner_;
  std::vector<XSQLVAR*> slots_;
  std::string name_;
  XSQLVAR described_;
  std::vector<int64_t> data_;
  short indicator_ = -1;
};

// The blob's bytes as a string, "" for NULL.
std::string BlobAsString(const TFIBXSQLVAR& value);
// The blob's bytes segment by segment; nothing for NULL.
void SaveBlobSegments(const TFIBXSQLVAR& value, const TBlobSegmentSink& sink);

}  // namespace quaver
