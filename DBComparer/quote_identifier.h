// The structure model's one quoting rule for names in generated statements.
#pragma once

#include <string>

#include "DBComparer/dbc_types.h"

namespace quaver {

// InterBase/Firebird dialect 3: the name in double quotes (inner ones
// doubled) when IBIdentifierNeedsQuotes says so; otherwise unchanged.
std::string DbcQuoteIdentifier(const std::string& name, TDatabaseType databaseType,
                               TIBSQLServerVersionType serverVersion, int dialect);

}  // namespace quaver
