/*
 * Turns bytes into line-wrapped base64 text and back. Encoding packs three bytes into a 24-bit
 * group and writes it as four characters. Both decoders end in the same step from alphabet
 * characters to bytes: the strict one first validates the text, the loose one merely filters it.
 */
#include "platform/rtl/base64.h"

#include <algorithm>
#include <cstdint>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;

int SextetOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSkipped(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// The base64 characters of text without whitespace and padding; checks
// that padding only ends the text.
std::string Significant(const std::string& text) {
  std::string chars;
  size_t padding = 0;
  for (char c : text) {
    if (IsSkipped(c)) continue;
    if (c == '=') {
      ++padding;
    } else if (SextetOf(c) < 0) {
      throw EConvertError("Invalid character in base64 data");
    } else if (padding > 0) {
      throw EConvertError("Invalid base64 data: text after the padding");
    } else {
      chars += c;
    }
  }
  // A single leftover character holds 6 bits, too few for a byte. Padding, if present, must
  // complete the group: "QQ==" passes with 2 + 2, "QQ=" fails with 2 + 1.
  if (chars.size() % 4 == 1 || padding > 2 || (padding > 0 && (chars.size() + padding) % 4 != 0)) {
    throw EConvertError("Invalid base64 data: incomplete group");
  }
  return chars;
}

// The bytes of a run of alphabet characters.
std::string DecodeSextets(const std::string& chars) {
  std::string bytes;
  bytes.reserve(chars.size() * 3 / 4);
  uint32_t bits = 0;
  int count = 0;
  for (char c : chars) {
    // At most 6 unwritten bits wait here, so whatever shifts out of the 32 was already written.
    // "QQ" gives 16 and 16: of these 12 bits the upper 8 are 0x41, and the last 4 are dropped.
    bits = (bits << 6) | static_cast<uint32_t>(SextetOf(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace

std::string Base64Encode(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size() * 4 / 3 + bytes.size() / 57 * 2 + 4);
  size_t lineStart = 0;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Equality is enough, as each round adds four characters and 76 is a multiple of four.
    if (text.size() - lineStart == kLineLength) {
      text += "\r\n";
      lineStart = text.size();
    }
    size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0);
    }
    // n bytes fill n + 1 characters and "=" takes the rest: the single byte 0x41 makes the group
    // 0x410000, written "QQ==".
    for (size_t k = 0; k < 4; ++k) text += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

std::string Base64Decode(const std::string& text) { return DecodeSextets(Significant(text)); }

std::string Base64DecodeLoose(const std::string& text) {
  std::string chars;
  for (char c : text)
    if (SextetOf(c) >= 0) chars += c;
  return DecodeSextets(chars);
}

}  // namespace quaver
