// TDataSet and TField: the one dataset interface of the system. The
// exporters and the dataset built-ins read it; the Firebird select, the
// in-memory dataset, the ODBC query and the buffering adapter implement it.
//
// A dataset describes its columns as field definitions (TFieldDef); Open
// turns them into TField objects, which read and write the current record
// through the dataset's hooks. The base class keeps the cursor flags (Bof,
// Eof), the editing state and every check with the class library's
// messages, so an implementation only supplies a handful of hooks:
//
//   InternalOpen / InternalClose      open the source, fill FieldDefs
//   InternalFirst / InternalNext      move; answer whether a record is current
//   InternalPrior / InternalLast      bidirectional datasets only
//   GetFieldData                      the current record's raw value
//   GetRecNo, GetRecordCount, bookmarks
//   editing (GetCanModify, SetFieldData, InternalEdit, InternalInsert,
//   InternalPost, InternalCancel, InternalDelete) for editable datasets.
//
// A unidirectional dataset overrides IsUniDirectional and needs no Prior,
// Last or bookmarks; its First (once the cursor has moved) runs
// InternalClose, InternalOpen and InternalFirst again, so those must start
// the source over. The fields survive that when the columns are the same.
//
// Raw data is the field's Value, except that a BCD field carries its
// unscaled integer (value x 10^Scale) as an int64 so NUMERIC/DECIMAL values
// stay exact all the way through.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TDataSet;

// The class library's dataset messages.
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SDataSetUnidirectional =
    "Operation not allowed on a unidirectional dataset";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SInvalidFieldValue = "Invalid value for field '%s'";

// The class library's field data types, with its numeric codes.
enum TFieldType : int {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftCursor = 22,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftADT = 26,
  ftArray = 27,
  ftReference = 28,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftInterface = 33,
  ftIDispatch = 34,
  ftGuid = 35,
};

// Dataset states with the class library's codes (0 inactive, 1 browsing,
// 2 editing, 3 inserting, ...).
enum TDataSetState : int {
  dsInactive = 0,
  dsBrowse = 1,
  dsEdit = 2,
  dsInsert = 3,
  dsSetKey = 4,
  dsCalcFields = 5,
  dsFilter = 6,
  dsNewValue = 7,
  dsOldValue = 8,
  dsCurValue = 9,
  dsBlockRead = 10,
  dsInternalCalc = 11,
  dsOpening = 12,
};

enum TFieldKind : int { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

// An opaque position of a record; empty means none.
using TBookmark = std::string;

// Raises EDatabaseError with the message, prefixed by "Name: " when the
// dataset has a name (as the class library does for named components).
[[noreturn]] void DatabaseError(const std::string& message, const TDataSet* dataSet = nullptr);

// String, memo and the other types whose text is the stored bytes.
bool IsStringFieldType(TFieldType type);
// Blob, memo and the other large-object types.
bool IsBlobFieldType(TFieldType type);
// Smallint, integer, word, auto-increment and large integer.
bool IsIntegerFieldType(TFieldType type);

// One column as a dataset describes it before its fields exist.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftUnknown;
  // Declared length of string and byte types; for BCD the scale.
  int Size = 0;
  bool Required = false;
  bool ReadOnly = false;
  // Total digits and decimal digits of a NUMERIC/DECIMAL column (Scale is
  // the count of decimals, positive).
  int Precision = 0;
  int Scale = 0;
  std::string DisplayLabel;
  bool Visible = true;
};

class TField;

class TFieldDefs {
 public:
  TFieldDef& Add(const std::string& name, TFieldType dataType, int size = 0,
                 bool required = false);
  TFieldDef& Add(const TFieldDef& def) { return defs_.emplace_back(def); }
  // The definition that describes an existing field, flags and label included.
  TFieldDef& Add(const TField& field);
  int Count() const { return static_cast<int>(defs_.size()); }
  // Out of range raises EListError "List index out of bounds (N)".
  const TFieldDef& operator[](int index) const;
  TFieldDef& operator[](int index);
  // Name compared without regard to case; -1 when absent.
  int IndexOf(const std::string& name) const;
  void Clear() { defs_.clear(); }

 private:
  std::vector<TFieldDef> defs_;
};

// A column of an open dataset: metadata plus typed access to the value of
// the current record.
class TField {
 public:
  TField(TDataSet& dataSet, const TFieldDef& def, int index);
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet& DataSet() const { return *dataSet_; }
  const std::string& FieldName() const { return fieldName_; }
  TFieldType DataType() const { return dataType_; }
  TFieldKind FieldKind() const { return fkData; }
  int Size() const { return size_; }
  // Bytes of the class library's record buffer for the type (a string's
  // declared size plus one, 4 for an integer, 0 for a blob, ...).
  int DataSize() const;
  int Index() const { return index_; }
  int Precision() const { return precision_; }
  // Decimal digits of a scaled column, 0 when it has none.
  int Scale() const { return scale_; }
  bool IsBlob() const { return IsBlobFieldType(dataType_); }

  // The label, else the field name.
  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const std::string& label) { displayLabel_ = label; }
  std::string DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const;
  void SetDisplayWidth(int width) { displayWidth_ = width; }
  const std::string& EditMask() const { return editMask_; }
  void SetEditMask(const std::string& mask) { editMask_ = mask; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  bool Required() const { return required_; }
  void SetRequired(bool required) { required_ = required; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  // Reading the current record; NULL reads as "", 0, false.
  bool IsNull() const;
  Variant Value() const;
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  // The unscaled integer of a BCD value; other types as AsLargeInt.
  int64_t AsScaledInt() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;

  // Writing needs an editable dataset in edit or insert state. A value the
  // field cannot take raises EDatabaseError "Invalid value for field 'X'";
  // NULL (or an empty text for a non-text field) clears the field.
  void SetValue(const Variant& value);
  void SetAsString(const std::string& value);
  void SetAsInteger(int32_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(Currency value);
  void SetAsDateTime(TDateTime value);
  void SetAsBoolean(bool value);
  void Clear();
  // Copies the value of a field of another dataset, exactly for BCD.
  void AssignValue(const TField& source);

  // The value as the dataset stores it (see the top of this file).
  Variant GetData() const;
  void SetData(const Variant& data);
  // The data this field would store for a value, or for the current value
  // of a field of another dataset; raises "Invalid value for field 'X'".
  Variant ToData(const Variant& value) const;
  Variant DataFrom(const TField& source) const;

 private:
  Variant ConvertToData(const Variant& value) const;
  Variant DataToValue(const Variant& data) const;
  int64_t ValueToScaled(const Variant& value) const;
  int64_t DataToScaled(const Variant& data) const;
  [[noreturn]] void InvalidValue() const;

  TDataSet* dataSet_;
  std::string fieldName_;
  TFieldType dataType_;
  int size_;
  int index_;
  int precision_;
  int scale_;
  std::string displayLabel_;
  int displayWidth_ = -1;
  std::string editMask_;
  bool visible_ = true;
  bool required_;
  bool readOnly_;
};

// The fields of an open dataset, in column order.
class TFields {
 public:
  explicit TFields(TDataSet& dataSet) : dataSet_(&dataSet) {}

  int Count() const { return static_cast<int>(fields_.size()); }
  // Out of range raises EListError "List index out of bounds (N)".
  TField& operator[](int index) const;
  TField& Fields(int index) const { return (*this)[index]; }
  // Name compared without regard to case; nullptr when absent.
  TField* FindField(const std::string& name) const;
  // Raises EDatabaseError "Field 'X' not found" when absent.
  TField& FieldByName(const std::string& name) const;

  auto begin() const { return fields_.begin(); }
  auto end() const { return fields_.end(); }

 private:
  friend class TDataSet;
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TField>> fields_;
};

// An implementation closes itself in its own destructor: the base cannot
// call the hooks once the derived part is gone.
class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // Component name, used as the prefix of error messages when not empty.
  std::string Name;

  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active);
  void Open();
  // Drops an unposted edit; the fields go with the cursor.
  void Close();
  TDataSetState State() const { return state_; }

  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField& FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }

  // Moves post a pending edit first (or drop it when nothing changed). A
  // unidirectional dataset refuses Prior and Last, and First reopens it
  // unless it still stands at its beginning.
  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  // 1-based number of the current record, -1 when there is none or the
  // dataset cannot tell.
  int RecNo() const;
  // -1 when the dataset cannot tell.
  int RecordCount() const;
  bool IsEmpty() const;
  virtual bool IsUniDirectional() const { return false; }

  TBookmark GetBookmark() const;
  // Raises EDatabaseError "Record not found" for a bookmark of no record.
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkValid(const TBookmark& bookmark) const;

  bool CanModify() const { return GetCanModify(); }
  bool Modified() const { return modified_; }
  // Edit on a dataset without records starts an insert.
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  // Deleting while inserting cancels the insert.
  void Delete();

  // Present for readers that save and restore them; nothing here is drawn.
  void DisableControls() { ++disableCount_; }
  void EnableControls() {
    if (disableCount_ > 0) --disableCount_;
  }
  bool ControlsDisabled() const { return disableCount_ > 0; }
  bool Filtered() const { return false; }

  // Called by TField.
  Variant FieldData(const TField& field) const;
  void SetFieldValue(const TField& field, const Variant& data);

 protected:
  // Opens the source; fills FieldDefs when the source defines its columns.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Cursor moves; each answers whether a record is current afterwards.
  virtual bool InternalFirst() = 0;
  // False at the end, leaving the last record current.
  virtual bool InternalNext() = 0;
  // False at the beginning, leaving the first record current.
  virtual bool InternalPrior();
  virtual bool InternalLast();
  // Raw data of the current record (or of the record being edited); NULL
  // or unassigned for a NULL value.
  virtual Variant GetFieldData(int index) const = 0;
  virtual int GetRecNo() const { return -1; }
  virtual int GetRecordCount() const { return -1; }
  // A dataset without bookmarks gives an empty one, which GotoBookmark ignores.
  virtual TBookmark InternalGetBookmark() const { return {}; }
  // False when the bookmark names no record.
  virtual bool InternalGotoBookmark(const TBookmark&) { return false; }
  virtual bool InternalBookmarkValid(const TBookmark&) const { return false; }

  // Editing; the defaults serve a read-only dataset.
  virtual bool GetCanModify() const { return false; }
  virtual void SetFieldData(int index, const Variant& data);
  virtual void InternalEdit() {}
  // Starts a new record before the current one, or after the last.
  virtual void InternalInsert(bool append);
  // Stores the edited or inserted record and makes it current.
  virtual void InternalPost() {}
  // Drops the edit; answers whether a record is current afterwards.
  virtual bool InternalCancel() { return hasRecord_; }
  // Deletes the current record; answers whether a record is current afterwards.
  virtual bool InternalDelete();

  // Raises the class library's "Cannot perform this operation on a closed dataset".
  void CheckActive() const;
  // Active, and a pending edit posted (or dropped when nothing changed).
  void CheckBrowseMode();
  bool HasRecord() const { return hasRecord_; }

 private:
  void CheckBiDirectional() const;
  void CheckCanModify() const;
  void CheckRequiredFields() const;
  void CreateFields();
  bool FieldsMatchDefs() const;
  void Reopen();
  void SetCursor(bool hasRecord, bool bof, bool eof);
  void StartInsert(bool append);

  TFieldDefs fieldDefs_;
  TFields fields_;
  TDataSetState state_ = dsInactive;
  bool hasRecord_ = false;
  bool bof_ = false;
  bool eof_ = false;
  bool modified_ = false;
  int disableCount_ = 0;
};

}  // namespace quaver
