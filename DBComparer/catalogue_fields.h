// Reading the columns of a catalogue query's current row: names trimmed,
// NULL numbers as 0, stored source texts with the line ends they have, text
// in the form the structure model holds it.
#pragma once

#include <initializer_list>
#include <string>

#include "DBComparer/dbc_engine.h"
#include "platform/rtl/strings.h"

namespace quaver {

inline TField& FieldOf(TDBCQuery& query, const std::string& name) { return *query.FieldByName(name); }
inline std::string TrimmedField(TDBCQuery& query, const std::string& name) { return Trim(query.FieldText(name)); }
inline std::string RawField(TDBCQuery& query, const std::string& name) { return query.FieldText(name); }
inline bool FieldIsNull(TDBCQuery& query, const std::string& name) { return FieldOf(query, name).IsNull(); }
inline int FieldInt(TDBCQuery& query, const std::string& name) {
  TField& field = FieldOf(query, name);
  return field.IsNull() ? 0 : field.AsInteger();
}

// A query text: the non-empty lines joined by CR LF.
std::string QueryLines(std::initializer_list<std::string> lines);

// A stored check source without a leading CONSTRAINT and its word CHECK;
// what stands between the word and the condition stays, so that the check
// is written back as it was stored.
std::string CheckCondition(const std::string& source);
// The CHECK keyword of such a source as it is written there.
std::string CheckWord(const std::string& source);

}  // namespace quaver
