/*
 * Keeps a process-wide table of callbacks and runs them on whichever thread calls ProcessMessages.
 */
#include "platform/ui/message_pump.h"

#include <map>
#include <mutex>
#include <vector>

namespace quaver {

namespace {

struct TPump {
  std::mutex Lock;
  std::map<int32_t, TPendingWork> Work;
  int32_t Next = 1;
};

TPump& Pump() {
  static TPump pump;
  return pump;
}

}  // namespace

int32_t AddPendingWork(TPendingWork work) {
  TPump& pump = Pump();
  std::lock_guard lock(pump.Lock);
  const int32_t id = pump.Next++;
  pump.Work.emplace(id, std::move(work));
  return id;
}

void RemovePendingWork(int32_t id) {
  TPump& pump = Pump();
  std::lock_guard lock(pump.Lock);
  pump.Work.erase(id);
}

void ProcessMessages() {
  std::vector<TPendingWork> pending;
  {
    TPump& pump = Pump();
    std::lock_guard lock(pump.Lock);
    // Ids grow with each registration, so the map's key order is the order of registration.
    for (const auto& [id, work] : pump.Work) pending.push_back(work);
  }
  // The copies run with the lock released, so work may add or remove entries without deadlock.
  for (const TPendingWork& work : pending) work();
}

}  // namespace quaver
