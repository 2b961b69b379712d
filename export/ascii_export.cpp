/*
 * Writes the records of a dataset as plain text columns, CSV, DIF or SYLK. Export lets the base
 * class run first, takes the exported fields from it, and then hands an open file to the writer
 * that ExportType selects. The writers share fields_ and the dataset's cursor: each walks from the
 * current record to the end, so a pass that only counts or measures must rewind before the writing
 * pass. Values become text through DataText, or TxtText for the text columns, and are then quoted
 * or escaped as the format needs.
 */
#include "export/ascii_export.h"

#include <algorithm>
#include <cmath>

#include "export/export_file.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Text in double quotes, quotes inside doubled.
std::string DoubleQuoted(const std::string& text) { return AnsiQuotedStr(text, '"'); }

// Every line break (CR LF, CR or LF) replaced.
std::string ReplaceLineBreaks(const std::string& text, const std::string& with) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      result += text[i];
      continue;
    }
    // CR LF is one break, so "a", CR LF, "b" becomes "a b" with a single blank when the
    // replacement is a blank.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    result += with;
  }
  return result;
}

// A DIF value is one line: a line break inside it would end the value and
// throw every later item out of step, so it becomes a blank.
std::string DifLine(const std::string& text) { return ReplaceLineBreaks(text, " "); }

std::string DifQuoted(const std::string& text) { return DoubleQuoted(DifLine(text)); }

// A SYLK string in double quotes: a semicolon would end the field and a line
// break the record, so they take the format's escapes.
std::string SylkQuoted(const std::string& text) {
  // Quotes are doubled last, around text that is already escaped: a;b comes out as "a;;b" inside
  // the quotes.
  return DoubleQuoted(ReplaceLineBreaks(StringReplace(text, ";", ";;", {true, false}), "\x1b :"));
}

// A formatted memo is one of the blob kinds, aligned like them.
bool IsLeftAligned(const TField& field) {
  return IsTextField(field) || IsDateTimeField(field) || field.DataType() == ftMemo;
}

}  // namespace

TVASCIIExport::TVASCIIExport() {
  // The currency string is read when the exporter is made; a later change of FormatSettings does
  // not alter this format.
  Formats().SetCurrencyFormat("#0.00" + FormatSettings.CurrencyString);
  Formats().SetFloatFormat("#0.00");
  Formats().SetIntegerFormat("");
  Formats().SetDateTimeFormat("");
}

bool TVASCIIExport::ReadsTwice() const {
  // DIF states its record count ahead of the data, and automatic column widths need every value
  // measured before the first row is written. The other cases get by with one pass.
  return ExportType == etDIF || (ExportType == etTxt && TxtOptions.AutoCalc);
}

bool TVASCIIExport::Export() {
  // Cleared first so that no field pointers of an earlier run remain if the base class throws.
  fields_.clear();
  const bool result = TVExport::Export();
  fields_ = ExportedFields();
  // The event fires before the file is created, and OnEndExport while it is still open. An
  // exception from a writer skips OnEndExport.
  Fire(OnBeginExport);
  TExportFile file(FileName, TExportFile::omCreate);
  WriteFile(file);
  Fire(OnEndExport);
  file.Close();
  return result;
}

void TVASCIIExport::WriteFile(TExportFile& file) {
  switch (ExportType) {
    case etTxt: WriteTxt(file); break;
    case etCSV: WriteCsv(file); break;
    case etDIF: WriteDif(file); break;
    case etSYLK: WriteSylk(file); break;
  }
}

// ----------------------------------------------------------------- values

std::string TVASCIIExport::DataText(const TField& field) const {
  // Other fields pass 0 as the date value, which is meant for date and time fields.
  if (!IsDateTimeField(field)) return FormatField(field, field.FieldName(), 0);
  if (field.IsNull()) return {};
  const TDateTime value = field.AsDateTime();
  const TDateTime day = std::trunc(value);
  switch (field.DataType()) {
    case ftDate: return FormatField(field, field.FieldName(), day);
    // A date-time is a day number plus a fraction of a day: 2.75 gives day 2 and time 0.75. For
    // -1.25 the fraction is -0.25, and fabs makes it the time 0.25.
    case ftTime: return FormatField(field, field.FieldName(), std::fabs(value - day));
    default: return FormatField(field, field.FieldName(), value);
  }
}

std::string TVASCIIExport::TxtText(const TField& field, const std::string& caption) const {
  if (field.IsNull()) return {};
  // Large integers are written as plain digits and bypass the configured formats.
  if (field.DataType() == ftLargeint) return IntToStr(field.AsLargeInt());
  return FormatField(field, caption, IsDateTimeField(field) ? field.AsDateTime() : 0);
}

// -------------------------------------------------------------------- TXT

void TVASCIIExport::WriteTxt(TExportFile& file) {
  if (!Title.empty()) {
    file.WriteLine(Title);
    file.WriteLine("");
  }
  for (const std::string& line : Header) file.WriteLine(line);
  std::vector<int> widths = InitialWidths();
  // With AutoCalc all widths start at 0, so measuring happens whenever there is at least one
  // field.
  if (TxtOptions.AutoCalc && std::find(widths.begin(), widths.end(), 0) != widths.end()) {
    MeasureWidths(widths);
    // Measuring leaves the dataset at its end; without the rewind no record would be written.
    Data().First();
  }
  // Captions come before the records for their widths too: WriteTxtCaptions widens the columns
  // that WriteTxtRecords then uses.
  if (!OmitCaptions) WriteTxtCaptions(file, widths);
  WriteTxtRecords(file, widths);
  if (Footer.Count() > 0) {
    // The last record has no line break of its own, so this ends its line before the footer.
    file.Write("\r\n");
    for (const std::string& line : Footer) file.WriteLine(line);
  }
}

std::vector<int> TVASCIIExport::InitialWidths() const {
  std::vector<int> widths(fields_.size(), 0);
  // Automatic widths ignore ColumnsWidth altogether.
  if (TxtOptions.AutoCalc) return widths;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TFieldType type = fields_[i]->DataType();
    // One more than the field size: a string field of size 20 gets 21. Other types stay at 0
    // unless an option line names their caption.
    if (type == ftString || type == ftFixedChar || type == ftWideString) widths[i] = fields_[i]->Size() + 1;
    std::string name, value;
    for (const std::string& line : TxtOptions.ColumnsWidth) {
      int width = 0;
      if (SplitOptionLine(line, name, value) && name == CaptionList()[static_cast<int>(i)] &&
          TryStrToInt(value, width)) {
        // A width below zero is no width.
        widths[i] = std::max(width, 0);
      }
    }
  }
  return widths;
}

void TVASCIIExport::MeasureWidths(std::vector<int>& widths) {
  for (TDataSet& data = Data(); !data.Eof(); data.Next()) {
    for (size_t i = 0; i < fields_.size(); ++i) {
      widths[i] = std::max(widths[i], static_cast<int>(Measure().Length(DataText(*fields_[i]))));
    }
    FireRecordExported(OnRecordFetched);
  }
}

void TVASCIIExport::WriteTxtCaptions(TExportFile& file, std::vector<int>& widths) const {
  // A negative spacing counts as 0; converted to a string length it would become a huge number.
  const std::string spacing(std::max(TxtOptions.Spacing, 0), ' ');
  std::string row;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const std::string& caption = CaptionList()[static_cast<int>(i)];
    // A column is never narrower than its caption: width 3 under a caption of 8 becomes 8.
    widths[i] = std::max(widths[i], static_cast<int>(Measure().Length(caption)));
    row += i + 1 < fields_.size() ? Measure().PadRight(caption, widths[i] + spacing.size()) : caption;
  }
  file.WriteLine(row);
}

void TVASCIIExport::WriteTxtRecords(TExportFile& file, const std::vector<int>& widths) {
  const std::string spacing(std::max(TxtOptions.Spacing, 0), ' ');
  bool first = true;
  for (TDataSet& data = Data(); !data.Eof(); data.Next()) {
    // The break goes before each record but the first, so the file does not end in an empty line
    // when there is no footer.
    if (!first) file.Write("\r\n");
    first = false;
    std::string row;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const std::string text = TxtText(*fields_[i], CaptionList()[static_cast<int>(i)]);
      // A text longer than its column still gets its spacing.
      const size_t width = widths[i];
      // Text, dates and memos are padded on the right, everything else on the left so that numbers
      // line up at their last digit.
      row += (IsLeftAligned(*fields_[i]) ? Measure().PadRight(text, width) : Measure().PadLeft(text, width)) + spacing;
    }
    file.Write(row);
    FireRecordExported(OnRecordExported);
  }
}

// -------------------------------------------------------------------- CSV

void TVASCIIExport::WriteCsv(TExportFile& file) {
  const std::string& comma = CSVComma;
  if (!OmitCaptions) {
    std::string row;
    // The separator is a string and may be longer than one character.
    for (int i = 0; i < CaptionList().Count(); ++i) row += (i > 0 ? comma : "") + CaptionList()[i];
    file.WriteLine(row);
  }
  for (TDataSet& data = Data(); !data.Eof(); data.Next()) {
    std::string row;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const TField& field = *fields_[i];
      const std::string text = DataText(field);
      if (i > 0) row += comma;
      // Quotes inside a quoted value are doubled: a"b is written as "a""b".
      row += QuoteStrings && IsTextField(field) ? DoubleQuoted(text) : text;
    }
    file.WriteLine(row);
    FireRecordExported(OnRecordExported);
  }
}

// -------------------------------------------------------------------- DIF

int TVASCIIExport::CountRecords() {
  int count = 0;
  for (TDataSet& data = Data(); !data.Eof(); data.Next()) {
    ++count;
    FireRecordExported(OnRecordFetched);
  }
  // Back to the first record, since WriteDif walks the same dataset again.
  Data().First();
  return count;
}

void TVASCIIExport::WriteDif(TExportFile& file) {
  const int records = CountRecords();
  // Each header item takes three lines: its name, a number pair and a string. The list closes with
  // the BOT that opens the row of field names, which the next loop fills.
  for (const std::string& line :
       {std::string("TABLE"), std::string("0,1"), DifQuoted(Title), std::string("VECTORS"),
        "0," + IntToStr(static_cast<int64_t>(fields_.size())), std::string("\"\""), std::string("TUPLES"),
        "0," + IntToStr(records), std::string("\"\""), std::string("DATA"), std::string("0,0"),
        std::string("\"\""), std::string("-1,0"), std::string("BOT")}) {
    file.WriteLine(line);
  }
  for (const TField* field : fields_) {
    file.WriteLine("1,0");
    file.WriteLine(DifQuoted(field->FieldName()));
  }
  for (TDataSet& data = Data(); !data.Eof(); data.Next()) {
    file.WriteLine("-1,0");
    file.WriteLine("BOT");
    for (const TField* field : fields_) {
      // Every value takes two lines. Text is "1,0" and then the quoted string; anything else is
      // "0," with the value, and then "V".
      if (IsTextField(*field)) {
        file.WriteLine("1,0");
        file.WriteLine(DifQuoted(DataText(*field)));
      } else {
        file.WriteLine("0," + DifLine(DataText(*field)));
        file.WriteLine("V");
      }
    }
    FireRecordExported(OnRecordExported);
  }
  file.WriteLine("-1,0");
  file.WriteLine("EOD");
}

// ------------------------------------------------------------------- SYLK

void TVASCIIExport::WriteSylk(TExportFile& file) {
  file.WriteLine("ID;PVASCIIEXPORT");
  for (size_t i = 0; i < fields_.size(); ++i) {
    file.WriteLine("C;X" + IntToStr(static_cast<int64_t>(i + 1)) + ";Y1;K" + SylkQuoted(fields_[i]->FieldName()));
  }
  // Rows and columns count from 1, and row 1 holds the field names, so the first record is row 2.
  int row = 2;
  for (TDataSet& data = Data(); !data.Eof(); data.Next(), ++row) {
    for (size_t i = 0; i < fields_.size(); ++i) {
      // All values go out as quoted strings, numbers included.
      file.WriteLine("C;X" + IntToStr(static_cast<int64_t>(i + 1)) + ";Y" + IntToStr(row) + ";K" +
                     SylkQuoted(DataText(*fields_[i])));
    }
    FireRecordExported(OnRecordExported);
  }
  file.WriteLine("E");
}

}  // namespace quaver
