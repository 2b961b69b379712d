#include "platform/fib/client_library.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/stop_watch.h"
#include "platform/os/shutdown_signals.h"
#include "platform/os/utf8_names.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

const char* const kDefaultClientLibrary = "libfbclient.so.2";
// A local name no database can have: its directory part is a device.
const char* const kNoDatabase = "/dev/null/settle.fdb";
// The engine loads its helper library and closes it again as it first
// attaches. The close of a library that goes takes the exit handlers' lock
// and then the fork handlers' one: another thread's fork in between leaves
// a child whose exit() waits for ever. Kept loaded, the engine's close only
// counts down.
const char* const kEngineHelperLibrary = "libib_util.so";
// Exit handlers the client and its engine register as they load, with room.
constexpr int kClientExitHandlers = 64;

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct LibraryCache {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<TFIBClientLibrary>> libraries;
};

// Never destroyed: the libraries stay loaded until the process ends.
LibraryCache& Cache() {
  static auto* cache = new LibraryCache;
  return *cache;
}

// Made as the library loads, as the stop watcher is (see stop_watch.cpp).
[[maybe_unused]] LibraryCache& cacheMade = Cache();

// Whether this process loaded a client library (or began to), and whether
// it is a child forked from one that had (or from such a child). The cache
// is held only once a load began; a fresh child may find it held by a
// thread of the parent that is not there: the child's lock is a new one.
std::atomic<bool> clientLoaded{false};
std::atomic<bool> forkedAway{false};
[[maybe_unused]] const int forkWatch = pthread_atfork(nullptr, nullptr, [] {
  if (clientLoaded) forkedAway = true;
  new (&Cache().lock) std::mutex;
});

// The client's own SIGINT and SIGTERM handler, while in front of the
// counting one (see CountAheadOfClient), wakes a thread of the client's
// that asks whether to shut down and, refused (see OnShutdown), goes back
// to wait. At exit the client frees what that thread waits on, and waits
// for the thread only if it is back: an exit soon after such a signal
// would pull the memory from under it. So the exit waits for a thread that
// was woken to ask, and to be back; with the counting handler in front
// none is woken. The client's handler wakes the thread before the counting
// one counts the signal as handed on: once the thread is known and found
// waiting, every signal counted so far has been asked about.
std::atomic<int> asksUnderWay{0};
std::atomic<pid_t> askingThread{0};
// An exit waits no longer than this: the process ends soon after main
// returns, as with the client alone.
constexpr auto kAskingWaitLimit = std::chrono::seconds(1);
// A woken thread asks at once; one that never does (a signal that came as
// the client installed its handler) is not waited for longer.
constexpr auto kFirstAskWaitLimit = std::chrono::milliseconds(100);

bool IsInClientLibrary(const void* address, const void* clientSymbol) {
  Dl_info handler{}, client{};
  return address && dladdr(address, &handler) && dladdr(clientSymbol, &client) &&
         handler.dli_fbase == client.dli_fbase;
}

// Not running: blocked, stopped, or gone.
bool ThreadWaits(pid_t thread) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(thread));
  std::FILE* stat = std::fopen(path, "re");
  if (!stat) return true;
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  const char* state = std::strrchr(line, ')');
  return !read || !state || state[1] != ' ' || state[2] != 'R';
}

bool ClientThreadBusy(std::chrono::steady_clock::time_point since) {
  if (asksUnderWay.load() > 0) return true;
  const pid_t asker = askingThread.load();
  if (asker != 0) return !ThreadWaits(asker);
  return ShutdownSignalsHandedOn() != 0 && TFIBClientLibrary::IsClientHandler(ShutdownHandlerInFront()) &&
         std::chrono::steady_clock::now() < since + kFirstAskWaitLimit;
}

// A forked child has none of the parent's threads to wait for.
void AwaitClientSignalThread() {
  if (forkedAway) return;
  const auto since = std::chrono::steady_clock::now();
  while (ClientThreadBusy(since) && std::chrono::steady_clock::now() < since + kAskingWaitLimit)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace

std::string TFIBClientLibrary::LibraryFileName(const std::string& name) {
  std::string base = LowerCase(BaseName(name));
  if (name.empty() || base == "fbclient.dll" || base == "gds32.dll" || base == "fbembed.dll")
    return kDefaultClientLibrary;
  return name;
}

TFIBClientLibrary& TFIBClientLibrary::Load(const std::string& name) {
  std::string fileName = LibraryFileName(name);
  LibraryCache& cache = Cache();
  // Whatever its constructors start is there from now on.
  clientLoaded = true;
  std::lock_guard<std::mutex> guard(cache.lock);
  auto found = cache.libraries.find(fileName);
  if (found != cache.libraries.end()) return *found->second;
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    MakeRoomForExitHandlers(kClientExitHandlers);
    PinModule(kEngineHelperLibrary);
  });
  TDynamicLibrary library;
  if (!library.Load(fileName))
    RaiseFIBError(fibeClientLibraryNotFound,
                  "Client library \"" + name + "\" could not be loaded: " + library.LastError());
  std::unique_ptr<TFIBClientLibrary> loaded(new TFIBClientLibrary(std::move(library)));
  loaded->Resolve();
  AwaitSignalThreadAtExit();
  return *cache.libraries.emplace(fileName, std::move(loaded)).first->second;
}

bool ClientLibraryForkedAway() { return forkedAway; }

// Registered after the client's own exit steps, so it runs before them.
void TFIBClientLibrary::AwaitSignalThreadAtExit() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    PinModuleOf(reinterpret_cast<const void*>(&AwaitClientSignalThread));
    std::atexit(AwaitClientSignalThread);
  });
}

void TFIBClientLibrary::ShutdownDefaultLibrary() {
  // Found whoever loaded it (this layer, or another copy of it in a host's
  // library); RTLD_NOLOAD never loads it anew.
  void* handle = dlopen(kDefaultClientLibrary, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return;
  if (auto shutdown = reinterpret_cast<decltype(&::fb_shutdown)>(dlsym(handle, "fb_shutdown")))
    shutdown(0, fb_shutrsn_app_stopped);
  dlclose(handle);
}

TFIBClientLibrary::TFIBClientLibrary(TDynamicLibrary library) : library_(std::move(library)) {}

void TFIBClientLibrary::Resolve() {
#define QUAVER_FIB_RESOLVE_ENTRY(entry)                                                        \
  entry = library_.SymbolAs<decltype(entry)>(#entry);                                         \
  if (!entry)                                                                                 \
    RaiseFIBError(fibeEntryPointNotFound,                                                     \
                  "Entry point \"" #entry "\" not found in client library \"" + FileName() + "\"");
  QUAVER_FIB_REQUIRED_ENTRIES(QUAVER_FIB_RESOLVE_ENTRY)
#undef QUAVER_FIB_RESOLVE_ENTRY
  isc_dsql_batch_execute_immed =
      library_.SymbolAs<TBatchExecuteImmediate>("isc_dsql_batch_execute_immed");
  fb_cancel_operation = library_.SymbolAs<decltype(fb_cancel_operation)>("fb_cancel_operation");
  fb_shutdown_callback_ = library_.SymbolAs<decltype(fb_shutdown_callback_)>("fb_shutdown_callback");
  ListenForShutdown();
}

// From the first call on, the client may shut itself down on SIGINT or
// SIGTERM (in a host that does not hold them) or at exit; it asks first.
void TFIBClientLibrary::ListenForShutdown() {
  if (!fb_shutdown_callback_) return;
  // The client keeps the callback until the process ends.
  PinModuleOf(reinterpret_cast<const void*>(&TFIBClientLibrary::OnShutdown));
  ISC_STATUS_ARRAY status{};
  fb_shutdown_callback_(status, &TFIBClientLibrary::OnShutdown,
                        fb_shut_confirmation | fb_shut_preproviders | fb_shut_postproviders, this);
}

void TFIBClientLibrary::CallBeforeShutdown(void (*hook)()) {
  std::lock_guard<std::mutex> guard(shutdownHooksLock_);
  if (std::find(shutdownHooks_.begin(), shutdownHooks_.end(), hook) != shutdownHooks_.end()) return;
  shutdownHooks_.push_back(hook);
  // Called as late as the process exiting: its module stays until then.
  PinModuleOf(reinterpret_cast<const void*>(hook));
}

int TFIBClientLibrary::OnShutdown(int reason, int mask, void* arg) {
  // The client's answers: go on with the shutdown, or not.
  constexpr int kAgreed = 0;
  constexpr int kRefused = 1;
  auto* self = static_cast<TFIBClientLibrary*>(arg);
  // In a forked child the client would shut down at exit what it copied of
  // the parent's, and wait there on locks the parent's threads held at the
  // fork: refused. The attachments, runs and hooks are the parent's.
  if (forkedAway) return mask == fb_shut_confirmation ? kRefused : kAgreed;
  switch (mask) {
    case fb_shut_confirmation:
      if (reason != fb_shutrsn_signal) return kAgreed;
      AnswerSignalShutdown();
      return kRefused;
    case fb_shut_preproviders:
      // The client now closes every attachment, also one a run under way
      // waits on: the run is stopped, and keeps its objects until it returns.
      TStopWatchRun::StopRunUnderWay();
      self->RunShutdownHooks();
      return kAgreed;
    case fb_shut_postproviders:
      self->shutDown_ = true;
      return kAgreed;
    default:
      return kAgreed;
  }
}

// A signal ends the run under way through its error path (the run may
// have ended on it before the client asks), and the client stays: a signal
// between calls is the host's to act on (its own handler, the next call's
// stop), and a client that shut itself down on one could still be at it as
// the process exits, and take it down.
void TFIBClientLibrary::AnswerSignalShutdown() {
  ++asksUnderWay;
  TStopWatchRun::AnswerStopSignal();
  askingThread = static_cast<pid_t>(syscall(SYS_gettid));
  --asksUnderWay;
}

bool TFIBClientLibrary::IsClientHandler(const void* handler) {
  LibraryCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  for (const auto& [name, library] : cache.libraries)
    if (IsInClientLibrary(handler, reinterpret_cast<const void*>(library->isc_attach_database))) return true;
  return false;
}

void TFIBClientLibrary::RunShutdownHooks() {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> guard(shutdownHooksLock_);
    hooks.swap(shutdownHooks_);
  }
  for (auto hook : hooks) hook();
}

// The attachment fails; the library and the engine have converted the name.
void TFIBClientLibrary::SettleFileNameConversion() {
  std::call_once(fileNamesSettled_, [this] {
    const char dpb[] = {isc_dpb_version1, isc_dpb_utf8_filename, 0};
    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    const TUtf8NamesScope utf8Names;
    isc_attach_database(status, 0, kNoDatabase, &handle, sizeof dpb, dpb);
    if (handle) isc_detach_database(status, &handle);
  });
}

void TFIBClientLibrary::Check(const ISC_STATUS* status) const {
  if (StatusFailed(status)) RaiseStatus(status);
}

std::string TFIBClientLibrary::StatusText(const ISC_STATUS* status) const {
  std::string text;
  char line[1024];
  const ISC_STATUS* cursor = status;
  while (fb_interpret(line, sizeof line, &cursor) > 0) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

void TFIBClientLibrary::RaiseStatus(const ISC_STATUS* status) const {
  int sqlCode = static_cast<int>(isc_sqlcode(status));
  // An error the server maps to no SQLCODE still must not read as success.
  if (sqlCode == 0) sqlCode = -999;
  throw EFIBError(StatusText(status), sqlCode, status[1]);
}

}  // namespace quaver
