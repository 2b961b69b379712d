/*
 * Loads the library under test and drives it as a host program would. The exports are bound once
 * into a table of function pointers, and the callbacks passed to them append tab-separated lines
 * to one shared log and take their answers from it. A test therefore sets its answers after the
 * fixture has replaced the log and before it runs a script. The other helpers look at the
 * resulting database by two routes, the program's own database classes and isql, so that one can
 * be compared with the other.
 */
#include "tests/library/library_host.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <clocale>
#include <sstream>

#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/os/process.h"
#include "platform/rtl/strings.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

template <class T>
void Bind(void* library, const char* name, T& slot) {
  // dlsym yields an untyped address, so the signature comes from the slot alone: a member of
  // TQuaverExports must match the exported function exactly, as neither compiler nor loader
  // compares them.
  slot = reinterpret_cast<T>(dlsym(library, name));
  if (!slot) throw std::runtime_error(std::string("libquaver.so lacks ") + name);
}

// Building a std::string from a null pointer is undefined, so null gets a visible mark that also
// differs from an empty text.
std::string Text(const char* text) { return text ? text : "(null)"; }

}  // namespace

const TQuaverExports& Quaver() {
  static const TQuaverExports exports = [] {
    UseTestFirebirdRoot();
    const std::string path = (BuildDir() / "libquaver.so").string();
    // The handle is never closed, which keeps the bound pointers valid until the process ends. If
    // a step here throws, the static stays uninitialised and the next call tries again.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) throw std::runtime_error(dlerror());
    TQuaverExports result;
    Bind(library, "Connect", result.Connect);
    Bind(library, "Disconnect", result.Disconnect);
    Bind(library, "ExecScriptFile", result.ExecScriptFile);
    Bind(library, "ExecScriptText", result.ExecScriptText);
    Bind(library, "ExecScriptFile2", result.ExecScriptFile2);
    Bind(library, "ExecScriptText2", result.ExecScriptText2);
    return result;
  }();
  return exports;
}

TCallbackLog& Log() {
  static TCallbackLog log;
  return log;
}

// The tab is part of the match, so the word must be the whole first field.
std::vector<std::string> TCallbackLog::Of(const std::string& word) const {
  std::vector<std::string> result;
  for (const std::string& line : Lines)
    if (line.rfind(word + "\t", 0) == 0) result.push_back(line);
  return result;
}

std::vector<std::string> TCallbackLog::Outline() const {
  std::vector<std::string> result;
  for (const std::string& line : Lines) {
    const size_t first = line.find('\t');
    // A line with a single tab gives npos here and is kept whole; "AFTER\t1\ttext" becomes
    // "AFTER\t1".
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    result.push_back(line.substr(0, second));
  }
  return result;
}

int32_t OnError(const char* statementText, const char* message) {
  Log().Lines.push_back("ERROR\t" + Text(statementText) + "\t" + Text(message));
  // The answer function gets the count before the increment, so the first error after a reset is
  // call 0.
  return Log().ErrorAnswer(Log().ErrorCalls++);
}

int32_t OnBefore(const char* statementText, const char* progressText) {
  // Progress goes ahead of the statement, the reverse of the parameters, so that Outline keeps it.
  Log().Lines.push_back("BEFORE\t" + Text(progressText) + "\t" + Text(statementText));
  return Log().BeforeAnswer;
}

int32_t OnAfter(const char* sourceText, int32_t succeeded) {
  Log().Lines.push_back("AFTER\t" + std::to_string(succeeded) + "\t" + Text(sourceText));
  return Log().AfterAnswer;
}

int32_t OnProgress(const char* message) {
  Log().Lines.push_back("PROGRESS\t" + Text(message));
  return 0;
}

int32_t OnConnectError(const char* message) {
  Log().Lines.push_back("CONNECT-ERROR\t" + Text(message));
  return 0;
}

void RunText(const std::string& script) {
  Quaver().ExecScriptText2(script.c_str(), OnError, OnBefore, OnAfter, OnProgress);
}

void RunFile(const std::string& fileName) {
  Quaver().ExecScriptFile2(fileName.c_str(), OnError, OnBefore, OnAfter, OnProgress);
}

// The parameters must be in place before Open. Transaction is declared after Database and so is
// destroyed first, while the database it points to still exists.
TestConnection::TestConnection(const std::string& databasePath) {
  Database.DBName = databasePath;
  SetTestParams(Database);
  Database.Open();
  Transaction.SetDefaultDatabase(&Database);
}

// No rows and one row with a single empty column both give an empty string.
std::string QueryRows(const std::string& databasePath, const std::string& sql) {
  std::ostringstream rows;
  bool first = true;
  ForEachRow(databasePath, sql, [&](const TFIBQuery& query) {
    if (!first) rows << "\n";
    first = false;
    for (int i = 0; i < query.FieldCount(); ++i) rows << (i ? "|" : "") << query.Fields(i).AsString();
  });
  return rows.str();
}

// A column's own collation wins over that of its domain. Collation ids are unique only within a
// character set, hence the join on both; the left joins keep columns that have no character set.
std::string ColumnCollations(const std::string& databasePath) {
  return QueryRows(databasePath,
                   "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME), TRIM(CS.RDB$CHARACTER_SET_NAME), "
                   "TRIM(C.RDB$COLLATION_NAME) FROM RDB$RELATION_FIELDS RF "
                   "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                   "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                   "LEFT JOIN RDB$COLLATIONS C ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
                   "AND C.RDB$COLLATION_ID = COALESCE(RF.RDB$COLLATION_ID, F.RDB$COLLATION_ID) "
                   "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
}

// Each call overwrites the same isql.sql in dir.
std::string RunIsqlScript(TempDir& dir, const std::string& script) {
  const std::string file = dir.File("isql.sql");
  WriteFile(file, script);
  ProcessOptions options;
  options.CommandLine = IsqlCommand() + " -q -user SYSDBA -i '" + file + "'";
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  const ProcessResult result = RunProcess(options);
  return result.Started ? result.Out : result.ErrorMessage;
}

std::string IsqlRows(TempDir& dir, const std::string& databasePath, const std::string& select,
                     const std::string& names) {
  // SET NAMES has to precede CONNECT, since it applies to connections made after it.
  const std::string out = RunIsqlScript(dir, (names.empty() ? "" : "SET NAMES " + names + ";\n") + "CONNECT '" +
                                                 databasePath + "';\nSET HEADING OFF;\n" + select + ";\n");
  std::string rows;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = Trim(out.substr(at, end - at));
    if (!line.empty()) rows += (rows.empty() ? "" : "\n") + line;
    // When the last line has no newline, end is the size, and this step ends the loop.
    at = end + 1;
  }
  return rows;
}

// The surrounding block must declare S as well as X.
std::string NoteX(int n) {
  return "IF (X IS NULL) THEN S = NULL; ELSE S = X; INSERT INTO LOG VALUES (" + std::to_string(n) + ", :S);\n";
}

std::string ConnectParams(const std::string& databasePath, const std::string& extra) {
  return "db_name=" + databasePath + ";user_name=SYSDBA;lc_ctype=UTF8" + (extra.empty() ? "" : ";" + extra);
}

void SetHostLocale(const std::string& name) {
  // setlocale looks in LOCPATH, so it is set first.
  setenv("LOCPATH", (BuildDir() / "locales").c_str(), 1);
  if (!setlocale(LC_ALL, name.c_str())) throw std::runtime_error("The build has no locale " + name);
}

THostLocale::THostLocale() {
  if (*GetParam()) SetHostLocale(GetParam());
}

THostLocale::~THostLocale() { setlocale(LC_ALL, "C"); }

LibraryTest::LibraryTest() {
  Quaver();
  Log() = TCallbackLog();
  // Each test starts without a connection or a manual mode left by another.
  Quaver().Connect("disconnect=AUTO", nullptr);
  Quaver().Disconnect();
}

// This body runs before the Dir member is destroyed, so the connection is closed while its
// database file is still in place.
LibraryTest::~LibraryTest() { Quaver().Disconnect(); }

}  // namespace quaver::test
