// The reserved-word list of the structure readers' parsers: words and the
// symbol codes they scan as, and the display name of every code.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace quaver {

// The base token kinds; codes 30-254 are keywords a dialect adds.
enum : uint8_t {
  tkEOF, tkIdent, tkFloat, tkString, tkInteger, tkOpen, tkClose, tkComma, tkMinus, tkPlus, tkStar, tkSlash,
  tkTerminator, tkSemicolon, tkEqual, tkDot, tkColon, tkConcat, tkLess, tkGreater, tkLessEqual, tkGreaterEqual,
  tkNotEqual, tkDoubleEqual, tkOpenBracket, tkCloseBracket, tkAt, tkBackslash, tkPercent, tkAmpersand
};

struct TResWordSymb {
  const char* Word;
  uint8_t Symb;
};

// The 30 base kinds under their display names.
const std::array<TResWordSymb, 30>& BaseWordTable();

// Words without regard to case; a word added again carries the code added
// last. A code is named by the alphabetically last word that carries it.
class TResWordList {
 public:
  void Add(const std::string& word, uint8_t code);
  // The code of the word, or 1 (identifier) when absent.
  uint8_t Find(const std::string& upperWord) const;
  // "<???>" for a code no word carries.
  const std::string& NameOf(uint8_t code) const;

 private:
  void Rename(uint8_t code);
  struct Entry {
    uint8_t Code;
    std::string Word;  // as added, for the names
  };
  std::unordered_map<std::string, Entry> words_;
  std::array<std::string, 256> names_;
};

}  // namespace quaver
