// Text as a file declares and holds it: the encoding names XML and HTML
// readers know, and values brought from the set they were read in into the
// encoding the file declares.
#pragma once

#include <optional>
#include <string>

#include "platform/os/code_page.h"

namespace quaver {

// The name readers know for an iconv character set ("CP1252" is
// "windows-1252"); "" where the set is none ("") or readers know no name.
std::string ReaderEncodingName(const std::string& charset);

// Text of one character set (an iconv name; "" for bytes of no known set,
// which pass where they are valid UTF-8) into a declared encoding.
class TFileEncoding {
 public:
  // Raises EConvertError for an encoding iconv does not know.
  TFileEncoding(const std::string& charset, const std::string& declared);

  const std::string& Declared() const { return declared_; }
  // The text as UTF-8; false where it is not valid in its set.
  bool TryUtf8(const std::string& text, std::string& utf8) const;
  // UTF-8 text in the declared encoding; false where it cannot hold it, or
  // where iconv would read the bytes back as other characters.
  bool TryDeclared(const std::string& utf8, std::string& out) const;

 private:
  std::string declared_;
  bool fromUtf8_ = false;
  bool toUtf8_ = false;
  std::optional<TCharsetConverter> toUtf8Converter_;
  std::optional<TCharsetConverter> toDeclared_;
  std::optional<TCharsetConverter> fromDeclared_;
};

}  // namespace quaver
