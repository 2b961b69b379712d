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

// Cancels sent so far: a call that ends as its cancel is sent waits on it
// (the count outlives every slot).
std::atomic<uint32_t> cancelsSent{0};

// The marks the watcher sets on a call in its slot, and what is left for the
// count of looks when the call began.
constexpr uint64_t kCancelling = uint64_t{1} << 63;
constexpr uint64_t kCancelled = uint64_t{1} << 62;
constexpr uint64_t kMarks = kCancelling | kCancelled;
constexpr uint32_t kLookBits = 0x3fffffff;

isc_db_handle HandleOf(uint64_t call) { return static_cast<isc_db_handle>(call); }

void CancelOperation(TFIBClientLibrary& library, isc_db_handle handle, unsigned short option) {
  if (!library.fb_cancel_operation || library.ShutDown()) return;
  ForgetInterruption();
  ISC_STATUS_ARRAY status{};
  library.fb_cancel_operation(status, &handle, option);
}

// Calls marked for a cancel, each with what its slot held then.
using TCancels = std::vector<std::pair<TServerCallSlot*, uint64_t>>;

}  // namespace

void ForgetInterruption() { errno = 0; }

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

  void BeginRun(bool takeSignals, bool answersSignals) {
    std::lock_guard<std::mutex> guard(lock_);
    if (runs_++ > 0) return;
    takeSignals_ = takeSignals;
    runThread_ = gettid();
    runOwner_ = pthread_self();
    ownSignalCounted_ = false;
    // A signal that came before the run is the host's to act on: it goes on.
    SetSignalPending(ShutdownSignalPending());
    signalSeenAt_ = 0;
    const uint32_t counted = ShutdownSignalsCounted();
    // One a handler took since the last run that ended on one (during a
    // Connect, between calls) no run has answered: this one ends on it.
    if (answersSignals && counted != signalsAnswered_) {
      SetRunStopped(true);
      signalsAnswered_ = counted;
    }
    signalsTaken_.store(counted, std::memory_order_relaxed);
    answersSignals_ = answersSignals;
    if (!started_) {
      std::thread([this] { Watch(); }).detach();
      started_ = true;
    }
    Wake();
  }

  void EndRun() {
    std::lock_guard<std::mutex> guard(lock_);
    if (--runs_ > 0) return;
    // The signals a handler took meanwhile were this run's to end on, or,
    // for a run that answers none, the next one's.
    const uint32_t counted = ShutdownSignalsCounted();
    if (answersSignals_ && counted != signalsTaken_.load(std::memory_order_relaxed)) signalsAnswered_ = counted;
    signalsTaken_.store(kNoRun, std::memory_order_relaxed);
    SetRunStopped(false);
    signalSeenAt_ = 0;
    // Signals the run's caller holds reach it again once it returns.
    if (takeSignals_) Wake();
  }

  void HoldForFork() { lock_.lock(); }
  void ReleaseInParent() { lock_.unlock(); }
  // The fork's own thread holds the lock; the parent's watching thread is
  // not there, and the parent's wakers are its own. A run of another thread
  // is not there either: the child's first run is a run of its own.
  void RenewInChild() {
    close(wakeFd_);
    close(signalFd_);
    OpenWakers();
    started_ = false;
    if (runs_ > 0 && !pthread_equal(runOwner_, pthread_self())) {
      runs_ = 0;
      signalsTaken_.store(kNoRun, std::memory_order_relaxed);
      SetRunStopped(false);
      SetSignalPending(false);
      signalSeenAt_ = 0;
    }
    lock_.unlock();
  }

  // A held signal the run's own thread found pending: counted unless the
  // watcher counted it, or it came before the run. In a run whose thread
  // holds the signals for a host that does not, one sent to that thread
  // alone (raise, pthread_kill) is taken and counted as a handler would.
  void SeeSignal() {
    std::lock_guard<std::mutex> guard(lock_);
    if (runs_ == 0) return;
    if (takeSignals_) return TakeOwnSignals();
    // Known already: the state answers, and costs no look at every thread.
    if (signalPending_ || !ShutdownSignalHeld()) return;
    // What the watcher's next look would have seen.
    SignalCame((looksTaken.load(std::memory_order_relaxed) + 1) & kLookBits);
  }

  // Whether a handler took a signal since the run under way began.
  bool SignalTakenInRun() const {
    const uint32_t taken = signalsTaken_.load(std::memory_order_relaxed);
    return taken != kNoRun && ShutdownSignalsCounted() != taken;
  }

  bool StopRun() {
    TCancels cancels;
    bool stopped = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopped = StopRunLocked(cancels);
    }
    SendCancels(cancels);
    return stopped;
  }

  // A run that has ended already may have ended on the signals counted so
  // far; else the run under way is stopped, or the next run ends on them.
  bool AnswerSignal() {
    TCancels cancels;
    bool answer = true;
    {
      std::lock_guard<std::mutex> guard(lock_);
      const uint32_t counted = ShutdownSignalsCounted();
      if (counted != 0 && counted == signalsAnswered_) return true;
      answer = StopRunLocked(cancels) || counted != 0;
    }
    SendCancels(cancels);
    return answer;
  }

  // A held signal pending that the run under way knows of: the steps of the
  // run's thread need not look again.
  bool HeldStopKnown() const { return heldStopKnown_.load(std::memory_order_relaxed); }

 private:
  static constexpr std::chrono::milliseconds kLookEvery{100};
  static constexpr uint32_t kNoRun = ~uint32_t{0};

  // On the run's thread, which holds them: what waits for it alone.
  void TakeOwnSignals() {
    while (TakePendingShutdownSignal()) {
      // Once counted by the watcher's look.
      if (ownSignalCounted_)
        ownSignalCounted_ = false;
      else
        CountSignalTaken();
    }
    if (SignalTakenInRun()) SetRunStopped(true);
  }

  bool StopRunLocked(TCancels& cancels) {
    if (runs_ == 0) return false;
    SetRunStopped(true);
    cancels = CallsToCancel(looksTaken);
    return true;
  }

  void SetSignalPending(bool pending) {
    signalPending_ = pending;
    heldStopKnown_.store(pending && !takeSignals_, std::memory_order_relaxed);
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
      // A held signal stays pending once seen, until the host takes it; one
      // on its way to a handler stays pending until the handler's thread runs.
      const bool awaitSignal = watching && !signalPending_ && !signalOnItsWay_;
      guard.unlock();
      Await(watching ? static_cast<int>(kLookEvery.count()) : -1, awaitSignal);
      guard.lock();
      if (runs_ == 0) continue;
      const TCancels cancels = Look();
      if (cancels.empty()) continue;
      guard.unlock();
      SendCancels(cancels);
      guard.lock();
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

  // The calls it marks for a cancel.
  TCancels Look() {
    const uint32_t look = ++looksTaken & kLookBits;
    // One sent to the process while the run's thread holds it but another
    // thread does not is the handler's to count, not a held one; so is one
    // a handler took while this looked. One known held is held still.
    const bool pending = ShutdownSignalPending();
    signalOnItsWay_ = pending && !takeSignals_ && !signalPending_ && !ShutdownSignalHeld();
    if (pending && !signalOnItsWay_) {
      SignalCame(look);
    } else if (!pending) {
      SetSignalPending(false);
      signalSeenAt_ = 0;
    }
    // One sent to the run's thread alone waits there until the thread takes
    // it; it counts now.
    if (takeSignals_ && !ownSignalCounted_ && ShutdownSignalPendingFor(runThread_)) {
      ownSignalCounted_ = true;
      CountSignalTaken();
    }
    // One the host does not hold is taken by a handler: the host cannot
    // stop the run, so it is stopped here.
    if (SignalTakenInRun()) SetRunStopped(true);
    return CallsToCancel(look);
  }

  // A held signal pending since the look given; the stop counts once.
  void SignalCame(uint32_t look) {
    if (signalPending_) return;
    SetSignalPending(true);
    signalSeenAt_ = look;
    CountStopCame();
  }

  // In a stopped run every call under way; else the calls that wait on the
  // server since before the signal was seen: begun before that look, and
  // still under way from the look before this one. A call the host makes
  // once the signal is pending, or one that ends at once, is left alone.
  // Each is marked as being cancelled: it cannot end unseen, nor its slot
  // go, until its cancel is sent.
  TCancels CallsToCancel(uint32_t look) {
    TCancels cancels;
    const bool all = RunStopped();
    const uint32_t seenAt = signalSeenAt_;
    if (!all && seenAt == 0) return cancels;
    for (TServerCallSlot* slot : slots_) {
      uint64_t call = slot->call_.load(std::memory_order_acquire);
      if (call == 0 || (call & kMarks) != 0) continue;
      const uint32_t began = static_cast<uint32_t>(call >> 32);
      if ((all || (began < seenAt && began + 1 < look)) &&
          slot->call_.compare_exchange_strong(call, call | kCancelling, std::memory_order_acq_rel))
        cancels.emplace_back(slot, call);
    }
    return cancels;
  }

  // Without the lock: a cancel that goes over the network keeps no other
  // call waiting. One sent before the call reaches the server waits there
  // for it.
  static void SendCancels(const TCancels& cancels) {
    for (const auto& [slot, call] : cancels) {
      CancelOperation(*slot->library_.load(std::memory_order_relaxed), HandleOf(call), fb_cancel_raise);
      slot->call_.store(call | kCancelled, std::memory_order_release);
      cancelsSent.fetch_add(1, std::memory_order_release);
      cancelsSent.notify_all();
    }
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
  std::atomic<bool> heldStopKnown_{false};
  bool signalOnItsWay_ = false;
  // The look that saw a held signal come; 0 while none is pending.
  uint32_t signalSeenAt_ = 0;
  // Signals taken by a handler when the run under way began; kNoRun while
  // none is.
  std::atomic<uint32_t> signalsTaken_{kNoRun};
  bool answersSignals_ = false;
  // The thread of the run under way, and whether a signal waiting for it
  // alone has been counted.
  pid_t runThread_ = 0;
  pthread_t runOwner_{};
  bool ownSignalCounted_ = false;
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

// Made as the library loads: one first made by a call could be half made
// in a child forked meanwhile, whose own first run would wait for it for
// ever.
[[maybe_unused]] TStopWatcher& watcherMade = Watcher();

}  // namespace

void CountHeldStop() {
  if (!Watcher().HeldStopKnown() && ShutdownSignalPending()) Watcher().SeeSignal();
}

void RaiseIfCurrentWorkStops(const TFIBClientLibrary& library) {
  if (!CurrentWorkStopCame()) return;
  const ISC_STATUS cancelled[] = {isc_arg_gds, isc_cancelled, isc_arg_end};
  library.Check(cancelled);
}

TServerCallSlot::TServerCallSlot() { Watcher().Add(this); }

TServerCallSlot::~TServerCallSlot() { Watcher().Remove(this); }

// Its cancel may have come too late for it: then it would stop the next call.
// It waits, asleep, until the cancel is sent.
void TServerCallSlot::EndCancelledCall(uint64_t call) {
  uint64_t current;
  for (;;) {
    const uint32_t sent = cancelsSent.load(std::memory_order_acquire);
    if (((current = call_.load(std::memory_order_acquire)) & kCancelling) == 0) break;
    cancelsSent.wait(sent, std::memory_order_acquire);
  }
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
TStopWatchRun::TStopWatchRun(bool answersSignals) : countingBefore_(CountingInstalled()) {
  ForgetInterruption();
  Watcher().BeginRun(!hold_.HeldBefore(), answersSignals);
}

// What waits for the run's thread alone is the run's: taken before the
// thread lets the signals through again.
// The client library may have put its handler in front of the counting one
// meanwhile.
TStopWatchRun::~TStopWatchRun() {
  CountHeldStop();
  Watcher().EndRun();
  CountAheadOfClient(countingBefore_, &TFIBClientLibrary::IsClientHandler);
}

bool TStopWatchRun::StopRunUnderWay() { return Watcher().StopRun(); }

bool TStopWatchRun::AnswerStopSignal() { return Watcher().AnswerSignal(); }

bool TStopWatchRun::Stopped() { return RunStopped() || Watcher().SignalTakenInRun(); }

}  // namespace quaver
