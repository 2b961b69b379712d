// The fixture exception_messages.sql: exceptions whose messages hold bytes
// above 127, raised by a procedure and a trigger, and those messages as the
// bytes the database keeps; the fixtures exception_names.sql and
// stored_names.sql.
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
