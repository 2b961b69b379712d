// Keeps passwords out of every text the library hands to its host.
#pragma once

#include <string>

namespace quaver {

// The text with the literal after each PASSWORD keyword (outside quoted
// strings and comments) shown as '***' (in CONNECT and CREATE DATABASE an
// unquoted value too, as ***), the value of each password item of a
// parameter string in a string literal ('...;password=x;...', an ODBC value
// in braces whole) shown as ***, the literals of vlmc_smtp_SendMail's
// password argument shown as '***', and the password of a URL's user
// (scheme://user:password@host) shown as ***.
std::string MaskPasswordLiterals(const std::string& text);

// An error message of a statement, masked as MaskPasswordLiterals masks,
// with every value it hides in the statement's text where it stands as a
// token of its own (never letters inside another word), and every word of
// three or more characters taken from such a value, shown as ***.
std::string MaskPasswordsOfStatement(const std::string& message, const std::string& statementText);

}  // namespace quaver
