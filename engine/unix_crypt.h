// The traditional DES-based crypt(3) password hash, and the key text of
// password-protected script files derived from it.
#pragma once

#include <string>

namespace quaver {

// 13 characters: the two salt characters as given and 11 of "./0-9A-Za-z".
// Only the first 8 characters of key count, 7 bits each. A salt that is not
// exactly two characters long gives "".
std::string UnixCrypt(const std::string& key, const std::string& salt);

// The 11-character key text of a protected script: the password hashed
// twice with the fixed salt ScriptKeySalt.
std::string DeriveScriptKey(const std::string& password);

inline constexpr const char* ScriptKeySalt = "Qv";

}  // namespace quaver
