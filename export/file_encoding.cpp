/*
 * Brings text from its source set to UTF-8 and from there to the declared encoding, with UTF-8 as
 * the common middle step. A converter is created only for a side that is not UTF-8, and the two
 * flags tell the methods whether it exists.
 */
#include "export/file_encoding.h"

#include "platform/rtl/strings.h"

namespace quaver {
namespace {

bool SameEncoding(const std::string& a, const std::string& b) {
  // Dashes, underscores and case are ignored, so "utf8" and "UTF_8" both match "UTF-8".
  const auto bare = [](std::string name) {
    std::erase_if(name, [](char c) { return c == '-' || c == '_'; });
    return UpperCase(name);
  };
  return bare(a) == bare(b);
}

bool IsUtf8Name(const std::string& name) { return SameEncoding(name, "UTF-8"); }

}  // namespace

std::string ReaderEncodingName(const std::string& charset) {
  if (IsUtf8Name(charset)) return "UTF-8";
  const std::string upper = UpperCase(BaseCharset(charset));
  // The size check admits one character after "CP125": "CP1252" gives "windows-1252".
  if (upper.rfind("CP125", 0) == 0 && upper.size() == 6) return "windows-" + upper.substr(2);
  if (upper.rfind("ISO-8859-", 0) == 0 || upper.rfind("KOI8-", 0) == 0) return upper;
  if (upper == "SHIFT_JIS" || upper == "EUC-JP" || upper == "BIG5" || upper == "GBK" || upper == "GB18030")
    return upper == "SHIFT_JIS" ? "Shift_JIS" : upper;
  return "";
}

TFileEncoding::TFileEncoding(const std::string& charset, const std::string& declared)
    : declared_(declared), fromUtf8_(charset.empty() || IsUtf8Name(charset)), toUtf8_(IsUtf8Name(declared)) {
  if (!fromUtf8_) toUtf8Converter_.emplace(charset, "UTF-8");
  if (!toUtf8_) {
    toDeclared_.emplace("UTF-8", declared);
    fromDeclared_.emplace(declared, "UTF-8");
  }
}

bool TFileEncoding::TryUtf8(const std::string& text, std::string& utf8) const {
  if (fromUtf8_) {
    utf8 = text;
    return IsUtf8(text);
  }
  return toUtf8Converter_->TryConvert(text, utf8);
}

bool TFileEncoding::TryDeclared(const std::string& utf8, std::string& out) const {
  if (toUtf8_) {
    out = utf8;
    return true;
  }
  // Some sets read a byte otherwise than they write a character to it
  // (Shift_JIS writes the backslash where it reads the yen sign).
  std::string back;
  // The output may already hold bytes when the trip back fails, so it counts only with a true
  // result.
  return toDeclared_->TryConvert(utf8, out) && fromDeclared_->TryConvert(out, back) && back == utf8;
}

}  // namespace quaver
