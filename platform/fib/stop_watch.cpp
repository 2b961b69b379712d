#include "platform/fib/stop_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/os/shutdown_signals.h"
#include "platform/os/stop_state.h"

namespace quaver {
namespace {

// The watcher's looks so far; a call notes the count as it begins.
std::atomic<uint32_t> looksTaken{0};

// The marks the watcher sets on a call in its slot, and what is left for the
// count of looks when the call began.
constexpr uint64_t kCancelling = uint64_t{1} << 63;
constexpr uint64_t kCancelled = uint64_t{1} << 62;
constexpr uint64_t kMarks = kCancelling | kCancelled;
constexpr uint32_t kLookBits = 0x3fffffff;

isc_db_handle HandleOf(uint64_t call) { return static_cast<isc_db_handle>(call); }

// The embedded engine retries a shared file's fstat for as long as errno
// says EINTR, also when the fstat succeeded: an interruption the thread saw
// before it entered the engine would keep it there for ever.
void ForgetInterruption() { errno = 0; }

void CancelOperation(TFIBClientLibrary& library, isc_db_handle handle, unsigned short option) {
  if (!library.fb_cancel_operation || library.ShutDown()) return;
  ForgetInterruption();
  ISC_STATUS_ARRAY status{};
  library.fb_cancel_operation(status, &handle, option);
}

}  // namespace

// One thread waits for stop signals while a run is under way: a held one
// wakes it as it comes, one a handler takes interrupts its wait when it
// takes it there; it looks every 100 ms besides. It sleeps without waking
// while no run is under way.
class TStopWatcher {
 public:
  TStopWatcher() { OpenWakers(); }

  void Add(TServerCallSlot* slot) {
    std::lock_guard<std::mutex> guard(lock_);
    slots_.push_back(slot);
  }

  void Remove(TServerCallSlot* slot) {
    std::lock_guard<std::mutex> guard(lock_);
    std::erase(slots_, slot);
  }

  void BeginRun(bool takeSignals) {
    std::lock_guard<std::mutex> guard(lock_);
    if (runs_++ > 0) return;
    takeSignals_ = takeSignals;
    // A signal that came before the run is the host's to act on: it goes on.
    signalPending_ = ShutdownSignalPending();
    signalSeenAt_ = 0;
    signalsTaken_ = ShutdownSignalsCounted();
    if (!started_) {
      std::thread([this] { Watch(); }).detach();
      started_ = true;
    }
    Wake();
  }

  void EndRun() {
    std::lock_guard<std::mutex> guard(lock_);
    if (--runs_ > 0) return;
    // The signals a handler took meanwhile were this run's to end on.
    if (ShutdownSignalsCounted() != signalsTaken_) signalsAnswered_ = ShutdownSignalsCounted();
    SetRunStopped(false);
    signalSeenAt_ = 0;
    // Signals the run's caller holds reach it again once it returns.
    if (takeSignals_) Wake();
  }

  void HoldForFork() { lock_.lock(); }
  void ReleaseInParent() { lock_.unlock(); }
  // The fork's own thread holds the lock; the parent's watching thread is
  // not there, and the parent's wakers are its own.
  void RenewInChild() {
    close(wakeFd_);
    close(signalFd_);
    OpenWakers();
    started_ = false;
    lock_.unlock();
  }

  // A held signal the run's own thread found pending: counted unless the
  // watcher counted it, or it came before the run.
  void SeeSignal() {
    std::lock_guard<std::mutex> guard(lock_);
    if (runs_ == 0 || takeSignals_ || !ShutdownSignalPending()) return;
    // What the watcher's next look would have seen.
    SignalCame((looksTaken.load(std::memory_order_relaxed) + 1) & kLookBits);
  }

  bool StopRun() {
    std::lock_guard<std::mutex> guard(lock_);
    return StopRunLocked();
  }

  // A run under way is stopped; a run that has ended already may have ended
  // on the signals counted so far.
  bool AnswerSignal() {
    std::lock_guard<std::mutex> guard(lock_);
    const uint32_t counted = ShutdownSignalsCounted();
    return StopRunLocked() || (counted != 0 && counted == signalsAnswered_);
  }

 private:
  static constexpr std::chrono::milliseconds kLookEvery{100};

  bool StopRunLocked() {
    if (runs_ == 0) return false;
    SetRunStopped(true);
    CancelCalls(looksTaken);
    return true;
  }

  [[noreturn]] void Watch() {
    // The signals are for the host and the client library to take; only
    // while a run's caller holds them for a host that does not, this thread
    // takes them in its place (see TStopWatchRun).
    HoldShutdownSignals();
    bool taking = false;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      if (taking != (runs_ > 0 && takeSignals_)) {
        taking = !taking;
        taking ? ReleaseShutdownSignals() : HoldShutdownSignals();
      }
      const bool watching = runs_ > 0;
      // A held signal stays pending once seen, until the host takes it.
      const bool awaitSignal = watching && !signalPending_;
      guard.unlock();
      Await(watching ? static_cast<int>(kLookEvery.count()) : -1, awaitSignal);
      guard.lock();
      if (runs_ > 0) Look();
    }
  }

  // Until woken, a held signal comes, a handler runs here or the time
  // passes (-1: no time).
  void Await(int ms, bool awaitSignal) {
    pollfd waiting[] = {{wakeFd_, POLLIN, 0}, {signalFd_, POLLIN, 0}};
    if (poll(waiting, awaitSignal ? 2 : 1, ms) > 0 && (waiting[0].revents & POLLIN) != 0) {
      eventfd_t wakes;
      eventfd_read(wakeFd_, &wakes);
    }
  }

  void Wake() { eventfd_write(wakeFd_, 1); }

  // The signal descriptor only tells that one is pending; it never takes it.
  void OpenWakers() {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    signalFd_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
  }

  void Look() {
    const uint32_t look = ++looksTaken & kLookBits;
    if (ShutdownSignalPending()) {
      SignalCame(look);
    } else {
      signalPending_ = false;
      signalSeenAt_ = 0;
    }
    // One the host does not hold is taken by a handler: the host cannot
    // stop the run, so it is stopped here.
    if (ShutdownSignalsCounted() != signalsTaken_) SetRunStopped(true);
    CancelCalls(look);
  }

  // A held signal pending since the look given; the stop counts once.
  void SignalCame(uint32_t look) {
    if (signalPending_) return;
    signalPending_ = true;
    signalSeenAt_ = look;
    CountStopCame();
  }

  // In a stopped run every call under way; else the calls that wait on the
  // server since before the signal was seen: begun before that look, and
  // still under way from the look before this one. A call the host makes
  // once the signal is pending, or one that ends at once, is left alone.
  void CancelCalls(uint32_t look) {
    const bool all = RunStopped();
    const uint32_t seenAt = signalSeenAt_;
    if (!all && seenAt == 0) return;
    for (TServerCallSlot* slot : slots_) {
      const uint64_t call = slot->call_.load(std::memory_order_acquire);
      if (call == 0 || (call & kMarks) != 0) continue;
      const uint32_t began = static_cast<uint32_t>(call >> 32);
      if (all || (began < seenAt && began + 1 < look)) Cancel(*slot, call);
    }
  }

  // A cancel sent before the call reaches the server waits there for it.
  // The call cannot end unseen while its cancel is under way.
  static void Cancel(TServerCallSlot& slot, uint64_t call) {
    if (!slot.call_.compare_exchange_strong(call, call | kCancelling, std::memory_order_acq_rel)) return;
    CancelOperation(*slot.library_.load(std::memory_order_relaxed), HandleOf(call), fb_cancel_raise);
    slot.call_.store(call | kCancelled, std::memory_order_release);
  }

  std::mutex lock_;
  // Wakes the watching thread (an eventfd); tells of a held signal pending.
  int wakeFd_ = -1;
  int signalFd_ = -1;
  std::vector<TServerCallSlot*> slots_;
  int runs_ = 0;
  // Whether this thread takes the signals for the run under way.
  bool takeSignals_ = false;
  bool started_ = false;
  bool signalPending_ = false;
  // The look that saw a held signal come; 0 while none is pending.
  uint32_t signalSeenAt_ = 0;
  // Signals taken by a handler when the run began.
  uint32_t signalsTaken_ = 0;
  // Signals taken by a handler when the last run that saw one ended.
  uint32_t signalsAnswered_ = 0;
};

namespace {

TStopWatcher& Watcher();

// A fork copies the watcher whole (no other thread in the middle of
// changing it); the child has no watching thread until its first run.
void HoldWatcherForFork() { Watcher().HoldForFork(); }
void ReleaseWatcherInParent() { Watcher().ReleaseInParent(); }
void RenewWatcherInChild() { Watcher().RenewInChild(); }

// Never destroyed: its thread outlives every static object.
TStopWatcher& Watcher() {
  static auto* watcher = [] {
    auto* made = new TStopWatcher;
    pthread_atfork(HoldWatcherForFork, ReleaseWatcherInParent, RenewWatcherInChild);
    return made;
  }();
  return *watcher;
}

}  // namespace

// A host that holds no signal has them taken by a handler, which counts them.
void SeeHeldStop() {
  if (WorkIsCurrent()) CountHeldStop();
}

void CountHeldStop() {
  if (ShutdownSignalPending()) Watcher().SeeSignal();
}

bool CurrentWorkStopsHere() {
  SeeHeldStop();
  return CurrentWorkStopCame();
}

void RaiseIfCurrentWorkStops(const TFIBClientLibrary& library) {
  if (!CurrentWorkStopsHere()) return;
  const ISC_STATUS cancelled[] = {isc_arg_gds, isc_cancelled, isc_arg_end};
  library.Check(cancelled);
}

TServerCallSlot::TServerCallSlot() { Watcher().Add(this); }

TServerCallSlot::~TServerCallSlot() { Watcher().Remove(this); }

// Its cancel may have come too late for it: then it would stop the next call.
void TServerCallSlot::EndCancelledCall(uint64_t call) {
  uint64_t current;
  while (((current = call_.load(std::memory_order_acquire)) & kCancelling) != 0) std::this_thread::yield();
  if ((current & ~kMarks) != call) return;
  call_.store(0, std::memory_order_release);
  TFIBClientLibrary& library = *library_.load(std::memory_order_relaxed);
  CancelOperation(library, HandleOf(call), fb_cancel_disable);
  CancelOperation(library, HandleOf(call), fb_cancel_enable);
}

TServerCallStopWatch::TServerCallStopWatch(TpFIBDatabase& database) : slot_(database.CallSlot()) {
  RaiseIfCurrentWorkStops(database.Library());
  slot_.library_.store(&database.Library(), std::memory_order_relaxed);
  const uint64_t began = looksTaken.load(std::memory_order_relaxed) & kLookBits;
  call_ = began << 32 | *database.Handle();
  slot_.call_.store(call_, std::memory_order_release);
}

TServerCallStopWatch::~TServerCallStopWatch() {
  uint64_t call = call_;
  if (!slot_.call_.compare_exchange_strong(call, 0, std::memory_order_acq_rel)) slot_.EndCancelledCall(call_);
}

// A host that leaves the signals to handlers would take them on the thread
// of the call too, inside the engine: the call's thread holds them, and the
// watcher takes them meanwhile.
TStopWatchRun::TStopWatchRun() {
  ForgetInterruption();
  Watcher().BeginRun(!hold_.HeldBefore());
}

TStopWatchRun::~TStopWatchRun() { Watcher().EndRun(); }

bool TStopWatchRun::StopRunUnderWay() { return Watcher().StopRun(); }

bool TStopWatchRun::AnswerStopSignal() { return Watcher().AnswerSignal(); }

bool TStopWatchRun::Stopped() { return RunStopped(); }

}  // namespace quaver
