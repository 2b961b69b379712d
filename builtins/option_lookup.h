// The option lookups of the tool built-ins: for data copy and extraction
// one word looked up in the items of an option string, its item consumed;
// for the comparisons plain tests of an item.
#pragma once

#include <string>

namespace quaver {

class TStringList;

// An item "word=value" (name without regard to case) gives its value, and
// is on for "1", off for "0", and otherwise on unless the value names
// another item that has a value; a bare item "word" is on with no value;
// without either the option is off. The item found is removed.
bool IsExtractOptionOn(TStringList& items, const std::string& word, std::string& value);

// The comparison built-ins' tests, which consume nothing: an item that is
// the word itself, and an item of that name whose value is exactly value
// (both words without regard to case).
bool HasBareOption(const TStringList& items, const std::string& word);
bool HasOptionValue(const TStringList& items, const std::string& name, const std::string& value);

}  // namespace quaver
