#include "engine/library.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>

#include "engine/hack_class.h"
#include "engine/quaver.h"
#include "engine/reserved_words.h"
#include "engine/script_engine.h"
#include "engine/version_info.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/stop_watch.h"
#include "platform/os/paths.h"
#include "platform/os/thread_stack.h"
#include "platform/rtl/handle_table.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string VLMVersion;

TStringList& ReservedWordList() {
  static TStringList list;
  return list;
}

namespace {
// Made as the library loads, as the stop watcher is (see stop_watch.cpp).
[[maybe_unused]] TStringList& reservedWordsMade = ReservedWordList();
}  // namespace

namespace {

// The exports' gate: the calls let in (each from the first step of its
// export to the last) and, in the top bit, the mark that the process has
// begun to end, set once. A call made after the mark is refused before it
// touches anything the exit may release or destroy: the gate is trivially
// destructible, and the refusal's message a literal.
constexpr uint32_t kProcessEnds = 1u << 31;
std::atomic<uint32_t> callGate{0};
// The calls of this thread let in: a callback's own call, refused, counts
// as well.
thread_local uint32_t callsOfThisThread = 0;

constexpr char kProcessEndsMessage[] = "The library cannot be called while the process ends";

class TCallPass {
 public:
  TCallPass() {
    uint32_t state = callGate.load();
    while ((state & kProcessEnds) == 0)
      if (callGate.compare_exchange_weak(state, state + 1)) {
        ++callsOfThisThread;
        letIn_ = true;
        return;
      }
  }
  ~TCallPass() {
    if (!letIn_) return;
    --callsOfThisThread;
    callGate.fetch_sub(1);
  }
  TCallPass(const TCallPass&) = delete;
  TCallPass& operator=(const TCallPass&) = delete;
  bool LetIn() const { return letIn_; }

 private:
  bool letIn_ = false;
};

uint32_t CallsOfOtherThreads() { return (callGate.load() & ~kProcessEnds) - callsOfThisThread; }

// The exports share the run's objects: a second call while one runs, from
// a callback of the first or from another thread, is refused, and nothing
// else frees them while one runs.
std::atomic<std::thread::id> busyOwner{};

// A child forked from a host that had attached shares the parent's
// attachment but not the engine's threads: whatever it did with the
// connection, closing it at its exit included, would break the parent's.
// A child forked before that (a pre-forking server, a daemon) is a fresh
// host.
std::string BusyMessage() {
  if (ClientLibraryForkedAway()) return "The library cannot be called in a process forked from its host";
  return busyOwner.load() == std::this_thread::get_id()
             ? "The library is busy: it cannot be called from inside its own callback"
             : "The library is busy with a call from another thread";
}

void WatchThreadExit();

class TBusyGuard {
 public:
  TBusyGuard() {
    WatchThreadExit();
    std::thread::id none{};
    entered_ = !ClientLibraryForkedAway() && busyOwner.compare_exchange_strong(none, std::this_thread::get_id());
  }
  ~TBusyGuard() {
    if (entered_) busyOwner.store(std::thread::id{});
  }
  TBusyGuard(const TBusyGuard&) = delete;
  TBusyGuard& operator=(const TBusyGuard&) = delete;
  bool Entered() const { return entered_; }

 private:
  bool entered_ = false;
};

// What a thread of the parent may have been changing as the process forked:
// left as it is, never freed, and made anew.
template <class T>
void MakeAnew(T& object) {
  new (&object) T();
}

bool CallOfAnotherThread() {
  const std::thread::id owner = busyOwner.load();
  return owner != std::thread::id{} && owner != std::this_thread::get_id();
}

struct TRunGlobals {
  // At the process's exit the host's thread may come from a sleep that a
  // signal cut short.
  void Release() noexcept {
    ForgetInterruption();
    Adapter.reset();
    Engine.reset();
    try {
      Database.reset();
    } catch (...) {
      // Nothing is left to report to.
    }
  }

  std::unique_ptr<TpFIBDatabase> Database;
  std::unique_ptr<TpFIBScript> Engine;
  std::unique_ptr<THackClass> Adapter;
  TCallbackSlots Callbacks;
  bool ManualDisconnect = false;
  // The client library Connect last named: the database object goes with
  // Disconnect and a run's end, the name stays for later Connects.
  std::string ClientLib;
  std::string ScriptFileName;
};

// Never destroyed: a call that the exit did not see end goes on with them.
TRunGlobals& Globals = *new TRunGlobals;

// The run's objects go unless a call holds them; once the process has begun
// to end, unless any call let in has yet to return: one the exit's wait did
// not see end goes on with them.
void ReleaseRun() {
  const uint32_t gate = callGate.load();
  if ((gate & kProcessEnds) != 0 && gate != kProcessEnds) return;
  TBusyGuard guard;
  if (guard.Entered()) Globals.Release();
}

// The end of the process closes a connection the host left open; a forked
// child leaves the parent's alone.
struct TReleaseAtExit {
  ~TReleaseAtExit() { ReleaseRun(); }
} releaseAtExit;

// A child forked while another thread's call ran is a fresh host all the
// same: that thread is not in the child, and the run objects it held are
// not the child's to use or free. A call of the forking thread itself (a
// callback that forks) goes on in the child as in the parent.
void ForgetCallOfAnotherThread() {
  callGate.store((callGate.load() & kProcessEnds) | callsOfThisThread);
  if (!CallOfAnotherThread()) return;
  MakeAnew(Globals.Adapter);
  MakeAnew(Globals.Engine);
  MakeAnew(Globals.Database);
  MakeAnew(Globals.ScriptFileName);
  MakeAnew(VLMVersion);
  MakeAnew(ReservedWordList());
  MakeAnew(HandleTable::Instance());
  busyOwner.store(std::thread::id{});
}

[[maybe_unused]] const int forkWatch = pthread_atfork(nullptr, nullptr, ForgetCallOfAnotherThread);

// How long the process's exit waits for a call of another thread to end.
constexpr auto kExitWaitLimit = std::chrono::milliseconds(1500);

// The process begins to end: every call from now on is refused. One of
// another thread let in before is stopped (as by a stop signal), and the
// exit waits for it to return before the objects it uses go.
void AwaitCallAtExit() {
  if ((callGate.fetch_or(kProcessEnds) & kProcessEnds) != 0) return;
  const auto until = std::chrono::steady_clock::now() + kExitWaitLimit;
  while (CallsOfOtherThreads() != 0 && std::chrono::steady_clock::now() < until) {
    TStopWatchRun::StopRunUnderWay();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The exiting thread's own objects go before every other exit step: the
// end of the process's main thread, which is the process's end for most
// hosts, puts the wait in front of them all. Any thread that loads the
// library or calls it has one; another's end changes nothing.
struct TExitWatch {
  ~TExitWatch() {
    if (gettid() == getpid()) std::atexit(AwaitCallAtExit);
  }
};
thread_local TExitWatch exitWatch;

void WatchThreadExit() { (void)&exitWatch; }

// Where the exit does not come from the main thread, the wait comes before
// the objects made as the library was loaded go.
[[maybe_unused]] const bool exitWatched = (WatchThreadExit(), std::atexit(AwaitCallAtExit) == 0);

// Every SIGINT and SIGTERM is counted from the library's load on, before
// any connection, whichever thread takes it (see stop_watch.h).
[[maybe_unused]] const bool countingSignals = (CountShutdownSignals(), true);

// A host that exits (or unloads the library) with the connection open: the
// client library shuts down at exit before this library's globals go, so
// the connection is closed while the client still takes calls. A call under
// way keeps them: the client's shutdown stopped it, and it releases them as
// it returns.
void CloseWithClient() {
  TpFIBDatabase* database = Globals.Database.get();
  if (database && database->Connected()) database->CallBeforeClientShutdown(&ReleaseRun);
}

void PrepareGlobals() {
  TRunGlobals& g = Globals;
  VLMVersion = FormatFileVersion();
  if (!g.Adapter) g.Adapter = std::make_unique<THackClass>(g.Callbacks);
  if (!g.Database) g.Database = std::make_unique<TpFIBDatabase>();
  if (!g.Engine) {
    g.Engine = std::make_unique<TpFIBScript>();
    ReservedWordList().Clear();
    BuildReservedWords(ReservedWordList());
    g.Engine->ReservedWords.Assign(ReservedWordList());
  }
  g.Engine->SetDatabase(g.Database.get());
  g.Adapter->Hook(*g.Engine);
  g.Engine->AbortOnError = false;
  g.Callbacks = TCallbackSlots();
}

void ReleaseGlobals() {
  TRunGlobals& g = Globals;
  g.Adapter.reset();
  g.Engine.reset();
  if (!g.ManualDisconnect) g.Database.reset();
}

// The code Connect and Disconnect answer for a failure.
int32_t FailureCode(const std::exception& e) {
  const auto* fibError = dynamic_cast<const EFIBError*>(&e);
  return fibError ? fibError->SQLCode() : 1;
}

// Trimmed; a value that begins with a double quote loses its first and
// last characters.
std::string UnquoteParam(const std::string& value) {
  std::string result = Trim(value);
  if (!result.empty() && result[0] == '"') result = Trim(result.size() > 1 ? result.substr(1, result.size() - 2) : "");
  return result;
}

void CloseQuietly(TpFIBDatabase& database) {
  try {
    database.Close();
  } catch (const Exception&) {
    // The attachment is released whatever the server answered.
  }
}

// How long Connect waits for a server on the network to answer, unless
// told.
constexpr int kConnectTimeoutSeconds = 60;

// A whole number of seconds from 0, as the connection's parameter block
// holds it; anything else would leave the host waiting for a time it never
// asked for.
int ConnectTimeout(const std::string& text) {
  const std::string digits = Trim(text);
  int32_t seconds = 0;
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(digits, seconds))
    throw Exception("Invalid value of parameter \"connect_timeout\": \"" + text +
                    "\" is not a whole number of seconds from 0");
  return seconds;
}

void ApplyConnectParams(const std::string& params) {
  TRunGlobals& g = Globals;
  TpFIBDatabase& database = *g.Database;
  database.Close();
  database.DBParams.Clear();
  TStringList items;
  items.SetText(Trim(StringReplace(params, ";", "\r\n", {true, false})));
  for (int i = 0; i < items.Count(); ++i) items.SetStrings(i, Trim(items[i]));
  const auto value = [&items](const char* key) { return items.Values(key); };
  database.DBName = UnquoteParam(value("db_name"));
  if (!value("clientlib").empty()) g.ClientLib = UnquoteParam(value("clientlib"));
  if (!g.ClientLib.empty()) database.ClientLib = g.ClientLib;
  database.DBParams.Add("user_name=" + value("user_name"));
  database.DBParams.Add("password=" + value("password"));
  database.DBParams.Add("lc_ctype=" + value("lc_ctype"));
  if (!value("sql_role_name").empty()) database.DBParams.Add("sql_role_name=" + value("sql_role_name"));
  const int timeout = items.IndexOfName("connect_timeout") < 0 ? kConnectTimeoutSeconds
                                                                 : ConnectTimeout(value("connect_timeout"));
  database.DBParams.Add("connect_timeout=" + IntToStr(timeout));
  if (!value("sql_dialect").empty()) database.SQLDialect = StrToIntDef(value("sql_dialect"), 1);
  if (!value("disconnect").empty()) g.ManualDisconnect = UpperCase(value("disconnect")) == "MANUAL";
  database.SetConnected(true);
}

void RunScriptFromText(const std::string& text) {
  TpFIBScript& engine = *Globals.Engine;
  engine.ScriptText.SetText(text);
  engine.KeepConnection = Globals.ManualDisconnect;
  engine.Execute();
}

void RunScriptFromFile() {
  TpFIBScript& engine = *Globals.Engine;
  const std::string& fileName = Globals.ScriptFileName;
  std::string dir;
  if (FileExists(fileName)) dir = Trim(ExcludeTrailingPathDelimiter(ExtractFilePath(fileName)));
  engine.ScriptDirectory = dir.empty() ? GetCurrentDir() : dir;
  engine.KeepConnection = Globals.ManualDisconnect;
  engine.ExecuteFile(fileName);
}

// A failure outside any statement reaches the host as an error without a
// statement text.
void ReportRunFailure(TStatementErrorCallback onError, const char* message) {
  if (!onError) return;
  try {
    onError("", message);
  } catch (...) {
    // The host's own failure is not ours to pass on.
  }
}

// Stack a call keeps for the block parser and the engine, and the stack it
// moves to, on the calling thread, when the host's thread has less left.
constexpr size_t ExportStackReserve = 4 << 20;
constexpr size_t ExportOwnStack = 64 << 20;

// Runs an export's work on a stack that holds it; false when no such stack
// could be had (the work did not run).
bool RunOnEnoughStack(const std::function<void()>& work, std::string& failure) noexcept {
  try {
    RunWithStackReserve(ExportStackReserve, ExportOwnStack, work);
    return true;
  } catch (const std::exception& e) {
    failure = ErrorMessage(e);
  } catch (...) {
    failure = "Unknown failure";
  }
  return false;
}

template <class TRun>
void ExecScript(TStatementErrorCallback onError, TBeforeStatementCallback onBefore, TAfterStatementCallback onAfter,
                TProgressCallback onProgress, TRun run) noexcept {
  TBusyGuard guard;
  if (!guard.Entered()) {
    ReportRunFailure(onError, BusyMessage().c_str());
    return;
  }
  const TStopWatchRun stopWatch;
  try {
    PrepareGlobals();
    TCallbackSlots& slots = Globals.Callbacks;
    slots.StatementErrorProc = onError;
    slots.BeforeStatementProc = onBefore;
    slots.AfterStatementProc = onAfter;
    slots.ProgressProc = onProgress;
    run();
    CloseWithClient();
  } catch (const std::exception& e) {
    ReportRunFailure(onError, ErrorMessage(e).c_str());
  } catch (...) {
    ReportRunFailure(onError, "Unknown failure");
  }
  try {
    ReleaseGlobals();
  } catch (...) {
    ReportRunFailure(onError, "Failure while releasing the run");
  }
}

template <class TRun>
void ExecOnEnoughStack(TStatementErrorCallback onError, TBeforeStatementCallback onBefore,
                       TAfterStatementCallback onAfter, TProgressCallback onProgress, TRun run) noexcept {
  const TCallPass pass;
  if (!pass.LetIn()) {
    ReportRunFailure(onError, kProcessEndsMessage);
    return;
  }
  std::string failure;
  if (!RunOnEnoughStack([&] { ExecScript(onError, onBefore, onAfter, onProgress, run); }, failure))
    ReportRunFailure(onError, failure.c_str());
}

void ExecFile(const char* fileName, TStatementErrorCallback onError, TBeforeStatementCallback onBefore,
              TAfterStatementCallback onAfter, TProgressCallback onProgress) noexcept {
  ExecOnEnoughStack(onError, onBefore, onAfter, onProgress, [fileName] {
    Globals.ScriptFileName = fileName ? fileName : "";
    RunScriptFromFile();
  });
}

void ExecText(const char* text, TStatementErrorCallback onError, TBeforeStatementCallback onBefore,
              TAfterStatementCallback onAfter, TProgressCallback onProgress) noexcept {
  ExecOnEnoughStack(onError, onBefore, onAfter, onProgress, [text] { RunScriptFromText(text ? text : ""); });
}

void ReportConnectFailure(TConnectErrorCallback onError, const char* message) {
  if (!onError) return;
  try {
    onError(message);
  } catch (...) {
    // The host's own failure is not ours to pass on.
  }
}

int32_t ConnectNow(const char* params, TConnectErrorCallback onError) noexcept {
  TBusyGuard guard;
  try {
    if (!guard.Entered()) throw Exception(BusyMessage());
    const TStopWatchRun stopWatch(false);
    // The connection is replaced anyway: one the server has ended must not
    // stop the run objects from being prepared.
    if (Globals.Database) CloseQuietly(*Globals.Database);
    PrepareGlobals();
    Globals.Callbacks.ConnectErrorProc = onError;
    ApplyConnectParams(params ? params : "");
    CloseWithClient();
    return 0;
  } catch (const std::exception& e) {
    ReportConnectFailure(onError, ErrorMessage(e).c_str());
    return FailureCode(e);
  } catch (...) {
    return 1;
  }
}

int32_t DisconnectNow() noexcept {
  TBusyGuard guard;
  if (!guard.Entered()) return 1;
  const TStopWatchRun stopWatch(false);
  try {
    if (Globals.Engine) Globals.Engine->SetDatabase(nullptr);
    if (!Globals.Database) return -1;
    Globals.Database->Close();
    Globals.Database.reset();
    return 0;
  } catch (const std::exception& e) {
    return FailureCode(e);
  } catch (...) {
    return 1;
  }
}

}  // namespace
}  // namespace quaver

using namespace quaver;

extern "C" {

__attribute__((visibility("default"))) int32_t Connect(const char* params, TConnectErrorCallback onError) {
  const TCallPass pass;
  if (!pass.LetIn()) {
    ReportConnectFailure(onError, kProcessEndsMessage);
    return 1;
  }
  int32_t result = 1;
  std::string failure;
  if (!RunOnEnoughStack([&] { result = ConnectNow(params, onError); }, failure))
    ReportConnectFailure(onError, failure.c_str());
  return result;
}

__attribute__((visibility("default"))) int32_t Disconnect(void) {
  const TCallPass pass;
  if (!pass.LetIn()) return 1;
  int32_t result = 1;
  std::string failure;
  RunOnEnoughStack([&] { result = DisconnectNow(); }, failure);
  return result;
}

__attribute__((visibility("default"))) void ExecScriptFile(const char* fileName, TStatementErrorCallback onError,
                                                           TBeforeStatementCallback onBefore,
                                                           TAfterStatementCallback onAfter) {
  ExecFile(fileName, onError, onBefore, onAfter, nullptr);
}

__attribute__((visibility("default"))) void ExecScriptText(const char* text, TStatementErrorCallback onError,
                                                           TBeforeStatementCallback onBefore,
                                                           TAfterStatementCallback onAfter) {
  ExecText(text, onError, onBefore, onAfter, nullptr);
}

__attribute__((visibility("default"))) void ExecScriptFile2(const char* fileName, TStatementErrorCallback onError,
                                                            TBeforeStatementCallback onBefore,
                                                            TAfterStatementCallback onAfter,
                                                            TProgressCallback onProgress) {
  ExecFile(fileName, onError, onBefore, onAfter, onProgress);
}

__attribute__((visibility("default"))) void ExecScriptText2(const char* text, TStatementErrorCallback onError,
                                                            TBeforeStatementCallback onBefore,
                                                            TAfterStatementCallback onAfter,
                                                            TProgressCallback onProgress) {
  ExecText(text, onError, onBefore, onAfter, onProgress);
}

}  // extern "C"
