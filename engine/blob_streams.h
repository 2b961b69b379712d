// Blob values of the database-access layer moved between the database and
// the 64-bit streams: blob side files, OUTPUT files and extraction scripts.
#pragma once

namespace quaver {

class TFIBBlobStream;
class TFIBXSQLVAR;
class TStream64;
class TMemoryStream64;

// The writable blob stream takes all the stream's bytes and is marked
// modified; a read-only blob stream raises EFIBError.
void LoadFromStream64(TFIBBlobStream& blob, TMemoryStream64& stream);
// Loads the blob and writes its bytes at the target's current position; an
// empty blob writes nothing.
void SaveToStream64(TFIBBlobStream& blob, TStream64& stream);
// Creates a blob holding the stream's bytes in the transaction of the query
// that owns the value, and binds the value to it.
void LoadFromStream64(TFIBXSQLVAR& value, TMemoryStream64& stream);
// Writes the value's blob at the stream's current position, so the caller
// learns its offset and length from the position before and after. NULL
// writes nothing.
void SaveToStream64(const TFIBXSQLVAR& value, TStream64& stream);

}  // namespace quaver
