/*
 * Decides whether a name goes into a generated statement bare or in double quotes.
 */
#include "DBComparer/quote_identifier.h"

#include "DBComparer/ib_keywords.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string DbcQuoteIdentifier(const std::string& name, TDatabaseType databaseType,
                               TIBSQLServerVersionType serverVersion, int dialect, bool firebird3Target) {
  // Below dialect 3 double quotes enclose string literals, so a quoted name would be read as text.
  if (databaseType != dbInterBase || dialect != 3) return name;
  if (IBIdentifierNeedsQuotes(name, serverVersion) ||
      (firebird3Target && IBIdentifierNeedsQuotes(name, st_FireBird_3x)))
    return AnsiQuotedStr(name, '"');
  return name;
}

}  // namespace quaver
