// TVExport: the base of the dataset exporters. It holds what every format
// shares: the target file, the dataset, the display formats, the title,
// header, footer and caption texts, the exported columns with their
// captions, and the events around an export. Each format overrides Export,
// calls the base version first (checks, captions, first record) and then
// writes its file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/dataset.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TVExport;

// An RGB colour, red in the lowest byte.
using TColor = uint32_t;

// The parts of a font the exporters write.
struct TFont {
  std::string Name = "Arial";
  // Points.
  int Size = 10;
  TColor Color = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
};

// The bytes of the character at pos of text in a multi-byte set other than
// UTF-8; none where every byte is a character.
using TCharacterBytes = std::function<size_t(const std::string& text, size_t pos)>;

// How an export sizes, pads and cuts text. With Utf8 set, text that is
// valid UTF-8 counts characters and is cut only between two of them; with
// Characters set, text counts the characters it tells apart and is cut only
// between two of them; any other text counts bytes.
struct TTextMeasure {
  bool Utf8 = false;
  TCharacterBytes Characters;

  size_t Length(const std::string& text) const;
  // The first `count` characters.
  std::string Left(const std::string& text, size_t count) const;
  // The longest start of the text that fits `bytes` bytes.
  std::string Within(const std::string& text, size_t bytes) const;
  // Blanks up to `width` characters on the right or on the left; a longer
  // text is kept whole.
  std::string PadRight(const std::string& text, size_t width) const;
  std::string PadLeft(const std::string& text, size_t width) const;
};

using TNotifyEvent = std::function<void(TVExport& sender)>;
using TRecordExportedEvent = std::function<void(TVExport& sender, int recNo)>;

// The base checks' messages.
inline constexpr const char* SInvalidFileName = "Invalid file name!";
inline constexpr const char* SDatasetNotAssigned = "Dataset not assigned!";
inline constexpr const char* SDatasetNotActive = "Dataset not active!";

// Display formats of an exporter. Each starts empty beside a default fixed
// when the object is made; assigning the empty string puts the default in.
class TVFormats {
 public:
  TVFormats();

  const std::string& IntegerFormat() const { return integer_.Value; }
  const std::string& DateTimeFormat() const { return dateTime_.Value; }
  const std::string& CurrencyFormat() const { return currency_.Value; }
  const std::string& FloatFormat() const { return float_.Value; }
  const std::string& DateFormat() const { return date_.Value; }
  const std::string& TimeFormat() const { return time_.Value; }
  void SetIntegerFormat(const std::string& value) { integer_.Set(value); }
  void SetDateTimeFormat(const std::string& value) { dateTime_.Set(value); }
  void SetCurrencyFormat(const std::string& value) { currency_.Set(value); }
  void SetFloatFormat(const std::string& value) { float_.Set(value); }
  void SetDateFormat(const std::string& value) { date_.Set(value); }
  void SetTimeFormat(const std::string& value) { time_.Set(value); }

 private:
  struct Item {
    std::string Value;
    std::string Default;
    void Set(const std::string& value);
  };
  Item integer_, dateTime_, currency_, float_, date_, time_;
};

class TVExport {
 public:
  TVExport();
  virtual ~TVExport();
  TVExport(const TVExport&) = delete;
  TVExport& operator=(const TVExport&) = delete;

  // Checks, builds the caption list and moves to the first record; each
  // format writes its file after it. True after a complete export.
  virtual bool Export();
  // Blob fields never, memo fields only with ExportMemos, all others yes.
  bool CanExportField(const TField& field) const;
  // The text as the format's markup needs it; unchanged in the base.
  virtual std::string EncodeText(const std::string& text) const { return text; }

  TDataSet* Dataset() const { return dataset_; }
  void SetDataset(TDataSet* dataset);
  TVFormats& Formats() { return formats_; }
  const TVFormats& Formats() const { return formats_; }
  // The captions of the exported columns, built by Export.
  const TStringList& CaptionList() const { return captionList_; }

  bool ExportMemos = false;
  bool OmitCaptions = false;
  // The dataset's text is UTF-8 (a connection in UTF8 or UNICODE_FSS):
  // widths, padding and cuts count its characters, not its bytes.
  bool Utf8Text = false;
  // The dataset's text is in a multi-byte set other than UTF-8: formats
  // with byte limits size and cut it by the characters this tells apart.
  TCharacterBytes TextCharacters;
  // The most bytes one of those characters takes.
  int TextCharacterBytes = 1;
  std::string FileName;
  std::string Title;
  // name=format lines giving one column its own display format.
  TStringList UserFormats;
  TStringList Header;
  TStringList Footer;
  // field name=caption lines renaming column captions.
  TStringList Captions;
  TNotifyEvent OnBeginExport;
  TNotifyEvent OnEndExport;
  TRecordExportedEvent OnRecordExported;

 protected:
  // What the export reads: the dataset, or a buffered view of it when the
  // format reads it twice and the dataset can only go forward.
  TDataSet& Data() const { return reader_ ? *reader_ : *dataset_; }
  TTextMeasure Measure() const { return {Utf8Text, TextCharacters}; }
  // Formats that walk the records twice say so.
  virtual bool ReadsTwice() const { return false; }
  // The visible fields that pass CanExportField, in field order.
  std::vector<TField*> ExportedFields() const;

  // The format of a UserFormats line whose trimmed name equals `name`
  // ignoring case; false when there is none.
  bool FindUserFormat(const std::string& name, std::string& format) const;
  // The field's text in the display format of its type, or of the
  // UserFormats line of `formatName`; date types show `dateTime`. Without
  // `dateFormats` date and time fields keep their own text unless a
  // UserFormats line formats them. Other types give the field's text.
  std::string FormatField(const TField& field, const std::string& formatName, TDateTime dateTime,
                          bool dateFormats = true) const;

  void Fire(const TNotifyEvent& event) {
    if (event) event(*this);
  }
  void FireRecordExported(const TRecordExportedEvent& event) {
    if (event) event(*this, Data().RecNo());
  }

 private:
  void CheckExportable() const;
  void BuildCaptionList();

  TDataSet* dataset_ = nullptr;
  std::unique_ptr<TDataSet> reader_;
  TVFormats formats_;
  TStringList captionList_;
};

// Field families as the exporters tell them apart.
// The 32-bit integer kinds (small integer, integer, word, auto-increment).
bool IsIntegerField(const TField& field);
// String, fixed char, wide string and GUID columns.
bool IsTextField(const TField& field);
bool IsDateTimeField(const TField& field);

// A date, time or date-time value in a display format. An empty format means
// the general form of the type: the short date for a date, the long time for
// a time, both for a date-time.
std::string FormatFieldDateTime(const std::string& picture, TDateTime value, TFieldType type);

// Splits a "name=value" line at its first "="; the name is trimmed. False
// for a line without "=".
bool SplitOptionLine(const std::string& line, std::string& name, std::string& value);

// The text padded with blanks to `width` on the right (left-aligned) or on
// the left (right-aligned); a longer text is kept whole.
std::string PadRight(const std::string& text, size_t width);
std::string PadLeft(const std::string& text, size_t width);

}  // namespace quaver
