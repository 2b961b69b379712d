// The fixture exception_messages.sql: exceptions whose messages hold bytes
// above 127, raised by a procedure and a trigger, and those messages as the
// bytes the database keeps; the fixtures of names above ASCII.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace quaver::test {

inline std::string ExceptionMessagesFixture() {
  return (SourceDir() / "tests" / "support" / "fixtures" / "exception_messages.sql").string();
}

// The fixture exception_names.sql: an exception named "ÄRGER", built over
// SET NAMES WIN1252.
inline std::string ExceptionNamesFixture() {
  return (SourceDir() / "tests" / "support" / "fixtures" / "exception_names.sql").string();
}

// The fixture stored_names.sql: an external file, module and entry point
// name above ASCII, built over SET NAMES UTF8.
inline std::string StoredNamesFixture() {
  return (SourceDir() / "tests" / "support" / "fixtures" / "stored_names.sql").string();
}

// The fixture unwritable_names.sql: names above ASCII of which WIN1252
// holds one, built over SET NAMES UTF8, and the error a read of them over
// WIN1252 ends with.
inline std::string UnwritableNamesFixture() {
  return (SourceDir() / "tests" / "support" / "fixtures" / "unwritable_names.sql").string();
}
inline constexpr const char* kUnwritableNamesError =
    "Character set WIN1252 cannot hold the name of exception \"\xD0\x96\xD0\xA3\xD0\x9A\". "
    "Character set WIN1252 cannot hold the name of table or view \"\xD0\x96\". "
    "Character set WIN1252 cannot hold the name of column \"\xD0\x81\".";

// Each exception's name and message, the message cast to bytes.
inline constexpr const char* kExceptionMessages =
    "SELECT TRIM(RDB$EXCEPTION_NAME), CAST(RDB$MESSAGE AS VARCHAR(1021) CHARACTER SET OCTETS) "
    "FROM RDB$EXCEPTIONS ORDER BY 1";

// What kExceptionMessages reads from a database the fixture built over
// SET NAMES WIN1252 or ISO8859_1.
inline constexpr const char* kExceptionMessageRows =
    "E_LOOKS_UTF8|Stra\xC3\x9F" "e\n"
    "E_NEG|Menge \xAB" "negativ\xBB\n"
    "E_PLAIN|it's plain\n"
    "E_SIZE|Gr\xF6\xDF" "e zu hoch: \xA3 5";

}  // namespace quaver::test
