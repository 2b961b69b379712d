/*
 * Keeps the state, checks and cursor flags around a set of hooks, and converts values between
 * callers and stored data. Opening builds the fields from the definitions. A read then goes from a
 * field through FieldData to the GetFieldData hook; a write goes through ToData and SetFieldValue
 * to SetFieldData. Moves first settle a pending edit, then call a hook and record its answer
 * through SetCursor.
 */
#include "platform/rtl/dataset.h"

#include <cmath>
#include <limits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scaled_value.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

std::string Quoted(const char* pattern, const std::string& name) {
  return Format(pattern, {name});
}

[[noreturn]] void ListIndexError(int index) {
  throw EListError(Format("List index out of bounds (%d)", {index}));
}

bool InRange(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

}  // namespace

void DatabaseError(const std::string& message, const TDataSet* dataSet) {
  if (dataSet != nullptr && !dataSet->Name.empty()) throw EDatabaseError(dataSet->Name + ": " + message);
  throw EDatabaseError(message);
}

bool IsStringFieldType(TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftBytes:
    case ftVarBytes:
      return true;
    default:
      // Blob types count as strings too, so ToData keeps an empty text for them instead of turning
      // it into NULL.
      return IsBlobFieldType(type);
  }
}

bool IsBlobFieldType(TFieldType type) {
  switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return true;
    default:
      return false;
  }
}

bool IsIntegerFieldType(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
         type == ftLargeint;
}

// ---------------------------------------------------------------- TFieldDefs

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
  TFieldDef def;
  def.Name = name;
  def.DataType = dataType;
  def.Size = size;
  def.Required = required;
  defs_.push_back(def);
  // The reference points into the vector, so a later Add may reallocate and leave it dangling.
  // Finish with one definition before adding the next.
  return defs_.back();
}

TFieldDef& TFieldDefs::Add(const TField& field) {
  // A BCD field takes its scale as size when its definition left Size at 0, so the copy may carry
  // a Size that the first definition lacked.
  TFieldDef& def = Add(field.FieldName(), field.DataType(), field.Size(), field.Required());
  def.ReadOnly = field.ReadOnly();
  def.Precision = field.Precision();
  def.Scale = field.Scale();
  // DisplayLabel() falls back to the field name, so a field without a label gives a definition
  // with an explicit one.
  def.DisplayLabel = field.DisplayLabel();
  def.Visible = field.Visible();
  return def;
}

const TFieldDef& TFieldDefs::operator[](int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return defs_[index];
}

TFieldDef& TFieldDefs::operator[](int index) {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return defs_[index];
}

// With duplicate names the first definition wins.
int TFieldDefs::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    if (AnsiSameText(defs_[i].Name, name)) return i;
  }
  return -1;
}

// -------------------------------------------------------------------- TField

TField::TField(TDataSet& dataSet, const TFieldDef& def, int index)
    : dataSet_(&dataSet),
      fieldName_(def.Name),
      dataType_(def.DataType),
      size_(def.DataType == ftBCD && def.Size == 0 ? def.Scale : def.Size),
      index_(index),
      precision_(def.Precision),
      scale_(def.Scale),
      displayLabel_(def.DisplayLabel),
      visible_(def.Visible),
      required_(def.Required),
      readOnly_(def.ReadOnly) {}

// A declared size of 20 gives 21 for ftString, 42 for ftWideString and 22 for ftVarBytes. Types
// not listed, blobs among them, give 0.
int TField::DataSize() const {
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
      return size_ + 1;
    case ftWideString:
      return (size_ + 1) * 2;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftFloat:
    case ftCurrency:
    case ftDateTime:
    case ftLargeint:
      return 8;
    case ftBCD:
      return 34;
    case ftBytes:
      return size_;
    case ftVarBytes:
      return size_ + 2;
    case ftVariant:
      return 16;
    default:
      return 0;
  }
}

int TField::DisplayWidth() const {
  // displayWidth_ starts at -1, so 0 is a width that was set, and setting a negative one brings
  // back the default for the type.
  if (displayWidth_ >= 0) return displayWidth_;
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
      return size_;
    case ftSmallint:
    case ftWord:
      return 6;
    case ftInteger:
    case ftAutoInc:
      return 11;
    case ftLargeint:
      return 15;
    case ftBoolean:
      return 5;
    case ftBCD:
      // A precision of 9 gives 11; a column without a known precision gets 10.
      return precision_ > 0 ? precision_ + 2 : 10;
    default:
      return 10;
  }
}

Variant TField::GetData() const { return dataSet_->FieldData(*this); }

void TField::SetData(const Variant& data) { dataSet_->SetFieldValue(*this, data); }

bool TField::IsNull() const { return GetData().IsNull(); }

Variant TField::Value() const { return DataToValue(GetData()); }

// A BCD value that fits four decimals is a Currency (exact); a finer one
// can only be a double.
Variant TField::DataToValue(const Variant& data) const {
  if (dataType_ != ftBCD || data.IsNull()) return data;
  return ScaledToValue(DataToScaled(data), scale_);
}

std::string TField::AsString() const {
  const Variant data = GetData();
  if (data.IsNull()) return {};
  switch (dataType_) {
    case ftBoolean:
      return data.AsBoolean() ? "True" : "False";
    case ftFloat:
      return FloatToStr(data.AsDouble());
    case ftCurrency:
      return CurrToStr(data.AsCurrency());
    case ftBCD:
      // Works from the integer, so no digit is lost in a double: 12345 at scale 2 stands for
      // 123.45.
      return ScaledIntToStr(DataToScaled(data), scale_);
    case ftDate:
      return DateToStr(data.AsDateTime());
    case ftTime:
      return TimeToStr(data.AsDateTime());
    case ftDateTime:
      return DateTimeToStr(data.AsDateTime());
    default:
      // An integer past 64 signed bits comes as its digits.
      return IsIntegerFieldType(dataType_) && !data.IsString() ? IntToStr(data.AsInt64()) : VarToStr(data);
  }
}

int32_t TField::AsInteger() const {
  const Variant value = Value();
  return value.IsNull() ? 0 : value.AsInteger();
}

int64_t TField::AsLargeInt() const {
  const Variant value = Value();
  return value.IsNull() ? 0 : value.AsInt64();
}

double TField::AsFloat() const {
  const Variant value = Value();
  return value.IsNull() ? 0 : value.AsDouble();
}

Currency TField::AsCurrency() const {
  const Variant data = GetData();
  if (data.IsNull()) return {};
  int64_t currency = 0;
  // Rescaling the integer avoids a double: 12345 at scale 2 becomes 1234500 at scale 4, which is
  // 123.45 as Currency. When Rescale fails, the value takes the ordinary conversion below.
  if (dataType_ == ftBCD && Rescale(DataToScaled(data), scale_, 4, currency)) return {currency};
  return DataToValue(data).AsCurrency();
}

int64_t TField::AsScaledInt() const {
  const Variant data = GetData();
  if (data.IsNull()) return 0;
  // A BCD value of 123.45 at scale 2 gives 12345; the caller needs Scale() to interpret it.
  return dataType_ == ftBCD ? DataToScaled(data) : AsLargeInt();
}

TDateTime TField::AsDateTime() const {
  const Variant value = Value();
  return value.IsNull() ? 0 : value.AsDateTime();
}

bool TField::AsBoolean() const {
  const Variant value = Value();
  return !value.IsNull() && value.AsBoolean();
}

// The typed setters all pass through here, so a value is converted and checked before the dataset
// sees it. Clear and AssignValue hand over finished data instead.
void TField::SetValue(const Variant& value) { SetData(ToData(value)); }
void TField::SetAsString(const std::string& value) { SetValue(Variant(value)); }
void TField::SetAsInteger(int32_t value) { SetValue(Variant(value)); }
void TField::SetAsLargeInt(int64_t value) { SetValue(Variant(value)); }
void TField::SetAsFloat(double value) { SetValue(Variant(value)); }
void TField::SetAsCurrency(Currency value) { SetValue(Variant(value)); }
void TField::SetAsDateTime(TDateTime value) { SetValue(Variant::FromDateTime(value)); }
void TField::SetAsBoolean(bool value) { SetValue(Variant(value)); }
void TField::Clear() { SetData(Variant::Null()); }
void TField::AssignValue(const TField& source) { SetData(DataFrom(source)); }

// Starts from the raw data rather than Value(), which would turn a BCD value with more than four
// decimals into a double.
Variant TField::DataFrom(const TField& source) const {
  const Variant data = source.GetData();
  if (data.IsNull()) return Variant::Null();
  if (source.DataType() != ftBCD) return ToData(data);
  if (dataType_ == ftBCD) {
    int64_t scaled = 0;
    // Between two BCD fields only the scale changes: 12345 at scale 2 is stored as 1234500 at
    // scale 4.
    if (!Rescale(source.DataToScaled(data), source.Scale(), scale_, scaled)) InvalidValue();
    return scaled;
  }
  // The exact text keeps every digit on its way into a text or a float.
  return ToData(IsStringFieldType(dataType_) || dataType_ == ftFloat ? Variant(source.AsString())
                                                                      : source.DataToValue(data));
}

Variant TField::ToData(const Variant& value) const {
  if (value.IsNull() || value.IsEmpty()) return Variant::Null();
  if (value.IsString() && value.AsString().empty() && !IsStringFieldType(dataType_)) {
    return Variant::Null();
  }
  // Both kinds of conversion failure become one dataset error that names the field. InvalidValue
  // does not return, so the handlers need no result.
  try {
    return ConvertToData(value);
  } catch (const EVariantError&) {
    InvalidValue();
  } catch (const EConvertError&) {
    InvalidValue();
  }
}

Variant TField::ConvertToData(const Variant& value) const {
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString: {
      // Text that is too long is cut, not refused. A UTF-8 text never has more characters than
      // bytes, so one whose byte count fits is kept as it is, and a size_ of 0 sets no limit.
      std::string text = value.AsString();
      // A string field of `size_` characters keeps whole UTF-8 characters.
      if (size_ > 0 && static_cast<int>(text.size()) > size_) text.resize(CharacterPrefix(text, size_));
      return text;
    }
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc: {
      // Converting to 64 bits first lets the range check see the real number: 70000 for a
      // ftSmallint raises an error instead of wrapping.
      const int64_t n = value.AsInt64();
      const bool fits = dataType_ == ftSmallint ? InRange(n, -32768, 32767)
                        : dataType_ == ftWord   ? InRange(n, 0, 65535)
                                                : InRange(n, INT32_MIN, INT32_MAX);
      if (!fits) InvalidValue();
      // The four types share a 32-bit integer as raw data, so 65535 in a ftWord field stays
      // positive.
      return static_cast<int32_t>(n);
    }
    case ftLargeint:
      return value.AsInt64();
    case ftBoolean:
      return value.AsBoolean();
    case ftFloat:
      return value.AsDouble();
    case ftCurrency:
      return value.AsCurrency();
    case ftBCD:
      return ValueToScaled(value);
    case ftDate:
      // Drops the time of day: 3.75 is stored as 3.
      return Variant::FromDateTime(std::trunc(value.AsDateTime()));
    case ftTime: {
      TDateTime time = 0;
      // A text is tried as a plain time first; anything else is read as a full date and time.
      if (!value.IsString() || !TryStrToTime(value.AsString(), time)) time = value.AsDateTime();
      // Keeps only the fraction, so 2.25 gives 0.25. A date-time below zero has a negative
      // fraction, which fabs turns round: -1.75 gives 0.75.
      return Variant::FromDateTime(std::fabs(time - std::trunc(time)));
    }
    case ftDateTime:
      return Variant::FromDateTime(value.AsDateTime());
    default:
      return IsStringFieldType(dataType_) ? Variant(value.AsString()) : value;
  }
}

// The unscaled integer of a value for this field's scale.
int64_t TField::ValueToScaled(const Variant& value) const {
  int64_t result = 0;
  // At scale 2 a value of 12.5 becomes 1250.
  if (!TryValueToScaled(value, scale_, result)) InvalidValue();
  return result;
}

// Raw BCD data is already scaled; a dataset that hands over another form
// (a currency, a double) gets it converted.
int64_t TField::DataToScaled(const Variant& data) const {
  // An integer is taken as already scaled: at scale 2, 5 means 0.05. A caller's plain number must
  // therefore go through ValueToScaled, never through here.
  return data.IsInteger() ? data.AsInt64() : ValueToScaled(data);
}

void TField::InvalidValue() const { DatabaseError(Quoted(SInvalidFieldValue, DisplayName()), dataSet_); }

// ------------------------------------------------------------------- TFields

TField& TFields::operator[](int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return *fields_[index];
}

// The pointer is owned by fields_ and dangles once the dataset closes or CreateFields runs.
TField* TFields::FindField(const std::string& name) const {
  for (const auto& field : fields_) {
    if (AnsiSameText(field->FieldName(), name)) return field.get();
  }
  return nullptr;
}

TField& TFields::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseError(Quoted(SFieldNotFound, name), dataSet_);
  return *field;
}

// ------------------------------------------------------------------ TDataSet

TDataSet::TDataSet() : fields_(*this) {}

TDataSet::~TDataSet() = default;

void TDataSet::SetActive(bool active) {
  if (active) {
    Open();
  } else {
    Close();
  }
}

void TDataSet::Open() {
  // An open dataset keeps its position; Open does not rewind it.
  if (Active()) return;
  // The state is still inactive here, so when this hook throws, InternalClose is not called and
  // the hook has to release what it acquired.
  InternalOpen();
  CreateFields();
  state_ = dsBrowse;
  modified_ = false;
  try {
    const bool hasRecord = InternalFirst();
    SetCursor(hasRecord, true, !hasRecord);
  } catch (...) {
    // The state is already dsBrowse, so Close does its full work: it drops the fields and runs
    // InternalClose.
    Close();
    throw;
  }
}

void TDataSet::Close() {
  if (!Active()) return;
  // Resetting the state before the hook leaves the dataset inactive even if InternalClose throws,
  // and makes a nested Close return at once.
  state_ = dsInactive;
  modified_ = false;
  SetCursor(false, false, false);
  fields_.fields_.clear();
  InternalClose();
}

void TDataSet::CreateFields() {
  fields_.fields_.clear();
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    fields_.fields_.push_back(std::make_unique<TField>(*this, fieldDefs_[i], i));
  }
}

// Compares column order, exact name, type and scale. Size, label and the other attributes are not
// compared, so a field that is kept retains its own.
bool TDataSet::FieldsMatchDefs() const {
  if (fields_.Count() != fieldDefs_.Count()) return false;
  for (int i = 0; i < fields_.Count(); ++i) {
    const TField& field = fields_[i];
    const TFieldDef& def = fieldDefs_[i];
    if (field.FieldName() != def.Name || field.DataType() != def.DataType ||
        field.Scale() != def.Scale) {
      return false;
    }
  }
  return true;
}

// A unidirectional cursor starts again by running its source again; fields
// that readers hold stay valid when the columns are the same.
void TDataSet::Reopen() {
  // Being inactive during the restart means a failing InternalOpen leaves the dataset closed.
  // Unlike Close, this keeps fields_ in place. The flags stay cleared, so the caller must run
  // InternalFirst and SetCursor next.
  state_ = dsInactive;
  SetCursor(false, false, false);
  InternalClose();
  InternalOpen();
  state_ = dsBrowse;
  if (!FieldsMatchDefs()) CreateFields();
}

// An empty dataset has no record and both ends set. A current record together with eof_ means that
// Next failed on the last record or that Last was called.
void TDataSet::SetCursor(bool hasRecord, bool bof, bool eof) {
  hasRecord_ = hasRecord;
  bof_ = bof;
  eof_ = eof;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckBiDirectional() const {
  if (IsUniDirectional()) DatabaseError(SDataSetUnidirectional, this);
}

void TDataSet::CheckCanModify() const {
  if (!GetCanModify()) DatabaseError(SDataSetReadOnly, this);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  if (modified_) {
    // Post may throw, for instance on a missing required value; the caller's move then stops
    // before the cursor changes.
    Post();
  } else {
    Cancel();
  }
}

void TDataSet::First() {
  CheckBrowseMode();
  if (IsUniDirectional()) {
    // On an empty result Next returns early and bof_ stays set, so First does not run the source
    // again.
    if (bof_) return;
    Reopen();
  }
  const bool hasRecord = InternalFirst();
  SetCursor(hasRecord, true, !hasRecord);
}

void TDataSet::Next() {
  CheckBrowseMode();
  if (eof_) return;
  // With three records the third call fails: record 3 stays current and Eof becomes true, so a
  // loop that runs until Eof sees each record once.
  const bool moved = hasRecord_ && InternalNext();
  // Moving leaves the other end even when no record follows.
  SetCursor(hasRecord_, false, !moved);
}

void TDataSet::Prior() {
  CheckBiDirectional();
  CheckBrowseMode();
  if (bof_) return;
  const bool moved = hasRecord_ && InternalPrior();
  // A failed step sets Bof and keeps the first record current. Eof is cleared in both cases.
  SetCursor(hasRecord_, !moved, false);
}

void TDataSet::Last() {
  CheckBiDirectional();
  CheckBrowseMode();
  const bool hasRecord = InternalLast();
  // With a single record, Last sets only Eof; Bof follows when Prior fails.
  SetCursor(hasRecord, !hasRecord, true);
}

// Prior and Last refuse a unidirectional dataset before calling their hooks, so these defaults
// answer for an implementation that claims to be bidirectional without overriding them.
bool TDataSet::InternalPrior() { DatabaseError(SDataSetUnidirectional, this); }

bool TDataSet::InternalLast() { DatabaseError(SDataSetUnidirectional, this); }

int TDataSet::RecNo() const {
  // A record being inserted counts as current even when the dataset holds no others, so GetRecNo
  // must cope with that state.
  if (!Active() || (!hasRecord_ && state_ != dsInsert)) return -1;
  return GetRecNo();
}

int TDataSet::RecordCount() const {
  CheckActive();
  return GetRecordCount();
}

bool TDataSet::IsEmpty() const {
  CheckActive();
  return !hasRecord_ && state_ != dsInsert;
}

TBookmark TDataSet::GetBookmark() const {
  // A record being inserted has no stored position yet, so it gets the empty bookmark.
  if (!Active() || !hasRecord_ || state_ == dsInsert) return {};
  return InternalGetBookmark();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckBrowseMode();
  // The pending edit has been settled by now, even though an empty bookmark moves nothing.
  if (bookmark.empty()) return;
  if (!InternalGotoBookmark(bookmark)) DatabaseError(SRecordNotFound, this);
  // Both flags are cleared even when the bookmark names the first or last record; the next failed
  // Prior or Next sets them.
  SetCursor(true, false, false);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  return Active() && !bookmark.empty() && InternalBookmarkValid(bookmark);
}

void TDataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (!hasRecord_) {
    Insert();
    return;
  }
  CheckCanModify();
  // The state changes only after the hook succeeds, so a failure here leaves the dataset browsing.
  InternalEdit();
  state_ = dsEdit;
  modified_ = false;
}

void TDataSet::Insert() { StartInsert(false); }

void TDataSet::Append() { StartInsert(true); }

void TDataSet::StartInsert(bool append) {
  // Settles an earlier edit first, so two inserts in a row post the first record if it was changed
  // and drop it if not.
  CheckBrowseMode();
  CheckCanModify();
  InternalInsert(append);
  state_ = dsInsert;
  modified_ = false;
  bof_ = false;
  eof_ = false;
}

void TDataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  // A missing value raises before anything is stored and leaves the edit state and its data in
  // place, so the caller can fill the field and post again.
  CheckRequiredFields();
  InternalPost();
  state_ = dsBrowse;
  modified_ = false;
  SetCursor(true, false, false);
}

void TDataSet::CheckRequiredFields() const {
  for (const auto& field : fields_) {
    if (field->Required() && field->IsNull()) {
      DatabaseError(Quoted(SFieldRequired, field->DisplayName()), this);
    }
  }
}

void TDataSet::Cancel() {
  // A closed dataset also returns here, so Cancel raises no error on it.
  if (state_ != dsEdit && state_ != dsInsert) return;
  const bool hasRecord = InternalCancel();
  state_ = dsBrowse;
  modified_ = false;
  // Both ends are set when no record is left, and neither when one remains, wherever it stands.
  SetCursor(hasRecord, !hasRecord, !hasRecord);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (!hasRecord_) DatabaseError(SDataSetEmpty, this);
  CheckCanModify();
  // The permission check comes first, so a refused delete keeps the pending edit. Cancelling
  // before the hook means InternalDelete runs with no edit in progress.
  if (state_ == dsEdit) Cancel();
  const bool hasRecord = InternalDelete();
  SetCursor(hasRecord, !hasRecord, !hasRecord);
}

Variant TDataSet::FieldData(const TField& field) const {
  CheckActive();
  // Reading without a current record gives NULL, not an error, so the field getters return their
  // empty values on an empty dataset.
  if (!hasRecord_ && state_ != dsInsert) return Variant::Null();
  Variant data = GetFieldData(field.Index());
  return data.IsEmpty() ? Variant::Null() : data;
}

void TDataSet::SetFieldValue(const TField& field, const Variant& data) {
  CheckActive();
  if (field.ReadOnly()) DatabaseError(Quoted(SFieldReadOnly, field.DisplayName()), this);
  if (state_ != dsEdit && state_ != dsInsert) {
    // Checked first so that a read-only dataset reports that, rather than asking for an edit state
    // it cannot enter.
    CheckCanModify();
    DatabaseError(SNotEditing, this);
  }
  SetFieldData(field.Index(), data);
  // Set after any successful write, even one that stores the same value. CheckBrowseMode uses it
  // to choose between Post and Cancel.
  modified_ = true;
}

// This default and the two below are reached when GetCanModify answers true but the matching hook
// is not overridden.
void TDataSet::SetFieldData(int, const Variant&) { DatabaseError(SDataSetReadOnly, this); }

void TDataSet::InternalInsert(bool) { DatabaseError(SDataSetReadOnly, this); }

bool TDataSet::InternalDelete() { DatabaseError(SDataSetReadOnly, this); }

}  // namespace quaver
