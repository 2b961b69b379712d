// String routines of the class library over std::string holding 8-bit text:
// case mapping (ASCII; for the Ansi forms Unicode's on valid UTF-8, else the
// Windows-1252 letters), comparison, trimming, integer conversion, quoting
// and replacing. Lengths and positions count bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quaver {

// ASCII letters only.
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
// One byte as a Windows-1252 letter: ASCII plus the accented letters, S/Z
// caron, OE, Y diaeresis.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
// Valid UTF-8 by Unicode's full case mapping (its length may change: sharp s
// becomes SS), any other text byte by byte as Windows-1252.
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);

// Byte order; CompareText folds ASCII letters to upper case first. The sign
// of the result is what counts.
int CompareStr(const std::string& a, const std::string& b);
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
// Equality without regard to case: Unicode case folding when both texts are
// valid UTF-8, else the Windows-1252 letters byte by byte.
bool AnsiSameText(const std::string& a, const std::string& b);

// Remove characters up to and including the blank (all control characters).
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

std::string IntToStr(int64_t value);
// Accepts leading blanks, a sign and the hex prefixes "$", "0x" and "x".
// Failures raise EConvertError "'S' is not a valid integer value".
int32_t StrToInt(const std::string& s);
int32_t StrToIntDef(const std::string& s, int32_t defaultValue);
bool TryStrToInt(const std::string& s, int32_t& value);
int64_t StrToInt64(const std::string& s);
int64_t StrToInt64Def(const std::string& s, int64_t defaultValue);
bool TryStrToInt64(const std::string& s, int64_t& value);
// Upper-case hex padded with zeros to at least `digits`; a negative value
// shows its 64-bit two's complement.
std::string IntToHex(int64_t value, int digits);

// Wraps s in quote characters, doubling those inside. A quote of several
// bytes (a UTF-8 character) is one quote; an empty one leaves s as it is.
std::string QuotedStr(const std::string& s);
std::string AnsiQuotedStr(const std::string& s, char quote);
std::string AnsiQuotedStr(const std::string& s, std::string_view quote);
// Reads a quoted string starting at s[pos]: doubled quotes become one, the
// text ends at the closing quote or the end of s. Leaves pos after it. Gives
// "" (pos unchanged) when s does not hold the quote at pos.
std::string AnsiExtractQuotedStr(std::string_view s, size_t& pos, char quote);
std::string AnsiExtractQuotedStr(std::string_view s, size_t& pos, std::string_view quote);
// The unquoted text of a quoted string; s unchanged when it is not quoted.
std::string AnsiDequotedStr(const std::string& s, char quote);

struct TReplaceFlags {
  bool ReplaceAll = false;
  bool IgnoreCase = false;  // as AnsiSameText; a match is whole characters
};
std::string StringReplace(const std::string& s, const std::string& oldPattern,
                          const std::string& newPattern, TReplaceFlags flags);

// Prefix/suffix tests; the Text forms ignore case as AnsiSameText does, and
// match whole characters only.
bool StartsText(const std::string& subText, const std::string& text);
bool EndsText(const std::string& subText, const std::string& text);
bool StartsStr(const std::string& subText, const std::string& text);
bool EndsStr(const std::string& subText, const std::string& text);
// 1-based position of sub in s, 0 when absent or sub is empty.
int Pos(const std::string& sub, const std::string& s);

// Whether every byte of s is below 128.
bool IsAscii(const std::string& s);
// Whether s is well-formed UTF-8 (plain ASCII is; no surrogates, overlong
// forms or code points past U+10FFFF).
bool IsUtf8(const std::string& s);
// Whether text is UTF-8 that XML 1.0 can carry: no code below 32 but tab,
// line feed and carriage return, no U+FFFE or U+FFFF.
bool IsXmlText(const std::string& text);
// ASCII letters and digits, whatever the C library's locale counts among them.
bool IsAsciiLetter(char c);
bool IsAsciiLetterOrDigit(char c);
// Whether c is a byte of a UTF-8 character other than its first.
bool IsUtf8Continuation(char c);
// The bytes of the character at pos: with utf8 a UTF-8 character (its first
// byte and up to three continuation bytes after it), else one byte.
size_t CharacterLength(std::string_view text, size_t pos, bool utf8);
// Bytes of the first `count` characters of UTF-8 text s (all of s when it
// has fewer).
size_t Utf8Prefix(const std::string& s, int count);
// Where a declared length counts characters: valid UTF-8 text counts its
// characters, any other text its bytes. The bytes of the first `count`
// characters (all of s when it has fewer), and how many s holds.
size_t CharacterPrefix(const std::string& s, int count);
size_t CharacterCount(const std::string& s);
// Characters of UTF-8 text s.
size_t Utf8Length(const std::string& s);
// Bytes of the longest start of UTF-8 text s that ends between two
// characters and holds at most `bytes` bytes.
size_t Utf8PrefixWithin(const std::string& s, size_t bytes);
// The UTF-8 byte-order mark, and its length at the start of text (0 without one).
inline constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
size_t Utf8BomSize(std::string_view text);

}  // namespace quaver
