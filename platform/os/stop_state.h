// The process's one stop state. A stop comes as SIGINT or SIGTERM: one a
// handler takes counts the moment it is taken (see CountShutdownSignals),
// one the host holds counts the moment the stop watch sees it pending (it
// waits for it while a run is under way, see platform/fib/stop_watch.h); a
// run under way may also be stopped as a whole from outside. Work notes the
// state as it begins (TStopMark) and asks it through the mark, in whatever
// steps it waits; asking costs two atomic reads and no system call.
#pragma once

#include <atomic>
#include <cstdint>

namespace quaver {

// One more stop came. Lock-free: a signal handler may call it.
void CountStopCame();

// Stops the run under way as a whole, whatever its work began after; false
// lets the next run go on.
void SetRunStopped(bool stopped);
bool RunStopped();

// Work of a run marked as it begins: it is to end once a stop came after
// that, or once the run under way was stopped. Work begun once the stop
// had come is left alone: the host chose to go on. Work begun inside the
// thread's current work (TCurrentWork) is part of it and begins with it.
namespace stop_state {
extern std::atomic<uint32_t> stopsCame;
extern std::atomic<bool> runStopped;
}  // namespace stop_state

class TStopMark {
 public:
  TStopMark();
  // Inline: a block asks before every statement.
  bool StopCame() const {
    return stop_state::stopsCame.load(std::memory_order_relaxed) != begun_ ||
           stop_state::runStopped.load(std::memory_order_relaxed);
  }

 private:
  uint32_t begun_;
};

// Makes the mark the calling thread's current work for the scope's life;
// then the one before it is current again.
class TCurrentWork {
 public:
  explicit TCurrentWork(const TStopMark& mark);
  ~TCurrentWork();
  TCurrentWork(const TCurrentWork&) = delete;
  TCurrentWork& operator=(const TCurrentWork&) = delete;

 private:
  const TStopMark* previous_;
};

// Asks the calling thread's current work, for a wait that no mark of its
// own reaches; false while no work is current.
bool CurrentWorkStopCame();

// Whether the calling thread has current work.
bool WorkIsCurrent();

}  // namespace quaver
