// The Ansi case routines: valid UTF-8 by Unicode's case mapping
// (libunistring), any other text byte by byte by the Windows-1252 letters.
#include <cstdlib>
#include <memory>
#include <vector>

#include <unicase.h>
#include <unistr.h>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

template <class F>
std::string MapBytes(std::string s, F f) {
  for (char& c : s) c = f(c);
  return s;
}

const uint8_t* Units(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

using Utf8Mapping = uint8_t* (*)(const uint8_t*, size_t, const char*, uninorm_t, uint8_t*, size_t*);

// The whole text at once: some mappings depend on the neighbouring letters
// (a final sigma). No language: the same result on every machine.
std::string MapUtf8(const std::string& s, Utf8Mapping mapping) {
  size_t length = 0;
  std::unique_ptr<uint8_t, decltype(&std::free)> mapped(
      mapping(Units(s), s.size(), nullptr, nullptr, nullptr, &length), &std::free);
  if (!mapped) throw EOutOfMemory("Out of memory");
  return std::string(reinterpret_cast<const char*>(mapped.get()), length);
}

// A text in the form that case-insensitive comparison compares, and where
// each of its bytes came from in the original. Valid UTF-8 is case-folded a
// character at a time (ASCII letters to small ones, as Unicode folds them),
// other text upper-cased byte by byte; an empty
// `source` means the positions are the original's.
struct CaselessText {
  std::string text;
  std::vector<size_t> source;  // text.size() + 1 entries; npos inside a character's folding

  bool IsBoundary(size_t at) const { return source.empty() || source[at] != std::string::npos; }
  size_t SourceOf(size_t at) const { return source.empty() ? at : source[at]; }
};

void AppendFolded(const std::string& s, size_t at, int length, CaselessText& folded) {
  uint8_t buffer[32];
  size_t foldedLength = sizeof buffer;
  uint8_t* out = u8_casefold(Units(s) + at, static_cast<size_t>(length), nullptr, nullptr, buffer, &foldedLength);
  if (!out) throw EOutOfMemory("Out of memory");
  folded.source.push_back(at);
  folded.source.insert(folded.source.end(), foldedLength - 1, std::string::npos);
  folded.text.append(reinterpret_cast<const char*>(out), foldedLength);
  if (out != buffer) std::free(out);
}

CaselessText Caseless(const std::string& s, bool utf8) {
  CaselessText folded;
  if (!utf8) {
    folded.text = MapBytes(s, AnsiUpperChar);
    return folded;
  }
  if (IsAscii(s)) {
    folded.text = LowerCase(s);
    return folded;
  }
  folded.text.reserve(s.size());
  folded.source.reserve(s.size() + 1);
  for (size_t at = 0; at < s.size();) {
    ucs4_t c = 0;
    const int length = u8_mbtouc_unsafe(&c, Units(s) + at, s.size() - at);
    if (c < 0x80) {
      folded.source.push_back(at);
      folded.text += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else {
      AppendFolded(s, at, length, folded);
    }
    at += static_cast<size_t>(length);
  }
  folded.source.push_back(s.size());
  return folded;
}

bool BothUtf8(const std::string& a, const std::string& b) { return IsUtf8(a) && IsUtf8(b); }

// The first occurrence of needle in text at or after `from` that starts and
// ends on whole characters of the original.
size_t FindWhole(const CaselessText& text, const std::string& needle, size_t from) {
  for (size_t at = text.text.find(needle, from); at != std::string::npos; at = text.text.find(needle, at + 1)) {
    if (text.IsBoundary(at) && text.IsBoundary(at + needle.size())) return at;
  }
  return std::string::npos;
}

}  // namespace

char AnsiUpperChar(char c) {
  unsigned char b = Byte(c);
  if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7)) return static_cast<char>(b - 32);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
  }
}

char AnsiLowerChar(char c) {
  unsigned char b = Byte(c);
  if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) return static_cast<char>(b + 32);
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

std::string AnsiUpperCase(const std::string& s) {
  if (IsAscii(s)) return UpperCase(s);
  return IsUtf8(s) ? MapUtf8(s, u8_toupper) : MapBytes(s, AnsiUpperChar);
}

std::string AnsiLowerCase(const std::string& s) {
  if (IsAscii(s)) return LowerCase(s);
  return IsUtf8(s) ? MapUtf8(s, u8_tolower) : MapBytes(s, AnsiLowerChar);
}

bool AnsiSameText(const std::string& a, const std::string& b) {
  if (IsAscii(a) && IsAscii(b)) return SameText(a, b);
  const bool utf8 = BothUtf8(a, b);
  return Caseless(a, utf8).text == Caseless(b, utf8).text;
}

bool StartsText(const std::string& subText, const std::string& text) {
  const bool utf8 = BothUtf8(subText, text);
  const CaselessText whole = Caseless(text, utf8);
  const std::string prefix = Caseless(subText, utf8).text;
  return prefix.size() <= whole.text.size() && whole.text.compare(0, prefix.size(), prefix) == 0 &&
         whole.IsBoundary(prefix.size());
}

bool EndsText(const std::string& subText, const std::string& text) {
  const bool utf8 = BothUtf8(subText, text);
  const CaselessText whole = Caseless(text, utf8);
  const std::string suffix = Caseless(subText, utf8).text;
  if (suffix.size() > whole.text.size()) return false;
  const size_t at = whole.text.size() - suffix.size();
  return whole.text.compare(at, suffix.size(), suffix) == 0 && whole.IsBoundary(at);
}

std::string StringReplace(const std::string& s, const std::string& oldPattern,
                          const std::string& newPattern, TReplaceFlags flags) {
  if (oldPattern.empty()) return s;
  CaselessText haystack;
  std::string needle = oldPattern;
  if (flags.IgnoreCase) {
    const bool utf8 = BothUtf8(s, oldPattern);
    haystack = Caseless(s, utf8);
    needle = Caseless(oldPattern, utf8).text;
  } else {
    haystack.text = s;
  }
  std::string result;
  size_t from = 0;  // in the original
  for (size_t at = FindWhole(haystack, needle, 0); at != std::string::npos;
       at = FindWhole(haystack, needle, at + needle.size())) {
    const size_t start = haystack.SourceOf(at);
    result.append(s, from, start - from);
    result += newPattern;
    from = haystack.SourceOf(at + needle.size());
    if (!flags.ReplaceAll) break;
  }
  result.append(s, from, std::string::npos);
  return result;
}

}  // namespace quaver
