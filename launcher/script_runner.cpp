/*
 * Runs a script on a database through functions looked up by name in a library. RunScript checks
 * its input, loads the library, binds the functions, connects and runs; RunScriptText is the same
 * path for script text. The callbacks get no context argument, so they pass errors and log lines
 * through ScriptErrorText and scriptLog, which the whole process shares: two runs must not
 * overlap. Callbacks only record a failure, and the code that called the library raises it once
 * the call has returned.
 */
#include "launcher/script_runner.h"

#include <type_traits>

#include "engine/quaver.h"
#include "platform/os/dynamic_library.h"
#include "platform/os/environment.h"
#include "platform/os/paths.h"
#include "platform/os/shutdown_signals.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

// Keeps its value after RunScript ends, so after a silent run it still holds the last statement
// error.
std::string ScriptErrorText;

namespace {

// The exports' types, from the library's own declarations.
using TConnectFunction = decltype(&::Connect);
using TScriptFunction = decltype(&::ExecScriptText);
// Both exports are bound through the one type TScriptFunction, and a lookup by name cannot check a
// signature. If the two declarations ever differ, the build stops here.
static_assert(std::is_same_v<TScriptFunction, decltype(&::ExecScriptFile)>);

const char CR = '\r';
const char IncompatibilityText[] =
    "Probably, there is incompatibility of update version and version of the databease being updated!";

// Where the callbacks echo the run; set only while RunScript runs.
TStringList* scriptLog = nullptr;

// Clears the pointer also when RunScript raises, so no callback can reach a list its caller has
// since destroyed. A copy would clear it too early, hence no copying. The list itself stays the
// caller's.
class ScriptLogGuard {
 public:
  explicit ScriptLogGuard(TStringList* log) { scriptLog = log; }
  ~ScriptLogGuard() { scriptLog = nullptr; }
  ScriptLogGuard(const ScriptLogGuard&) = delete;
  ScriptLogGuard& operator=(const ScriptLogGuard&) = delete;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The script text, or the checked name of its file.
std::string CheckScript(bool IsText, const std::string& Script) {
  // A script of blanks alone counts as empty. The trimmed form is also what the library receives.
  std::string script = Trim(Script);
  if (IsText) {
    if (script.empty()) throw Exception("The script is empty!");
  } else {
    if (script.empty()) throw Exception("The script's file was not specified!");
    if (!FileExists(script)) throw Exception("The " + Quoted(script) + " script file was not found!");
  }
  return script;
}

// The library beside this program first, as the Windows loader looks there
// first; otherwise wherever the system's loader finds it.
void LoadQuaverLibrary(TDynamicLibrary& library) {
  std::string besideProgram = ExtractFilePath(ExecutableFileName()) + QuaverLibraryName;
  if (!library.Load(FileExists(besideProgram) ? besideProgram : QuaverLibraryName))
    throw Exception("It is impossible to download the " + Quoted(QuaverLibraryName) + " library!");
}

TConnectFunction BindConnect(const TDynamicLibrary& library) {
  auto connect = library.SymbolAs<TConnectFunction>("Connect");
  if (!connect)
    throw Exception("The \"Connect\" function was not found in the " + Quoted(QuaverLibraryName) + " library!");
  return connect;
}

TScriptFunction BindScriptFunction(const TDynamicLibrary& library, const std::string& name) {
  auto run = library.SymbolAs<TScriptFunction>(name);
  if (!run)
    throw Exception("The function was not found in the " + Quoted(QuaverLibraryName) + " library! (" + name + ")");
  return run;
}

void ConnectDatabase(TConnectFunction connect, const std::string& params) {
  // Either sign means failure: a result other than 0, or a text left by ConnectErrorCallback. This
  // is why RunScript clears ScriptErrorText first; an old text would make a good connection look
  // failed.
  if (connect(params.c_str(), ConnectErrorCallback) != 0 || !ScriptErrorText.empty())
    throw Exception(std::string("Error of the connection to the database!") + CR + ScriptErrorText);
}

// A stop signal fails the run, naming the statement it cancelled when there
// was one.
void CheckNotStopped() {
  if (!ShutdownSignalPending()) return;
  std::string message = "The script was stopped by a signal!";
  if (!ScriptErrorText.empty()) message += CR + ScriptErrorText;
  throw Exception(message);
}

void RunMode(TScriptFunction run, const std::string& script, uint8_t Mode) {
  // The library's result is not used: the outcome is read from the stop signal and
  // ScriptErrorText. A Mode other than the two known ones returns without running anything.
  if (Mode == rmSilent)
    run(script.c_str(), ScriptErrorCallback, SilentStatementCallback, NeverStopCallback);
  else if (Mode == rmStopOnFailure)
    run(script.c_str(), ScriptErrorCallback, StatementProgressCallback, StopOnFailureCallback);
  else
    return;
  // Checked before the error text, so a statement cancelled by a signal is reported as a stop and
  // not as a script error. It applies in silent mode too.
  CheckNotStopped();
  if (Mode == rmStopOnFailure && !ScriptErrorText.empty())
    throw Exception(std::string("Error of using script!") + CR + ScriptErrorText);
}

// Connect takes no quoting: a ";" or a line break would split a value.
void CheckConnectValue(const std::string& value) {
  if (value.find_first_of(";\r\n") != std::string::npos)
    throw Exception("The connection parameters can not contain \";\" or line breaks!");
}

}  // namespace

void CheckConnectParams(const std::string& ClientLib, const std::string& Database, const std::string& User,
                        const std::string& Password) {
  // Trimming serves only the test; the values go on to BuildConnectParams as given. LcCtype and
  // Role are not tested, so they may be empty.
  if (Trim(ClientLib).empty()) throw Exception("The client's library was not specified!");
  if (Trim(Database).empty()) throw Exception("The database was not specified!");
  if (Trim(User).empty()) throw Exception("The user's name was not specified!");
  if (Trim(Password).empty()) throw Exception("The password was not specified!");
}

std::string BuildConnectParams(const std::string& ClientLib, const std::string& Database, const std::string& User,
                               const std::string& LcCtype, const std::string& Password, const std::string& Role) {
  for (const std::string* value : {&ClientLib, &Database, &User, &LcCtype, &Password, &Role})
    CheckConnectValue(*value);
  // With database "db", user "u", character set "UTF8", password "p" and no role, the text begins:
  // db_name=db; password=p; user_name=u; lc_ctype=UTF8; sql_role_name=; sql_dialect=3.
  return "db_name=" + Database + "; password=" + Password + "; user_name=" + User + "; lc_ctype=" + LcCtype +
         "; sql_role_name=" + Role + "; sql_dialect=3; clientlib=" + Quoted(ClientLib);
}

void RunScript(bool IsText, const std::string& ClientLib, const std::string& Database, const std::string& User,
               const std::string& LcCtype, const std::string& Password, const std::string& Role,
               const std::string& Script, TStringList* Log, uint8_t Mode) {
  CheckConnectParams(ClientLib, Database, User, Password);
  ScriptLogGuard logGuard(Log);
  ScriptErrorText.clear();
  // Script and parameters are checked before the library is loaded, so bad input fails without a
  // connection.
  std::string script = CheckScript(IsText, Script);
  std::string params = BuildConnectParams(ClientLib, Database, User, LcCtype, Password, Role);

  // Must live as long as connect and run are used, since both point into the loaded library.
  TDynamicLibrary library;
  LoadQuaverLibrary(library);
  TConnectFunction connect = BindConnect(library);
  // Bound before connecting, so a library without this export fails before the database is
  // touched.
  TScriptFunction run = BindScriptFunction(library, IsText ? "ExecScriptText" : "ExecScriptFile");
  ConnectDatabase(connect, params);
  // Catches a signal that arrived while connecting, before any statement is handed over.
  CheckNotStopped();
  RunMode(run, script, Mode);
}

void RunScriptText(const std::string& ClientLib, const std::string& Database, const std::string& User,
                   const std::string& LcCtype, const std::string& Password, const std::string& Role,
                   const std::string& Script, TStringList* Log, uint8_t Mode) {
  RunScript(true, ClientLib, Database, User, LcCtype, Password, Role, Script, Log, Mode);
}

int32_t ConnectErrorCallback(const char* Message) {
  // A null message leaves the text empty; then only Connect's result tells of the failure.
  ScriptErrorText = Message ? Message : "";
  return 0;
}

int32_t ScriptErrorCallback(const char* StatementText, const char* ErrorMessage) {
  std::string statement = StatementText ? StatementText : "";
  std::string message = ErrorMessage ? ErrorMessage : "";
  if (scriptLog) {
    scriptLog->Add("------- STATEMENT --------");
    scriptLog->Add(statement);
    scriptLog->Add("-------   ERROR   --------");
    scriptLog->Add(message);
  }
  // Replaces the earlier text, so after several failures the last one remains, while the log keeps
  // them all.
  ScriptErrorText = std::string("-------   ERROR   --------") + CR + message + CR + CR +
                    "------- STATEMENT --------" + CR + statement;
  // The statement is lowered before the search, so this literal must stay in lower case. Pos
  // counts from 1 and answers 0 when nothing is found.
  if (Pos("execute procedure check_versio(", LowerCase(statement)) > 0)
    ScriptErrorText = CR + std::string(IncompatibilityText) + CR + CR + ScriptErrorText;
  return 0;
}

int32_t StatementProgressCallback(const char*, const char* ProgressText) {
  // Tested before logging, so a statement that is skipped leaves no progress text in the log.
  if (ShutdownSignalPending()) return 1;
  if (scriptLog) scriptLog->Add(ProgressText ? ProgressText : "");
  return 0;
}

int32_t SilentStatementCallback(const char*, const char*) { return ShutdownSignalPending() ? 1 : 0; }

int32_t StopOnFailureCallback(const char*, int32_t Succeeded) {
  // Any value other than 1 counts as a failure. The 1 returned here asks the library to stop.
  return Succeeded != 1 || ShutdownSignalPending() ? 1 : 0;
}

// A failed statement does not end a silent run. A stop signal still takes effect, because
// SilentStatementCallback skips the remaining statements and CheckNotStopped raises afterwards.
int32_t NeverStopCallback(const char*, int32_t) { return 0; }

}  // namespace quaver
