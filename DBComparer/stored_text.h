// Stored texts (bodies, selects, computed, check and default sources,
// descriptions, messages) keep the line ends they were read with, so that a script
// gives them back as the master has them; two texts that differ only there
// are the same.
#pragma once

#include <string>

namespace quaver {

// The text with every CR LF, lone CR and lone LF made CR LF.
std::string StoredTextWithCrLf(const std::string& text);

// Equal but for their line ends.
bool SameStoredText(const std::string& a, const std::string& b);

}  // namespace quaver
