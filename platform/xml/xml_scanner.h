// TXmlScanner: reads an XML text and hands its parts to a handler in
// document order: start, end and empty-element tags with their attributes
// in order, and content. Content is normalised (leading and trailing white
// space removed, inner runs made one blank, white space alone not
// reported) unless it is read as XML content (TXmlScanOptions); entity and
// character references are replaced in content and attribute values. The
// XML declaration, processing instructions, comments and the document type
// produce nothing; CDATA sections reach CData only. Text is 8-bit: bytes
// pass as they are, and a character reference above 255 becomes its
// Windows-1252 byte, or "?" when it has none, except in XML content of a
// UTF-8 text.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace quaver {

QUAVER_EXCEPTION_CLASS(EXmlError, Exception);

struct TXmlAttribute {
  std::string Name;
  std::string Value;
};
using TXmlAttributes = std::vector<TXmlAttribute>;

class TXmlHandler {
 public:
  virtual ~TXmlHandler() = default;
  virtual void StartTag(const std::string& name, const TXmlAttributes& attributes) = 0;
  virtual void EndTag(const std::string& name) = 0;
  virtual void EmptyTag(const std::string& name, const TXmlAttributes& attributes) = 0;
  virtual void Content(const std::string& text) = 0;
  // The section's text as it stands.
  virtual void CData(const std::string&) {}
};

struct TXmlScanOptions {
  // CR LF and CR stay as written instead of becoming LF (content read as
  // XML content always has them as LF).
  bool KeepLineEnds = false;
  // Content as XML reads it: kept as written, not normalised; white space
  // alone reported only as an element's only child; references in content
  // and attribute values give UTF-8 unless the declaration names another
  // encoding.
  bool XmlContent = false;
};

class TXmlScanner {
 public:
  // The whole text is checked first: a text that is not well-formed raises
  // EXmlError ("XML error at line L, column C: <what>") before any part is
  // handed on. Nesting depth is not limited: nothing here recurses. Line
  // ends become LF unless keepLineEnds asks for them as written.
  static void Scan(const std::string& text, TXmlHandler& handler, bool keepLineEnds = false);
  static void Scan(const std::string& text, TXmlHandler& handler, const TXmlScanOptions& options);
};

// Writing: the texts with the characters that would end them escaped.
// Content: "&", "<" and ">"; attribute values: "&", "<" and the quote
// they are written in. Tab, line feed and carriage return go as character
// references, which readers give back as they are. A character no XML 1.0
// text can hold (another C0 control, U+FFFE, U+FFFF) raises EXmlError.
std::string XmlEscapeText(const std::string& text);
std::string XmlEscapeAttribute(const std::string& value, char quote = '"');

}  // namespace quaver
