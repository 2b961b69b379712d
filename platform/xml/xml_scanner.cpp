#include "platform/xml/xml_scanner.h"

#include <pugixml.hpp>

#include <cstdint>

namespace quaver {
namespace {

// CDATA sections are kept for the handler; comments, processing
// instructions and the declaration are not put in the tree at all.
// References are replaced here, not by pugixml, so that they give bytes.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_wconv_attribute;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Normalized(const std::string& text) {
  std::string result;
  bool blank = false;
  for (char c : text) {
    if (IsXmlSpace(c)) {
      blank = !result.empty();
      continue;
    }
    if (blank) result += ' ';
    blank = false;
    result += c;
  }
  return result;
}

// The Windows-1252 bytes 0x80 to 0x9F by their Unicode code points.
constexpr uint16_t kAnsiHighCodes[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// NUL is no XML character and would end a text written back: "?" too.
char ByteOfCode(unsigned long code) {
  if ((code > 0 && code < 0x80) || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  for (unsigned i = 0; i < 32; ++i)
    if (kAnsiHighCodes[i] != 0 && kAnsiHighCodes[i] == code) return static_cast<char>(0x80 + i);
  return '?';
}

// The replacement of the reference whose name (between "&" and ";") is
// given; false for a name that is no known entity or character number.
bool ReferenceByte(const std::string& name, char& byte) {
  static const struct {
    const char* Name;
    char Byte;
  } kEntities[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
  for (const auto& entity : kEntities)
    if (name == entity.Name) return byte = entity.Byte, true;
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return false;
  byte = ByteOfCode(std::stoul(digits, nullptr, hex ? 16 : 10));
  return true;
}

// Unknown references stay as they are written.
std::string ReferencesReplaced(const std::string& text) {
  std::string result;
  size_t pos = 0;
  for (size_t amp = text.find('&'); amp != std::string::npos; amp = text.find('&', pos)) {
    result.append(text, pos, amp - pos);
    const size_t semicolon = text.find(';', amp + 1);
    char byte = 0;
    if (semicolon != std::string::npos && semicolon - amp <= 12 &&
        ReferenceByte(text.substr(amp + 1, semicolon - amp - 1), byte)) {
      result += byte;
      pos = semicolon + 1;
    } else {
      result += '&';
      pos = amp + 1;
    }
  }
  result.append(text, pos, std::string::npos);
  return result;
}

TXmlAttributes AttributesOf(const pugi::xml_node& element) {
  TXmlAttributes attributes;
  for (const pugi::xml_attribute& attribute : element.attributes())
    attributes.push_back({attribute.name(), ReferencesReplaced(attribute.value())});
  return attributes;
}

// Whether the element's tag in the text ends with "/>".
bool WrittenAsEmpty(const std::string& text, const pugi::xml_node& element) {
  const ptrdiff_t offset = element.offset_debug();
  const std::string name = element.name();
  if (offset < 0 || text.compare(static_cast<size_t>(offset), name.size(), name) != 0) return false;
  char quote = 0;
  for (size_t pos = static_cast<size_t>(offset) + name.size(); pos < text.size(); ++pos) {
    const char c = text[pos];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return text[pos - 1] == '/';
    }
  }
  return false;
}

std::string ErrorMessage(const std::string& text, const pugi::xml_parse_result& result) {
  const size_t offset = std::min(static_cast<size_t>(std::max<ptrdiff_t>(result.offset, 0)), text.size());
  size_t line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset; ++i)
    if (text[i] == '\n') ++line, lineStart = i + 1;
  return "XML error at line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1) + ": " +
         result.description();
}

// Hands one node on; true when it opened an element whose children follow.
bool Visit(const std::string& text, const pugi::xml_node& node, TXmlHandler& handler) {
  switch (node.type()) {
    case pugi::node_element:
      if (node.first_child()) {
        handler.StartTag(node.name(), AttributesOf(node));
        return true;
      }
      if (WrittenAsEmpty(text, node)) {
        handler.EmptyTag(node.name(), AttributesOf(node));
      } else {
        handler.StartTag(node.name(), AttributesOf(node));
        handler.EndTag(node.name());
      }
      return false;
    case pugi::node_pcdata: {
      const std::string content = ReferencesReplaced(Normalized(node.value()));
      if (!content.empty()) handler.Content(content);
      return false;
    }
    case pugi::node_cdata:
      handler.CData(node.value());
      return false;
    default:
      return false;
  }
}

}  // namespace

void TXmlScanner::Scan(const std::string& text, TXmlHandler& handler, bool keepLineEnds) {
  pugi::xml_document document;
  const unsigned options = keepLineEnds ? kParseOptions : kParseOptions | pugi::parse_eol;
  const pugi::xml_parse_result result = document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!result) throw EXmlError(ErrorMessage(text, result));
  // Depth first without recursion: after a node without children, close
  // the elements it was the last child of.
  pugi::xml_node node = document.first_child();
  while (node) {
    if (Visit(text, node, handler)) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) {
      node = node.parent();
      if (node.type() != pugi::node_element) node = pugi::xml_node();
      if (node) handler.EndTag(node.name());
    }
    if (node) node = node.next_sibling();
  }
}

std::string XmlEscapeText(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '&') result += "&amp;";
    else if (c == '<') result += "&lt;";
    else if (c == '>') result += "&gt;";
    else result += c;
  }
  return result;
}

std::string XmlEscapeAttribute(const std::string& value, char quote) {
  std::string result;
  for (char c : value) {
    if (c == '&') result += "&amp;";
    else if (c == '<') result += "&lt;";
    else if (c == quote) result += quote == '"' ? "&quot;" : "&apos;";
    else result += c;
  }
  return result;
}

}  // namespace quaver
