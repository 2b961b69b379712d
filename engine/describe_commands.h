// DESCRIBE: a description stored for a database object, a table's column or
// a procedure's parameter. Servers that allow updates of their system tables
// get "update RDB$... set RDB$DESCRIPTION" with parameters; Firebird 3 and
// later refuse those updates and get COMMENT ON with the values written as
// quoted literals. Everything here works on text alone.
#pragma once

#include <optional>
#include <string>

#include "engine/statement_kinds.h"

namespace quaver {

// The system table and its name column a DESCRIBE kind updates, and the
// object word of its COMMENT ON form; none for other kinds.
struct TDescribeTarget {
  const char* Table;
  const char* NameColumn;
  const char* OwnerColumn;  // only for columns and parameters
  const char* CommentObject;
};
std::optional<TDescribeTarget> DescribeTarget(TScriptStatementKind kind);

// "update <table> set RDB$DESCRIPTION = ?DESC where (<name> = ?FIELD)",
// with "and (<owner> = ?TABLE)" for columns and parameters.
std::string DescribeUpdateSQL(const TDescribeTarget& target);

// COMMENT ON for the object (with its owner for columns and parameters):
// names in double quotes (inner ones doubled) when quoteNames is set, the
// description as a literal with its single quotes doubled.
std::string CommentOnSQL(const TDescribeTarget& target, const std::string& name, const std::string& owner,
                         const std::string& description, bool quoteNames);

// The description of a statement text: from its first single quote on, the
// quoted literal dequoted; empty without a single quote.
std::string DescriptionFromText(const std::string& text);

// The description of a DESCRIBE of an object: DescriptionFromText of what
// follows the kind and the name, a name in double quotes read whole.
std::string DescriptionAfterName(const std::string& text);

// The object's stored name: a name in double quotes as written inside them,
// any other in capitals.
std::string DescribedName(const std::string& objectName);

// Reads DESCRIBE FIELD, COLUMN or PARAMETER: the owner's stored name and the
// text after it; false when the statement is incorrect.
bool ParseDescribeField(const std::string& text, std::string& owner, std::string& rest);

// Whether a name can be written without quotes (what a dialect 1 statement needs).
bool IsPlainName(const std::string& name);

}  // namespace quaver
