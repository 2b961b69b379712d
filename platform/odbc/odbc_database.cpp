/*
 * Joins the parameter lines into one ODBC connection string and owns the environment and
 * connection handles opened with it. The connection handle doubles as the connected flag. Queries
 * register themselves here and hold statements on that connection, so closing works from the
 * inside out: the queries' statements, the connection, then the handles. Destruction closes first
 * and then cuts each query's link back.
 */
#include "platform/odbc/odbc_database.h"

#include <sql.h>
#include <sqlext.h>

#include "platform/odbc/odbc_error.h"
#include "platform/odbc/odbc_query.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

bool NeedsBraces(const std::string& text) { return text.find_first_of(";{}") != std::string::npos; }

// A value already in braces, "}}" inside: passed on as written.
bool IsBraced(const std::string& value) {
  if (value.size() < 2 || value.front() != '{' || value.back() != '}') return false;
  for (size_t i = 1; i + 1 < value.size(); ++i)
    if (value[i] == '}' && value[++i] != '}') return false;
  return true;
}

bool IsPasswordName(const std::string& name) { return SameText(name, "PWD") || SameText(name, "PASSWORD"); }

std::string Braced(const std::string& value) {
  return "{" + StringReplace(value, "}", "}}", {.ReplaceAll = true}) + "}";
}

}  // namespace

std::string ODBCConnectionString(const TStringList& params) {
  std::string result;
  bool afterPassword = false;
  for (int i = 0; i < params.Count(); ++i) {
    const std::string& line = params[i];
    const size_t eq = line.find('=');
    const std::string name = Trim(line.substr(0, eq));
    // A blank line, or one with nothing before its "=", adds no item and leaves afterPassword as
    // it was.
    if (name.empty()) continue;
    // What follows a password may be the rest of it, cut at a separator.
    if (NeedsBraces(name) || name.find('=') != std::string::npos)
      throw EODBCError("Invalid ODBC connection parameter name: " + (afterPassword ? "***" : name));
    afterPassword = IsPasswordName(name);
    const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    const std::string trimmed = Trim(value);
    if (!result.empty()) result += ';';
    // A value a;b goes out as {a;b}; one without special characters keeps its outer blanks, while
    // one already braced is trimmed.
    result += name + "=" + (IsBraced(trimmed) ? trimmed : NeedsBraces(value) ? Braced(value) : value);
  }
  return result;
}

TODBCDatabase::~TODBCDatabase() {
  Close();
  // SetDatabase calls back into DetachQuery, which erases from queries_, so the loop walks a copy.
  for (TODBCQuery* query : std::vector<TODBCQuery*>(queries_)) query->SetDatabase(nullptr);
}

void TODBCDatabase::CheckConnected() const {
  if (!Connected()) throw EODBCError("Database not connected");
}

// The connection string stays inside this function: no error text carries it.
void TODBCDatabase::Open() {
  if (Connected()) return;
  const std::string text = ODBCConnectionString(Params);
  SQLHENV env = SQL_NULL_HENV;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
    throw EODBCError("The ODBC driver manager cannot allocate an environment");
  env_ = env;
  try {
    CheckODBC(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
              SQL_HANDLE_ENV, env);
    SQLHDBC dbc = SQL_NULL_HDBC;
    CheckODBC(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_HANDLE_ENV, env);
    // Stored before connecting so that the catch block frees it too; a failure there sets it back
    // to null.
    dbc_ = dbc;
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(LoginTimeout)), 0);
    SQLSMALLINT outLength = 0;
    const SQLRETURN ret = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                           static_cast<SQLSMALLINT>(text.size()), nullptr, 0, &outLength,
                                           SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(ret)) {
      // CheckODBC lets SQL_NO_DATA pass, so the throw after it keeps that result from counting as
      // connected.
      CheckODBC(ret, SQL_HANDLE_DBC, dbc);
      throw EODBCError("ODBC connection failed");
    }
  } catch (...) {
    FreeHandles();
    throw;
  }
}

void TODBCDatabase::AttachQuery(TODBCQuery* query) { queries_.push_back(query); }

void TODBCDatabase::DetachQuery(TODBCQuery* query) { std::erase(queries_, query); }

void TODBCDatabase::Close() {
  // Statements go before SQLDisconnect, which would free them itself and leave the queries holding
  // dead handles.
  for (TODBCQuery* query : std::vector<TODBCQuery*>(queries_)) query->DatabaseClosing();
  if (dbc_) SQLDisconnect(static_cast<SQLHDBC>(dbc_));
  FreeHandles();
}

void TODBCDatabase::FreeHandles() {
  // The connection handle must be freed before its environment; with both null afterwards, a
  // second call does nothing.
  if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
  dbc_ = nullptr;
  env_ = nullptr;
}

}  // namespace quaver
