// The reserved words of the SQL dialect: names that must be written in
// double quotes when the system generates SQL text.
#pragma once

#include <array>

namespace quaver {

class TStringList;

inline constexpr int ReservedWordCount = 287;
// In the order the library has always listed them; one entry,
// "GROUP_COMMIT_ WAIT_TIME", holds a blank.
extern const std::array<const char*, ReservedWordCount> ReservedWords;

// Adds the reserved words to the list, in the order above.
void BuildReservedWords(TStringList& list);

}  // namespace quaver
