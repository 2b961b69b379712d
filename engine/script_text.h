// Text routines for statements of a script: comments, quoted literals and
// leading blank lines.
#pragma once

#include <string>

#include "engine/sql_tokens.h"

namespace quaver {

// Drops /* block */ comments, and -- line comments (up to the line break)
// when stripLineComments is set; comment marks inside '...', "..." or
// q'<c>...<c>' stay. A blank stands for a block comment whose neighbours
// would otherwise run into one word or mark.
// The text ends at the first NUL character.
std::string StripComments(const std::string& text, bool stripLineComments);
// The same without a copy when nothing goes: the text itself then, else
// stripped, filled with the text without its comments.
const std::string& StripComments(const std::string& text, bool stripLineComments, std::string& stripped);
// Whether StripComments would change the text: it holds a comment or a NUL.
bool HoldsComments(const std::string& text, bool lineComments);

// True when the text ends inside a -- line comment, so that whatever follows
// on the same line would be part of the comment.
bool EndsInLineComment(const std::string& text);

// The text, followed by lineBreak when it ends inside a -- line comment: for
// stored sources that more text follows on their line.
std::string CloseLineComment(const std::string& text, const std::string& lineBreak);

// When text begins with quote: the text up to the closing quote (a doubled
// quote gives one), or to the end when there is none. Otherwise text as it is.
std::string DequoteString(const std::string& text, char quote);

// Finds the first '...' or "..." literal at or after the 1-based position
// pos and returns its content with its own doubled quotes made single;
// nextPos becomes the position right after it. Without one: "" and nextPos
// unchanged.
std::string ExtractQuotedLiteral(const std::string& text, int pos, int& nextPos);

// Removes the lines at the top that hold only blanks and control characters;
// the rest is joined again with CR LF after every line.
void StripLeadingBlankLines(std::string& text);

}  // namespace quaver
