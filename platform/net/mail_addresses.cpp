#include "platform/net/mail_addresses.h"

#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// One recipient's text without its comments; Plain marks each character
// that stands outside quoted strings, angle brackets and domain literals
// (the closing angle bracket counts as outside).
struct TAddressText {
  std::string Text;
  std::vector<bool> Plain;

  void Add(char c, bool plain) {
    Text += c;
    Plain.push_back(plain);
  }
  size_t FindPlain(char c, size_t from = 0) const {
    for (size_t i = from; i < Text.size(); ++i)
      if (Plain[i] && Text[i] == c) return i;
    return std::string::npos;
  }
};

// The recipients of the text, cut at "," and ";" outside quotes, comments
// and brackets when cut is set.
std::vector<TAddressText> ReadAddressTexts(const std::string& text, bool cut) {
  std::vector<TAddressText> items(1);
  bool quoted = false;
  int comments = 0;
  char closer = 0;  // the end of the angle brackets or domain literal we are in
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    TAddressText& item = items.back();
    const bool pair = (quoted || comments > 0) && c == '\\' && i + 1 < text.size();
    if (comments > 0) {
      if (pair) ++i;
      comments += c == '(' ? 1 : c == ')' ? -1 : 0;
    } else if (quoted) {
      item.Add(c, false);
      if (pair) item.Add(text[++i], false);
      quoted = c != '"';
    } else if (c == '(') {
      comments = 1;
    } else if (c == '"') {
      quoted = true;
      item.Add(c, false);
    } else if (closer) {
      item.Add(c, c == closer && closer == '>');
      if (c == closer) closer = 0;
    } else if (cut && (c == ',' || c == ';')) {
      items.emplace_back();
    } else {
      if (c == '<') closer = '>';
      if (c == '[') closer = ']';
      item.Add(c, true);
    }
  }
  return items;
}

std::string AddressOf(const TAddressText& item) {
  const size_t open = item.FindPlain('<');
  if (open != std::string::npos) {
    const size_t close = item.FindPlain('>', open + 1);
    return Trim(item.Text.substr(open + 1, close == std::string::npos ? close : close - open - 1));
  }
  const size_t colon = item.FindPlain(':');
  return Trim(colon == std::string::npos ? item.Text : item.Text.substr(colon + 1));
}

}  // namespace

std::string MailAddress(const std::string& text) { return AddressOf(ReadAddressTexts(text, false).front()); }

std::vector<std::string> MailAddresses(const std::string& list) {
  std::vector<std::string> addresses;
  for (const TAddressText& item : ReadAddressTexts(list, true))
    if (std::string address = AddressOf(item); !address.empty()) addresses.push_back(std::move(address));
  return addresses;
}

}  // namespace quaver
