// A type written in a script as a database keeps it (RDB$FIELDS), so that
// the script reader gives the comparer the field the live reader gives.
#pragma once

namespace quaver {

class TFldData;

// Completes a plain type read from a script with what a database of that
// dialect stores for it: the system type code, the byte length (text at
// bytesPerCharacter), an exact numeric's storage type and sub-type, a
// blob's sub-type name; REAL is stored as FLOAT. Domains, column types and
// computed columns without a type stay as read.
void StoreWrittenType(TFldData& field, int dialect, int bytesPerCharacter);

}  // namespace quaver
