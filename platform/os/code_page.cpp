#include "platform/os/code_page.h"

#include <errno.h>
#include <iconv.h>
#include <strings.h>
#include <unistr.h>

#include <algorithm>
#include <map>
#include <span>

#include "platform/rtl/exceptions.h"

namespace quaver {

class TIconvHandle {
 public:
  TIconvHandle(const std::string& from, const std::string& to)
      : cd_(iconv_open(to.c_str(), from.c_str())), utf8Source_(from == "UTF-8") {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw EConvertError("Cannot convert from code page " + from + " to " + to);
  }
  ~TIconvHandle() { iconv_close(cd_); }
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
      const bool failed = iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1);
      result.append(buffer, static_cast<size_t>(out - buffer));
      if (!failed || errno == E2BIG) continue;
      if (!lenient) return false;
      result += '?';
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

// Sets read as a database server's own tables read them: iconv's set of
// the base name with some characters told apart otherwise. Each run maps
// `Count` code points from iconv's reading to the server's.
struct TAmendedRun {
  char32_t Iconv;
  char32_t Server;
  int Count;
};

struct TAmendedSet {
  const char* Name;
  const char* Base;
  std::span<const TAmendedRun> Runs;
};

// Big5 with the ETEN rows of kana, Cyrillic and numbered signs, and the
// older readings of a few symbols.
constexpr TAmendedRun kBig5Runs[] = {
    {0x00AF, 0x203E, 1},  {0x2027, 0x2022, 1},  {0x2215, 0xFF0F, 1},  {0x2295, 0x2641, 1},  {0x2299, 0x2609, 1},
    {0xF6B1, 0x30FE, 1},  {0xF6B2, 0x309D, 2},  {0xF6B4, 0x3005, 1},  {0xF6B5, 0x3041, 83}, {0xF708, 0x30A1, 86},
    {0xF75E, 0x0414, 2},  {0xF760, 0x0401, 1},  {0xF761, 0x0416, 7},  {0xF768, 0x0423, 19}, {0xF77B, 0x0451, 1},
    {0xF77C, 0x0436, 26}, {0xF796, 0x2460, 10}, {0xF7A0, 0x2474, 10}, {0xFE51, 0xFF64, 1},  {0xFE68, 0xFF3C, 1},
    {0xFF5E, 0x223C, 1},  {0xFFE0, 0x00A2, 2},  {0xFFE5, 0x00A5, 1},
};
// JIS X 0208's reverse solidus is the ASCII one.
constexpr TAmendedRun kJisRuns[] = {{0xFF3C, 0x005C, 1}};
constexpr TAmendedRun kGreekRuns[] = {{0x2018, 0x02BD, 1}, {0x2019, 0x02BC, 1}};
constexpr TAmendedRun kHebrewRuns[] = {{0x00AF, 0x203E, 1}};
// Belarusian short u where iconv's KOI8-U has box drawings.
constexpr TAmendedRun kUkrainianRuns[] = {{0x255D, 0x045E, 1}, {0x256C, 0x040E, 1}};

constexpr TAmendedSet kAmendedSets[] = {
    {FirebirdBig5, "BIG5", kBig5Runs},
    {FirebirdShiftJis, "SHIFT_JIS", kJisRuns},
    {FirebirdEucJp, "EUC-JP", kJisRuns},
    {FirebirdGreek, "ISO-8859-7", kGreekRuns},
    {FirebirdHebrew, "ISO-8859-8", kHebrewRuns},
    {FirebirdUkrainian, "KOI8-U", kUkrainianRuns},
};

const TAmendedSet* FindAmendedSet(const std::string& name) {
  for (const TAmendedSet& set : kAmendedSets)
    if (strcasecmp(name.c_str(), set.Name) == 0) return &set;
  return nullptr;
}

bool IsUtf8Charset(const std::string& name) {
  return strcasecmp(name.c_str(), "UTF-8") == 0 || strcasecmp(name.c_str(), "UTF8") == 0;
}

// Code points of UTF-8 text read the other way (from iconv's reading to the
// server's, or back); invalid bytes stay. Back, ASCII is never replaced.
std::string Amended(const std::string& utf8, const TAmendedSet& set, bool toServer) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return utf8;
  std::string result;
  result.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
  for (size_t pos = 0; pos < utf8.size();) {
    ucs4_t code = 0;
    const int length = u8_mbtouc(&code, bytes + pos, utf8.size() - pos);
    char32_t mapped = code;
    for (const TAmendedRun& run : set.Runs) {
      const char32_t from = toServer ? run.Iconv : run.Server, to = toServer ? run.Server : run.Iconv;
      if (code >= from && code < from + run.Count && (toServer || code >= 0x80)) mapped = to + (code - from);
    }
    if (mapped == code || code == 0xFFFD) {
      result.append(utf8, pos, static_cast<size_t>(length));
    } else {
      uint8_t out[6];
      const int size = u8_uctomb(out, static_cast<ucs4_t>(mapped), sizeof out);
      result.append(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
    }
    pos += static_cast<size_t>(length);
  }
  return result;
}

}  // namespace

// A conversion between two sets, amended ones too: through UTF-8 where
// either is amended, else in one iconv step.
class TSetConversion {
 public:
  TSetConversion(const std::string& from, const std::string& to)
      : from_(FindAmendedSet(from)), to_(FindAmendedSet(to)) {
    const std::string fromBase = from_ ? from_->Base : from, toBase = to_ ? to_->Base : to;
    if (!from_ && !to_) {
      direct_ = std::make_unique<TIconvHandle>(fromBase, toBase);
      return;
    }
    if (!IsUtf8Charset(fromBase)) decode_ = std::make_unique<TIconvHandle>(fromBase, "UTF-8");
    if (!IsUtf8Charset(toBase)) encode_ = std::make_unique<TIconvHandle>("UTF-8", toBase);
  }

  std::string ConvertText(const std::string& text) {
    if (direct_) return direct_->ConvertText(text);
    std::string utf8 = decode_ ? decode_->ConvertText(text) : text;
    if (from_) utf8 = Amended(utf8, *from_, true);
    if (to_) utf8 = Amended(utf8, *to_, false);
    return encode_ ? encode_->ConvertText(utf8) : utf8;
  }

  bool ConvertStrict(const std::string& text, std::string& result) {
    if (direct_) return direct_->ConvertStrict(text, result);
    std::string utf8 = text;
    if (decode_ && !decode_->ConvertStrict(text, utf8)) return false;
    if (from_) utf8 = Amended(utf8, *from_, true);
    if (to_) utf8 = Amended(utf8, *to_, false);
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
  const TAmendedSet* from_;
  const TAmendedSet* to_;
  std::unique_ptr<TIconvHandle> direct_, decode_, encode_;
};

std::string BaseCharset(const std::string& charset) {
  const TAmendedSet* set = FindAmendedSet(charset);
  return set ? set->Base : charset;
}

TCodePageConverter::TCodePageConverter(const std::string& fromCharset, const std::string& toCharset) {
  TSetConversion iconv(fromCharset, toCharset);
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

std::string ToUtf8(const std::string& text, const std::string& fromCharset) {
  return TSetConversion(fromCharset, "UTF-8").ConvertText(text);
}

std::string FromUtf8(const std::string& text, const std::string& toCharset) {
  return TSetConversion("UTF-8", toCharset).ConvertText(text);
}

std::string FromUtf8ByCharacter(const std::string& text, const std::string& toCharset) {
  TSetConversion iconv("UTF-8", toCharset);
  std::string result;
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
  static const std::map<std::string, char> bytes = [] {
    std::map<std::string, char> table;
    TIconvHandle iconv(OemCharset, "UTF-8");
    for (int byte = 0; byte < 256; ++byte) {
      std::string character;
      if (iconv.ConvertStrict(std::string(1, static_cast<char>(byte)), character))
        table.emplace(character, static_cast<char>(byte));
    }
    return table;
  }();
  std::string result;
  for (size_t pos = 0; pos < text.size();) {
    const int length = u8_mblen(reinterpret_cast<const uint8_t*>(text.data() + pos), text.size() - pos);
    const size_t size = length > 0 ? static_cast<size_t>(length) : 1;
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
