/*
 * Supplies the pieces from which the model's XML form is written and read back: indented lines and
 * tags, attributes, texts, fonts and typed values. The tag and text writers end in WriteXMLLine,
 * while the typed readers find their data through XMLChild and XMLAttributeText and report
 * failures through RaiseXMLImportError under the reading object's type name. Texts and font names
 * go out in one of three ways, as UTF-8, as converted Windows-1252 with a mark, or as base64. The
 * writing and reading functions have to agree on those marks.
 */
#include "CASE/model_xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/rtl/base64.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/windows_1252.h"
#include "platform/xml/xml_scanner.h"

namespace quaver {

namespace {

// Caps the indentation of deep levels. Two blanks a level make 76 at level 38, and from level 39
// on it stays at 77.
constexpr int kMaxBlanks = 77;
constexpr int kMaxTabs = 40;
constexpr int kPixelsPerInch = 96;
// Offsets in the 60-byte LOGFONTA.
constexpr size_t kHeight = 0, kWeight = 16, kItalic = 20, kUnderline = 21, kStrikeOut = 22, kCharset = 23,
                 kFaceName = 28, kFaceSize = 32;
constexpr int32_t kBold = 700, kNormal = 400;

// Either indent flag also turns on line breaks; with neither, the output runs on without breaks or
// indentation.
bool Pretty(int32_t flags) { return (flags & (xfIndentBlanks | xfIndentTabs)) != 0; }

std::string Indentation(int level, int32_t flags) {
  if (level <= 0) return {};
  // Blanks win when both flags are set.
  if (flags & xfIndentBlanks) return std::string(static_cast<size_t>(std::min(2 * level, kMaxBlanks)), ' ');
  if (flags & xfIndentTabs) return std::string(static_cast<size_t>(std::min(level, kMaxTabs)), '\t');
  return {};
}

// XML readers make every CR in a section LF: a CR goes between two sections
// as a character reference.
std::string CData(const std::string& text) {
  // Builds one or more adjoining sections whose contents join up to the text again. An empty text
  // still gives one empty section.
  std::string result = "<![CDATA[";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += "]]>&#13;<![CDATA[";
    } else if (text.compare(i, 3, "]]>") == 0) {
      // "]]" closes this section, ">" opens the next.
      result += "]]]]><![CDATA[>";
      // The terminator has three characters: two are skipped here and the third by the loop.
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result + "]]>";
}

// The file is UTF-8. A text that is no UTF-8 is Windows-1252, converted and
// marked so that reading converts it back.
const char* const kCodePage = "codepage";
const char* const kAnsiCodePage = "1252";

// Whether XML 1.0 can hold the UTF-8 text: no control character but tab,
// line feed and carriage return, no U+FFFE or U+FFFF.
bool XmlCarries(const std::string& utf8) {
  // The bytes are taken as unsigned, or those from 0x80 up could compare as negative and be
  // mistaken for control characters.
  for (unsigned char c : utf8)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
  return utf8.find("\xEF\xBF\xBE") == std::string::npos && utf8.find("\xEF\xBF\xBF") == std::string::npos;
}

// Puts four bytes together with the lowest first, as Windows lays out the structure. F0 FF FF FF
// gives -16. PutInt is its mirror.
int32_t GetInt(const TLogFont& font, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = (value << 8) | font.Bytes[offset + i];
  return static_cast<int32_t>(value);
}

void PutInt(TLogFont& font, size_t offset, int32_t value) {
  for (size_t i = 0; i < 4; ++i) font.Bytes[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// Windows' MulDiv: the product over the divisor, rounded half away from zero.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
  // A 64-bit product cannot overflow here. Half the divisor is added away from zero because C++
  // division cuts toward zero: 10 * 96 / 72 is (960 + 36) / 72, which gives 13. The divisor must
  // be positive.
  const int64_t product = static_cast<int64_t>(number) * numerator;
  const int64_t half = denominator / 2;
  const int64_t result = product >= 0 ? (product + half) / denominator : (product - half) / denominator;
  return static_cast<int32_t>(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
}

// The attribute of the named child, or of the entry itself when child is
// empty, is no number of the kind ("an Integer", "a Double").
[[noreturn]] void RaiseNotNumber(const TOwnedObject& reader, const std::string& child, const std::string& name,
                                 const char* kind) {
  const std::string who =
      child.empty() ? ": attribute's '" + name + "'" : ": entry's '" + child + "' attribute '" + name + "'";
  RaiseXMLImportError(reader, who + " value is not " + kind + ".");
}

// The child's name serves the error message only; the value is read from entry itself, so a caller
// has to pass the child as entry.
int32_t IntOf(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& child,
              const std::string& name) {
  int32_t value = 0;
  if (!TryStrToInt(XMLAttributeText(reader, entry, name), value)) RaiseNotNumber(reader, child, name, "an Integer");
  return value;
}

double DoubleOf(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& child,
                const std::string& name) {
  double value = 0;
  if (!TryStrToFloat(XMLAttributeText(reader, entry, name), value, DefaultFormatSettings()))
    RaiseNotNumber(reader, child, name, "a Double");
  return value;
}

// Files written before the mark are read as they stand.
bool IsAnsiMarked(const TSEPacketEntry& entry) {
  const TSEEntryAttribute* codePage = entry.FindAttribute(kCodePage);
  return codePage && codePage->Value == kAnsiCodePage;
}

}  // namespace

std::string XMLAttribute(const std::string& name, const std::string& value) {
  // The escaping is told which quote encloses the value, so the two must change together.
  return " " + name + "='" + XmlEscapeAttribute(value, '\'') + "'";
}

std::string XMLInt(int32_t value) { return std::to_string(value); }

std::string XMLFloat(double value) {
  // Large enough for any finite double: the greatest has 309 digits before the point, and sign,
  // point and four decimals bring it to 315. The result of to_chars therefore needs no check for
  // space. 1.5 is written as 1.5000, whatever the locale.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  return std::string(buffer, result.ptr);
}

std::string XMLBool(bool value) { return value ? "true" : "false"; }

void WriteXMLLine(TStream64& stream, int level, int32_t flags, const std::string& text) {
  WriteChars(stream, Indentation(level, flags) + text + (Pretty(flags) ? "\r\n" : ""));
}

void WriteXMLStartTag(TStream64& stream, int level, int32_t flags, const std::string& name,
                      const std::string& attributes) {
  WriteXMLLine(stream, level, flags, "<" + name + attributes + ">");
}

void WriteXMLEndTag(TStream64& stream, int level, int32_t flags, const std::string& name) {
  WriteXMLLine(stream, level, flags, "</" + name + ">");
}

void WriteXMLEmpty(TStream64& stream, int level, int32_t flags, const std::string& name,
                   const std::string& attributes) {
  WriteXMLLine(stream, level, flags, "<" + name + attributes + "/>");
}

void WriteXMLValue(TStream64& stream, int level, int32_t flags, const std::string& name, const std::string& value) {
  WriteXMLEmpty(stream, level, flags, name, XMLAttribute("value", value));
}

// Tries the readable forms first. A lone byte E9 is no UTF-8, so it is converted to C3 A9 and
// marked with the code page; a text that is UTF-8 already goes without a mark.
void WriteXMLText(TStream64& stream, int level, int32_t flags, const std::string& name, const std::string& text) {
  const bool utf8 = IsUtf8(text);
  const std::string converted = utf8 ? text : AnsiToUtf8(text);
  if (XmlCarries(converted)) {
    WriteXMLStartTag(stream, level, flags, name, utf8 ? "" : XMLAttribute(kCodePage, kAnsiCodePage));
    WriteXMLLine(stream, level + 1, flags, CData(converted));
  } else {
    // Control characters: the bytes in base64, which the reader decodes.
    WriteXMLStartTag(stream, level, flags, name, XMLAttribute("encoding", "MIME"));
    // Encodes the original bytes and not the converted ones, so no code page mark is needed beside
    // the encoding.
    WriteXMLLine(stream, level + 1, flags, Base64Encode(text));
  }
  WriteXMLEndTag(stream, level, flags, name);
}

void WriteXMLFont(TStream64& stream, int level, int32_t flags, const TLogFont& font) {
  const std::string face = LogFontFaceName(font);
  const bool utf8 = IsUtf8(face);
  const std::string converted = utf8 ? face : AnsiToUtf8(face);
  // A name with control characters goes as base64 of its bytes, as texts do.
  const bool carried = XmlCarries(converted);
  // At most one mark is written. Base64 comes first because it holds the face name's own bytes,
  // which need no converting back.
  const std::string mark =
      !carried ? XMLAttribute("encoding", "MIME") : utf8 ? "" : XMLAttribute(kCodePage, kAnsiCodePage);
  WriteXMLEmpty(stream, level, flags, "font",
                XMLAttribute("name", carried ? converted : Base64Encode(face)) +
                    XMLAttribute("charset", XMLInt(LogFontCharset(font))) +
                    XMLAttribute("size", XMLInt(LogFontSize(font))) +
                    XMLAttribute("style", XMLInt(LogFontStyle(font))) + mark);
}

std::string LogFontFaceName(const TLogFont& font) {
  std::string name;
  // Stops at the first zero byte or after 32 bytes, so a name that fills the whole field is read
  // without running past it.
  for (size_t i = kFaceName; i < kFaceName + kFaceSize && font.Bytes[i] != 0; ++i)
    name += static_cast<char>(font.Bytes[i]);
  return name;
}

uint8_t LogFontCharset(const TLogFont& font) { return font.Bytes[kCharset]; }

// A LOGFONT height is negative when it means the character height, hence the minus sign. At 96
// pixels an inch, height -13 gives 9.75, rounded to 10 points, and MakeLogFont turns 10 points
// into -13 again.
int32_t LogFontSize(const TLogFont& font) { return -MulDiv(GetInt(font, kHeight), 72, kPixelsPerInch); }

// Packs the style into bits: 1 bold, 2 italic, 4 underline, 8 strikeout, so bold and underlined is
// 5. Of the weight only bold or not survives: 900 counts as bold and comes back from MakeLogFont
// as 700.
int32_t LogFontStyle(const TLogFont& font) {
  return (GetInt(font, kWeight) >= kBold ? 1 : 0) | (font.Bytes[kItalic] ? 2 : 0) | (font.Bytes[kUnderline] ? 4 : 0) |
         (font.Bytes[kStrikeOut] ? 8 : 0);
}

// Reverses the four LogFont readers. Fields not set here keep what a new TLogFont starts with.
TLogFont MakeLogFont(const std::string& faceName, uint8_t charset, int32_t size, int32_t style) {
  TLogFont font;
  PutInt(font, kHeight, -MulDiv(size, kPixelsPerInch, 72));
  PutInt(font, kWeight, style & 1 ? kBold : kNormal);
  font.Bytes[kItalic] = (style & 2) ? 1 : 0;
  font.Bytes[kUnderline] = (style & 4) ? 1 : 0;
  font.Bytes[kStrikeOut] = (style & 8) ? 1 : 0;
  font.Bytes[kCharset] = charset;
  // At most 31 bytes and the terminator; UTF-8 is cut between characters,
  // so that the name is still UTF-8 when it is read back.
  const size_t kept = IsUtf8(faceName) ? Utf8PrefixWithin(faceName, kFaceSize - 1)
                                       : std::min(faceName.size(), kFaceSize - 1);
  // Copies the name alone and writes no zero byte, so its end rests on the initial bytes of the
  // new TLogFont.
  std::copy_n(faceName.begin(), kept, font.Bytes.begin() + kFaceName);
  return font;
}

void RaiseXMLImportError(const TOwnedObject& reader, const std::string& detail) {
  // The detail follows the type name directly, so callers start it with their own colon and blank.
  throw Exception("XMLImport error in " + reader.GetTypeName() + detail);
}

// Never answers a missing child: it raises instead, so callers use the result unchecked. The
// reference points into parent and lasts no longer than that.
const TSEPacketEntry& XMLChild(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& name) {
  const TSEPacketEntry* child = parent.FindChild(name);
  if (!child) RaiseXMLImportError(reader, ": entry '" + name + "' not found.");
  return *child;
}

void XMLExpectName(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& name) {
  if (entry.Name != name) RaiseXMLImportError(reader, ": entry '" + name + "' expected.");
}

// Only an absent attribute raises; an empty one is returned as it is, and it is then up to the
// number readers to refuse it. The reference points into entry.
const std::string& XMLAttributeText(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& name) {
  const TSEEntryAttribute* attribute = entry.FindAttribute(name);
  if (!attribute) RaiseXMLImportError(reader, ": attribute '" + name + "' not found.");
  return attribute->Value;
}

int32_t XMLIntAttribute(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& name) {
  // The empty child name makes an error speak of the entry's own attribute.
  return IntOf(reader, entry, {}, name);
}

double XMLDoubleAttribute(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& name) {
  return DoubleOf(reader, entry, {}, name);
}

int32_t XMLChildInt(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child,
                    const std::string& name) {
  // A missing child raises in XMLChild before the attribute is looked at, so the message tells
  // which of the two is wrong.
  return IntOf(reader, XMLChild(reader, parent, child), child, name);
}

double XMLChildDouble(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child,
                      const std::string& name) {
  return DoubleOf(reader, XMLChild(reader, parent, child), child, name);
}

int32_t XMLIntValue(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child) {
  return XMLChildInt(reader, parent, child, "value");
}

bool XMLBoolValue(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child) {
  // Only the exact text "true", as XMLBool writes it, counts as true; "True" and "1" read as
  // false. A missing child or attribute still raises.
  return XMLAttributeText(reader, XMLChild(reader, parent, child), "value") == "true";
}

std::string XMLTextValue(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child) {
  const TSEPacketEntry& entry = XMLChild(reader, parent, child);
  // Only the code page mark is dealt with here. A text written as base64 is expected to be decoded
  // in entry.Text already.
  return IsAnsiMarked(entry) ? Utf8ToAnsi(entry.Text) : entry.Text;
}

TLogFont XMLFontValue(const TOwnedObject& reader, const TSEPacketEntry& parent) {
  const TSEPacketEntry& font = XMLChild(reader, parent, "font");
  const std::string& written = XMLAttributeText(reader, font, "name");
  // The name stands in an attribute, so its base64 is decoded here. The tests follow the order in
  // which WriteXMLFont picks its mark; an unmarked name is taken as written.
  const std::string name =
      font.IsMIME() ? Base64DecodeLoose(written) : IsAnsiMarked(font) ? Utf8ToAnsi(written) : written;
  // Passing "font" makes a bad number's message name the entry as well as the attribute.
  const int32_t charset = IntOf(reader, font, "font", "charset");
  const int32_t size = IntOf(reader, font, "font", "size");
  const int32_t style = IntOf(reader, font, "font", "style");
  return MakeLogFont(name, static_cast<uint8_t>(charset), size, style);
}

}  // namespace quaver
