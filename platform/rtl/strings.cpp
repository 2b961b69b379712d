/*
 * Compares, trims, quotes and converts strings as plain bytes, changing the case of ASCII letters
 * only. Integer reading runs through ParseInteger, whose false the callers turn into
 * EConvertError, a default or their own false. AnsiExtractQuotedStr undoes what AnsiQuotedStr
 * writes, and their single-character forms pass on to the string_view ones. Character counts rest
 * on UTF-8 continuation bytes, with IsUtf8 choosing between characters and bytes where the text
 * may be either.
 */
#include "platform/rtl/strings.h"

#include <algorithm>
#include <iterator>

#include <unistr.h>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// char may be signed; uncast, bytes from 128 up would come out negative, sort before ASCII and
// count as blanks in IsTrimmed.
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
  // Shifting a 64-bit value by 64 is undefined, so that width has its own case. With 32 bits the
  // decimal limit is 2147483647, or 2147483648 after a minus.
  const uint64_t unsignedMax = bits == 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1;
  const uint64_t limit = base == 16 ? unsignedMax : (unsignedMax >> 1) + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    int digit = base == 16 ? HexDigit(s[i]) : (s[i] >= '0' && s[i] <= '9' ? s[i] - '0' : -1);
    // Tested before multiplying, so magnitude can neither pass limit nor wrap. With limit
    // 2147483647 and magnitude 214748364, digit 7 passes because 2147483640 / 10 is 214748364, but
    // 8 gives 214748363 and fails.
    if (digit < 0 || magnitude > (limit - digit) / base) return false;
    magnitude = magnitude * base + digit;
  }
  if (base == 16 && bits < 64 && (magnitude >> (bits - 1)) != 0) magnitude |= ~unsignedMax;
  // Negated as unsigned, where wrapping is defined, so the lowest 64-bit value works too.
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

int CompareStr(const std::string& a, const std::string& b) { return a.compare(b); }

int CompareText(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Folding to upper case also sets the order: an underscore (95) comes after the letters, which
    // are compared as 65 to 90.
    int d = Byte(AsciiUpper(a[i])) - Byte(AsciiUpper(b[i]));
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// One copy: a statement's text may be large.
std::string Trim(const std::string& s) {
  const auto first = std::find_if_not(s.begin(), s.end(), IsTrimmed);
  // The backward search stops at first, so a text of blanks alone gives an empty range, not one
  // whose end lies before its start.
  const auto last = std::find_if_not(s.rbegin(), std::make_reverse_iterator(first), IsTrimmed);
  return std::string(first, last.base());
}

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
  // Runs at least once, so 0 gives one digit. The shift of an unsigned v brings in zeros, so the
  // loop also ends for -1, after sixteen F.
  do {
    result.insert(result.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v != 0);
  // digits is a minimum: 10 with 4 gives 000A, 255 with 1 gives FF. The cast lets a negative
  // digits compare as negative.
  if (static_cast<int>(result.size()) < digits) result.insert(0, digits - result.size(), '0');
  return result;
}

std::string QuotedStr(const std::string& s) { return AnsiQuotedStr(s, '\''); }

std::string AnsiQuotedStr(const std::string& s, char quote) { return AnsiQuotedStr(s, std::string_view(&quote, 1)); }

std::string AnsiQuotedStr(const std::string& s, std::string_view quote) {
  // An empty quote would be found at the same place again and again, and the loop would not end.
  if (quote.empty()) return s;
  std::string result(quote);
  size_t from = 0;
  for (size_t at = s.find(quote); at != std::string::npos; at = s.find(quote, from)) {
    result.append(s, from, at - from);
    result.append(quote).append(quote);
    from = at + quote.size();
  }
  result.append(s, from, std::string::npos);
  result.append(quote);
  return result;
}

std::string AnsiExtractQuotedStr(std::string_view s, size_t& pos, char quote) {
  return AnsiExtractQuotedStr(s, pos, std::string_view(&quote, 1));
}

std::string AnsiExtractQuotedStr(std::string_view s, size_t& pos, std::string_view quote) {
  // An empty result alone does not show failure, since an empty quoted text gives one too; in that
  // case pos has moved.
  if (quote.empty() || pos >= s.size() || s.compare(pos, quote.size(), quote) != 0) return {};
  std::string result;
  size_t i = pos + quote.size();
  for (size_t at = s.find(quote, i);; at = s.find(quote, i)) {
    if (at == std::string::npos) {
      result.append(s, i, std::string::npos);
      i = s.size();
      break;
    }
    result.append(s, i, at - i);
    i = at + quote.size();
    // Another quote here means a doubled one. At the end of s the compared piece is empty and
    // differs, which ends the loop. 'a''b',c read from 0 gives a'b and pos 6, the comma.
    if (s.compare(i, quote.size(), quote) != 0) break;  // the closing quote
    result.append(quote);
    i += quote.size();
  }
  pos = i;
  return result;
}

std::string AnsiDequotedStr(const std::string& s, char quote) {
  if (s.empty()) return s;
  size_t pos = 0;
  std::string result = AnsiExtractQuotedStr(s, pos, quote);
  bool wellQuoted = s.front() == quote && s.back() == quote;
  // Two quotes alone are well quoted and give the empty text. 'abc without a closing quote reaches
  // the end of s and comes back unchanged.
  if ((result.empty() || pos == s.size()) && !wellQuoted) return s;
  return result;
}

bool StartsStr(const std::string& subText, const std::string& text) {
  return subText.size() <= text.size() && text.compare(0, subText.size(), subText) == 0;
}

bool EndsStr(const std::string& subText, const std::string& text) {
  // The length test must come first, or the subtraction would wrap.
  return subText.size() <= text.size() &&
         text.compare(text.size() - subText.size(), subText.size(), subText) == 0;
}

int Pos(const std::string& sub, const std::string& s) {
  if (sub.empty()) return 0;
  size_t at = s.find(sub);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsAsciiLetterOrDigit(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

size_t CharacterLength(std::string_view text, size_t pos, bool utf8) {
  // The cap at four bytes limits a run of stray continuation bytes. pos may equal the size, which
  // gives 0, but must not exceed it.
  size_t end = std::min(pos + 1, text.size());
  if (utf8)
    while (end < text.size() && end - pos < 4 && IsUtf8Continuation(text[end])) ++end;
  return end - pos;
}

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsUtf8(const std::string& s) {
  return u8_check(reinterpret_cast<const uint8_t*>(s.data()), s.size()) == nullptr;
}

bool IsXmlText(const std::string& text) {
  // The byte tests below need this: in valid UTF-8 the byte EF only starts a three-byte character.
  if (!IsUtf8(text)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 && c != '\t' && c != '\n' && c != '\r') return false;
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
      return false;
  }
  return true;
}

size_t Utf8Prefix(const std::string& s, int count) {
  size_t pos = 0;
  // A zero or negative count gives 0. For the bytes 61 C3 A9, two characters, a count of 2 gives
  // 3.
  for (int i = 0; i < count && pos < s.size(); ++i) {
    ++pos;
    while (pos < s.size() && IsUtf8Continuation(s[pos])) ++pos;
  }
  return pos;
}

size_t CharacterPrefix(const std::string& s, int count) {
  if (IsUtf8(s)) return Utf8Prefix(s, count);
  // Without max a negative count would become a huge size_t and select the whole text.
  return std::min(s.size(), static_cast<size_t>(std::max(count, 0)));
}

size_t CharacterCount(const std::string& s) { return IsUtf8(s) ? Utf8Length(s) : s.size(); }

size_t Utf8Length(const std::string& s) {
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

size_t Utf8PrefixWithin(const std::string& s, size_t bytes) {
  if (bytes >= s.size()) return s.size();
  // bytes is below the size here, so s[pos] exists. For 61 C3 A9 and 2 bytes, pos starts on the
  // continuation byte A9 and moves back to 1, keeping only the first character.
  size_t pos = bytes;
  while (pos > 0 && IsUtf8Continuation(s[pos])) --pos;
  return pos;
}

size_t Utf8BomSize(std::string_view text) { return text.starts_with(Utf8Bom) ? Utf8Bom.size() : 0; }

}  // namespace quaver
