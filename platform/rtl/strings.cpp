#include "platform/rtl/strings.h"

#include <algorithm>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

template <class F>
std::string MapChars(std::string s, F f) {
  std::transform(s.begin(), s.end(), s.begin(), f);
  return s;
}

bool IsTrimmed(char c) { return Byte(c) <= ' '; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The class library's integer reading: blanks, sign, optional hex prefix,
// digits to the end. Decimal must fit the signed range of `bits`; hex may
// use all of them (so "$FFFFFFFF" is -1 as a 32-bit value).
bool ParseInteger(const std::string& s, int bits, int64_t& value) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16, ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  if (i >= s.size()) return false;
  const uint64_t unsignedMax = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  const uint64_t limit = base == 16 ? unsignedMax : (unsignedMax >> 1) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    int digit = base == 16 ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    if (digit < 0 || magnitude > (limit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  if (base == 16 && bits < 64 && (magnitude >> (bits - 1)) != 0) magnitude |= ~unsignedMax;
  uint64_t result = negative ? 0 - magnitude : magnitude;
  value = static_cast<int64_t>(result);
  return true;
}

[[noreturn]] void RaiseNotInteger(const std::string& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}

}  // namespace

std::string UpperCase(const std::string& s) { return MapChars(s, AsciiUpper); }
std::string LowerCase(const std::string& s) { return MapChars(s, AsciiLower); }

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

std::string AnsiUpperCase(const std::string& s) { return MapChars(s, AnsiUpperChar); }
std::string AnsiLowerCase(const std::string& s) { return MapChars(s, AnsiLowerChar); }

int CompareStr(const std::string& a, const std::string& b) { return a.compare(b); }

int CompareText(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int d = Byte(AsciiUpper(a[i])) - Byte(AsciiUpper(b[i]));
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

bool AnsiSameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AnsiUpperChar(x) == AnsiUpperChar(y); });
}

std::string Trim(const std::string& s) { return TrimRight(TrimLeft(s)); }

std::string TrimLeft(const std::string& s) {
  auto first = std::find_if_not(s.begin(), s.end(), IsTrimmed);
  return std::string(first, s.end());
}

std::string TrimRight(const std::string& s) {
  auto last = std::find_if_not(s.rbegin(), s.rend(), IsTrimmed);
  return std::string(s.begin(), last.base());
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

bool TryStrToInt(const std::string& s, int32_t& value) {
  int64_t v = 0;
  if (!ParseInteger(s, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t StrToInt(const std::string& s) {
  int32_t value = 0;
  if (!TryStrToInt(s, value)) RaiseNotInteger(s);
  return value;
}

int32_t StrToIntDef(const std::string& s, int32_t defaultValue) {
  int32_t value = 0;
  return TryStrToInt(s, value) ? value : defaultValue;
}

bool TryStrToInt64(const std::string& s, int64_t& value) { return ParseInteger(s, 64, value); }

int64_t StrToInt64(const std::string& s) {
  int64_t value = 0;
  if (!TryStrToInt64(s, value)) RaiseNotInteger(s);
  return value;
}

int64_t StrToInt64Def(const std::string& s, int64_t defaultValue) {
  int64_t value = 0;
  return TryStrToInt64(s, value) ? value : defaultValue;
}

std::string IntToHex(int64_t value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  uint64_t v = static_cast<uint64_t>(value);
  std::string result;
  do {
    result.insert(result.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v != 0);
  if (static_cast<int>(result.size()) < digits) result.insert(0, digits - result.size(), '0');
  return result;
}

std::string QuotedStr(const std::string& s) { return AnsiQuotedStr(s, '\''); }

std::string AnsiQuotedStr(const std::string& s, char quote) {
  std::string result(1, quote);
  for (char c : s) {
    result += c;
    if (c == quote) result += c;
  }
  result += quote;
  return result;
}

std::string AnsiExtractQuotedStr(const std::string& s, size_t& pos, char quote) {
  if (pos >= s.size() || s[pos] != quote) return {};
  std::string result;
  size_t i = pos + 1;
  while (i < s.size()) {
    if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote) {
        result += quote;
        i += 2;
        continue;
      }
      ++i;  // the closing quote
      break;
    }
    result += s[i++];
  }
  pos = i;
  return result;
}

std::string AnsiDequotedStr(const std::string& s, char quote) {
  if (s.empty()) return s;
  size_t pos = 0;
  std::string result = AnsiExtractQuotedStr(s, pos, quote);
  bool wellQuoted = s.front() == quote && s.back() == quote;
  if ((result.empty() || pos == s.size()) && !wellQuoted) return s;
  return result;
}

std::string StringReplace(const std::string& s, const std::string& oldPattern,
                          const std::string& newPattern, TReplaceFlags flags) {
  if (oldPattern.empty()) return s;
  const std::string haystack = flags.IgnoreCase ? AnsiUpperCase(s) : s;
  const std::string needle = flags.IgnoreCase ? AnsiUpperCase(oldPattern) : oldPattern;
  std::string result;
  size_t from = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, from)) {
    result.append(s, from, at - from);
    result += newPattern;
    from = at + needle.size();
    if (!flags.ReplaceAll) break;
  }
  result.append(s, from, std::string::npos);
  return result;
}

bool StartsText(const std::string& subText, const std::string& text) {
  return subText.size() <= text.size() && AnsiSameText(subText, text.substr(0, subText.size()));
}

bool EndsText(const std::string& subText, const std::string& text) {
  return subText.size() <= text.size() && AnsiSameText(subText, text.substr(text.size() - subText.size()));
}

bool StartsStr(const std::string& subText, const std::string& text) {
  return subText.size() <= text.size() && text.compare(0, subText.size(), subText) == 0;
}

bool EndsStr(const std::string& subText, const std::string& text) {
  return subText.size() <= text.size() &&
         text.compare(text.size() - subText.size(), subText.size(), subText) == 0;
}

int Pos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  size_t at = s.find(sub);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes that follow a lead byte, or -1 for a byte that cannot lead.
int TrailingBytes(unsigned char c) {
  if (c < 0x80) return 0;
  if (c >= 0xC2 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF4) return 3;
  return -1;
}

}  // namespace

bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const int trailing = TrailingBytes(static_cast<unsigned char>(s[i++]));
    if (trailing < 0 || s.size() - i < static_cast<size_t>(trailing)) return false;
    for (int k = 0; k < trailing; ++k) {
      if (!IsContinuation(static_cast<unsigned char>(s[i++]))) return false;
    }
  }
  return true;
}

size_t Utf8Prefix(const std::string& s, int count) {
  size_t pos = 0;
  for (int i = 0; i < count && pos < s.size(); ++i) {
    ++pos;
    while (pos < s.size() && IsContinuation(static_cast<unsigned char>(s[pos]))) ++pos;
  }
  return pos;
}

}  // namespace quaver
