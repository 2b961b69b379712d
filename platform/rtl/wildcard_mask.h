// File-name masks as the shell and fnmatch (without flags) read them: "*"
// any run, "?" one character, "[...]" one of a set ("!" or "^" first
// negates; "a-z" ranges, "[:alpha:]" classes), "\" takes the next character
// as it is. Where name and mask are valid UTF-8 a character is a letter, and
// ignoring case folds every letter Unicode maps; other names are matched
// byte by byte, ignoring the case of ASCII letters only.
#pragma once

#include <string>

namespace quaver {

bool MatchesWildcard(const std::string& name, const std::string& mask, bool ignoreCase);

// The masks of the built-ins that name files mind case, as the file system
// does; of them, Windows's "*.*" takes every name, with a dot or without.
std::string FileSystemMask(const std::string& mask);

}  // namespace quaver
