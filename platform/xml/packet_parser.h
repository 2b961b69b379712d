// TSEPacketParser: builds a TSEPacketEntry tree from an XML text. Start tags
// make elements (with their tag code and attributes in order) under the
// element open above them; end tags close the innermost open element
// without comparing names; content becomes the text of the innermost open
// element, replacing earlier text, base64-decoded when it has
// encoding="MIME". An element opened with nothing open is a root, and the
// last one wins. One text is parsed at a time in the process.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/xml/packet_entry.h"

namespace quaver {

// The element names with a code of their own (names compared without
// regard to case), 0 for every other name.
int32_t SETagCode(const std::string& name);

// Held around every parse.
std::mutex& PacketParserLock();

struct TPacketParseOptions {
  // CDATA sections set the text as content does, unnormalised; sections
  // that follow each other are one text.
  bool CDataAsText = false;
  // CR LF and CR stay in texts as written instead of becoming LF.
  bool KeepLineEnds = false;
  // Content as XML reads it (TXmlScanOptions::XmlContent); with
  // CDataAsText, content and sections that follow each other are one text.
  bool XmlContent = false;
};

class TSEPacketParser {
 public:
  // The root; none when the text is not well-formed XML or has no element.
  static std::unique_ptr<TSEPacketEntry> Parse(const std::string& text, const TPacketParseOptions& options = {});
  // The same, raising EXmlError with the scanner's message on malformed text.
  static std::unique_ptr<TSEPacketEntry> ParseOrRaise(const std::string& text,
                                                       const TPacketParseOptions& options = {});
};

}  // namespace quaver
