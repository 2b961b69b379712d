/*
 * Writes a dataset to a file in the format named by a word, steered by a text of option items.
 * ExportDataset parses the options once and hands XML to a writer of its own. For the other words
 * CreateExporter picks a TVExport and sets what is particular to its format. ExportDataset then
 * adds what these exporters have in common (text encoding, display formats, file name, dataset,
 * row hook) and calls Export last, when all settings are in place. The word tables tie option and
 * format words to enum values or setters, so a new word of a known kind needs only a table row.
 */
#include "block/export_dataset.h"

#include <cstdlib>
#include <memory>

#include "engine/my_string_list.h"
#include "export/ascii_export.h"
#include "export/dbf_export.h"
#include "export/excel_export.h"
#include "export/html_export.h"
#include "export/xml_dataset.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/fib_dataset.h"
#include "platform/rtl/buffered_dataset.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The option items of one call and the two ways they are read.
class TExportOptions {
 public:
  explicit TExportOptions(const std::string& text) { items_.SetOptionText(text); }

  // The bare word stands in the list.
  bool Flag(const std::string& word) const { return items_.IndexOf(word) >= 0; }
  // The XML switches also take "=1".
  bool Switch(const std::string& word) const { return Flag(word) || Value(word) == "1"; }
  // After the first "=" of the first item of that name; empty keeps a default.
  std::string Value(const std::string& word) const { return items_.Values(word); }

 private:
  TMyStringList items_;
};

struct TAsciiFormat {
  const char* Word;
  TASCIIExportType Type;
};

// These four words share one exporter class and differ only in its ExportType. They are compared
// exactly, so "csv" is not found.
const TAsciiFormat AsciiFormats[] = {{"TXT", etTxt}, {"CSV", etCSV}, {"DIF", etDIF}, {"SYLK", etSYLK}};

struct TColorShema {
  const char* Word;
  THTMLTemplate Template;
};

const TColorShema ColorShemas[] = {{"BW", htBW},         {"Classic", htClassic}, {"ColorFull", htColorFul},
                                   {"Gray", htGray},     {"MSMoney", htMS_Money}, {"Murky", htMurky},
                                   {"Olive", htOlive},   {"Plain", htPlain},     {"Simple", htSimple}};

// Pairs an option word with the TVFormats setter that takes its value, which lets one loop apply
// them all.
struct TDisplayFormat {
  const char* Word;
  void (TVFormats::*Set)(const std::string&);
};

const TDisplayFormat DisplayFormats[] = {
    {"CurrencyFormat", &TVFormats::SetCurrencyFormat}, {"DateFormat", &TVFormats::SetDateFormat},
    {"DateTimeFormat", &TVFormats::SetDateTimeFormat}, {"TimeFormat", &TVFormats::SetTimeFormat},
    {"FloatFormat", &TVFormats::SetFloatFormat},       {"IntegerFormat", &TVFormats::SetIntegerFormat}};

// Settings go into the writer before SaveToFile, which does the work. Display format options are
// not read on this path.
void ExportXml(TDataSet& dataset, const std::string& fileName, const TExportOptions& options,
               const std::string& characterSet, const std::function<void()>& eachRow) {
  TXMLDataset writer;
  writer.EachRow = eachRow;
  writer.Encoding = Trim(options.Value("Encoding"));
  writer.TextCharset = IconvName(characterSet);
  // Each switch only adds its bit to the writer's Options: "StringAsText" or "StringAsText=1" sets
  // it, while "StringAsText=0" leaves the bits as they were.
  if (options.Switch("StringAsText")) writer.Options |= xmloStringFieldsAsText;
  if (options.Switch("MemoAsText")) writer.Options |= xmloMemoFieldsAsText;
  if (options.Switch("DateTimeAsText")) writer.Options |= xmloDateTimeFieldsAsText;
  // The whole result is fetched first; a forward-only source is read once,
  // as the writer reads it.
  if (!dataset.IsUniDirectional()) {
    dataset.Last();
    // Goes back to the first row, since Last has left the cursor at the end.
    dataset.First();
  }
  writer.DataSet = &dataset;
  writer.SaveToFile(fileName);
}

std::unique_ptr<TVExport> AsciiExporter(TASCIIExportType type, const TExportOptions& options,
                                        const TTextMeasure& measure) {
  auto exporter = std::make_unique<TVASCIIExport>();
  exporter->ExportType = type;
  exporter->OmitCaptions = options.Flag("OmitCaptions");
  exporter->QuoteStrings = options.Flag("QuoteStrings");
  const std::string delimiter = options.Value("Delimiter");
  // Only the first character counts, so "Delimiter=;|" gives ";". Without the option the exporter
  // keeps its own separator.
  if (!delimiter.empty()) exporter->CSVComma = measure.Left(delimiter, 1);
  // Column widths come from the fields.
  exporter->TxtOptions.AutoCalc = false;
  return exporter;
}

std::unique_ptr<TVExport> ExcelExporter(const TExportOptions& options) {
  auto exporter = std::make_unique<TVExcelExport>();
  exporter->OmitCaptions = options.Flag("OmitCaptions");
  return exporter;
}

std::unique_ptr<TVExport> HtmlExporter(const TExportOptions& options, const std::string& characterSet) {
  auto exporter = std::make_unique<TVHTMLExport>();
  exporter->TextCharset = IconvName(characterSet);
  const std::string shema = options.Value("ColorShema");
  // A word outside the table, or no ColorShema at all, matches nothing and leaves the exporter's
  // own template in force.
  for (const TColorShema& item : ColorShemas)
    if (shema == item.Word) exporter->SetHTMLTemplate(item.Template);
  const std::string font = options.Value("FontFace");
  if (!font.empty()) exporter->HTMLOptions.TextFont.Name = font;
  return exporter;
}

// The Firebird select behind a dataset, also behind the buffering adapter.
TpFIBDataSet* FirebirdSelect(TDataSet& dataset) {
  if (auto* select = dynamic_cast<TpFIBDataSet*>(&dataset)) return select;
  // Looks through one adapter only; a buffer over another kind of source gives null, as the inner
  // cast fails.
  if (auto* buffer = dynamic_cast<TBufferedDataSet*>(&dataset)) return dynamic_cast<TpFIBDataSet*>(&buffer->Source());
  return nullptr;
}

// Decimals from the select's column scales; a fractional column without a
// scale gets 4. Other datasets leave the list empty, which means 4 for all.
void AddSelectDecimals(TVDBFExport& exporter, TDataSet& dataset) {
  // Cleared even when no select is found, so that no earlier entries remain in the list.
  exporter.ClearFieldDecimals();
  TpFIBDataSet* select = FirebirdSelect(dataset);
  if (!select) return;
  const TFIBQuery& query = select->QSelect();
  for (const auto& field : dataset.Fields()) {
    // Ends the list at the first field whose index has no column in the query, as there is no
    // scale to read for it.
    if (field->Index() >= query.FieldCount()) break;
    // Firebird gives the scale of a NUMERIC as a negative power of ten: NUMERIC(9,2) has -2, which
    // becomes 2 decimals. A DOUBLE PRECISION column has 0 and gets 4 below, an INTEGER stays at 0.
    const int scale = std::abs(query.Fields(field->Index()).Scale());
    const TFieldType type = field->DataType();
    const bool fractional = type == ftFloat || type == ftCurrency || type == ftBCD;
    exporter.AddFieldDecimals(fractional && scale == 0 ? 4 : scale);
  }
}

std::unique_ptr<TVExport> DbfExporter(TDataSet& dataset, const TExportOptions& options,
                                      const std::string& characterSet) {
  auto exporter = std::make_unique<TVDBFExport>();
  AddSelectDecimals(*exporter, dataset);
  exporter->ConvertToDOS = options.Flag("ConvertToDOS");
  // The DOS name, character splitter and byte count below must all come from this one set; mixing
  // in characterSet would describe a different encoding.
  const std::string dos = DosCharacterSet(characterSet);
  exporter->TextCharset = IconvName(characterSet);
  exporter->DosCharset = IconvName(dos);
  exporter->DosCharacters = SetCharacterBytes(dos);
  exporter->DosCharacterBytes = CharacterSetBytes(dos);
  exporter->LongStringsToMemo = options.Flag("LongStringsToMemo");
  exporter->DateTimeAsDate = options.Flag("DateTimeAsDate");
  return exporter;
}

// None for a word that names no exporter.
std::unique_ptr<TVExport> CreateExporter(TDataSet& dataset, const std::string& format, const TExportOptions& options,
                                         const std::string& characterSet, const TTextMeasure& measure) {
  for (const TAsciiFormat& item : AsciiFormats)
    if (format == item.Word) return AsciiExporter(item.Type, options, measure);
  if (format == "XLS") return ExcelExporter(options);
  if (format == "HTML") return HtmlExporter(options, characterSet);
  if (format == "DBF") return DbfExporter(dataset, options, characterSet);
  return nullptr;
}

}  // namespace

// An unknown format raises before a file name or dataset is given to any exporter. The exporter
// lives only for this call.
void ExportDataset(TDataSet& dataset, const std::string& fileName, const std::string& format,
                   const std::string& options, const std::string& characterSet,
                   const std::function<void()>& eachRow) {
  const TExportOptions items(options);
  // XML leaves here, so nothing below applies to it; its row callback goes in through EachRow.
  if (format == "XML") return ExportXml(dataset, fileName, items, characterSet, eachRow);
  const TTextMeasure measure{IsUtf8CharacterSet(characterSet), {}};
  const std::unique_ptr<TVExport> exporter = CreateExporter(dataset, format, items, characterSet, measure);
  if (!exporter) throw Exception("Unknown export format: " + format);
  exporter->Utf8Text = measure.Utf8;
  // The formats with byte limits cut text of other multi-byte sets between
  // two of its characters.
  if (format == "XLS" || format == "DBF") {
    exporter->TextCharacters = SetCharacterBytes(characterSet);
    exporter->TextCharacterBytes = CharacterSetBytes(characterSet);
  }
  for (const TDisplayFormat& item : DisplayFormats) {
    const std::string value = items.Value(item.Word);
    // Calls the setter through its member pointer. A missing or empty option makes no call, which
    // keeps the exporter's default format.
    if (!value.empty()) (exporter->Formats().*item.Set)(value);
  }
  exporter->FileName = fileName;
  exporter->ExportMemos = false;
  exporter->SetDataset(&dataset);
  // Capturing eachRow by reference is enough because the exporter is gone before this function
  // returns. The test matters, since calling an empty std::function throws.
  if (eachRow) exporter->OnRecordExported = [&eachRow](TVExport&, int) { eachRow(); };
  exporter->Export();
}

// Removes spaces only; tabs and line breaks stay. For "ab  " the last other character is at 1, so
// two characters are kept. Empty or all-blank text gives an empty string.
std::string TrimTrailingBlanks(const std::string& text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

}  // namespace quaver
