// Addresses as mail readers take them from address text (RFC 5322): quoted
// strings and comments run to their own end, a backslash inside them taking
// the next character along; comments nest and are no part of an address;
// angle brackets and domain literals hold no cuts, and a domain literal runs
// to its "]" whatever it holds. A ")", "]" or ">" that closes nothing is
// no part of anything.
#pragma once

#include <string>
#include <vector>

namespace quaver {

// One address as read from its text.
struct TMailbox {
  // The text before the angle brackets as written (after a group's name
  // when there is one), comments left out, blanks trimmed; empty without
  // angle brackets.
  std::string Phrase;
  // What stands in angle brackets when there are any, else the text after
  // a group's name ("name:") up to the next "," or ";", blanks trimmed.
  // Empty when the text holds no address.
  std::string Address;
  bool Angled = false;
  // What each outermost comment holds, as written.
  std::vector<std::string> Comments;
};

TMailbox ReadMailbox(const std::string& text);

// The address of one recipient or sender: ReadMailbox's Address.
std::string MailAddress(const std::string& text);

// The addresses of a recipient list, cut at "," and ";"; empty ones are
// dropped.
std::vector<std::string> MailAddresses(const std::string& list);

}  // namespace quaver
