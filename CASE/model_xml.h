// The text routines of the model's XML form: the writer's indentation,
// tags, values, texts and fonts, and the reader's lookups over an entry
// tree, which raise "XMLImport error in <type>: ..." naming what failed.
#pragma once

#include <cstdint>
#include <string>

#include "CASE/graphical_object.h"
#include "platform/xml/packet_entry.h"

namespace quaver {

// Format flags of ExportToXML.
constexpr int32_t xfCurvePoints = 1;   // links also write their curve points
constexpr int32_t xfIndentBlanks = 2;  // one element a line, two blanks a level
constexpr int32_t xfIndentTabs = 4;    // one element a line, a tab a level (without 2)

// Attribute texts: " name='value'" with the value escaped.
std::string XMLAttribute(const std::string& name, const std::string& value);
std::string XMLInt(int32_t value);
// Four decimals and ".", whatever the format settings.
std::string XMLFloat(double value);
std::string XMLBool(bool value);

// One line: the indentation for the level, the text, CR LF (pretty forms).
void WriteXMLLine(TStream64& stream, int level, int32_t flags, const std::string& text);
void WriteXMLStartTag(TStream64& stream, int level, int32_t flags, const std::string& name,
                      const std::string& attributes = {});
void WriteXMLEndTag(TStream64& stream, int level, int32_t flags, const std::string& name);
void WriteXMLEmpty(TStream64& stream, int level, int32_t flags, const std::string& name,
                   const std::string& attributes);
// <name value='...'/>
void WriteXMLValue(TStream64& stream, int level, int32_t flags, const std::string& name, const std::string& value);
// The start tag, the text in CDATA one level deeper, the end tag. A "]]>"
// in the text is split over two sections, and a CR goes between two as
// "&#13;", which XML readers keep. The file is UTF-8: a text that is no
// UTF-8 is converted from Windows-1252 and its start tag says
// codepage='1252'; a text with control characters XML cannot hold goes as
// base64 with encoding='MIME'. XMLTextValue turns either back into the
// same bytes.
void WriteXMLText(TStream64& stream, int level, int32_t flags, const std::string& name, const std::string& text);
// <font name='...' charset='...' size='...' style='...'/>, a face name that
// is no UTF-8 converted and marked as texts are, one with control
// characters in base64 with encoding='MIME'; XMLFontValue reads either.
void WriteXMLFont(TStream64& stream, int level, int32_t flags, const TLogFont& font);

// Fonts as the class library's font object sees them: size in points at
// 96 pixels per inch, style bits 1 bold, 2 italic, 4 underline, 8 strike-out.
std::string LogFontFaceName(const TLogFont& font);
uint8_t LogFontCharset(const TLogFont& font);
int32_t LogFontSize(const TLogFont& font);
int32_t LogFontStyle(const TLogFont& font);
TLogFont MakeLogFont(const std::string& faceName, uint8_t charset, int32_t size, int32_t style);

// Reading, on behalf of the object being read (its type name heads every
// message).
[[noreturn]] void RaiseXMLImportError(const TOwnedObject& reader, const std::string& detail);
// A needed child by name without regard to case, the last of several.
const TSEPacketEntry& XMLChild(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& name);
// A child of a container, which must bear exactly this name.
void XMLExpectName(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& name);
const std::string& XMLAttributeText(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& name);
// The entry's own attributes as numbers.
int32_t XMLIntAttribute(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& name);
double XMLDoubleAttribute(const TOwnedObject& reader, const TSEPacketEntry& entry, const std::string& name);
// The attributes of a needed child as numbers.
int32_t XMLChildInt(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child,
                    const std::string& name);
double XMLChildDouble(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child,
                      const std::string& name);
// Value elements: the child's value attribute; a Boolean is True exactly
// when it is "true".
int32_t XMLIntValue(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child);
bool XMLBoolValue(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child);
// Text elements: the child's text.
std::string XMLTextValue(const TOwnedObject& reader, const TSEPacketEntry& parent, const std::string& child);
TLogFont XMLFontValue(const TOwnedObject& reader, const TSEPacketEntry& parent);

}  // namespace quaver
