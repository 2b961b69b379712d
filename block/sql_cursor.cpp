/*
 * Normalises names by dialect before a cursor stores them, as its own name or in TableNames.
 */
#include "block/sql_cursor.h"

#include "block/identifiers.h"

namespace quaver {

void TSQLCursor::SetName(const std::string& name, int32_t dialect) { SetListedName(NormalizeIdent(name, dialect)); }

void TSQLCursor::AddName(const std::string& name, int32_t dialect) {
  if (TableNames.IndexOf(name) < 0) TableNames.Add(NormalizeIdent(name, dialect));
}

}  // namespace quaver
