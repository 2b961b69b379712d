/*
 * Saves a dataset as one XML packet: a head with the time and the field definitions, then the row
 * count and the rows. SaveToFile opens the file and hands it to SaveToStream, which drives the
 * rest. Rows are turned into elements first and kept in a row file, because the head states their
 * count. Names and text values pass from the dataset's character set through UTF-8 to the declared
 * encoding and are then escaped; values that cannot or may not go that way are stored as Base64.
 * The encoding object has to be set before the first name or row is built.
 */
#include "export/xml_dataset.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "export/export_file.h"
#include "platform/os/paths.h"
#include "platform/rtl/base64.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/row_file.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// A character XML cannot carry becomes "?".
std::string XmlCharactersOnly(const std::string& utf8) {
  if (IsXmlText(utf8)) return utf8;
  std::string cleaned = utf8;
  for (char& c : cleaned) {
    // The cast matters: where char is signed, the bytes of multi-byte characters are negative and
    // would become "?" as well.
    if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r') c = '?';
  }
  // U+FFFE and U+FFFF.
  cleaned = StringReplace(cleaned, "\xEF\xBF\xBE", "?", {true, false});
  return StringReplace(cleaned, "\xEF\xBF\xBF", "?", {true, false});
}

// A float's text; -0 keeps its sign.
std::string FloatText(double value) { return value == 0 && std::signbit(value) ? "-0" : FloatToStrExact(value); }

bool IsDateOrTime(TFieldType type) { return type == ftDate || type == ftTime || type == ftDateTime; }

// A date or time value's text; the server's 1/10,000 s where the fourth
// decimal of its seconds is not zero.
std::string DateTimeText(const TField& field) {
  const TDateTime value = field.AsDateTime();
  const double fraction = std::fabs(value - std::trunc(value));
  // A day has 24 * 60 * 60 * 10,000 = 864,000,000 units of 1/10,000 s, and the fraction of the
  // value is the part of the day gone by.
  const int64_t units = std::llround(fraction * 864000000.0);
  // units % 10 is the fourth decimal. At zero the milliseconds are enough and the field's own text
  // will do. A fraction that rounds up to a whole day would read 24:00:00, so it takes the same
  // way out.
  if (units % 10 == 0 || units >= 864000000) return field.AsString();
  // For 450,001,234 units this gives 12 hours, 750 % 60 = 30 minutes, 45,000 % 60 = 0 seconds and
  // 1234, so "12:30:00.1234".
  const std::string time = Format("%.2d:%.2d:%.2d.%.4d", {static_cast<int>(units / 36000000),
                                                           static_cast<int>(units / 600000 % 60),
                                                           static_cast<int>(units / 10000 % 60),
                                                           static_cast<int>(units % 10000)});
  if (field.DataType() == ftTime) return time;
  return FormatDateTime(FormatSettings.ShortDateFormat, value) + " " + time;
}

std::string ValueText(const TField& field) {
  return IsDateOrTime(field.DataType()) ? DateTimeText(field) : field.AsString();
}

std::string BoolWord(bool value) { return value ? "true" : "false"; }

std::string FieldKindWord(TFieldKind kind) {
  switch (kind) {
    case fkData: return "data";
    case fkCalculated: return "calculated";
    case fkLookup: return "lookup";
    case fkInternalCalc: return "internalcalc";
    case fkAggregate: return "aggregate";
  }
  return "unknown";
}

// These types go into a value attribute whatever Options says, since FieldElement tests them
// before the text options.
bool IsNumericOrBoolean(TFieldType type) {
  return IsIntegerFieldType(type) || type == ftFloat || type == ftCurrency || type == ftBCD || type == ftBoolean;
}

// The settings of the packet's texts. The long time format carries the
// milliseconds so date-time values keep them.
void UsePacketSettings() {
  // This changes the shared FormatSettings, so the caller must hold a FormatSettingsGuard, as
  // SaveToStream does.
  FormatSettings.DecimalSeparator = '.';
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.ShortTimeFormat = "hh:nn:ss:zzz";
  FormatSettings.LongTimeFormat = "hh:nn:ss.zzz";
}

// Puts the dataset's controls back as they were, however the save ends.
class ControlsGuard {
 public:
  explicit ControlsGuard(TDataSet& data) : data_(data), wasDisabled_(data.ControlsDisabled()) {
    // Controls the caller had already disabled are left alone here and in the destructor, so the
    // guard undoes only its own call.
    if (!wasDisabled_) data_.DisableControls();
  }
  ~ControlsGuard() {
    if (!wasDisabled_) data_.EnableControls();
  }
  // A copy would enable the controls a second time.
  ControlsGuard(const ControlsGuard&) = delete;
  ControlsGuard& operator=(const ControlsGuard&) = delete;

 private:
  TDataSet& data_;
  bool wasDisabled_;
};

}  // namespace

// Tab, line feed and carriage return become character references because an XML reader turns the
// bare characters into blanks inside an attribute. Another control character makes the result
// false, and escaped then holds just the part before it.
bool TryXMLEscape(const std::string& text, std::string& escaped) {
  escaped.clear();
  for (char c : text) {
    switch (c) {
      case '\t': escaped += "&#x9;"; break;
      case '\n': escaped += "&#xA;"; break;
      case '\r': escaped += "&#xD;"; break;
      case '"': escaped += "&quot;"; break;
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default:
        if (static_cast<unsigned char>(c) < 32) return false;
        escaped += c;
    }
  }
  return true;
}

std::string XMLDataTypeWord(TFieldType type) {
  switch (type) {
    case ftUnknown: return "unknown";
    // Both kinds share one word, so a reader of the packet cannot tell a wide string column from a
    // plain one.
    case ftString: case ftWideString: return "string";
    case ftSmallint: return "smallint";
    case ftInteger: return "integer";
    case ftWord: return "word";
    case ftBoolean: return "boolean";
    case ftFloat: return "float";
    case ftCurrency: return "currency";
    case ftBCD: return "bcd";
    case ftDate: return "date";
    case ftTime: return "time";
    case ftDateTime: return "datetime";
    case ftBytes: return "bytes";
    case ftVarBytes: return "varbytes";
    case ftAutoInc: return "autoinc";
    case ftBlob: return "blob";
    case ftMemo: return "memo";
    case ftGraphic: return "graphic";
    case ftFmtMemo: return "fmtmemo";
    case ftParadoxOle: return "paradoxole";
    case ftDBaseOle: return "dbaseole";
    case ftTypedBinary: return "typedbinary";
    case ftCursor: return "cursor";
    case ftFixedChar: return "fixedchar";
    case ftLargeint: return "largeint";
    case ftADT: return "adt";
    case ftArray: return "array";
    case ftReference: return "reference";
    case ftDataSet: return "dataset";
    case ftOraBlob: return "orablob";
    case ftOraClob: return "oraclob";
    case ftVariant: return "variant";
    case ftInterface: return "interface";
    case ftIDispatch: return "idispatch";
    case ftGuid: return "guid";
  }
  return "unknown";
}

void TXMLDataset::SaveToFile(const std::string& fileName) {
  if (DataSet == nullptr) throw Exception(SXMLDatasetNotAssigned);
  // A packet that cannot be finished takes away only a file this call made:
  // a path that was there (a file, a link, a device) stays as it is.
  std::error_code error;
  // Looked up before the file is opened, since omCreate would make the path exist. symlink_status
  // examines the link itself, so a link whose target is gone still counts as present.
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(fileName, error));
  TExportFile file(fileName, TExportFile::omCreate);
  try {
    SaveToStream(&file);
    // Closed inside the try block, so that an exception on closing also removes a file made here.
    file.Close();
  } catch (...) {
    if (!existed) DeleteFile(fileName);
    throw;
  }
}

void TXMLDataset::SaveToStream(TExportFile* stream) {
  if (DataSet == nullptr || stream == nullptr) throw Exception(SXMLDatasetNotAssigned);
  FormatSettingsGuard settings;
  // Taken before the rows are read, so the head carries the time the save began.
  const TDateTime now = Clock();
  UsePacketSettings();
  // An Encoding set by the caller wins, then the name found for TextCharset, then UTF-8.
  // FieldElement looks at Encoding itself and not at this result, so without an explicit one
  // string values go out as Base64 whatever Options says.
  const std::string declared = Encoding.empty() ? ReaderEncodingName(TextCharset) : Encoding;
  encoding_ = std::make_unique<TFileEncoding>(TextCharset, declared.empty() ? "UTF-8" : declared);
  TDataSet& data = *DataSet;
  // Remembered before Open, so that a dataset closed at the start is closed again at the end.
  const bool wasActive = data.Active();
  data.Open();
  // A forward-only dataset cannot go back, so its position is neither kept nor restored.
  const bool seekable = !data.IsUniDirectional();
  const TBookmark bookmark = seekable ? data.GetBookmark() : TBookmark{};
  ControlsGuard controls(data);
  // The rows go to an unnamed file while they are counted: the count
  // comes before them.
  TRowFile rows;
  // Must come before WriteHead, which prints the recordsSaved_ counted here.
  WriteRows(rows, data);
  WriteHead(*stream, data, now);
  std::vector<Variant> row;
  for (int i = 0; i < rows.Count(); ++i) {
    rows.Read(i, row);
    stream->Write(row[0].AsString());
  }
  stream->WriteLine("</recorddata>");
  // The bookmark needs the dataset open, so the position is restored before the dataset may be
  // closed.
  if (seekable) data.GotoBookmark(bookmark);
  if (!wasActive) data.Close();
  stream->WriteLine("</datapacket>");
}

// Leaves the datapacket and recorddata elements open; SaveToStream closes both after the rows. The
// stream has to be at its start, because XML allows its declaration nowhere else.
void TXMLDataset::WriteHead(TExportFile& stream, TDataSet& data, TDateTime now) const {
  int year, month, day, hour, min, sec, msec;
  DecodeDateTime(now, year, month, day, hour, min, sec, msec);
  stream.WriteLine("<?xml version=\"1.0\"");
  stream.WriteLine(" encoding=\"" + Attr(encoding_->Declared()) + "\"");
  stream.WriteLine(" standalone=\"yes\"?>");
  stream.WriteLine(Format("<datapacket version=\"%3.3f\" destination=\"%s\" day=\"%d\" month=\"%d\" year=\"%d\" "
                          "hour=\"%d\" min=\"%d\" sec=\"%d\" msec=\"%d\">",
                          {static_cast<double>(FileVersion()), Attr(tableName_), day, month, year, hour, min, sec,
                           msec}));
  stream.WriteLine("<metadata fielddefs=\"yes\" indexdefs=\"no\" recorddata=\"yes\" changes=\"yes\">");
  WriteFieldDefs(stream, data);
  stream.WriteLine("<recorddata count=\"" + IntToStr(recordsSaved_) + "\">");
}

// Names, labels and masks always go in, in the declared encoding; a
// character XML cannot carry becomes "?".
std::string TXMLDataset::Attr(const std::string& text) const {
  std::string utf8;
  // Text that does not convert from the dataset's set is read as AnsiCharset instead.
  if (!encoding_->TryUtf8(text, utf8)) utf8 = ToUtf8(text, AnsiCharset);
  std::string declared, escaped;
  // A name has no Base64 form to fall back on as a value does, so an encoding that cannot hold it
  // ends the save.
  if (!encoding_->TryDeclared(XmlCharactersOnly(utf8), declared))
    throw EConvertError("Encoding " + encoding_->Declared() + " cannot hold the name " + utf8);
  // The result is not tested: XmlCharactersOnly has already replaced the control characters
  // TryXMLEscape refuses.
  TryXMLEscape(declared, escaped);
  return escaped;
}

// A value as text in the declared encoding; false where XML or the encoding
// cannot carry it.
bool TXMLDataset::TryText(const std::string& text, std::string& escaped) const {
  std::string utf8, declared;
  // Each step feeds the next, so the order is fixed, and the first failure stops the chain. After
  // false, escaped has no usable content.
  return encoding_->TryUtf8(text, utf8) && IsXmlText(utf8) && encoding_->TryDeclared(utf8, declared) &&
         TryXMLEscape(declared, escaped);
}

void TXMLDataset::WriteFieldDefs(TExportFile& stream, TDataSet& data) const {
  stream.WriteLine("<fielddefs count=\"" + IntToStr(data.FieldCount()) + "\">");
  // Hidden fields are included, and WriteRows walks the same list, so definitions and row elements
  // come in the same order.
  for (const auto& field : data.Fields()) {
    stream.WriteLine("<fielddef name=\"" + Attr(field->FieldName()) + "\" fieldkind=\"" +
                     FieldKindWord(field->FieldKind()) + "\" datatype=\"" + XMLDataTypeWord(field->DataType()) +
                     "\" fieldsize=\"" + IntToStr(field->Size()) + "\" displaylabel=\"" +
                     Attr(field->DisplayLabel()) + "\" editmask=\"" + Attr(field->EditMask()) +
                     "\" displaywidth=\"" + IntToStr(field->DisplayWidth()) + "\" fieldindex=\"" +
                     IntToStr(field->Index()) + "\" required=\"" + BoolWord(field->Required()) +
                     "\" readonly=\"" + BoolWord(field->ReadOnly()) + "\"/>");
  }
  stream.WriteLine("</fielddefs>");
  stream.WriteLine("<indexdefs count=\"0\">");
  stream.WriteLine("</indexdefs>");
  stream.WriteLine("</metadata>");
}

void TXMLDataset::WriteRows(TRowFile& rows, TDataSet& data) {
  data.First();
  // Reset here so that a second save with the same object counts from zero.
  recordsSaved_ = 0;
  for (; !data.Eof(); data.Next()) {
    // Called before the row is read; an exception from it ends the save, and SaveToFile then
    // removes a file it made.
    if (EachRow) EachRow();
    std::string element = "<row>\r\n";
    for (const auto& field : data.Fields()) element += FieldElement(*field);
    // The whole row is one string in a single column, which SaveToStream reads back as row[0].
    rows.Append({Variant(element + "</row>\r\n")});
    ++recordsSaved_;
  }
}

// One option bit decides for each family of types. A true result is only a permission:
// FieldElement also wants Encoding set and the text convertible. Types outside these families,
// such as blobs, give false and go out as Base64.
bool TXMLDataset::WrittenAsText(const TField& field) const {
  const TFieldType type = field.DataType();
  if (type == ftString || type == ftWideString || type == ftFixedChar || type == ftGuid) {
    return (Options & xmloStringFieldsAsText) != 0;
  }
  // A formatted memo is one of the blob kinds.
  if (type == ftMemo || type == ftOraClob) return (Options & xmloMemoFieldsAsText) != 0;
  if (type == ftDate || type == ftTime || type == ftDateTime) return (Options & xmloDateTimeFieldsAsText) != 0;
  return false;
}

// One field element with its line breaks.
std::string TXMLDataset::FieldElement(const TField& field) const {
  const std::string head = "<field name=\"" + Attr(field.FieldName()) + "\"";
  // Size -1 marks a null and keeps it apart from an empty text, which gets size 0. As this comes
  // before the switch, a null in one of the refused types below does not throw.
  if (field.IsNull()) return head + " size=\"-1\"/>\r\n";
  switch (field.DataType()) {
    case ftADT: case ftArray: case ftReference: case ftDataSet:
      throw Exception("ObjectFields are not handled!");
    case ftInterface: case ftIDispatch:
      throw Exception("InterFaceFields are not handled!");
    case ftBytes: case ftVarBytes:
      throw Exception("BinaryFields are not handled!");
    default:
      break;
  }
  if (IsNumericOrBoolean(field.DataType())) {
    // Floats carry every digit a reader needs to get the same double back.
    const std::string text = field.DataType() == ftFloat ? FloatText(field.AsFloat()) : field.AsString();
    return head + " value=\"" + Attr(text) + "\"/>\r\n";
  }
  const std::string text = ValueText(field);
  std::string escaped;
  // A value that XML or the encoding cannot carry is not an error; it drops through to the Base64
  // form.
  if (WrittenAsText(field) && !Encoding.empty() && TryText(text, escaped)) {
    return head + " value=\"" + escaped + "\"/>\r\n";
  }
  // The size counts the bytes before encoding: "abc" gives size 3 with the content "YWJj". The
  // bytes are those of the dataset's own set, not of the declared encoding.
  std::string element = head + " size=\"" + IntToStr(static_cast<int64_t>(text.size())) + "\">\r\n";
  // Base64 has no "]" or ">" among its characters, so the content cannot end the CDATA section
  // early.
  if (!text.empty()) element += "<![CDATA[\r\n" + Base64Encode(text) + "\r\n]]>\r\n";
  return element + "</field>\r\n";
}

}  // namespace quaver
