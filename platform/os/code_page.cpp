/*
 * Converts text between character sets, with iconv for the sets it knows and Firebird tables for
 * names ending in "-FIREBIRD". A conversion picks its route once, when it is built: a single iconv
 * step when neither side has a table, else decoding to UTF-8 and encoding from there. Lenient
 * calls put '?' for what cannot be converted, while strict calls stop at it and return false.
 * Conversions that work byte by byte run from tables filled beforehand, so iconv is not called for
 * each text.
 */
#include "platform/os/code_page.h"

#include <errno.h>
#include <iconv.h>
#include <strings.h>
#include <unistr.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "platform/os/firebird_charsets.h"
#include "platform/rtl/exceptions.h"

namespace quaver {

// Owns one iconv descriptor. Each conversion resets it first, so a call that stopped inside a
// shift sequence leaves nothing behind for the next. The descriptor holds that state during a
// call, so a handle can serve only one call at a time.
class TIconvHandle {
 public:
  // iconv_open takes the target set first. When it fails, the exception leaves the constructor, so
  // the destructor does not run and iconv_close never gets the invalid descriptor.
  TIconvHandle(const std::string& from, const std::string& to)
      : cd_(iconv_open(to.c_str(), from.c_str())), utf8Source_(from == "UTF-8") {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw EConvertError("Cannot convert from code page " + from + " to " + to);
  }
  ~TIconvHandle() { iconv_close(cd_); }
  // A copy would close the same descriptor a second time.
  TIconvHandle(const TIconvHandle&) = delete;
  TIconvHandle& operator=(const TIconvHandle&) = delete;

  // The whole text; what cannot be converted becomes '?'.
  std::string ConvertText(const std::string& text) {
    std::string result;
    Convert(text, result, true);
    return result;
  }

  // The whole text, or false at the first sequence that cannot be converted.
  bool ConvertStrict(const std::string& text, std::string& result) {
    result.clear();
    return Convert(text, result, false);
  }

  // The one byte c becomes in the target set, or '?'.
  char ConvertByte(char c) {
    char in = c, out[8];
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv returns the number of irreversible conversions, so any value but -1 counts as
    // converted. A lone lead byte of a multi-byte set is incomplete input and gives -1.
    bool converted = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
    return converted && outPtr - out == 1 ? out[0] : '?';
  }

 private:
  // Appends the converted text; a sequence that cannot be converted becomes
  // '?' when lenient (a whole UTF-8 character, else a byte), else ends the
  // conversion with false.
  bool Convert(const std::string& text, std::string& result, bool lenient) {
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[4096];
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char* out = buffer;
      size_t outLeft = sizeof buffer;
      // iconv moves in and inLeft past what it took. Even a failed call may have written output,
      // which is appended before the error is handled.
      const bool failed = iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1);
      result.append(buffer, static_cast<size_t>(out - buffer));
      // A full buffer is no error: the next round goes on from in with the buffer empty again.
      if (!failed || errno == E2BIG) continue;
      if (!lenient) return false;
      result += '?';
      // in now points at the sequence that failed. A two-byte "é" is skipped whole and leaves one
      // '?'. Where u8_mblen finds no length, one byte is skipped, so the loop still moves on.
      const int length = utf8Source_ ? u8_mblen(reinterpret_cast<const uint8_t*>(in), inLeft) : 0;
      const size_t skip = length > 0 ? static_cast<size_t>(length) : 1;
      in += skip;
      inLeft -= skip;
    }
    // A stateful target set closes its last shift sequence.
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    const bool closed = iconv(cd_, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    result.append(buffer, static_cast<size_t>(out - buffer));
    return closed || lenient;
  }

  iconv_t cd_;
  const bool utf8Source_;
};

namespace {

constexpr const char* kFirebirdSuffix = "-FIREBIRD";

bool IsUtf8Charset(const std::string& name) {
  return strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
}

// The table of a name FirebirdCharset gave; nullptr for any other name.
const TFirebirdCharset* FindFirebirdCharset(const std::string& charset) {
  const size_t suffix = std::char_traits<char>::length(kFirebirdSuffix);
  // The length test keeps the subtraction from wrapping and refuses the bare suffix.
  // "WIN1251-FIREBIRD" has 16 characters and the suffix 9, so the first 7, "WIN1251", are looked
  // up.
  if (charset.size() <= suffix || strcasecmp(charset.c_str() + charset.size() - suffix, kFirebirdSuffix) != 0)
    return nullptr;
  return TFirebirdCharset::Find(charset.substr(0, charset.size() - suffix));
}

// Text of a Firebird set in UTF-8; a byte that starts no code of the set
// becomes '?' when lenient, else ends the conversion with false.
bool SetToUtf8(const TFirebirdCharset& set, const std::string& text, std::string& result, bool lenient) {
  result.clear();
  for (size_t pos = 0; pos < text.size();) {
    char32_t character = 0;
    size_t length = 1;
    if (!set.Read(text, pos, character, length)) {
      if (!lenient) return false;
      result += '?';
      // Only one byte is passed over, so the byte after a bad one is tried as the start of a code
      // itself.
      ++pos;
      continue;
    }
    uint8_t out[6];
    const int size = u8_uctomb(out, static_cast<ucs4_t>(character), sizeof out);
    result.append(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
    pos += length;
  }
  return true;
}

// UTF-8 text in a Firebird set; a character the set cannot hold (and a
// byte that is no UTF-8) becomes '?' when lenient, else ends the
// conversion with false.
bool Utf8ToSet(const TFirebirdCharset& set, const std::string& text, std::string& result, bool lenient) {
  result.clear();
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t pos = 0; pos < text.size();) {
    ucs4_t character = 0;
    const int length = u8_mbtoucr(&character, bytes + pos, text.size() - pos);
    // The length is tested first, so Write gets only characters that were really decoded.
    if (length <= 0 || !set.Write(character, result)) {
      if (!lenient) return false;
      result += '?';
    }
    pos += length > 0 ? static_cast<size_t>(length) : 1;
  }
  return true;
}

}  // namespace

// A conversion between two sets: in one iconv step between iconv's sets,
// else through UTF-8 with a Firebird set's table on its side.
class TSetConversion {
 public:
  TSetConversion(const std::string& from, const std::string& to)
      : from_(FindFirebirdCharset(from)), to_(FindFirebirdCharset(to)) {
    if (!from_ && !to_) {
      direct_ = std::make_unique<TIconvHandle>(from, to);
      return;
    }
    // A side needs a handle only if it has no table and is not UTF-8 already. From a Firebird set
    // to UTF-8 neither handle is made.
    if (!from_ && !IsUtf8Charset(from)) decode_ = std::make_unique<TIconvHandle>(from, "UTF-8");
    if (!to_ && !IsUtf8Charset(to)) encode_ = std::make_unique<TIconvHandle>("UTF-8", to);
  }

  std::string ConvertText(const std::string& text) {
    if (direct_) return direct_->ConvertText(text);
    std::string utf8, result;
    if (from_) SetToUtf8(*from_, text, utf8, true);
    else utf8 = decode_ ? decode_->ConvertText(text) : text;
    if (to_) Utf8ToSet(*to_, utf8, result, true);
    else result = encode_ ? encode_->ConvertText(utf8) : utf8;
    return result;
  }

  // After false, result may hold the part converted so far, or its old content if decoding to
  // UTF-8 failed, so callers must not use it.
  bool ConvertStrict(const std::string& text, std::string& result) {
    if (direct_) return direct_->ConvertStrict(text, result);
    // With a UTF-8 source there is neither from_ nor decode_, and the copy goes on unchanged. to_
    // is then set, and Utf8ToSet finds any malformed bytes.
    std::string utf8 = text;
    if (from_ ? !SetToUtf8(*from_, text, utf8, false) : decode_ && !decode_->ConvertStrict(text, utf8)) return false;
    if (to_) return Utf8ToSet(*to_, utf8, result, false);
    if (!encode_) {
      result = utf8;
      return true;
    }
    return encode_->ConvertStrict(utf8, result);
  }

  char ConvertByte(char c) {
    if (direct_) return direct_->ConvertByte(c);
    std::string out;
    return ConvertStrict(std::string(1, c), out) && out.size() == 1 ? out[0] : '?';
  }

 private:
  // Null for a side without a Firebird table; direct_ is set exactly when both are null.
  const TFirebirdCharset* from_;
  const TFirebirdCharset* to_;
  std::unique_ptr<TIconvHandle> direct_, decode_, encode_;
};

std::string FirebirdCharset(const std::string& set) {
  const TFirebirdCharset* found = TFirebirdCharset::Find(set);
  return found ? found->Name() + kFirebirdSuffix : "";
}

// An iconv name other than UTF-8 gets false, even for a set that contains ASCII, such as CP1252.
bool KeepsAscii(const std::string& charset) {
  if (IsUtf8Charset(charset)) return true;
  const TFirebirdCharset* set = FindFirebirdCharset(charset);
  return set && set->KeepsAscii();
}

// The iconv names of the Firebird sets file readers know.
std::string BaseCharset(const std::string& charset) {
  static const std::pair<const char*, const char*> kBases[] = {
      {"SJIS_0208", "SHIFT_JIS"}, {"EUCJ_0208", "EUC-JP"}, {"BIG_5", "BIG5"}, {"GBK", "GBK"},
      {"GB18030", "GB18030"},     {"KOI8R", "KOI8-R"},     {"KOI8U", "KOI8-U"},
  };
  const TFirebirdCharset* set = FindFirebirdCharset(charset);
  if (!set) return charset;
  const std::string& name = set->Name();
  for (const auto& [firebird, base] : kBases)
    if (name == firebird) return base;
  // "WIN1251" becomes "CP1251" and "ISO8859_1" becomes "ISO-8859-1"; other names outside the list
  // lose only the suffix.
  if (name.starts_with("WIN")) return "CP" + name.substr(3);
  if (name.starts_with("ISO8859_")) return "ISO-8859-" + name.substr(8);
  return name;
}

TCodePageConverter::TCodePageConverter(const std::string& fromCharset, const std::string& toCharset) {
  TSetConversion iconv(fromCharset, toCharset);
  // Each byte is converted alone, so this suits single-byte sets: a byte that needs a second one,
  // or becomes several, is '?' in the table.
  for (int byte = 0; byte < 256; ++byte) table_[byte] = iconv.ConvertByte(static_cast<char>(byte));
}

std::string TCodePageConverter::Convert(const std::string& text) const {
  std::string result = text;
  for (char& c : result) c = Convert(c);
  return result;
}

TCharsetConverter::TCharsetConverter(const std::string& fromCharset, const std::string& toCharset)
    : iconv_(std::make_shared<TSetConversion>(fromCharset, toCharset)) {}

bool TCharsetConverter::TryConvert(const std::string& text, std::string& out) const {
  return iconv_->ConvertStrict(text, out);
}

// Builds a conversion for each call and throws EConvertError when iconv does not know the set.
std::string ToUtf8(const std::string& text, const std::string& fromCharset) {
  return TSetConversion(fromCharset, "UTF-8").ConvertText(text);
}

std::string FromUtf8(const std::string& text, const std::string& toCharset) {
  return TSetConversion("UTF-8", toCharset).ConvertText(text);
}

std::string FromUtf8ByCharacter(const std::string& text, const std::string& toCharset) {
  TSetConversion iconv("UTF-8", toCharset);
  std::string result;
  // The whole text is tried first; only a failure leads to the slower pass. For "a€b" to
  // ISO-8859-1 that pass takes 1, 3 and 1 bytes and gives "a?b".
  if (iconv.ConvertStrict(text, result)) return result;
  result.clear();
  std::string converted;
  for (size_t pos = 0; pos < text.size();) {
    const int length = u8_mblen(reinterpret_cast<const uint8_t*>(text.data() + pos), text.size() - pos);
    const size_t size = length > 0 ? static_cast<size_t>(length) : 1;
    result += length > 0 && iconv.ConvertStrict(text.substr(pos, size), converted) ? converted : "?";
    pos += size;
  }
  return result;
}

std::string AnsiToOem(const std::string& text) {
  static const TCodePageConverter converter(AnsiCharset, OemCharset);
  return converter.Convert(text);
}

// Each character the OEM code page holds, as UTF-8, with its byte.
std::string Utf8ToOem(const std::string& text) {
  // Filled on the first call and kept. OemCharset goes straight to iconv here, so it must be a
  // name iconv knows.
  static const std::map<std::string, char> bytes = [] {
    std::map<std::string, char> table;
    TIconvHandle iconv(OemCharset, "UTF-8");
    for (int byte = 0; byte < 256; ++byte) {
      std::string character;
      // Bytes without a character stay out of the table. If two bytes give the same character,
      // emplace keeps the lower one.
      if (iconv.ConvertStrict(std::string(1, static_cast<char>(byte)), character))
        table.emplace(character, static_cast<char>(byte));
    }
    return table;
  }();
  std::string result;
  for (size_t pos = 0; pos < text.size();) {
    const int length = u8_mblen(reinterpret_cast<const uint8_t*>(text.data() + pos), text.size() - pos);
    const size_t size = length > 0 ? static_cast<size_t>(length) : 1;
    // The key is the character's whole UTF-8 sequence, so each lookup adds exactly one byte, the
    // OEM one or '?'.
    const auto found = length > 0 ? bytes.find(text.substr(pos, size)) : bytes.end();
    result += found == bytes.end() ? '?' : found->second;
    pos += size;
  }
  return result;
}

std::string OemToAnsi(const std::string& text) {
  static const TCodePageConverter converter(OemCharset, AnsiCharset);
  return converter.Convert(text);
}

}  // namespace quaver
