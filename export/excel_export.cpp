/*
 * Builds a BIFF2 workbook as one byte string in memory and hands it to the file in a single call
 * once the last record has been read. The small Put functions append records to that string; the
 * export class decides their order. BuildFormats gives number formats and cell formats their
 * indexes, and WriteFormats must emit them in just that order, because cells refer to them by
 * position. CellXF repeats the same arithmetic for columns without a format of their own, so the
 * three methods have to be changed together.
 */
#include "export/excel_export.h"

#include <algorithm>
#include <cstring>

#include "export/export_file.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// BIFF records, little-endian.
void Put8(std::string& out, int value) { out += static_cast<char>(value & 0xFF); }

// Low byte first, so 0x0031 goes out as 31 00. Bits above the sixteenth are dropped.
void Put16(std::string& out, int value) {
  Put8(out, value);
  Put8(out, value >> 8);
}

// Shifting an integer copy gives the little-endian order BIFF wants whatever the byte order of the
// machine.
void PutDouble(std::string& out, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) Put8(out, static_cast<int>(bits >> (8 * i)));
}

// The length counts only the bytes after this four-byte head. Readers step from record to record
// by it, so a wrong one garbles what follows.
void PutRecordHead(std::string& out, int type, int length) {
  Put16(out, type);
  Put16(out, length);
}

// Texts of BIFF2 records carry an 8-bit length: at most 255 bytes, and
// whole characters of UTF-8 text.
std::string Cut255(const TTextMeasure& measure, const std::string& text) { return measure.Within(text, 255); }

// A record holding one length-prefixed text (HEADER, FOOTER, FORMAT).
void PutTextRecord(std::string& out, int type, const TTextMeasure& measure, const std::string& text) {
  const std::string bytes = Cut255(measure, text);
  PutRecordHead(out, type, static_cast<int>(bytes.size()) + 1);
  Put8(out, static_cast<int>(bytes.size()));
  out += bytes;
}

void PutFont(std::string& out, const TTextMeasure& measure, const TFont& font) {
  const std::string name = Cut255(measure, font.Name);
  PutRecordHead(out, 0x0031, static_cast<int>(name.size()) + 5);
  // BIFF measures font height in twentieths of a point, so size 10 is stored as 200.
  Put16(out, font.Size * 20);
  Put16(out, (font.Bold ? 1 : 0) | (font.Italic ? 2 : 0) | (font.Underline ? 4 : 0) | (font.StrikeOut ? 8 : 0));
  Put8(out, static_cast<int>(name.size()));
  out += name;
}

void PutXF(std::string& out, int font, int format) {
  PutRecordHead(out, 0x0043, 4);
  Put8(out, font);
  Put8(out, 0);
  // The index fills the low six bits and 64 sets the bit above them; an index over 63 would spill
  // into the upper bits.
  Put8(out, format + 64);
  Put8(out, 0);
}

// The length includes the seven bytes written here after the record head. That is why a label
// passes its text length + 8 (seven and a length byte) and a number passes 15 (seven and the eight
// bytes of a double).
void PutCellHead(std::string& out, int type, int length, int row, int column, int xf) {
  PutRecordHead(out, type, length);
  Put16(out, row);
  Put16(out, column);
  Put8(out, 64 + xf);
  Put8(out, 0);
  Put8(out, 0);
}

void PutLabel(std::string& out, const TTextMeasure& measure, int row, int column, int xf, const std::string& text) {
  const std::string bytes = Cut255(measure, text);
  PutCellHead(out, 0x0004, static_cast<int>(bytes.size()) + 8, row, column, xf);
  Put8(out, static_cast<int>(bytes.size()));
  out += bytes;
}

void PutNumber(std::string& out, int row, int column, int xf, double value) {
  PutCellHead(out, 0x0003, 15, row, column, xf);
  PutDouble(out, value);
}

// Format and cell-format indexes live in six bits.
constexpr int MaxFormatIndex = 63;
// Counts the formats WriteFormats adds after the per-column ones. It must equal the length of the
// list there, or the limits in BuildFormats no longer hold.
constexpr int TrailingFormats = 4;

bool IsNumberField(const TField& field) {
  switch (field.DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime:
      return true;
    default:
      return false;
  }
}

// A formatted memo is one of the blob kinds: its text is markup, not data.
bool IsLabelTextField(const TField& field) { return IsTextField(field) || field.DataType() == ftMemo; }

}  // namespace

// This font is written first and so becomes font 0, which cell format 0 and with it the captions
// use.
TExcelOptions::TExcelOptions() { RowHeaderFont.Bold = true; }

TVExcelExport::TVExcelExport() {
  Formats().SetDateTimeFormat("");
  Formats().SetCurrencyFormat("");
  Formats().SetIntegerFormat("");
  Formats().SetFloatFormat("");
}

bool TVExcelExport::Export() {
  fields_.clear();
  const bool result = TVExport::Export();
  fields_ = ExportedFields();
  // Comes before OnBeginExport, so a dataset known to be too big is refused without firing the
  // event. UserFormats is filled after the event, so lines added by a handler are kept.
  CheckSize();
  Fire(OnBeginExport);
  FillUserFormats();
  const TSheetFormats formats = BuildFormats();
  // The sheet is made whole before the file: a source found too long for it
  // only as it is read leaves any file of that name as it was. The format's
  // row limit bounds what is held.
  std::string out;
  WriteFormats(out, formats);
  int row = 0;
  if (!OmitCaptions) {
    WriteCaptions(out);
    ++row;
  }
  // The row is the zero-based sheet row: with captions the first record lands in row 1, and the
  // last row allowed is 16383.
  for (TDataSet& data = Data(); !data.Eof(); data.Next(), ++row) {
    // Readers refuse or cut a sheet with rows past the last it can hold.
    if (row >= ExcelMaxRows) throw Exception(TooManyRows());
    WriteRecord(out, row, formats);
    FireRecordExported(OnRecordExported);
  }
  WriteColumnWidths(out);
  PutRecordHead(out, 0x000A, 0);
  TExportFile file(FileName, TExportFile::omCreate);
  file.Write(out);
  Fire(OnEndExport);
  // Closing here raises a failed write, which the destructor would swallow.
  file.Close();
  return result;
}

std::string TVExcelExport::TooManyRows() {
  return Format("Too many records for an Excel 2.1 sheet: it holds at most %d rows", {ExcelMaxRows});
}

// Refuses before any file is written when the size is known to be too big.
void TVExcelExport::CheckSize() const {
  if (static_cast<int>(fields_.size()) > ExcelMaxColumns) {
    throw Exception(Format("Too many columns for an Excel 2.1 sheet: it holds at most %d", {ExcelMaxColumns}));
  }
  const int records = Data().RecordCount();
  // A negative count is taken as unknown and left to the check in the reading loop. With captions
  // 16383 records fill the sheet and 16384 are refused.
  if (records >= 0 && records + (OmitCaptions ? 0 : 1) > ExcelMaxRows) throw Exception(TooManyRows());
}

// ------------------------------------------------------------------ formats

std::string TVExcelExport::TypeFormat(const TField& field) const {
  const TVFormats& formats = Formats();
  switch (field.DataType()) {
    case ftSmallint: case ftInteger: case ftWord: return formats.IntegerFormat();
    case ftFloat: return formats.FloatFormat();
    case ftCurrency: case ftBCD: return formats.CurrencyFormat();
    case ftDate: return formats.DateFormat();
    case ftTime: return formats.TimeFormat();
    case ftDateTime: return formats.DateTimeFormat();
    default: return {};
  }
}

void TVExcelExport::FillUserFormats() {
  // A single line already present stops the filling for all fields; those without a line then get
  // a format by type from CellXF.
  if (UserFormats.Count() > 0) return;
  for (const TField* field : fields_) UserFormats.Add(field->FieldName() + "=" + TypeFormat(*field));
}

// One number format per UserFormats line of a field, and one cell format per
// column that has one. When they would not fit the six bits of an index,
// columns of the same format share one.
TVExcelExport::TSheetFormats TVExcelExport::BuildFormats() const {
  std::vector<std::pair<std::string, std::string>> lines;
  std::string name, value;
  for (const std::string& line : UserFormats) {
    if (SplitOptionLine(line, name, value) && Data().FindField(name) != nullptr) lines.emplace_back(name, Trim(value));
  }
  // 58 lines make 58 + 1 + 4 = 63 and keep separate formats; 59 make 64 and turn sharing on.
  const bool share = static_cast<int>(lines.size()) + 1 + TrailingFormats > MaxFormatIndex;
  TSheetFormats formats;
  for (const auto& [name, text] : lines) {
    auto same = std::find(formats.Texts.begin(), formats.Texts.end(), text);
    if (!share || same == formats.Texts.end()) {
      formats.Texts.push_back(text);
      // push_back may move the vector's storage, so the iterator is taken afresh before an index
      // is computed from it.
      same = formats.Texts.end() - 1;
    }
    formats.Columns.emplace_back(name, static_cast<int>(same - formats.Texts.begin()) + 1);
  }
  for (const TField* field : fields_) {
    int xf = -1;
    for (const auto& [name, format] : formats.Columns) {
      if (!AnsiSameText(name, field->FieldName())) continue;
      auto used = std::find(formats.XFFormats.begin(), formats.XFFormats.end(), format);
      if (!share || used == formats.XFFormats.end()) {
        formats.XFFormats.push_back(format);
        used = formats.XFFormats.end() - 1;
      }
      // Cell formats 0 and 1 belong to captions and plain cells, so the first formatted column
      // gets 2. The first matching line decides.
      xf = 2 + static_cast<int>(used - formats.XFFormats.begin());
      break;
    }
    formats.ColumnXF.push_back(xf);
  }
  // Up to 59 texts and 58 column cell formats pass, since 59 + 4 and 58 + 5 both give 63, the
  // highest index.
  if (static_cast<int>(formats.Texts.size()) + TrailingFormats > MaxFormatIndex ||
      static_cast<int>(formats.XFFormats.size()) + 1 + TrailingFormats > MaxFormatIndex) {
    throw Exception("Too many number formats for an Excel 2.1 sheet");
  }
  return formats;
}

void TVExcelExport::WriteFormats(std::string& out, const TSheetFormats& formats) const {
  static const char Head[] = "\x09\x08\x06\x00\x00\x00\x10\x00\x00\x00"
                             "\x00\x02\x0A\x00\x00\x00\x04\x00\x00\x00\x0E\x00\x00\x00";
  // The explicit size is needed because the bytes contain zeros, at which appending a C string
  // would stop; the - 1 leaves out the terminator.
  out.append(Head, sizeof Head - 1);
  const TTextMeasure measure = Measure();
  PutFont(out, measure, ExcelOptions.RowHeaderFont);
  PutFont(out, measure, ExcelOptions.DefaultFont);
  if (!ExcelOptions.PageHeader.empty()) PutTextRecord(out, 0x0014, measure, ExcelOptions.PageHeader);
  if (!ExcelOptions.PageFooter.empty()) PutTextRecord(out, 0x0015, measure, ExcelOptions.PageFooter);
  PutTextRecord(out, 0x001E, measure, "General");
  for (const std::string& text : formats.Texts) PutTextRecord(out, 0x001E, measure, text);
  const TVFormats& own = Formats();
  for (const std::string& text : {own.IntegerFormat(), own.DateTimeFormat(), own.FloatFormat(), own.CurrencyFormat()}) {
    PutTextRecord(out, 0x001E, measure, text);
  }
  // Position gives each cell format its index. With three column formats those are 2 to 4 and the
  // trailing ones 5 to 8, so CellXF finds date-time at 3 + 3 = 6 and currency at 3 + 5 = 8.
  PutXF(out, 0, 0);
  PutXF(out, 1, 0);
  for (int format : formats.XFFormats) PutXF(out, 1, format);
  const int first = static_cast<int>(formats.Texts.size()) + 1;
  for (int i = 0; i < TrailingFormats; ++i) PutXF(out, 1, first + i);
}

// -------------------------------------------------------------------- cells

void TVExcelExport::WriteCaptions(std::string& out) const {
  for (int i = 0; i < CaptionList().Count(); ++i) PutLabel(out, Measure(), 0, i, 0, CaptionList()[i]);
}

int TVExcelExport::CellXF(const TField& field, int column, const TSheetFormats& formats) const {
  if (formats.ColumnXF[column] >= 0) return formats.ColumnXF[column];
  const int n = static_cast<int>(formats.XFFormats.size());
  switch (field.DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: return n + 4;
    case ftDate: case ftTime: case ftDateTime: return n + 3;
    case ftCurrency: case ftBCD: return n + 5;
    default: return 1;
  }
}

void TVExcelExport::WriteRecord(std::string& out, int row, const TSheetFormats& formats) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TField& field = *fields_[i];
    const int column = static_cast<int>(i);
    const int xf = CellXF(field, column, formats);
    // Null is tested before any value is read; the empty label still carries the column's cell
    // format.
    if (field.IsNull()) {
      PutLabel(out, Measure(), row, column, xf, "");
    } else if (IsLabelTextField(field)) {
      PutLabel(out, Measure(), row, column, xf, TrimRight(field.AsString()));
    } else if (IsNumberField(field)) {
      // Dates go out as plain numbers too, and the cell format makes a reader show them as dates.
      PutNumber(out, row, column, xf, IsDateTimeField(field) ? field.AsDateTime() : field.AsFloat());
    } else {
      PutLabel(out, Measure(), row, column, xf, field.IsBlob() ? "(Blob)" : field.AsString());
    }
  }
}

void TVExcelExport::WriteColumnWidths(std::string& out) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    // The caption's length is the default. Unlike in BuildFormats the last matching line wins, and
    // a value that is no integer is passed over.
    int width = static_cast<int>(Measure().Length(CaptionList()[static_cast<int>(i)]));
    std::string name, value;
    for (const std::string& line : ColumnsWidth) {
      int number = 0;
      if (SplitOptionLine(line, name, value) && AnsiSameText(name, fields_[i]->DisplayName()) &&
          TryStrToInt(Trim(value), number)) {
        width = number;
      }
    }
    PutRecordHead(out, 0x0024, 4);
    Put8(out, static_cast<int>(i));
    Put8(out, static_cast<int>(i));
    // Widths are stored in 1/256 of a character. The clamp keeps the product in 16 bits: 255 * 256
    // = 65280 fits, while 256 * 256 would be stored as 0.
    Put16(out, std::clamp(width, 0, 255) * 256);
  }
}

}  // namespace quaver
