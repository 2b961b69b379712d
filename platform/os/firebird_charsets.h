// Firebird's character sets as Firebird itself reads and writes them, code
// by code, from tables read out of the server (scripts/firebird_charsets.py).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quaver {

class TFirebirdCharset {
 public:
  // The set of that name as the server names it ("WIN1255", "BIG_5");
  // nullptr for a set with no table.
  static const TFirebirdCharset* Find(const std::string& name);

  const std::string& Name() const { return name_; }
  // The character of the code at pos of text and the code's length; false
  // where the bytes there are no code of the set.
  bool Read(const std::string& text, size_t pos, char32_t& character, size_t& length) const;
  // Appends the code of the character (nothing for one the set drops);
  // false where the set cannot hold it.
  bool Write(char32_t character, std::string& out) const;
  // Whether every byte below 0x80 is the ASCII character of its value, both
  // ways: text of such bytes is the same in this set and in UTF-8.
  bool KeepsAscii() const { return keepsAscii_; }

  // Runs of consecutive sources onto consecutive targets.
  struct TRun {
    uint32_t From;
    uint32_t To;
    uint32_t Count;
  };

  TFirebirdCharset(const char* name, const char* codes, const char* characters, const char* dropped);

 private:
  std::string name_;
  std::vector<TRun> codes_;       // codes onto characters
  std::vector<TRun> characters_;  // characters onto codes
  std::vector<TRun> dropped_;     // characters written as nothing
  uint8_t codeLengths_[256] = {};  // bytes of the codes a lead byte starts, where more than one
  bool fourByte_ = false;         // GB18030's four-byte codes
  bool keepsAscii_ = false;
};

}  // namespace quaver
