// MIME base64: bytes to text in lines of 76 characters and back.
#pragma once

#include <string>

namespace quaver {

// Lines of 76 characters joined by CR LF, no line break after the last.
std::string Base64Encode(const std::string& bytes);
// Line breaks and blanks are skipped; padding may be left out. Any other
// character outside the alphabet, or a truncated group, raises EConvertError.
std::string Base64Decode(const std::string& text);
// Every character outside the alphabet ("=" included) is skipped; a last
// group of one character gives nothing. Never fails.
std::string Base64DecodeLoose(const std::string& text);

}  // namespace quaver
