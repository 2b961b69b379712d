// The steps of the program Wrapup: it stores the application's language in
// the application's database and lets four of the application's procedures
// rebuild their language-dependent data, each step committed on its own.
#pragma once

#include <string>
#include <vector>

namespace quaver {

// Exit codes of Wrapup.
inline constexpr int ecSucceeded = 0;
inline constexpr int ecFailed = 1;
inline constexpr int ecWrongParameterCount = 2;

// Sets FIREBIRD_MSG to a single blank.
void BlankFirebirdMsg();

// Raises unless Language is a number or a literal in single quotes (inner
// quotes doubled, no control characters): it goes into the SQL text as it is.
void CheckLanguage(const std::string& Language);

// The update script for a checked language.
std::string BuildLanguageUpdateScript(const std::string& Language);

// Runs the update script as SYSDBA; a failure is shown in an error box and
// answers ecFailed, success ecSucceeded.
int UpdateDatabaseLanguage(const std::string& Language, const std::string& Database, const std::string& Password);

// The whole program for its parameters (without the program's name): the
// exit code.
int RunWrapup(const std::vector<std::string>& Params);

}  // namespace quaver
