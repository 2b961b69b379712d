// The keyword lists of a parse: which words are keywords of the block
// grammar for a server version and dialect, and their token codes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quaver {

// Keyword text (compared ignoring case) to token code; adding a text that is
// already present keeps its first code.
class TKeywordList {
 public:
  void Add(const std::string& text, int code);
  // The code of the word, 0 when it is no keyword.
  int Find(const std::string& word) const;
  int Count() const { return static_cast<int>(Codes_.size()); }
  // Every keyword, upper-cased, in order.
  std::vector<std::string> Texts() const;

 private:
  std::map<std::string, int> Codes_;  // upper-case text to code
};

void RegisterSQLKeywords(TKeywordList& keywords, int serverVersion, int dialect);
void RegisterBlockKeywords(TKeywordList& keywords);

}  // namespace quaver
