#include "platform/os/code_page.h"

#include <errno.h>
#include <iconv.h>
#include <unistr.h>

#include <map>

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

TCodePageConverter::TCodePageConverter(const std::string& fromCharset, const std::string& toCharset) {
  TIconvHandle iconv(fromCharset, toCharset);
  for (int byte = 0; byte < 256; ++byte) table_[byte] = iconv.ConvertByte(static_cast<char>(byte));
}

std::string TCodePageConverter::Convert(const std::string& text) const {
  std::string result = text;
  for (char& c : result) c = Convert(c);
  return result;
}

TCharsetConverter::TCharsetConverter(const std::string& fromCharset, const std::string& toCharset)
    : iconv_(std::make_shared<TIconvHandle>(fromCharset, toCharset)) {}

bool TCharsetConverter::TryConvert(const std::string& text, std::string& out) const {
  return iconv_->ConvertStrict(text, out);
}

std::string ToUtf8(const std::string& text, const std::string& fromCharset) {
  return TIconvHandle(fromCharset, "UTF-8").ConvertText(text);
}

std::string FromUtf8(const std::string& text, const std::string& toCharset) {
  return TIconvHandle("UTF-8", toCharset).ConvertText(text);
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
