// The reader of XML files whose texts live in CDATA sections, such as the
// design model's XML form: the text or file becomes a TSEPacketEntry tree
// in which every CDATA text is kept as written (line ends too), sections
// that follow each other joined into one text.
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
