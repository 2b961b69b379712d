// The option lookup of the tool built-ins (data copy, extraction): one
// word looked up in the items of an option string, its item consumed.
#pragma once

#include <string>

namespace quaver {

class TStringList;

// An item "word=value" (name without regard to case) gives its value, and
// is on for "1", off for "0", and otherwise on unless the value names
// another item that has a value; a bare item "word" is on with no value;
// without either the option is off. The item found is removed.
bool IsExtractOptionOn(TStringList& items, const std::string& word, std::string& value);

}  // namespace quaver
