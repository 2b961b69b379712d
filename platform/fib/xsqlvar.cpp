/*
 * Carries values between C++ and the XSQLVAR slots the client library reads and writes. For
 * output, BindOutputBuffer gives the first slot a buffer, and the readers decode what was fetched
 * into it by its type. For input, the setters choose a type to send by looking at the described
 * one and end in Bind, which copies the bytes into data_ and points all slots at them. As binding
 * overwrites the slots, described_ keeps the server's description as it was at construction. Blob
 * contents go through the owner query's database and transaction, while the buffer holds only the
 * blob's id.
 */
#include "platform/fib/xsqlvar.h"

#include <cmath>
#include <cstring>

#include "platform/fib/character_sets.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/isc_date_time.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The client library moves a slot's bytes by its length field read as a
// signed number: longer text travels as a blob, converted by the server.
constexpr size_t kLongestSlot = 32767;

// A slot's length field holds an unsigned 16-bit count of bytes.
size_t LengthOf(const XSQLVAR& slot) { return static_cast<uint16_t>(slot.sqllen); }

// Widens with the sign kept. Any type other than the two named is read as eight bytes, so callers
// check for an integer type first.
int64_t ReadInt(const char* data, int type) {
  switch (type) {
    case SQL_SHORT: {
      int16_t v;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
    case SQL_LONG: {
      int32_t v;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
    default: {
      int64_t v;
      std::memcpy(&v, data, sizeof v);
      return v;
    }
  }
}

template <class T>
T ReadAs(const char* data) {
  T v;
  std::memcpy(&v, data, sizeof v);
  return v;
}

// Gives 1 for zero or negative n; the result fits up to n = 18.
int64_t PowerOf10(int n) {
  int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

}  // namespace

// Discards the old contents, so pointers got from the buffer before are no longer valid. The size
// is rounded up to whole 8-byte elements, which also align the structure: 20 bytes would take (20
// + 7) / 8 = 3 elements.
void TXSQLDABuffer::Resize(int capacity) {
  if (capacity < 1) capacity = 1;
  size_t bytes = XSQLDA_LENGTH(capacity);
  storage_.assign((bytes + sizeof(int64_t) - 1) / sizeof(int64_t), 0);
  Get()->version = SQLDA_VERSION1;
  Get()->sqln = static_cast<ISC_SHORT>(capacity);
}

// Needs at least one slot, since the first is copied as the description. Several slots share one
// value.
TFIBXSQLVAR::TFIBXSQLVAR(TFIBQuery& owner, std::vector<XSQLVAR*> slots, std::string name)
    : owner_(owner), slots_(std::move(slots)), name_(std::move(name)), described_(*slots_.front()) {}

int TFIBXSQLVAR::Size() const { return static_cast<int>(LengthOf(described_)); }

bool TFIBXSQLVAR::FetchedAsBlob() const { return DescribedIsText() && LengthOf(described_) > kLongestSlot; }

void TFIBXSQLVAR::BindOutputBuffer() {
  XSQLVAR& slot = *slots_.front();
  if (FetchedAsBlob()) {
    // The low bit of sqltype says that the column can be NULL; it is carried over to the blob type
    // so that the indicator still counts.
    slot.sqltype = static_cast<short>(SQL_BLOB | (described_.sqltype & 1));
    slot.sqlsubtype = isc_blob_text;
    slot.sqlscale = static_cast<short>(CharacterSetId());
    slot.sqllen = sizeof(ISC_QUAD);
  }
  // A VARYING value starts with a two-byte length that sqllen leaves out: sqllen 10 needs 12
  // bytes, which makes 12 / 8 + 1 = 2 elements. The added element also keeps the buffer non-empty
  // for length 0.
  size_t size = LengthOf(slot) + ((slot.sqltype & ~1) == SQL_VARYING ? 2 : 0);
  data_.assign(size / sizeof(int64_t) + 1, 0);
  slot.sqldata = reinterpret_cast<char*>(data_.data());
  slot.sqlind = &indicator_;
  indicator_ = 0;
}

std::string TFIBXSQLVAR::SQLName() const { return std::string(described_.sqlname, described_.sqlname_length); }

std::string TFIBXSQLVAR::RelationName() const {
  return std::string(described_.relname, described_.relname_length);
}

// A blob's description has the character set in sqlscale; text has it in the low byte of
// sqlsubtype, with the collation above it, so 0x0104 gives 4.
int TFIBXSQLVAR::CharacterSetId() const {
  if (DescribedIs(SQL_BLOB)) return described_.sqlscale;
  return described_.sqlsubtype & 0xFF;
}

// Divides the byte length by the bytes the set reserves for a character: 40 bytes in a four-byte
// set are 10 characters.
int TFIBXSQLVAR::CharacterLength() const { return Size() / CharacterSetBytes(CharacterSetId()); }

// A slot without a buffer counts as NULL. The indicator is heeded only if the type is marked as
// nullable.
bool TFIBXSQLVAR::IsNull() const {
  const XSQLVAR& slot = Slot();
  return !slot.sqldata || ((slot.sqltype & 1) && slot.sqlind && *slot.sqlind < 0);
}

// Long text comes from its blob, and VARYING text takes its length from its prefix and returns at
// once. What remains may be a padded CHAR, also one fetched as a blob, and goes through the cut
// below.
std::string TFIBXSQLVAR::TextValue() const {
  std::string text;
  if (FetchedAsBlob())
    text = BlobAsString(*this);
  else if (SQLType() == SQL_VARYING)
    return std::string(Data() + 2, ReadAs<uint16_t>(Data()));
  else
    text.assign(Data(), LengthOf(Slot()));
  // The server pads a CHAR(n) of a multi-byte set to its byte length:
  // the value is its first n characters.
  if (SQLType() == SQL_TEXT && CharacterSetBytes(CharacterSetId()) > 1)
    text.resize(SetTextPrefix(text, CharacterLength(), CharacterSetId()));
  return text;
}

// Integers stay integers; up to four decimals are an exact currency; larger
// scales, and values beyond the currency range, are floating values (the
// exact value stays available through AsString and AsScaledInt).
Variant TFIBXSQLVAR::NumericValue() const {
  int64_t value = ReadInt(Data(), SQLType());
  int scale = Scale();
  if (scale == 0) return SQLType() == SQL_INT64 ? Variant(static_cast<long long>(value)) : Variant(static_cast<int>(value));
  int64_t currency = 0;
  // Currency counts ten-thousandths: 12345 at scale -2 is multiplied by 100 to 1234500, which is
  // 123.45. An overflowing product falls through to the floating value.
  if (scale >= -4 && !__builtin_mul_overflow(value, PowerOf10(4 + scale), &currency))
    return Variant(Currency{currency});
  return Variant(static_cast<double>(value) / static_cast<double>(PowerOf10(-scale)));
}

// NULL is settled before any byte is read. Types without a case, such as arrays, raise an error
// that names the column.
Variant TFIBXSQLVAR::Value() const {
  if (IsNull()) return Variant::Null();
  switch (SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING:
      return Variant(TextValue());
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return NumericValue();
    case SQL_FLOAT:
      return Variant(static_cast<double>(ReadAs<float>(Data())));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
      return Variant(ReadAs<double>(Data()));
    case SQL_TIMESTAMP:
      return Variant::FromDateTime(IscTimestampToDateTime(ReadAs<ISC_TIMESTAMP>(Data())));
    case SQL_TYPE_DATE:
      return Variant::FromDateTime(IscDateToDateTime(ReadAs<ISC_DATE>(Data())));
    case SQL_TYPE_TIME:
      return Variant::FromDateTime(IscTimeToDateTime(ReadAs<ISC_TIME>(Data())));
    case SQL_BOOLEAN:
      return Variant(*Data() != 0);
    case SQL_BLOB:
      return Variant(BlobAsString(*this));
    case SQL_NULL:
      return Variant::Null();
    default:
      RaiseFIBError(fibeUnsupportedType, "Unsupported data type " + IntToStr(SQLType()) + " of \"" + name_ + "\"");
  }
}

std::string TFIBXSQLVAR::AsString() const {
  if (IsNull()) return "";
  switch (SQLType()) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      // Formatted from the stored integer, without passing through a double, so all digits of a
      // large NUMERIC survive: 12345 at scale -2 has two decimals.
      return ScaledIntToStr(ReadInt(Data(), SQLType()), -Scale());
    case SQL_TYPE_DATE:
      return DateToStr(AsDateTime());
    case SQL_TYPE_TIME:
      return TimeToStr(AsDateTime());
    default:
      return Value().AsString();
  }
}

// Returns the integer as stored, with the scale not applied: 123.45 at scale -2 gives 12345. NULL
// gives 0, so a caller that must tell them apart asks IsNull first.
int64_t TFIBXSQLVAR::AsScaledInt() const {
  if (IsNull()) return 0;
  switch (SQLType()) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return ReadInt(Data(), SQLType());
    default:
      return AsInt64();
  }
}

TISCQuad TFIBXSQLVAR::AsQuad() const {
  // Text fetched as a blob has a blob id in its buffer, whatever its described type. NULL and
  // types without an id give a zero id.
  const int type = FetchedAsBlob() ? SQL_BLOB : SQLType();
  if (IsNull() || (type != SQL_BLOB && type != SQL_QUAD && type != SQL_ARRAY)) return {};
  ISC_QUAD quad = ReadAs<ISC_QUAD>(Data());
  return TISCQuad{quad.gds_quad_high, quad.gds_quad_low};
}

// Copies the value, so the caller's bytes may be temporary, but they must not lie in data_, which
// is refilled before the copy. All slots of the parameter share this one buffer and indicator.
void TFIBXSQLVAR::Bind(short type, short scale, short subtype, const void* bytes, size_t size) {
  if (size > kLongestSlot)
    RaiseFIBError(fibeValueTooLong, "Value of parameter \"" + name_ + "\" is too long");
  data_.assign(size / sizeof(int64_t) + 1, 0);
  std::memcpy(data_.data(), bytes, size);
  indicator_ = 0;
  for (XSQLVAR* slot : slots_) {
    // The low bit marks the slot as nullable, so that Clear can turn the bound value into NULL
    // through the indicator alone.
    slot->sqltype = static_cast<short>(type | 1);
    slot->sqlscale = scale;
    slot->sqlsubtype = subtype;
    slot->sqllen = static_cast<short>(size);
    slot->sqldata = reinterpret_cast<char*>(data_.data());
    slot->sqlind = &indicator_;
  }
}

void TFIBXSQLVAR::Clear() {
  // No slot holds a buffer of that length: a NULL blob stands in.
  if (LengthOf(described_) > kLongestSlot) {
    SetQuad({});
    // Set after the binding, because Bind resets the indicator to 0.
    indicator_ = -1;
    return;
  }
  // A NULL still travels with a buffer of the described type.
  size_t size = LengthOf(described_) + (DescribedIs(SQL_VARYING) ? 2 : 0);
  std::string zeros(size, '\0');
  Bind(static_cast<short>(SQLType()), static_cast<short>(Scale()), static_cast<short>(SQLSubtype()),
       zeros.data(), size);
  // Bind stored the buffer's size, which for VARYING includes the two prefix bytes; the described
  // length is put back, such as 10 instead of 12.
  for (XSQLVAR* slot : slots_) slot->sqllen = described_.sqllen;
  indicator_ = -1;
}

// Picks the setter by the value's own type; the setter then looks at the parameter's. Currency
// keeps its unscaled integer and scale and so avoids rounding. Whatever matches no test goes as
// text.
void TFIBXSQLVAR::SetValue(const Variant& value) {
  if (value.IsEmpty() || value.IsNull()) return Clear();
  if (value.IsArray()) RaiseFIBError(fibeUnsupportedType, "Arrays cannot be parameter values");
  if (value.IsBoolean()) return SetBoolean(value.AsBoolean());
  if (value.IsInteger()) return SetInt64(value.AsInt64());
  if (value.IsFloat()) return SetDouble(value.AsDouble());
  if (value.IsCurrency()) return SetScaledInt(value.Unscaled(), value.Scale());
  if (value.IsDate()) return SetDateTime(value.AsDateTime());
  SetString(value.AsString());
}

void TFIBXSQLVAR::SetString(const std::string& value) {
  if (DescribedIs(SQL_BLOB) || value.size() > kLongestSlot) return SetBlobData(value);
  // Sent as fixed text of exactly the value's length, also for VARYING parameters, so no length
  // prefix is needed. The described subtype keeps the character set of a text parameter.
  Bind(SQL_TEXT, 0, DescribedIsText() ? SQLSubtype() : 0, value.data(), value.size());
}

// Sent as 64 bits whatever the parameter's width, leaving conversion and range checks to the
// server. For a BOOLEAN parameter, any non-zero value is true.
void TFIBXSQLVAR::SetInt64(int64_t value) {
  if (DescribedIs(SQL_BLOB)) return SetBlobData(IntToStr(value));
  if (DescribedIs(SQL_BOOLEAN)) return SetBoolean(value != 0);
  Bind(SQL_INT64, 0, 0, &value, sizeof value);
}

void TFIBXSQLVAR::SetDouble(double value) {
  // The server would store NaN and infinities, or turn them into any number.
  if (!std::isfinite(value))
    RaiseFIBError(fibeInvalidFloat, "Invalid floating point value for parameter \"" + name_ + "\"");
  if (DescribedIs(SQL_BLOB)) return SetBlobData(FloatToStrExact(value));
  Bind(SQL_DOUBLE, 0, 0, &value, sizeof value);
}

// Currency holds ten-thousandths, hence four decimals: 12.5 is 125000.
void TFIBXSQLVAR::SetCurrency(Currency value) { SetScaledInt(value.Value, 4); }

void TFIBXSQLVAR::SetScaledInt(int64_t value, int scale) {
  if (DescribedIs(SQL_BLOB)) return SetBlobData(ScaledIntToStr(value, scale));
  // The caller counts decimals as a positive number, the slot as a negative exponent: 12345 with
  // scale 2 goes out with sqlscale -2.
  Bind(SQL_INT64, static_cast<short>(-scale), 0, &value, sizeof value);
}

void TFIBXSQLVAR::SetDateTime(TDateTime value) {
  // A TIME column would take NaN and the infinities as midnight.
  if (!std::isfinite(value))
    RaiseFIBError(fibeInvalidFloat, "Invalid date and time value for parameter \"" + name_ + "\"");
  ISC_TIMESTAMP stamp = DateTimeToIscTimestamp(value);
  // DATE and TIME parameters get only their half of the timestamp.
  if (DescribedIs(SQL_TYPE_DATE)) return Bind(SQL_TYPE_DATE, 0, 0, &stamp.timestamp_date, sizeof(ISC_DATE));
  if (DescribedIs(SQL_TYPE_TIME)) return Bind(SQL_TYPE_TIME, 0, 0, &stamp.timestamp_time, sizeof(ISC_TIME));
  if (DescribedIs(SQL_BLOB)) return SetBlobData(DateTimeToStr(value));
  Bind(SQL_TIMESTAMP, 0, 0, &stamp, sizeof stamp);
}

void TFIBXSQLVAR::SetBoolean(bool value) {
  if (DescribedIs(SQL_BOOLEAN)) {
    char flag = value ? 1 : 0;
    return Bind(SQL_BOOLEAN, 0, 0, &flag, 1);
  }
  if (DescribedIsText() || DescribedIs(SQL_BLOB)) return SetString(value ? "TRUE" : "FALSE");
  // Reached only when the parameter is not BOOLEAN, so SetInt64 does not call back into this
  // method.
  SetInt64(value ? 1 : 0);
}

void TFIBXSQLVAR::SetQuad(const TISCQuad& id) {
  ISC_QUAD quad;
  quad.gds_quad_high = id.High;
  quad.gds_quad_low = id.Low;
  // A blob parameter keeps its described subtype; for other types, such as long text, the subtype
  // is 0.
  Bind(SQL_BLOB, 0, DescribedIs(SQL_BLOB) ? SQLSubtype() : 0, &quad, sizeof quad);
}

// Writes the blob at once, so the query needs a usable database and transaction already when the
// value is set. The id belongs to that transaction, and the statement has to run in it.
void TFIBXSQLVAR::SetBlobData(const std::string& bytes) {
  SetQuad(WriteBlob(owner_.CheckedDatabase(), owner_.CheckedTransaction(), bytes));
}

// Reads the contents from the server at each call, in the query's current transaction; NULL gives
// an empty string without a call.
std::string BlobAsString(const TFIBXSQLVAR& value) {
  if (value.IsNull()) return "";
  TFIBQuery& query = value.Owner();
  return ReadBlob(query.CheckedDatabase(), query.CheckedTransaction(), value.AsQuad());
}

// Hands the contents to the sink instead of gathering them in one string. For NULL it returns
// before the sink is used.
void SaveBlobSegments(const TFIBXSQLVAR& value, const TBlobSegmentSink& sink) {
  if (value.IsNull()) return;
  TFIBQuery& query = value.Owner();
  ReadBlobSegments(query.CheckedDatabase(), query.CheckedTransaction(), value.AsQuad(), sink);
}

}  // namespace quaver
