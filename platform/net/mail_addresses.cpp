#include "platform/net/mail_addresses.h"

#include <algorithm>

#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// One address's text without its comments; Plain marks each character
// that stands outside quoted strings, angle brackets and domain literals
// (the angle brackets themselves count as outside).
struct TAddressText {
  std::string Text;
  std::vector<bool> Plain;
  std::vector<std::string> Comments;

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

// The addresses of the text, cut at "," and ";" outside quotes, comments
// and brackets when cut is set.
std::vector<TAddressText> ReadAddressTexts(const std::string& text, bool cut) {
  std::vector<TAddressText> items(1);
  bool quoted = false, angled = false, literal = false;
  int comments = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    TAddressText& item = items.back();
    const bool pair = c == '\\' && i + 1 < text.size();
    if (comments > 0) {
      comments += c == '(' ? 1 : c == ')' ? -1 : 0;
      if (comments > 0) item.Comments.back() += pair ? text.substr(i++, 2) : std::string(1, c);
    } else if (quoted || literal) {
      item.Add(c, false);
      if (pair)
        item.Add(text[++i], false);
      else if (quoted)
        quoted = c != '"';
      else
        literal = c != ']';
    } else if (c == '(') {
      comments = 1;
      item.Comments.emplace_back();
    } else if (c == '"') {
      quoted = true;
      item.Add(c, false);
    } else if (c == '[') {
      literal = true;
      item.Add(c, !angled);
    } else if (angled) {
      angled = c != '>';
      item.Add(c, !angled);
    } else if (cut && (c == ',' || c == ';')) {
      items.emplace_back();
    } else if (c != ')' && c != ']' && c != '>') {
      angled = c == '<';
      item.Add(c, true);
    }
  }
  return items;
}

TMailbox MailboxOf(const TAddressText& item) {
  TMailbox box;
  box.Comments = item.Comments;
  const size_t open = item.FindPlain('<');
  // A group's name ("name:") is no part of its first mailbox.
  const size_t colon = item.FindPlain(':');
  const size_t start = colon < open ? colon + 1 : 0;
  if (open != std::string::npos) {
    const size_t close = item.FindPlain('>', open + 1);
    box.Phrase = Trim(item.Text.substr(start, open - start));
    box.Address = Trim(item.Text.substr(open + 1, close == std::string::npos ? close : close - open - 1));
    box.Angled = true;
    return box;
  }
  // A bare address ends where the next mailbox or the group's end begins.
  const size_t end = std::min(item.FindPlain(',', start), item.FindPlain(';', start));
  box.Address = Trim(item.Text.substr(start, end == std::string::npos ? end : end - start));
  return box;
}

}  // namespace

TMailbox ReadMailbox(const std::string& text) { return MailboxOf(ReadAddressTexts(text, false).front()); }

std::string MailAddress(const std::string& text) { return ReadMailbox(text).Address; }

std::vector<std::string> MailAddresses(const std::string& list) {
  std::vector<std::string> addresses;
  for (const TAddressText& item : ReadAddressTexts(list, true))
    if (std::string address = MailboxOf(item).Address; !address.empty()) addresses.push_back(std::move(address));
  return addresses;
}

}  // namespace quaver
