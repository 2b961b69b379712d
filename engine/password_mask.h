// Keeps passwords out of every text the library hands to its host.
#pragma once

#include <string>

namespace quaver {

// The text with each password in it shown as ***, read as the engine reads
// the statement (comments separate tokens): the value after a PASSWORD
// keyword (in CONNECT, CREATE DATABASE, the user statements and EXECUTE
// STATEMENT the literals and numbers of the expression at any depth, but a
// type's size and the lengths a string function takes after its first
// argument, up to the next clause or a token no operator joins; in the
// first three a value without quotes; elsewhere a literal, with its
// character set or joined by ||; a user called PASSWORD is a name), each
// literal shown as '***'; the value of each password item of a parameter
// string ('...;password=x;...', an ODBC value in braces whole), its name
// and value read across the pieces of literals joined by || and quotes
// inside the name; the literals and numbers of the password argument of
// vlmc_smtp_SendMail and of vlmc_pop3_SetProperty for a password property;
// the passwords of the command line of SHELL, of vlmc_Exec and of
// vlmc_ShellExecute's parameters (CommandLinePasswords); and the password
// of a URL's user (scheme://user:password@host, whatever it holds up to
// the "@" before the host; a port or a bracketed host names no user). A
// statement in a string literal, or in literals joined by || (as EXECUTE
// STATEMENT takes one), is masked as if it stood alone.
std::string MaskPasswordLiterals(const std::string& text);

// The same in one pass, without a copy when nothing is hidden: the text
// itself then, else masked, filled with the masked text.
const std::string& MaskPasswordLiterals(const std::string& text, std::string& masked);

// An error message of a statement, masked as MaskPasswordLiterals masks,
// with every value it hides in the statement's text shown as *** where it
// stands whole (never inside a longer word, path or phrase, nor as the
// line or column a message names), and of a value without quotes each word
// of three or more characters, which the engine names as a token.
std::string MaskPasswordsOfStatement(const std::string& message, const std::string& statementText);

}  // namespace quaver
