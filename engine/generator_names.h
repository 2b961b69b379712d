// The generators a procedure or trigger text calls through GEN_ID.
#pragma once

#include <string>

namespace quaver {

class TStringList;

// Appends the name of every GEN_ID(name, ...) call of text to list, each
// once (case-sensitive). Unquoted names are upper-cased; quoted ones lose
// their quotes unless keepQuotes. A GEN_ID at the very start of the text
// is not found: a call needs a character before it.
void CollectGeneratorNames(const std::string& text, TStringList& list, bool clearFirst, bool keepQuotes);

}  // namespace quaver
