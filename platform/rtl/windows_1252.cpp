/*
 * Converts text between Windows-1252 and UTF-8 one character at a time, by way of its code point.
 * Both directions share one table for bytes 0x80-0x9F, read by index one way and searched the
 * other; all other bytes equal their code points.
 */
#include "platform/rtl/windows_1252.h"

#include <cstdint>

#include <unistr.h>

namespace quaver {
namespace {

// The 0x80-0x9F row has its own letters.
constexpr uint16_t kRow80[32] = {0x20AC, 0x81,   0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x2C6,  0x2030, 0x160,  0x2039, 0x152, 0x8D,   0x17D,  0x8F,
                                 0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x2DC,  0x2122, 0x161,  0x203A, 0x153, 0x9D,   0x17E,  0x178};

ucs4_t CodeOf(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kRow80[c - 0x80] : c; }

char ByteOf(ucs4_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
  // The index gives the byte back: 0x20AC stands at 0, so it becomes 0x80.
  for (unsigned i = 0; i < 32; ++i)
    if (kRow80[i] == code) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

std::string AnsiToUtf8(const std::string& text) {
  std::string out;
  // Only a lower bound: byte 0x80 alone grows to three bytes.
  out.reserve(text.size());
  for (unsigned char c : text) {
    uint8_t units[6];
    const int length = u8_uctomb(units, CodeOf(c), sizeof units);
    out.append(reinterpret_cast<const char*>(units), static_cast<size_t>(length));
  }
  return out;
}

std::string Utf8ToAnsi(const std::string& text) {
  std::string out;
  const auto* units = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t at = 0; at < text.size();) {
    ucs4_t code = 0;
    const int length = u8_mbtouc(&code, units + at, text.size() - at);
    // U+FFFD is not in the table either, so it ends as '?'.
    out += ByteOf(code);  // a faulty sequence reads as U+FFFD
    at += static_cast<size_t>(length);
  }
  return out;
}

}  // namespace quaver
