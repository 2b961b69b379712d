// The reader of XML files whose texts live in CDATA sections, such as the
// design model's XML form: the text or file becomes a TSEPacketEntry tree
// in which every CDATA text is kept as written (line ends too). Content
// outside sections is read as XML gives it (references decoded, UTF-8 in a
// UTF-8 text, line ends as LF); white space between sections and tags is
// layout. Sections and content that follow each other are one text.
#pragma once

#include <memory>
#include <string>

#include "platform/xml/packet_entry.h"

namespace quaver {

// The root element. Malformed text raises EXmlError with the line and
// column of the fault; a text without an element raises EXmlError too.
std::unique_ptr<TSEPacketEntry> ReadEntryTree(const std::string& text);
// The same for a file's bytes; EFOpenError when it cannot be read.
std::unique_ptr<TSEPacketEntry> ReadEntryTreeFile(const std::string& fileName);

}  // namespace quaver
