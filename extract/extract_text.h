// Text forms shared by the extractor's writers: the comment box, the name
// filter of the system-table queries, the names of script parts and the
// exact lookup in an object-name list.
#pragma once

#include <string>

namespace quaver {

class TStringList;

// Three lines of 80 characters for a title of up to 76: a row of asterisks,
// the title centred, the row again; no line break after the last.
std::string CommentBox(const std::string& title);

// "((Column in ('A','B')))": the names as quoted literals, a new "in" group
// after every 200 names and a line break once a chunk passes 100 characters.
std::string BuildNameFilter(const TStringList& names, const std::string& column);

// The name of the part after path: db.sql, db.0001.sql, db.0002.sql ...
// db.9999.sql, db.10000.sql, db.10000.0001.sql. bare leaves the directory out.
std::string NextPartName(const std::string& path, bool bare);

// The index of the first entry equal to name, case-sensitive; -1 when none.
int IndexOfExact(const TStringList& list, const std::string& name);

// Whether a field source names a domain, the system's own included: every
// name but the ones the server makes up for a column or parameter (RDB$ and
// digits).
bool NamesDomain(const std::string& fieldSource);

}  // namespace quaver
