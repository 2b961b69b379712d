// Names and values made safe inside generated SQL text: the one rule of the
// library for when a name is written in double quotes.
#pragma once

#include <optional>
#include <string>

namespace quaver {

class TStringList;

// The name ready for SQL. serverDialect is the dialect the server reports
// for the connected database the name belongs to (1 when it reports none;
// no value when there is no database or it is not connected), never the
// dialect the client asked for: below 3 the name stays as it is. Otherwise it is
// quoted when keyWords holds it (the list's own lookup), when it begins with
// a digit or "_", or when it holds anything but "$", "%", digits, capitals
// and "_". The name is tested exactly as given.
std::string FormatIdentifier(const std::string& name, std::optional<int> serverDialect,
                             const TStringList* keyWords);

// The text with every "*/" written "* /", so that it cannot end the block
// comment it is put in.
std::string CommentSafe(const std::string& text);

// "name" with inner double quotes doubled.
std::string QuoteIdentifier(const std::string& name);

// 'text' with inner single quotes doubled; NUL always becomes a blank, other
// control characters only with controlsToBlanks; trimRight drops trailing
// characters up to the blank.
std::string QuoteStringValue(const std::string& text, bool controlsToBlanks, bool trimRight);

// A catalogue text of the character set NONE (an exception's message: the
// bytes of whichever connection stored it) as a literal of a script whose
// SET NAMES is charSet (empty: none). Quoted as it is when the server takes
// the bytes as text of that set, which it then stores unchanged; otherwise
// a binary literal X'..', which it stores byte for byte.
std::string NoneTextLiteral(const std::string& bytes, const std::string& charSet);

// A stored text value as a literal of a script whose SET NAMES is scriptSet
// (empty: none), which the script stores as the same bytes again. valueSet
// is the set the bytes are in: OCTETS bytes become X'..', bytes of NONE (or
// of a set unknown, "") are written as NoneTextLiteral writes them. Text of
// any other set is quoted as it is, unless it holds a NUL, which no quoted
// literal carries: then it is X'..' with the set's introducer (_UTF8 X'00').
std::string StoredTextLiteral(const std::string& bytes, const std::string& valueSet, const std::string& scriptSet);

// A file, module or entry point name, which the catalogue keeps without a
// character set either: quoted when it is ASCII, else a binary literal
// X'..'. The server drops or replaces the other bytes of a quoted one under
// most connection sets; the binary literal it stores byte for byte.
std::string StoredNameLiteral(const std::string& bytes);

// Every tab becomes tabWidth blanks, whatever its column; a width of 0 or
// less drops the tabs.
std::string ExpandTabs(const std::string& text, int tabWidth);

}  // namespace quaver
