#include "platform/os/code_page.h"

#include <errno.h>
#include <iconv.h>

#include "platform/rtl/exceptions.h"

namespace quaver {

namespace {

class IconvHandle {
 public:
  IconvHandle(const std::string& from, const std::string& to) : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw EConvertError("Cannot convert from code page " + from + " to " + to);
  }
  ~IconvHandle() { iconv_close(cd_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  // The whole text; what cannot be converted becomes '?'.
  std::string ConvertText(const std::string& text) {
    std::string result;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buffer[4096];
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
      char* out = buffer;
      size_t outLeft = sizeof buffer;
      const bool failed = iconv(cd_, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1);
      result.append(buffer, static_cast<size_t>(out - buffer));
      if (failed && errno != E2BIG) {
        result += '?';
        ++in;
        --inLeft;
      }
    }
    return result;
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
  iconv_t cd_;
};

}  // namespace

TCodePageConverter::TCodePageConverter(const std::string& fromCharset, const std::string& toCharset) {
  IconvHandle iconv(fromCharset, toCharset);
  for (int byte = 0; byte < 256; ++byte) table_[byte] = iconv.ConvertByte(static_cast<char>(byte));
}

std::string TCodePageConverter::Convert(const std::string& text) const {
  std::string result = text;
  for (char& c : result) c = Convert(c);
  return result;
}

std::string ToUtf8(const std::string& text, const std::string& fromCharset) {
  return IconvHandle(fromCharset, "UTF-8").ConvertText(text);
}

std::string FromUtf8(const std::string& text, const std::string& toCharset) {
  return IconvHandle("UTF-8", toCharset).ConvertText(text);
}

std::string AnsiToOem(const std::string& text) {
  static const TCodePageConverter converter(AnsiCharset, OemCharset);
  return converter.Convert(text);
}

std::string OemToAnsi(const std::string& text) {
  static const TCodePageConverter converter(OemCharset, AnsiCharset);
  return converter.Convert(text);
}

}  // namespace quaver
