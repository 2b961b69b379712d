/*
 * Reads an XML text, or the whole of a file, into an entry tree by running the packet parser with
 * content and CDATA sections joined into one text.
 */
#include "platform/xml/entry_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/xml/packet_parser.h"
#include "platform/xml/xml_scanner.h"

namespace quaver {

std::unique_ptr<TSEPacketEntry> ReadEntryTree(const std::string& text) {
  TPacketParseOptions options;
  options.CDataAsText = true;
  options.KeepLineEnds = true;
  options.XmlContent = true;
  std::unique_ptr<TSEPacketEntry> root = TSEPacketParser::ParseOrRaise(text, options);
  // No root here means that the scan succeeded without meeting a start tag; malformed text has
  // already raised.
  if (!root) throw EXmlError("XML error: the text holds no element");
  return root;
}

std::unique_ptr<TSEPacketEntry> ReadEntryTreeFile(const std::string& fileName) {
  // Binary mode keeps CR LF from being translated before the parser sees it.
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) throw EFOpenError("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  return ReadEntryTree(bytes.str());
}

}  // namespace quaver
