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

// The code's CR LF made LF; those inside literals stay, being values.
std::string CodeWithLineFeeds(const std::string& code);

// The first line end of the text is CR LF.
bool EndsLinesWithCrLf(const std::string& text);

}  // namespace quaver
