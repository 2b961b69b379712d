/*
 * Does the part of an export that comes before a file is written, and lends the formats their text
 * tools. Export checks the settings, opens a buffered view where a forward-only dataset must be
 * read twice, builds the captions and moves to the first record; an overriding format goes on from
 * there. Captions and field lists are read through Data(), so the reader has to be chosen before
 * either is built. FormatField joins the display format of a type with the user's own lines, and
 * TTextMeasure gives the sizes and cuts that keep characters whole.
 */
#include "export/vexport.h"

#include <algorithm>

#include "platform/rtl/buffered_dataset.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {

// ------------------------------------------------------------------ TVFormats

void TVFormats::Item::Set(const std::string& value) {
  if (value != Value) Value = value;
  if (Value.empty()) Value = Default;
}

TVFormats::TVFormats() {
  integer_.Default = "0";
  // Copied now, so a later change of FormatSettings does not reach an object already made.
  dateTime_.Default = FormatSettings.ShortDateFormat;
  currency_.Default = "00.00" + FormatSettings.CurrencyString;
  float_.Default = "00.00";
  date_.Default = FormatSettings.ShortDateFormat;
  time_.Default = FormatSettings.ShortTimeFormat;
}

// --------------------------------------------------------------- TTextMeasure

size_t TTextMeasure::Length(const std::string& text) const {
  if (Utf8) return CharacterCount(text);
  if (!Characters) return text.size();
  size_t count = 0;
  // A character cut off by the end of the text still counts as one: for a two-byte character and
  // the first byte of another, pos goes 0, 2, 4 and the count is 2. Characters has to return at
  // least 1, or the loop would not end.
  for (size_t pos = 0; pos < text.size(); ++count) pos += Characters(text, pos);
  return count;
}

std::string TTextMeasure::Left(const std::string& text, size_t count) const {
  // No text has more characters than bytes, so the cap changes no result; it keeps a very large
  // count from overflowing the int.
  if (Utf8) return text.substr(0, CharacterPrefix(text, static_cast<int>(std::min(count, text.size()))));
  if (!Characters) return text.substr(0, count);
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < text.size(); ++n) pos += Characters(text, pos);
  return text.substr(0, std::min(pos, text.size()));
}

// A character the text ends inside of is left out too.
std::string TTextMeasure::Within(const std::string& text, size_t bytes) const {
  // Text that is not valid UTF-8 falls through to the rules below, down to a plain cut by bytes
  // when Characters is not set.
  if (Utf8 && IsUtf8(text)) return text.substr(0, Utf8PrefixWithin(text, bytes));
  if (!Characters) return text.substr(0, bytes);
  const size_t limit = std::min(bytes, text.size());
  size_t pos = 0;
  // next is tried before pos moves, so a character that would pass the limit is dropped whole:
  // with two-byte characters and 3 bytes allowed, pos stops at 2 because next would be 4.
  for (size_t next = 0; pos < limit && (next = pos + Characters(text, pos)) <= limit;) pos = next;
  return text.substr(0, pos);
}

// The bytes a character takes beyond its first widen the padded field.
std::string TTextMeasure::PadRight(const std::string& text, size_t width) const {
  // A single two-byte character padded to 5 asks for 5 + 2 - 1 = 6 bytes, which adds 4 blanks. The
  // qualified name matters: a plain PadRight would find this method again and recurse.
  return quaver::PadRight(text, width + text.size() - Length(text));
}

std::string TTextMeasure::PadLeft(const std::string& text, size_t width) const {
  return quaver::PadLeft(text, width + text.size() - Length(text));
}

// ------------------------------------------------------------------- TVExport

TVExport::TVExport() = default;

TVExport::~TVExport() = default;

void TVExport::SetDataset(TDataSet* dataset) {
  // The buffered view was built on the previous dataset and Data() prefers it, so it has to go.
  // The dataset itself is not owned here.
  reader_.reset();
  dataset_ = dataset;
}

bool TVExport::CanExportField(const TField& field) const {
  if (field.DataType() == ftBlob) return false;
  if (field.DataType() == ftMemo) return ExportMemos;
  return true;
}

// The pointers belong to the dataset Data() returns at this moment. Once another Export or
// SetDataset drops the buffered view, they must be fetched anew.
std::vector<TField*> TVExport::ExportedFields() const {
  std::vector<TField*> fields;
  for (const auto& field : Data().Fields()) {
    if (field->Visible() && CanExportField(*field)) fields.push_back(field.get());
  }
  return fields;
}

void TVExport::CheckExportable() const {
  if (FileName.empty()) throw Exception(SInvalidFileName);
  if (dataset_ == nullptr) throw Exception(SDatasetNotAssigned);
  if (!dataset_->Active()) throw Exception(SDatasetNotActive);
}

bool TVExport::Export() {
  CheckExportable();
  // A view left from an earlier run is dropped first, and a new one is opened before the captions
  // are built, since both they and First() go through Data().
  reader_.reset();
  if (ReadsTwice() && dataset_->IsUniDirectional()) {
    reader_ = std::make_unique<TBufferedDataSet>(*dataset_);
    reader_->Open();
  }
  BuildCaptionList();
  Data().First();
  return true;
}

// Each Captions line renames the caption as the lines before it left it.
void TVExport::BuildCaptionList() {
  captionList_.Clear();
  for (const TField* field : ExportedFields()) {
    std::string caption = field->DisplayName();
    std::string name, value;
    for (const std::string& line : Captions) {
      // The test uses the current caption, not the field's name, so lines can chain: "ID=Number"
      // followed by "Number=No." turns ID into "No.". In the other order the result is "Number".
      if (SplitOptionLine(line, name, value) && AnsiSameText(name, caption)) caption = Trim(value);
    }
    captionList_.Add(caption);
  }
}

bool TVExport::FindUserFormat(const std::string& name, std::string& format) const {
  std::string lineName;
  for (const std::string& line : UserFormats) {
    // The first matching line wins. SplitOptionLine fills format for each line it can split, so
    // after a false return it may hold another column's format and must not be used.
    if (SplitOptionLine(line, lineName, format) && AnsiSameText(lineName, name)) return true;
  }
  return false;
}

std::string TVExport::FormatField(const TField& field, const std::string& formatName, TDateTime dateTime,
                                  bool dateFormats) const {
  std::string format;
  const bool own = FindUserFormat(formatName, format);
  if (IsIntegerField(field)) return FormatFloat(own ? format : formats_.IntegerFormat(), field.AsInteger());
  switch (field.DataType()) {
    case ftFloat: return FormatFloat(own ? format : formats_.FloatFormat(), field.AsFloat());
    case ftCurrency: return FormatCurr(own ? format : formats_.CurrencyFormat(), field.AsCurrency());
    case ftDate:
      if (!own && !dateFormats) return field.AsString();
      return FormatFieldDateTime(own ? format : formats_.DateFormat(), dateTime, ftDate);
    case ftTime:
      if (!own && !dateFormats) return field.AsString();
      return FormatFieldDateTime(own ? format : formats_.TimeFormat(), dateTime, ftTime);
    case ftDateTime:
      return FormatFieldDateTime(own ? format : formats_.DateTimeFormat(), dateTime, ftDateTime);
    // A type not handled above, such as ftLargeint, keeps its own text even when a user line
    // matches.
    default: return field.AsString();
  }
}

// ---------------------------------------------------------------- helpers

bool SplitOptionLine(const std::string& line, std::string& name, std::string& value) {
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  // "A = b=c" gives the name "A" and the value " b=c", blank included. Without a "=" neither
  // output is touched.
  name = Trim(line.substr(0, eq));
  value = line.substr(eq + 1);
  return true;
}

bool IsIntegerField(const TField& field) {
  const TFieldType type = field.DataType();
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc;
}

bool IsTextField(const TField& field) {
  const TFieldType type = field.DataType();
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftGuid;
}

bool IsDateTimeField(const TField& field) {
  const TFieldType type = field.DataType();
  return type == ftDate || type == ftTime || type == ftDateTime;
}

std::string FormatFieldDateTime(const std::string& picture, TDateTime value, TFieldType type) {
  if (!picture.empty()) return FormatDateTime(picture, value);
  if (type == ftDate) return DateToStr(value);
  if (type == ftTime) return TimeToStr(value);
  return DateTimeToStr(value);
}

std::string PadRight(const std::string& text, size_t width) {
  // The sizes are compared first because the subtraction is unsigned and would wrap to a huge
  // count for a longer text.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace quaver
