#include "DBComparer/quote_identifier.h"

#include "DBComparer/ib_keywords.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string DbcQuoteIdentifier(const std::string& name, TDatabaseType databaseType,
                               TIBSQLServerVersionType serverVersion, int dialect) {
  if (databaseType == dbInterBase && dialect == 3 && IBIdentifierNeedsQuotes(name, serverVersion))
    return AnsiQuotedStr(name, '"');
  return name;
}

}  // namespace quaver
