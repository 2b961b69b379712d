// Addresses as mail readers take them from address text (RFC 5322): quoted
// strings and comments run to their own end, a backslash inside them taking
// the next character along; comments nest and are no part of an address;
// angle brackets and domain literals hold no cuts.
#pragma once

#include <string>
#include <vector>

namespace quaver {

// The address of one recipient or sender: what stands in angle brackets
// when there are any, else the text after a group's name ("name:"), blanks
// trimmed.
std::string MailAddress(const std::string& text);

// The addresses of a recipient list, cut at "," and ";"; empty ones are
// dropped.
std::vector<std::string> MailAddresses(const std::string& list);

}  // namespace quaver
