/*
 * Parses HTML with libxml2 and numbers its elements in document order, the numbers by which
 * attributes are then read and set. The list of elements points into the parsed tree, so Load
 * replaces both together and earlier numbers lose their meaning. Texts are converted on the way in
 * and out of the tree, and a number out of range throws from at().
 */
#include "platform/ui/html_document.h"

#include <libxml/HTMLparser.h>

#include <climits>

#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Texts are 8-bit: the document holds them as Latin-1 read into UTF-8, so
// every byte comes back as it went in.
std::string ToUtf8(const std::string& text) {
  std::string result;
  for (unsigned char c : text) {
    if (c < 0x80) {
      result += static_cast<char>(c);
    } else {
      // The byte 0xE9 becomes 0xC3 0xA9: its top two bits go into the first byte, the lower six
      // into the second.
      result += static_cast<char>(0xC0 | (c >> 6));
      result += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return result;
}

// Characters beyond one byte (from character references) become "?".
std::string FromUtf8(const xmlChar* text) {
  std::string result;
  if (!text) return result;
  for (const xmlChar* p = text; *p;) {
    unsigned code = *p;
    int extra = code >= 0xF0 ? 3 : code >= 0xE0 ? 2 : code >= 0xC0 ? 1 : 0;
    code &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0xFF;
    ++p;
    // Stops at the first byte that is no continuation, the terminating zero included, so a
    // sequence cut short cannot run past the end; extra then stays above 0 and gives "?".
    for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) code = (code << 6) | (*p & 0x3F);
    result += code <= 0xFF && extra == 0 ? static_cast<char>(code) : '?';
  }
  return result;
}

xmlNode* Node(void* node) { return static_cast<xmlNode*>(node); }

xmlAttr* FindAttribute(xmlNode* element, const std::string& name) {
  for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
    if (SameText(reinterpret_cast<const char*>(attribute->name), name)) return attribute;
  return nullptr;
}

}  // namespace

THtmlDocument::THtmlDocument() { Load({}); }

THtmlDocument::~THtmlDocument() {
  if (document_) xmlFreeDoc(static_cast<xmlDoc*>(document_));
}

void THtmlDocument::Load(const std::string& text) {
  if (document_) xmlFreeDoc(static_cast<xmlDoc*>(document_));
  document_ = nullptr;
  // The pointers went stale with the tree freed above.
  elements_.clear();
  // The parser takes its length as an int, so longer texts are cut.
  const std::string source = text.size() > INT_MAX ? text.substr(0, INT_MAX) : text;
  const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
  xmlDoc* document = htmlReadMemory(source.data(), static_cast<int>(source.size()), "about:blank", "ISO-8859-1", options);
  // A text without any element gives no root; an empty page stands in.
  if (!document || !xmlDocGetRootElement(document)) {
    if (document) xmlFreeDoc(document);
    document = htmlReadMemory("<html></html>", 13, "about:blank", "ISO-8859-1", options);
  }
  document_ = document;
  // Depth first without recursion, in document order.
  for (xmlNode* node = document ? xmlDocGetRootElement(document) : nullptr; node;) {
    if (node->type == XML_ELEMENT_NODE) elements_.push_back(node);
    if (node->children && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    // Climbs until a node has a next sibling. Above the root comes the document node, which is no
    // element and so ends the walk.
    while (node && !node->next) {
      node = node->parent;
      if (node && node->type != XML_ELEMENT_NODE) node = nullptr;
    }
    if (node) node = node->next;
  }
}

std::string THtmlDocument::TagName(int element) const {
  return FromUtf8(Node(elements_.at(static_cast<size_t>(element)))->name);
}

std::optional<std::string> THtmlDocument::GetAttribute(int element, const std::string& name) const {
  xmlNode* node = Node(elements_.at(static_cast<size_t>(element)));
  xmlAttr* attribute = FindAttribute(node, name);
  if (!attribute) return std::nullopt;
  // An attribute without a value gives null here and so an empty string, unlike a missing one,
  // which gave nullopt. The string returned is the caller's to free.
  xmlChar* value = xmlNodeListGetString(node->doc, attribute->children, 1);
  std::string result = FromUtf8(value);
  xmlFree(value);
  return result;
}

std::vector<int> THtmlDocument::FindElements(const std::string& id) const {
  std::vector<int> matches;
  for (const char* key : {"ID", "NAME"}) {
    for (int i = 0; i < ElementCount(); ++i)
      if (GetAttribute(i, key) == id) matches.push_back(i);
    // Names count only when no element has the id.
    if (!matches.empty()) break;
  }
  return matches;
}

void THtmlDocument::SetAttribute(int element, const std::string& name, const std::string& value) {
  xmlNode* node = Node(elements_.at(static_cast<size_t>(element)));
  xmlAttr* attribute = FindAttribute(node, name);
  // Keeps the spelling already present: xmlSetProp compares names exactly and would add a second
  // attribute for another case.
  const std::string key = attribute ? reinterpret_cast<const char*>(attribute->name) : ToUtf8(name);
  xmlSetProp(node, reinterpret_cast<const xmlChar*>(key.c_str()), reinterpret_cast<const xmlChar*>(ToUtf8(value).c_str()));
}

}  // namespace quaver
