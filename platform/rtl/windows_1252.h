// Windows-1252 text to and from UTF-8, one byte a character. The five bytes
// Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the
// C1 control characters of the same number, as Windows maps them, so every
// byte string goes there and back unchanged.
#pragma once

#include <string>

namespace quaver {

std::string AnsiToUtf8(const std::string& text);
// The inverse for valid UTF-8; a character Windows-1252 cannot hold (and
// any byte that is no UTF-8) becomes '?'.
std::string Utf8ToAnsi(const std::string& text);

}  // namespace quaver
