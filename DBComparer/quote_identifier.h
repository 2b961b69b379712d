// The structure model's one quoting rule for names in generated statements.
#pragma once

#include <string>

#include "DBComparer/dbc_types.h"

namespace quaver {

// InterBase/Firebird dialect 3: the name in double quotes (inner ones
// doubled) when IBIdentifierNeedsQuotes says so for the version, or for
// Firebird 3 when the statements go to a Firebird 3 database; otherwise
// unchanged.
std::string DbcQuoteIdentifier(const std::string& name, TDatabaseType databaseType,
                               TIBSQLServerVersionType serverVersion, int dialect, bool firebird3Target = false);

}  // namespace quaver
