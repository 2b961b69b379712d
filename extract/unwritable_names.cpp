/*
 * Finds by trial the catalogue names that fail to read in the connection's character set, and
 * builds one sentence for each. The message function walks a fixed list of catalogue columns on a
 * single transaction. For each column the helper first collects candidates from a read as bytes,
 * then selects them one by one, so that a failure points to a single name.
 */
#include "extract/unwritable_names.h"

#include <vector>

#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

struct TNameColumn {
  const char* Kind;
  const char* Table;
  const char* Column;
};

constexpr TNameColumn kNameColumns[] = {
    {"exception", "RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME"},
    {"table or view", "RDB$RELATIONS", "RDB$RELATION_NAME"},
    {"column", "RDB$RELATION_FIELDS", "RDB$FIELD_NAME"},
    {"domain", "RDB$FIELDS", "RDB$FIELD_NAME"},
    {"procedure", "RDB$PROCEDURES", "RDB$PROCEDURE_NAME"},
    {"parameter", "RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_NAME"},
    {"trigger", "RDB$TRIGGERS", "RDB$TRIGGER_NAME"},
    {"generator", "RDB$GENERATORS", "RDB$GENERATOR_NAME"},
    {"index", "RDB$INDICES", "RDB$INDEX_NAME"},
    {"constraint", "RDB$RELATION_CONSTRAINTS", "RDB$CONSTRAINT_NAME"},
    {"function", "RDB$FUNCTIONS", "RDB$FUNCTION_NAME"},
    {"role", "RDB$ROLES", "RDB$ROLE_NAME"},
};

// The column as bytes is never converted: only the names above ASCII can
// fail, and each is read once more in the connection's set on its own.
std::vector<std::string> UnwritableNames(TFIBTransaction& transaction, const TNameColumn& names) {
  const std::string asBytes = std::string("CAST(") + names.Column + " AS VARCHAR(252) CHARACTER SET OCTETS)";
  TFIBQuery all;
  all.SetTransaction(&transaction);
  // DISTINCT lets a column name that several tables share be tried and reported once.
  all.SetSQL("SELECT DISTINCT " + asBytes + " FROM " + names.Table);
  std::vector<std::string> candidates;
  for (all.ExecQuery(); !all.Eof(); all.Next())
    if (!IsAscii(all.Fields(0).AsString())) candidates.push_back(all.Fields(0).AsString());
  all.Close();
  TFIBQuery one;
  one.SetTransaction(&transaction);
  // The condition compares bytes as well, so the column is converted only in the select list, for
  // the one name sought.
  one.SetSQL(std::string("SELECT FIRST 1 ") + names.Column + " FROM " + names.Table + " WHERE " + asBytes + " = :NAME");
  one.Prepare();
  std::vector<std::string> unwritable;
  for (const std::string& name : candidates) {
    one.ParamByName("NAME").SetString(name);
    try {
      one.ExecQuery();
      one.Close();
    } catch (const EFIBError&) {
      // The error can leave the query open; it is closed before the next name runs on it.
      if (one.Open()) one.Close();
      // Trailing blanks go only here, since the lookup above needs the bytes exactly as they were
      // read.
      unwritable.push_back(TrimRight(name));
    }
  }
  return unwritable;
}

}  // namespace

std::string UnwritableNamesMessage(TpFIBDatabase& database, const std::string& charSet) {
  std::string message;
  try {
    TFIBTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    transaction.StartTransaction();
    for (const TNameColumn& names : kNameColumns)
      for (const std::string& name : UnwritableNames(transaction, names))
        message += std::string(message.empty() ? "" : " ") + "Character set " + charSet +
                   " cannot hold the name of " + names.Kind + " \"" + name + "\".";
    transaction.Rollback();
  } catch (const Exception&) {
    // A failure midway also drops the sentences already built, so the caller gets no partial list.
    return "";
  }
  return message;
}

}  // namespace quaver
