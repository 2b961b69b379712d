#include "platform/os/shutdown_signals.h"

#include <dirent.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/os/stop_state.h"

namespace quaver {
namespace {

constexpr int kShutdownSignals[] = {SIGINT, SIGTERM};
struct sigaction previousActions[2];
std::atomic<uint32_t> signalsCounted{0};
std::atomic<uint32_t> signalsHandedOn{0};
std::atomic<void*> handlerInFront{nullptr};
// Per signal: the counting handler was put back in front of the client
// library's, which it no longer calls.
std::atomic<bool> aheadOfClient[2];

static_assert(std::atomic<uint32_t>::is_always_lock_free, "counted inside a signal handler");

void CountAndPassOn(int number, siginfo_t* info, void* context);
void PassOn(int number, siginfo_t* info, void* context);

// Whether the counting handler is the one installed: the client library
// installs its own in front of it as it first attaches, and calls it in
// its turn.
bool CountingInFront(int number) {
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == CountAndPassOn;
}

// Counts, as a stop that came too, then does what was to be done without it.
// The count comes first: from the moment the signal left the pending set,
// only the count tells the run of it. The interrupted code keeps its errno.
void CountAndPassOn(int number, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  CountSignalTaken();
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  if (current.sa_sigaction != CountAndPassOn) {
    handlerInFront.store(reinterpret_cast<void*>(current.sa_sigaction));
    signalsHandedOn.fetch_add(1);
  }
  PassOn(number, info, context);
  errno = savedErrno;
}

// What was to be done without the counting handler.
void PassOn(int number, siginfo_t* info, void* context) {
  const struct sigaction& previous = previousActions[number == SIGINT ? 0 : 1];
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(number, info, context);
  } else if (previous.sa_handler == SIG_DFL) {
    // Delivered again once this handler returns: the process ends by it,
    // unless the client library has taken the process's place.
    if (!CountingInFront(number) || aheadOfClient[number == SIGINT ? 0 : 1]) return;
    signal(number, SIG_DFL);
    raise(number);
  } else if (previous.sa_handler != SIG_IGN) {
    previous.sa_handler(number);
  }
}

// The host ignores it: it is no stop. Held, it waits in the pending set
// all the same until it is dropped.
bool Ignored(int number) {
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

// The stop signals the host does not ignore.
sigset_t StopSignalSet() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int number : kShutdownSignals)
    if (!Ignored(number)) sigaddset(&signals, number);
  return signals;
}

sigset_t ShutdownSignalSet() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int number : kShutdownSignals) sigaddset(&signals, number);
  return signals;
}

}  // namespace

void HoldShutdownSignals() {
  const sigset_t signals = ShutdownSignalSet();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void ReleaseShutdownSignals() {
  const sigset_t signals = ShutdownSignalSet();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

TShutdownSignalsHold::TShutdownSignalsHold() {
  const sigset_t signals = ShutdownSignalSet();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  sigemptyset(&added_);
  heldBefore_ = false;
  for (const int number : kShutdownSignals) {
    if (sigismember(&previous, number) == 1)
      heldBefore_ = true;
    else
      sigaddset(&added_, number);
  }
}

// Only what it added: the thread's other signals are the host's.
TShutdownSignalsHold::~TShutdownSignalsHold() { pthread_sigmask(SIG_UNBLOCK, &added_, nullptr); }

// The disposition is read only once one waits.
bool ShutdownSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  for (const int number : kShutdownSignals)
    if (sigismember(&pending, number) == 1 && !Ignored(number)) return true;
  return false;
}

namespace {

// A signal mask of a /proc status file ("SigBlk:", "ShdPnd:"); 0 when the
// file or the line is not there.
unsigned long long StatusMask(const char* path, const char* field) {
  std::FILE* status = std::fopen(path, "re");
  if (!status) return 0;
  unsigned long long mask = 0;
  char line[256];
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0) {
      std::sscanf(line + length, "%llx", &mask);
      break;
    }
  std::fclose(status);
  return mask;
}

unsigned long long ShutdownBits() {
  unsigned long long bits = 0;
  for (const int number : kShutdownSignals)
    if (!Ignored(number)) bits |= 1ull << (number - 1);
  return bits;
}

}  // namespace

bool ShutdownSignalPendingFor(pid_t thread) {
  // The thread's own pending set, as the kernel shows it.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/status", static_cast<int>(thread));
  return (StatusMask(path, "SigPnd:") & ShutdownBits()) != 0;
}

namespace {

bool ShutdownSignalOnItsWay() {
  const unsigned long long waiting = StatusMask("/proc/self/status", "ShdPnd:") & ShutdownBits();
  if (waiting == 0) return false;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return false;
  bool through = false;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/status", task->d_name);
    if ((waiting & ~StatusMask(path, "SigBlk:")) != 0) {
      through = true;
      break;
    }
  }
  closedir(tasks);
  return through;
}

}  // namespace

// A handler's thread takes the signal out of the pending set before the
// handler counts it: one seen pending, then gone from the shared set, may
// be in that gap. So it is held only if still pending after the look at
// every thread.
bool ShutdownSignalHeld() {
  return ShutdownSignalPending() && !ShutdownSignalOnItsWay() && ShutdownSignalPending();
}

bool TakePendingShutdownSignal() {
  const sigset_t signals = StopSignalSet();
  const timespec now{0, 0};
  return sigtimedwait(&signals, nullptr, &now) > 0;
}

// A signal the host ignores stays ignored, for it and the programs it
// starts.
void CountShutdownSignals() {
  static std::once_flag counting;
  std::call_once(counting, [] {
    for (int i = 0; i < 2; ++i) {
      if (Ignored(kShutdownSignals[i])) continue;
      struct sigaction action {};
      action.sa_sigaction = CountAndPassOn;
      action.sa_flags = SA_SIGINFO | SA_RESTART;
      sigemptyset(&action.sa_mask);
      // Known before the handler can run.
      sigaction(kShutdownSignals[i], nullptr, &previousActions[i]);
      sigaction(kShutdownSignals[i], &action, nullptr);
    }
  });
}

uint32_t CountingInstalled() {
  uint32_t installed = 0;
  for (int i = 0; i < 2; ++i)
    if (CountingInFront(kShutdownSignals[i])) installed |= 1u << i;
  return installed;
}

void CountAheadOfClient(uint32_t installedBefore, bool (*isClients)(const void* handler)) {
  for (int i = 0; i < 2; ++i) {
    if ((installedBefore & (1u << i)) == 0) continue;
    struct sigaction current {};
    sigaction(kShutdownSignals[i], nullptr, &current);
    if (current.sa_sigaction == CountAndPassOn || !isClients(reinterpret_cast<const void*>(current.sa_sigaction)))
      continue;
    aheadOfClient[i] = true;
    struct sigaction action = current;
    action.sa_sigaction = CountAndPassOn;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(kShutdownSignals[i], &action, nullptr);
  }
}

void CountSignalTaken() {
  signalsCounted.fetch_add(1, std::memory_order_relaxed);
  CountStopCame();
}

uint32_t ShutdownSignalsCounted() { return signalsCounted.load(std::memory_order_relaxed); }

uint32_t ShutdownSignalsHandedOn() { return signalsHandedOn.load(); }

void* ShutdownHandlerInFront() { return handlerInFront.load(); }

}  // namespace quaver
