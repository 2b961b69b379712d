/*
 * Turns a failed ODBC return code into an EODBCError built from the handle's first diagnostic
 * record, or from a fixed text when none can be read.
 */
#include "platform/odbc/odbc_error.h"

#include <sql.h>
#include <sqlext.h>

namespace quaver {
namespace {

// Blocks re-raise recorded errors by class name.
const bool registered = [] {
  RegisterExceptionClass<EODBCError>();
  return true;
}();

// The first diagnostic record: state and message text.
EODBCError DiagnosticError(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN ret) {
  // Five characters and the closing NUL.
  SQLCHAR state[6] = {0};
  SQLINTEGER nativeError = 0;
  SQLCHAR text[SQL_MAX_MESSAGE_LENGTH + 1] = {0};
  SQLSMALLINT length = 0;
  if (handle &&
      SQL_SUCCEEDED(SQLGetDiagRec(handleType, handle, 1, state, &nativeError, text, sizeof text, &length)))
    return EODBCError(reinterpret_cast<const char*>(text), reinterpret_cast<const char*>(state));
  return EODBCError(ret == SQL_INVALID_HANDLE ? "Invalid ODBC handle" : "ODBC call failed without a diagnostic");
}

}  // namespace

short CheckODBC(short ret, short handleType, void* handle) {
  (void)registered;
  // SQL_NO_DATA passes like the success codes, since callers such as a row fetch read it as the
  // end.
  if (SQL_SUCCEEDED(ret) || ret == SQL_NO_DATA) return ret;
  throw DiagnosticError(handleType, handle, ret);
}

}  // namespace quaver
