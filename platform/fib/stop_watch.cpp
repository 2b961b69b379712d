#include "platform/fib/stop_watch.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/fib/client_library.h"
#include "platform/os/shutdown_signals.h"

namespace quaver {
namespace {

struct TWatchedCall {
  TFIBClientLibrary* Library;
  isc_db_handle Database;
  // A call made after the signal came is the host's choice to go on.
  bool Cancelled;
};

// One thread looks at the held signals while calls are under way; it sleeps
// without waking while none is.
class TStopWatcher {
 public:
  uint64_t Add(TFIBClientLibrary& library, isc_db_handle database) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) {
      // Started by a thread that holds the signals, it holds them too.
      std::thread([this] { Run(); }).detach();
      started_ = true;
    }
    calls_[++lastId_] = {&library, database, ShutdownSignalPending()};
    if (calls_.size() == 1) wake_.notify_one();
    return lastId_;
  }

  void Remove(uint64_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    calls_.erase(id);
  }

 private:
  static constexpr std::chrono::milliseconds kLookEvery{100};

  [[noreturn]] void Run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      if (calls_.empty())
        wake_.wait(guard);
      else
        wake_.wait_for(guard, kLookEvery);
      if (!calls_.empty() && ShutdownSignalPending()) CancelAll();
    }
  }

  void CancelAll() {
    for (auto& [id, call] : calls_) {
      if (call.Cancelled || !call.Library->fb_cancel_operation || call.Library->ShutDown()) continue;
      ISC_STATUS_ARRAY status{};
      call.Library->fb_cancel_operation(status, &call.Database, fb_cancel_raise);
      call.Cancelled = true;
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::map<uint64_t, TWatchedCall> calls_;
  uint64_t lastId_ = 0;
  bool started_ = false;
};

// Never destroyed: its thread outlives every static object.
TStopWatcher& Watcher() {
  static auto* watcher = new TStopWatcher;
  return *watcher;
}

}  // namespace

TServerCallStopWatch::TServerCallStopWatch(TFIBClientLibrary& library, isc_db_handle* database)
    : id_(Watcher().Add(library, *database)) {}

TServerCallStopWatch::~TServerCallStopWatch() { Watcher().Remove(id_); }

}  // namespace quaver
