// SIGINT and SIGTERM for a host that ends its run on them. No thread of the
// database engine or its client library may take them: the client library
// hands them to a thread of its own that can miss them altogether, and an
// embedded engine whose attachment lives in a thread that a signal has
// interrupted can spin for ever when it detaches. So both stay blocked in
// every thread, pending once sent, and the host asks for them where it can
// stop.
// A host that does not hold them leaves them to the handlers installed (the
// client library's own, which may shut the client down); counting them as
// well lets a run under way learn of them all the same.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>

namespace quaver {

// Blocks SIGINT and SIGTERM in the calling thread, and so in every thread
// started after it. Call it before any other thread starts: one started
// earlier could still take them. Children started by this layer get the
// usual handling back.
void HoldShutdownSignals();

// Lets SIGINT and SIGTERM through to the calling thread again.
void ReleaseShutdownSignals();

// Holds SIGINT and SIGTERM in the calling thread for its own life; then
// lets through again what it held.
class TShutdownSignalsHold {
 public:
  TShutdownSignalsHold();
  ~TShutdownSignalsHold();
  TShutdownSignalsHold(const TShutdownSignalsHold&) = delete;
  TShutdownSignalsHold& operator=(const TShutdownSignalsHold&) = delete;

  // True when the thread held them already.
  bool HeldBefore() const { return heldBefore_; }

 private:
  sigset_t added_;
  bool heldBefore_;
};

// True once SIGINT or SIGTERM has been sent to the process (and held). One
// the host ignores is no stop, here and below: it is left out.
bool ShutdownSignalPending();

// True while SIGINT or SIGTERM sent to the thread given (a thread of this
// process) waits there, held.
bool ShutdownSignalPendingFor(pid_t thread);

// True while SIGINT or SIGTERM waits, held: sent to the calling thread, or
// to the process while every thread holds it. One that some thread lets
// through is on its way to a handler there, and one that stopped waiting
// while this looked has been taken: neither is held.
bool ShutdownSignalHeld();

// Takes one SIGINT or SIGTERM that waits, held, for the calling thread;
// false when none does.
bool TakePendingShutdownSignal();

// From the first call on (the library makes it as it is loaded, before any
// connection), every SIGINT and SIGTERM taken by a handler is counted, and
// counts as a stop that came (platform/os/stop_state.h), before the handler
// that was installed runs (the default action, when none was, stays what it
// was; the client library, which installs its own in front of it as it
// first attaches, calls it in its turn). A signal the host ignores is left
// ignored. Later calls do nothing.
void CountShutdownSignals();

// Which of the two the counting handler is installed for, as a mask.
uint32_t CountingInstalled();

// The client library installs its handler in front of the counting one as
// it first attaches, and calls it in its turn; its own wakes a thread that
// asks whether to shut the client down, to be refused. Where that happened
// since the mask given was taken (isClients tells the client's handler),
// the counting handler is put back in front and no longer calls the
// client's: the signal counts before anything else sees it, and the
// client's thread sleeps on. The process then goes on after the signal, as
// with the client's handler.
void CountAheadOfClient(uint32_t installedBefore, bool (*isClients)(const void* handler));

// One signal taken other than by the handler, counted as the handler counts.
void CountSignalTaken();

// How many have been counted; a lock-free read.
uint32_t ShutdownSignalsCounted();

// How many of them a handler installed in front of the counting one handed
// on to it, and the last such handler.
uint32_t ShutdownSignalsHandedOn();
void* ShutdownHandlerInFront();

}  // namespace quaver
