// The InterBase/Firebird keyword table, the words each server version
// reserves, and the rule that decides whether a name needs double quotes.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "DBComparer/dbc_types.h"

namespace quaver {

// The table words in table order, each with its symbol code (synonyms share
// one; the introducer entry "_<charset>" is code 44).
struct TIBKeyword {
  const char* Word;
  int Code;
};
const std::vector<TIBKeyword>& IBKeywordTable();

// The word's symbol code when the upper-cased word is a table word that the
// version reserves (every table word for versions after st_FireBird_2x), else 1.
int IsIBKeyword(const std::string& word, TIBSQLServerVersionType serverVersion);

// The words beyond the table that a version reserves for names.
const std::set<std::string>& IBExtraWords(TIBSQLServerVersionType serverVersion);

// The table words Firebird 3 refuses as names.
const std::set<std::string>& FB3ReservedTableWords();

// True when Firebird 3 refuses the word, in any case, as a name out of
// double quotes: its reserved table words and the words beyond the table.
bool IsFirebird3ReservedWord(const std::string& word);

// True when the name must be written in double quotes for that version.
bool IBIdentifierNeedsQuotes(const std::string& name, TIBSQLServerVersionType serverVersion);

}  // namespace quaver
