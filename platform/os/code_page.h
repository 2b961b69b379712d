// Conversions between character sets: single-byte code pages (the ANSI
// code page Windows-1252, the OEM code page 850 of console programs) and
// any set iconv knows, and Firebird's sets through tables read from
// Firebird itself.
#pragma once

#include <array>
#include <memory>
#include <string>

namespace quaver {

class TSetConversion;

// A byte-for-byte table between two single-byte character sets built with
// iconv; a byte the target lacks becomes '?'. The result always has the
// length of the input, and converting never fails.
class TCodePageConverter {
 public:
  // Raises EConvertError when iconv knows either character set not.
  TCodePageConverter(const std::string& fromCharset, const std::string& toCharset);
  std::string Convert(const std::string& text) const;
  char Convert(char c) const { return table_[static_cast<unsigned char>(c)]; }

 private:
  std::array<char, 256> table_{};
};

// A conversion between two iconv character sets that refuses text the
// target set cannot hold, or that is no text of the source set.
class TCharsetConverter {
 public:
  // Raises EConvertError when iconv knows either character set not.
  TCharsetConverter(const std::string& fromCharset, const std::string& toCharset);
  // False when the text cannot be converted whole; out is then unspecified.
  bool TryConvert(const std::string& text, std::string& out) const;

 private:
  std::shared_ptr<TSetConversion> iconv_;
};

inline constexpr const char* AnsiCharset = "CP1252";
inline constexpr const char* OemCharset = "CP850";

// The name a Firebird set (as the server names it: "WIN1255", "BIG_5") goes
// by here, where every function reads and writes it as Firebird does, code
// by code: "WIN1255-FIREBIRD". "" for a set with no table (NONE, OCTETS,
// UTF8). Firebird drops some characters without a look of their own (zero
// width spaces) where a set cannot hold them; so do these sets.
std::string FirebirdCharset(const std::string& set);

// Whether ASCII text is the same bytes in the set as in UTF-8: true of
// UTF-8 and of the Firebird sets whose tables read and write each ASCII
// byte as itself (not CP943C, SJIS_0208 or DOS864); false of other names.
bool KeepsAscii(const std::string& charset);

// The iconv set a Firebird set is named after ("WIN1255-FIREBIRD" gives
// "CP1255"), for readers of files; other names as they are.
std::string BaseCharset(const std::string& charset);

// The text in UTF-8 from an iconv character set; a byte sequence the set
// does not hold becomes '?'. An unknown set raises EConvertError.
std::string ToUtf8(const std::string& text, const std::string& fromCharset);

// The UTF-8 text in an iconv character set; what the set lacks (and any
// byte that is no UTF-8) becomes '?'. An unknown set raises EConvertError.
std::string FromUtf8(const std::string& text, const std::string& toCharset);

// The UTF-8 text in an iconv character set, a character at a time: one
// '?' for each character the set lacks and for each byte that is no UTF-8.
std::string FromUtf8ByCharacter(const std::string& text, const std::string& toCharset);

std::string AnsiToOem(const std::string& text);
// UTF-8 text in the OEM code page, a byte a character; a character the page
// lacks (and any byte that is no UTF-8) becomes '?'.
std::string Utf8ToOem(const std::string& text);
std::string OemToAnsi(const std::string& text);

}  // namespace quaver
