// Text forms shared by the extractor's writers: the comment box, the name
// filter of the system-table queries, the names of script parts and the
// exact lookup in an object-name list.
#pragma once

#include <string>
#include <unordered_map>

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

// IndexOfExact over a list that does not change while it is asked, hashed.
// Keeps answers for a row of a query read with the list: every row when the
// query itself filters by the list's names, else the rows of listed names.
class TNameIndex {
 public:
  explicit TNameIndex(const TStringList& list, bool queryFiltered = false);
  int IndexOf(const std::string& name) const;
  bool Contains(const std::string& name) const { return IndexOf(name) >= 0; }
  bool Keeps(const std::string& name) const { return queryFiltered_ || Contains(name); }

 private:
  std::unordered_map<std::string, int> indices_;
  bool queryFiltered_;
};

// Whether a field source names a domain, the system's own included: every
// name but the ones the server makes up for a column or parameter (RDB$ and
// digits).
bool NamesDomain(const std::string& fieldSource);

}  // namespace quaver
