/*
 * Maps upper-cased words to symbol codes and keeps a display name for each code, refreshed by Add
 * whenever a word gains or changes its code.
 */
#include "DBComparer/parser_words.h"

#include "platform/rtl/strings.h"

namespace quaver {

// Rows follow the order of the tk enum, so a row's index equals its code.
const std::array<TResWordSymb, 30>& BaseWordTable() {
  static const std::array<TResWordSymb, 30> table = {{
      {"<EOF>", 0}, {"<Ident>", 1}, {"<Float value>", 2}, {"<String value>", 3}, {"<Integer value>", 4},
      {"<(>", 5}, {"<)>", 6}, {"<,>", 7}, {"<->", 8}, {"<+>", 9}, {"<*>", 10}, {"</>", 11}, {"<Terminator>", 12},
      {"<;>", 13}, {"<=>", 14}, {"<.>", 15}, {"<:>", 16}, {"<||>", 17}, {"\"<\"", 18}, {"\">\"", 19},
      {"\"<=\"", 20}, {"\">=\"", 21}, {"[<>]", 22}, {"<==>", 23}, {"<[>", 24}, {"<]>", 25}, {"<@>", 26},
      {"\\", 27}, {"%", 28}, {"<&>", 29},
  }};
  return table;
}

void TResWordList::Add(const std::string& word, uint8_t code) {
  const std::string key = UpperCase(word);
  auto [it, added] = words_.try_emplace(key, Entry{code, word});
  if (!added) {
    // The old code is saved before the entry is overwritten, then renamed because it may have lost
    // the word that named it.
    const uint8_t old = it->second.Code;
    it->second = Entry{code, word};
    Rename(old);
  }
  Rename(code);
}

uint8_t TResWordList::Find(const std::string& upperWord) const {
  // The key is matched as given, so a word in lower case comes back as an identifier.
  const auto it = words_.find(upperWord);
  return it == words_.end() ? 1 : it->second.Code;
}

void TResWordList::Rename(uint8_t code) {
  std::string last;
  names_[code].clear();
  // The map has no order, so every entry is scanned: with INT and INTEGER on one code, INTEGER
  // wins.
  for (const auto& [key, entry] : words_)
    if (entry.Code == code && key > last) {
      last = key;
      names_[code] = entry.Word;
    }
}

const std::string& TResWordList::NameOf(uint8_t code) const {
  static const std::string unknown = "<\?\?\?>";
  return names_[code].empty() ? unknown : names_[code];
}

}  // namespace quaver
