// Keeps passwords out of every text the library hands to its host.
#pragma once

#include <string>

namespace quaver {

// The text with the literal after each PASSWORD keyword (outside quoted
// strings and comments; '...', "..." or q'<c>...<c>', each piece of one
// joined by ||) shown as '***' (in CONNECT, CREATE DATABASE and the user
// statements an unquoted value too, as ***), the value of each password
// item of a parameter string in a string literal ('...;password=x;...', an
// ODBC value in braces whole) shown as ***, the literals of the password
// argument of vlmc_smtp_SendMail and of vlmc_pop3_SetProperty for a
// password property shown as '***', and the password of a URL's user
// (scheme://user:password@host) shown as ***. A statement in a string
// literal, or in literals joined by || (as EXECUTE STATEMENT takes one), is
// masked as if it stood alone.
std::string MaskPasswordLiterals(const std::string& text);

// The same in one pass, without a copy when nothing is hidden: the text
// itself then, else masked, filled with the masked text.
const std::string& MaskPasswordLiterals(const std::string& text, std::string& masked);

// An error message of a statement, masked as MaskPasswordLiterals masks,
// with every value it hides in the statement's text where it stands as a
// token of its own (never letters inside another word), and every word of
// three or more characters taken from such a value, shown as ***.
std::string MaskPasswordsOfStatement(const std::string& message, const std::string& statementText);

}  // namespace quaver
