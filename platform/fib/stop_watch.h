// Stopping what waits on the server. A server call (a statement held up by
// another transaction's lock, a long loop in PSQL, a long fetch) is
// cancelled through the client's fb_cancel_operation, as isql-fb cancels its
// statement; it then fails with the server's "operation was cancelled" and
// the run ends as after any failed statement:
// - once the host has been sent SIGINT or SIGTERM and holds it (see
//   platform/os/shutdown_signals.h). While a run is under way a watcher
//   thread waits for the signal: it counts it in the stop state
//   (platform/os/stop_state.h) the moment it comes, and looks again every
//   100 ms; a call that began before the look that saw it come and still
//   waits on the server is cancelled. A call the host makes once the
//   signal is pending is left alone: the host chose to go on; work begun
//   before it (a block's run) makes no call after it.
// - when the run under way is stopped from outside: by SIGINT or SIGTERM
//   in a host that does not hold them (taken by the client library's
//   handler, which may be about to shut the client down; the library's
//   counting handler, called for any thread that takes one, counts it
//   first; the run's own thread holds them meanwhile and the watcher takes
//   them, so that no handler interrupts the engine's work on the run's
//   thread; one sent to that thread alone is counted by the watcher's next
//   look and taken by the thread between statements and as the run ends),
//   or by the client's shutdown as the process exits. A signal taken during
//   a run that answers none (Connect, Disconnect) or between calls stops
//   the next script run as it begins. Its
//   call now, and every call it makes until it ends, is cancelled, and
//   Stopped() tells whoever runs it to end it.
// Each call is cancelled once. One that ends as its cancel is sent waits
// until it is sent and then clears it, so that it cannot stop the next call
// on the attachment.
// A server call costs two atomic operations in its attachment's slot: no
// system call, no lock, no other thread woken. Work that no server call
// stands for (a block's statements, a wait in the client) asks the stop
// state through its TStopMark.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/shutdown_signals.h"
#include "platform/os/stop_state.h"

namespace quaver {

class TFIBClientLibrary;
class TpFIBDatabase;

// What the calls on one attachment publish for the watcher; each database
// object holds one for its life.
class TServerCallSlot {
 public:
  TServerCallSlot();
  ~TServerCallSlot();
  TServerCallSlot(const TServerCallSlot&) = delete;
  TServerCallSlot& operator=(const TServerCallSlot&) = delete;

 private:
  friend class TServerCallStopWatch;
  friend class TStopWatcher;

  // A call that ends while the watcher cancels it or has.
  void EndCancelledCall(uint64_t call);

  std::atomic<TFIBClientLibrary*> library_{nullptr};
  // The call under way: the watcher's count of looks when it began (high
  // half, below the two marks the watcher sets as it cancels the call) and
  // its attachment handle (low half); 0 while none is.
  std::atomic<uint64_t> call_{0};
};

// For a step of the run's own thread (a statement as it begins, the end of
// a wait for a program that may have signalled the host): a stop signal the
// host holds that is pending already but that the watcher has not seen yet
// counts now, as the watcher counts it once it sees it (once, whoever sees
// it first), so that a mark made after this begins after it; in a host
// that does not hold them, one sent to the run's thread alone is taken and
// counted. One system call.
void CountHeldStop();

// The embedded engine retries a shared file's fstat for as long as errno
// says EINTR, also when the fstat succeeded: a thread that enters it with
// an interruption it saw before (a host's sleep that a signal cut short)
// would stay there for ever. Called before such a thread enters it.
void ForgetInterruption();

// Raises what a cancelled server call raises, when the current work is to
// end before the call it is about to make.
void RaiseIfCurrentWorkStops(const TFIBClientLibrary& library);

// One server call on the database's attachment, published in its slot while
// it lasts; calls on one attachment do not nest. Current work that is to end
// makes none (RaiseIfCurrentWorkStops).
class TServerCallStopWatch {
 public:
  explicit TServerCallStopWatch(TpFIBDatabase& database);
  ~TServerCallStopWatch();
  TServerCallStopWatch(const TServerCallStopWatch&) = delete;
  TServerCallStopWatch& operator=(const TServerCallStopWatch&) = delete;

 private:
  TServerCallSlot& slot_;
  uint64_t call_;
};

// A run of the library (one exported call) for its lifetime: only while one
// is under way does the watcher look.
class TStopWatchRun {
 public:
  // A run that answers signals ends on those taken during it, and on those
  // taken since the last such run ended; one that does not (Connect,
  // Disconnect) leaves those taken during it to the next.
  explicit TStopWatchRun(bool answersSignals = true);
  ~TStopWatchRun();
  TStopWatchRun(const TStopWatchRun&) = delete;
  TStopWatchRun& operator=(const TStopWatchRun&) = delete;

  // Stops the run under way, from any thread: what it waits for on the
  // server is cancelled now, and so is every server call it makes until it
  // ends. False when no run is under way.
  static bool StopRunUnderWay();
  // For a stop signal a handler took: stops the run under way, or tells that
  // the run it came in has ended on it already. False when neither.
  static bool AnswerStopSignal();
  // True once the run under way has been stopped.
  static bool Stopped();

 private:
  // The caller's thread holds SIGINT and SIGTERM while the run lasts.
  TShutdownSignalsHold hold_;
  // Where the counting handler was installed as the run began.
  uint32_t countingBefore_;
};

}  // namespace quaver
