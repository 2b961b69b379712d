#include "export/dbf_export.h"

#include <algorithm>

#include "platform/os/code_page.h"
#include "platform/os/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

constexpr int LongString = 254;
// The most a number column holds: float columns take all of it, exact
// numbers the width they need.
constexpr int MaxNumberWidth = 20;
// Digits of an exact number whose precision the dataset does not know.
constexpr int ExactDigits = 18;
// A character of UTF-8 text takes up to four bytes.
constexpr int Utf8CharacterBytes = 4;
// Column names hold 10 bytes.
constexpr size_t NameBytes = 10;

std::string TwoDigits(int value) { return value < 10 ? "0" + IntToStr(value) : IntToStr(value); }

bool IsStringType(TFieldType type) { return type == ftString || type == ftFixedChar || type == ftWideString; }

// Values whose bytes are no text in any code page.
bool IsBinaryType(TFieldType type) {
  switch (type) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob:
      return true;
    default:
      return false;
  }
}

TBaseElem Elem(const std::string& name, char letter, int width, int decimals = 0) {
  return {name, letter, static_cast<uint8_t>(width), static_cast<uint8_t>(decimals)};
}

// A currency has four decimals, a BCD value those of its column.
int ExactScale(const TField& field) { return field.DataType() == ftCurrency ? 4 : field.Scale(); }

// Room for the sign, the point and every digit. A precision of 4, 9 or 18
// is kept in an integer that holds one digit more.
int ExactWidth(const TField& field) {
  const int scale = ExactScale(field);
  const int precision = field.DataType() == ftBCD && field.Precision() > 0 ? field.Precision() : ExactDigits;
  const int digits = std::max(precision, scale) + 1;
  return std::min(1 + digits + (scale > 0 ? 1 : 0), MaxNumberWidth);
}

int64_t ScaledValue(const TField& field) {
  return field.DataType() == ftCurrency ? field.AsCurrency().Value : field.AsScaledInt();
}

// The decimal point is "." whatever the process uses.
TFormatSettings NumberSettings() {
  TFormatSettings settings = FormatSettings;
  settings.DecimalSeparator = '.';
  return settings;
}

}  // namespace

// The year keeps four digits so the column always holds a whole date.
std::string DateTextToDBF(const std::string& text) {
  if (text.empty()) return std::string(8, ' ');
  int year = 0, month = 0, day = 0;
  DecodeDate(StrToDate(text), year, month, day);
  std::string digits = IntToStr(year);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return digits + TwoDigits(month) + TwoDigits(day);
}

int TVDBFExport::GetFieldDecimals(int index) const {
  return index >= 0 && index < static_cast<int>(decimals_.size()) ? decimals_[index] : 4;
}

// Types without a column of their own: booleans are logical columns,
// binary values go to the memo file, anything else is text.
TBaseElem TVDBFExport::ColumnOf(const TField& field) const {
  const std::string name = Measure().Within(field.DisplayName(), NameBytes);
  const TFieldType type = field.DataType();
  if (IsStringType(type)) {
    const int bytes = StringBytes(field.Size());
    if (LongStringsToMemo && bytes >= LongString) return Elem(name, 'M', 10);
    return Elem(name, 'C', std::min(bytes, LongString));
  }
  switch (type) {
    case ftGuid: return Elem(name, 'C', field.Size());
    case ftSmallint: case ftWord: return Elem(name, 'N', 6);
    case ftInteger: case ftLargeint: case ftAutoInc: return Elem(name, 'N', 20);
    case ftFloat: return Elem(name, 'N', MaxNumberWidth, ColumnDecimals(field));
    case ftCurrency: case ftBCD: return Elem(name, 'N', ExactWidth(field), ExactScale(field));
    case ftDate: return Elem(name, 'D', 8);
    case ftTime: return Elem(name, 'C', 15);
    case ftDateTime: return DateTimeAsDate ? Elem(name, 'D', 8) : Elem(name, 'C', 25);
    case ftBoolean: return Elem(name, 'L', 1);
    case ftBytes: case ftVarBytes: return Elem(name, 'M', 10);
    default: return field.IsBlob() ? Elem(name, 'M', 10) : Elem(name, 'C', LongString);
  }
}

void TVDBFExport::DefineColumns() {
  columns_.clear();
  for (const auto& field : Data().Fields()) {
    if (field->Visible()) columns_.push_back({field.get(), ColumnOf(*field)});
  }
}

void TVDBFExport::CreateStructure() {
  DefineColumns();
  TBaseList elems;
  bool memo = false;
  for (const TColumn& column : columns_) {
    elems.push_back(column.Elem);
    memo = memo || column.Elem.TypeLetter == 'M';
  }
  TDBF table(FileName);
  table.CreateTable(&elems, memo ? 0x83 : 0x03);
  if (memo) table.CreateMemoFile();
  table.Close();
}

bool TVDBFExport::Export() {
  const bool result = TVExport::Export();
  // The table really written is the resolved name; only that file goes.
  std::string tableName;
  if (ResolveDBFFileName(FileName, tableName) && FileExists(tableName)) DeleteFile(tableName);
  CreateStructure();
  TDBF table(FileName);
  // A value that stops the export leaves no part of its record behind.
  std::vector<std::string> texts(columns_.size());
  for (TDataSet& data = Data(); !data.Eof(); data.Next()) {
    for (size_t i = 0; i < columns_.size(); ++i) texts[i] = WrittenText(columns_[i]);
    for (size_t i = 0; i < columns_.size(); ++i) table.WriteFieldValue(static_cast<int>(i), texts[i]);
    FireRecordExported(OnRecordExported);
  }
  table.Close();
  return result;
}

// The decimals entry as a number column can hold it, a sign and a point
// beside them.
int TVDBFExport::ColumnDecimals(const TField& field) const {
  return std::clamp(GetFieldDecimals(field.Index()), 0, MaxNumberWidth - 2);
}

// A float as it reads, rounded to its column's decimals.
std::string TVDBFExport::NumberText(const TColumn& column) const {
  return FittedNumber(FloatToFixedExact(column.Field->AsFloat(), column.Elem.Decimals, NumberSettings()), column);
}

// An exact number keeps every digit and all its decimals.
std::string TVDBFExport::ExactText(const TColumn& column) const {
  const TField& field = *column.Field;
  return FittedNumber(ScaledIntToStr(ScaledValue(field), ExactScale(field), NumberSettings()), column);
}

// Every number goes in whole: the zero before the point goes where the
// column is short of one character, as dBase's own STR() does. A number its
// column cannot hold, or no number at all (INF, NAN), stops the export.
std::string TVDBFExport::FittedNumber(std::string text, const TColumn& column) const {
  const size_t zero = text[0] == '-' ? 1 : 0;
  if (text.size() > column.Elem.Width && text.compare(zero, 2, "0.") == 0) text.erase(zero, 1);
  if (text.size() > column.Elem.Width || text.back() < '0' || text.back() > '9') {
    throw Exception(Format("The value %s of column %s does not fit the %d characters of a dBase number",
                           {text, column.Field->FieldName(), static_cast<int>(column.Elem.Width)}));
  }
  return PadLeft(text, column.Elem.Width);
}

bool TVDBFExport::Recodes() const {
  return ConvertToDOS && (TextCharset.empty() || TextCharset != DosCharset);
}

// Text in the DOS code page takes its bytes a character there; UTF-8 text
// written as it is needs room for the widest characters, text of another
// multi-byte set for its own.
int TVDBFExport::StringBytes(int size) const {
  if (Recodes()) return size * DosCharacterBytes;
  return size * (Utf8Text ? Utf8CharacterBytes : TextCharacterBytes);
}

// Text columns count and cut valid UTF-8 text by its characters over any
// connection, NONE included; text of another multi-byte set by the
// characters of that set; other text by its bytes.
TTextMeasure TVDBFExport::ValueMeasure() const {
  if (TextCharacters && !Recodes()) return {false, TextCharacters};
  return {true, {}};
}

std::string TVDBFExport::FieldText(const TField& field) const {
  const std::string text = field.AsString();
  if (!Recodes() || TextCharset.empty() || IsBinaryType(field.DataType())) return text;
  return ToUtf8(text, TextCharset);
}

std::string TVDBFExport::DosText(const std::string& text) const {
  if (TextCharset.empty()) return Utf8Text && IsUtf8(text) ? Utf8ToOem(text) : AnsiToOem(text);
  return FromUtf8ByCharacter(text, DosCharset);
}

// A text column is never cut inside a character.
std::string TVDBFExport::WrittenText(const TColumn& column) const {
  const std::string text = ValueText(column);
  if (Recodes() && !IsBinaryType(column.Field->DataType())) {
    const std::string dos = DosText(text);
    return column.Elem.TypeLetter == 'C' ? TTextMeasure{false, DosCharacters}.Within(dos, column.Elem.Width) : dos;
  }
  return column.Elem.TypeLetter == 'C' ? ValueMeasure().Within(text, column.Elem.Width) : text;
}

std::string TVDBFExport::ValueText(const TColumn& column) const {
  const TField& field = *column.Field;
  const TFieldType type = field.DataType();
  if (IsStringType(type) && column.Elem.TypeLetter == 'C') {
    const std::string text = FieldText(field);
    const TTextMeasure measure = ValueMeasure();
    if (field.Size() < LongString) return measure.PadRight(measure.Left(text, field.Size()), field.Size() + 1);
    return measure.PadRight(TrimRight(measure.Left(text, LongString)), LongString);
  }
  switch (type) {
    case ftSmallint: case ftWord: return PadLeft(field.IsNull() ? "" : field.AsString(), 6);
    case ftInteger: case ftLargeint: case ftAutoInc: return PadLeft(field.IsNull() ? "" : field.AsString(), 20);
    case ftFloat: return NumberText(column);
    case ftCurrency: case ftBCD: return ExactText(column);
    case ftDate: return DateTextToDBF(field.AsString());
    case ftTime: return PadRight(FormatFieldDateTime(Formats().TimeFormat(), field.AsDateTime(), ftTime), 15);
    case ftDateTime:
      if (DateTimeAsDate) return field.IsNull() ? std::string(8, ' ') : DateTextToDBF(DateToStr(field.AsDateTime()));
      return PadRight(FormatFieldDateTime(Formats().DateTimeFormat(), field.AsDateTime(), ftDateTime), 25);
    case ftBoolean: return field.IsNull() ? "?" : field.AsBoolean() ? "T" : "F";
    default: return FieldText(field);
  }
}

}  // namespace quaver
