/*
 * Runs a blocking call on a worker thread while the calling thread polls for its end, pumps
 * messages and enforces the limit. RunBoundedWork passes the outcome through a done flag and a
 * stored exception, which it reads only after the join. The remaining functions are small helpers
 * for stops and limits.
 */
#include "builtins/bounded_work.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "block/block_error.h"
#include "block/vlm_block.h"
#include "platform/os/environment.h"
#include "platform/rtl/strings.h"
#include "platform/ui/message_pump.h"

namespace quaver {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTurn = std::chrono::milliseconds(10);

// A peer that went away makes a write fail instead of ending the process.
void IgnoreBrokenPipesOnThisThread() {
  // The signal mask belongs to one thread, so the rest of the process keeps its own handling of
  // SIGPIPE.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

}  // namespace

bool RunBoundedWork(const std::function<void()>& work, uint32_t limitMs, const std::function<void()>& cancel,
                    const std::function<void()>& eachTurn) {
  std::atomic<bool> done{false};
  std::exception_ptr failure;
  std::thread worker([&] {
    IgnoreBrokenPipesOnThisThread();
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    done = true;
  });
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  bool inTime = true;
  while (!done) {
    // inTime makes cancel run only once; the loop then goes on until the worker is done. With a
    // limit of 25 ms, cancel comes at the first check after that, at about 30 ms.
    if (inTime && Clock::now() >= deadline) {
      inTime = false;
      cancel();
    }
    std::this_thread::sleep_for(kTurn);
    ProcessMessages();
    if (eachTurn) eachTurn();
  }
  worker.join();
  // An exception from the work takes precedence over the false of a passed limit.
  if (failure) std::rethrow_exception(failure);
  return inTime;
}

bool StopCame(const TVLMBlock* block) { return block && block->StopCame(); }

void RaiseIfStopped(const TVLMBlock* block) {
  if (block) block->RaiseIfStopped();
}

uint32_t WaitLimitSetting(const char* name, uint32_t defaultMs) {
  const int64_t value = StrToInt64Def(Trim(GetEnvironmentVariable(name)), 0);
  // Text that is no number becomes 0 and so gives the default, as does 4294967296, which no longer
  // fits.
  return value > 0 && value <= UINT32_MAX ? static_cast<uint32_t>(value) : defaultMs;
}

}  // namespace quaver
