#include "platform/fib/stop_watch.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/os/shutdown_signals.h"

namespace quaver {
namespace {

// The watcher's looks so far; a call notes the count as it begins.
std::atomic<uint32_t> looksTaken{0};
// Set while the run under way is stopped from outside.
std::atomic<bool> runStopped{false};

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

// One thread looks for stop signals (held, or counted as a handler took
// them) every 100 ms while a run is under way; it sleeps without waking
// while none is.
class TStopWatcher {
 public:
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
    signalSeenAt_.store(0, std::memory_order_relaxed);
    signalsTaken_ = ShutdownSignalsCounted();
    if (!started_) {
      std::thread([this] { Watch(); }).detach();
      started_ = true;
    }
    wake_.notify_one();
  }

  void EndRun() {
    std::lock_guard<std::mutex> guard(lock_);
    if (--runs_ > 0) return;
    runStopped = false;
    signalSeenAt_.store(0, std::memory_order_relaxed);
    // Signals the run's caller holds reach it again once it returns.
    if (takeSignals_) wake_.notify_one();
  }

  void HoldForFork() { lock_.lock(); }
  void ReleaseInParent() { lock_.unlock(); }
  // The fork's own thread holds the lock; the parent's watching thread,
  // which may have waited on wake_, is not there.
  void RenewInChild() {
    new (&wake_) std::condition_variable;
    started_ = false;
    lock_.unlock();
  }

  const std::atomic<uint32_t>& SignalSeen() const { return signalSeenAt_; }

  bool StopRun() {
    std::lock_guard<std::mutex> guard(lock_);
    if (runs_ == 0) return false;
    runStopped = true;
    CancelCalls(looksTaken);
    return true;
  }

 private:
  static constexpr std::chrono::milliseconds kLookEvery{100};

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
      if (runs_ == 0) {
        wake_.wait(guard);
        continue;
      }
      wake_.wait_for(guard, kLookEvery);
      if (runs_ > 0) Look();
    }
  }

  void Look() {
    const uint32_t look = ++looksTaken & kLookBits;
    const bool pending = ShutdownSignalPending();
    if (!pending)
      signalSeenAt_.store(0, std::memory_order_relaxed);
    else if (!signalPending_)
      signalSeenAt_.store(look, std::memory_order_relaxed);
    signalPending_ = pending;
    // One the host does not hold is taken by a handler: the host cannot
    // stop the run, so it is stopped here.
    if (ShutdownSignalsCounted() != signalsTaken_) runStopped = true;
    CancelCalls(look);
  }

  // In a stopped run every call under way; else the calls that wait on the
  // server since before the signal was seen: begun before that look, and
  // still under way from the look before this one. A call the host makes
  // once the signal is pending, or one that ends at once, is left alone.
  void CancelCalls(uint32_t look) {
    const bool all = runStopped;
    const uint32_t seenAt = signalSeenAt_.load(std::memory_order_relaxed);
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
  std::condition_variable wake_;
  std::vector<TServerCallSlot*> slots_;
  int runs_ = 0;
  // Whether this thread takes the signals for the run under way.
  bool takeSignals_ = false;
  bool started_ = false;
  bool signalPending_ = false;
  // The look that saw a held signal come; 0 while none is pending. Work of
  // the run reads it without the lock (TStopMark).
  std::atomic<uint32_t> signalSeenAt_{0};
  // Signals taken by a handler when the run began.
  uint32_t signalsTaken_ = 0;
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

bool TStopWatchRun::Stopped() { return runStopped; }

TStopMark::TStopMark()
    : begun_(looksTaken.load(std::memory_order_relaxed) & kLookBits),
      runStopped_(&runStopped),
      signalSeenAt_(&Watcher().SignalSeen()) {}

}  // namespace quaver
