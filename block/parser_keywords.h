// The keyword lists of a parse: which words are keywords of the block
// grammar for a server version and dialect, and their token codes.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace quaver {

// Server version codes: decide which keywords and constructs the parser accepts.
enum TServerVersion : uint8_t {
  svUnknown = 0,
  svIB5x = 1,
  svIB61 = 2,
  svIB65 = 3,
  svFB10 = 4,
  svFB15 = 5,
  svYA10 = 6,
  svIB70 = 7,
  svIB71 = 8,
  svFB20 = 9,
  svIB75 = 10,
  svIB2007 = 11,
  svFB21 = 12,
};

// Keyword text (compared ignoring case) to token code; adding a text that is
// already present keeps its first code.
class TKeywordList {
 public:
  void Add(const std::string& text, int code);
  // The code of the word, 0 when it is no keyword.
  int Find(const std::string& word) const;
  int Count() const { return static_cast<int>(Codes_.size()); }

 private:
  std::map<std::string, int> Codes_;  // upper-case text to code
};

void RegisterSQLKeywords(TKeywordList& keywords, int serverVersion, int dialect);
void RegisterBlockKeywords(TKeywordList& keywords);

}  // namespace quaver
