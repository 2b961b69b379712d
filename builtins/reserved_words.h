// The SQL words that identifiers are quoted for: built when the library
// starts, sorted, compared without regard to case.
#pragma once

#include <string>

#include "platform/rtl/string_list.h"

namespace quaver {

const TStringList& BuiltinReservedWords();
void BuildReservedWords();
void FreeReservedWords();
bool IsReservedWord(const std::string& word);

}  // namespace quaver
