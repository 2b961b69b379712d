/*
 * Counts stops and lets work tell whether one came after it began. A mark copies the count at its
 * start and later compares for inequality, while a separate flag stops every mark whatever its
 * count. A thread-local pointer to the current mark lets nested work inherit that mark's start.
 */
#include "platform/os/stop_state.h"

#include <atomic>

namespace quaver {
namespace stop_state {

std::atomic<uint32_t> stopsCame{0};
std::atomic<bool> runStopped{false};

}  // namespace stop_state

using stop_state::runStopped;
using stop_state::stopsCame;

namespace {

thread_local const TStopMark* currentWork = nullptr;

static_assert(std::atomic<uint32_t>::is_always_lock_free, "counted inside a signal handler");

}  // namespace

void CountStopCame() { stopsCame.fetch_add(1, std::memory_order_relaxed); }

void SetRunStopped(bool stopped) { runStopped.store(stopped, std::memory_order_relaxed); }

bool RunStopped() { return runStopped.load(std::memory_order_relaxed); }

TStopMark::TStopMark() : begun_(currentWork ? currentWork->begun_ : stopsCame.load(std::memory_order_relaxed)) {}

// Only the mark's address is kept, so the mark must outlive this scope, and nested scopes must end
// in reverse order on the same thread.
TCurrentWork::TCurrentWork(const TStopMark& mark) : previous_(currentWork) { currentWork = &mark; }

TCurrentWork::~TCurrentWork() { currentWork = previous_; }

bool CurrentWorkStopCame() { return currentWork && currentWork->StopCame(); }

bool WorkIsCurrent() { return currentWork != nullptr; }

}  // namespace quaver
