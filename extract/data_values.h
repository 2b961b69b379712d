// Value texts and blob copies shared by the data writer and the table
// comparer: numbers exactly, blob references of the side-file format, blob
// bytes copied from the database straight into a side file.
#pragma once

#include <cstdint>
#include <string>

namespace quaver {

class TFIBXSQLVAR;
class TStream64;

// ":h" + offset + "_" + length, capital hexadecimal without leading zeros.
// Eight digits at or above 2^31 get a leading zero: the script engine reads
// eight digits as a signed 32-bit number.
std::string BlobReferenceText(int64_t offset, int64_t length);

// Appends the blob's bytes at the stream's position, one segment at a time.
void AppendBlobSegments(const TFIBXSQLVAR& value, TStream64& stream);

// An integer or exact numeric column's value with every digit and without
// trailing zeros after the point: 12.5, 0.0001, -3.
std::string ExactNumberText(const TFIBXSQLVAR& value);

// A FLOAT or DOUBLE PRECISION value that the server reads back to the same
// bits, by FloatToSQLLiteral.
std::string FloatLiteral(const TFIBXSQLVAR& value);

// A text column's value as a literal of a script whose SET NAMES is
// scriptSet, which stores the same bytes again (StoredTextLiteral);
// trimRight drops trailing blanks and control characters, never a NUL.
std::string TextLiteral(const TFIBXSQLVAR& value, const std::string& scriptSet, bool trimRight);

}  // namespace quaver
