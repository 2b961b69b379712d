#include "platform/xml/xml_scanner.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstring>

#include "platform/rtl/strings.h"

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
std::string ByteOfCode(unsigned long code) {
  if ((code > 0 && code < 0x80) || (code >= 0xA0 && code <= 0xFF)) return std::string(1, static_cast<char>(code));
  for (unsigned i = 0; i < 32; ++i)
    if (kAnsiHighCodes[i] != 0 && kAnsiHighCodes[i] == code) return std::string(1, static_cast<char>(0x80 + i));
  return "?";
}

// The character in UTF-8; "?" for NUL, surrogates and numbers beyond Unicode.
std::string Utf8OfCode(unsigned long code) {
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return "?";
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  std::string bytes;
  const int more = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
  bytes += static_cast<char>((more == 1 ? 0xC0 : more == 2 ? 0xE0 : 0xF0) | (code >> (6 * more)));
  for (int i = more - 1; i >= 0; --i) bytes += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
  return bytes;
}

// The replacement of the reference whose name (between "&" and ";") is
// given; false for a name that is no known entity or character number.
bool ReferenceText(const std::string& name, bool utf8, std::string& replacement) {
  static const struct {
    const char* Name;
    const char* Text;
  } kEntities[] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"apos", "'"}, {"quot", "\""}};
  for (const auto& entity : kEntities)
    if (name == entity.Name) return replacement = entity.Text, true;
  if (name.size() < 2 || name[0] != '#') return false;
  const bool hex = name[1] == 'x' || name[1] == 'X';
  const std::string digits = name.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return false;
  const unsigned long code = std::stoul(digits, nullptr, hex ? 16 : 10);
  replacement = utf8 ? Utf8OfCode(code) : ByteOfCode(code);
  return true;
}

// Unknown references stay as they are written.
std::string ReferencesReplaced(const std::string& text, bool utf8) {
  std::string result;
  size_t pos = 0;
  for (size_t amp = text.find('&'); amp != std::string::npos; amp = text.find('&', pos)) {
    result.append(text, pos, amp - pos);
    const size_t semicolon = text.find(';', amp + 1);
    std::string replacement;
    if (semicolon != std::string::npos && semicolon - amp <= 12 &&
        ReferenceText(text.substr(amp + 1, semicolon - amp - 1), utf8, replacement)) {
      result += replacement;
      pos = semicolon + 1;
    } else {
      result += '&';
      pos = amp + 1;
    }
  }
  result.append(text, pos, std::string::npos);
  return result;
}

// CR LF and CR as LF, as XML reads line ends written as they are.
std::string LineEndsAsLF(const std::string& text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      result += text[i];
    } else {
      result += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return result;
}

// How one scan reads texts.
struct TScanMode {
  bool XmlContent = false;
  bool Utf8 = false;  // references give UTF-8, not Windows-1252 bytes
};

// A text without a declaration, or with one naming UTF-8, is UTF-8.
bool DeclaresUtf8(const pugi::xml_document& document) {
  const pugi::xml_node first = document.first_child();
  if (first.type() != pugi::node_declaration) return true;
  const std::string encoding = first.attribute("encoding").value();
  return encoding.empty() || SameText(encoding, "UTF-8") || SameText(encoding, "UTF8");
}

TXmlAttributes AttributesOf(const pugi::xml_node& element, const TScanMode& mode) {
  TXmlAttributes attributes;
  for (const pugi::xml_attribute& attribute : element.attributes())
    attributes.push_back({attribute.name(), ReferencesReplaced(attribute.value(), mode.Utf8)});
  return attributes;
}

std::string ContentOf(const pugi::xml_node& node, const TScanMode& mode) {
  if (!mode.XmlContent) return ReferencesReplaced(Normalized(node.value()), false);
  return ReferencesReplaced(LineEndsAsLF(node.value()), mode.Utf8);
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
bool Visit(const std::string& text, const pugi::xml_node& node, const TScanMode& mode, TXmlHandler& handler) {
  switch (node.type()) {
    case pugi::node_element:
      if (node.first_child()) {
        handler.StartTag(node.name(), AttributesOf(node, mode));
        return true;
      }
      if (WrittenAsEmpty(text, node)) {
        handler.EmptyTag(node.name(), AttributesOf(node, mode));
      } else {
        handler.StartTag(node.name(), AttributesOf(node, mode));
        handler.EndTag(node.name());
      }
      return false;
    case pugi::node_pcdata: {
      const std::string content = ContentOf(node, mode);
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
  TXmlScanOptions options;
  options.KeepLineEnds = keepLineEnds;
  Scan(text, handler, options);
}

void TXmlScanner::Scan(const std::string& text, TXmlHandler& handler, const TXmlScanOptions& options) {
  pugi::xml_document document;
  unsigned parseOptions = options.KeepLineEnds ? kParseOptions : kParseOptions | pugi::parse_eol;
  // White space alone, as the only child, is an element's text; elsewhere
  // it is the layout of the file.
  if (options.XmlContent) parseOptions |= pugi::parse_ws_pcdata_single | pugi::parse_declaration;
  const pugi::xml_parse_result result =
      document.load_buffer(text.data(), text.size(), parseOptions, pugi::encoding_utf8);
  if (!result) throw EXmlError(ErrorMessage(text, result));
  const TScanMode mode{options.XmlContent, options.XmlContent && DeclaresUtf8(document)};
  // Depth first without recursion: after a node without children, close
  // the elements it was the last child of.
  pugi::xml_node node = document.first_child();
  while (node) {
    if (Visit(text, node, mode, handler)) {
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

namespace {

// Tab, line feed and carriage return as references: readers keep them so,
// where raw ones become blanks (attribute values) or LF (carriage returns).
const char* LineCharacterReference(char c) {
  switch (c) {
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return nullptr;
  }
}

// Whether the character at pos is one no XML 1.0 text can hold (another
// C0 control, U+FFFE or U+FFFF in UTF-8), and its code.
bool IsNonXmlCharacter(const std::string& text, size_t pos, unsigned& code) {
  const auto c = static_cast<unsigned char>(text[pos]);
  code = c;
  if (c < 0x20) return LineCharacterReference(text[pos]) == nullptr;
  if (c != 0xEF || text.compare(pos, 2, "\xEF\xBF") != 0 || pos + 2 >= text.size()) return false;
  const auto last = static_cast<unsigned char>(text[pos + 2]);
  code = 0xFFC0u | (last & 0x3Fu);
  return (last & 0xFE) == 0xBE;
}

// The text with the characters in special escaped; one XML cannot hold
// raises EXmlError.
std::string Escaped(const std::string& text, const char* special) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    unsigned code = 0;
    if (IsNonXmlCharacter(text, i, code))
      throw EXmlError("XML 1.0 cannot hold the character #" + std::to_string(code) +
                      (i == 0 ? std::string(" at the start of a text") : " after \"" + text.substr(0, i) + "\""));
    if (const char* reference = LineCharacterReference(c)) {
      result += reference;
    } else if (std::strchr(special, c) == nullptr) {
      result += c;
    } else {
      switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        default: result += "&apos;"; break;
      }
    }
  }
  return result;
}

}  // namespace

std::string XmlEscapeText(const std::string& text) { return Escaped(text, "&<>"); }

std::string XmlEscapeAttribute(const std::string& value, char quote) {
  return Escaped(value, quote == '"' ? "&<\"" : "&<'");
}

}  // namespace quaver
