// ProcessMessages: the process-wide pump that stands in for processing the
// application's pending window messages. Asynchronous clients (transfers,
// database events, forms) register the work they have pending; whoever
// waits on the script's thread calls ProcessMessages to let it run.
#pragma once

#include <cstdint>
#include <functional>

namespace quaver {

using TPendingWork = std::function<void()>;

// An id for RemovePendingWork; never 0.
int32_t AddPendingWork(TPendingWork work);
void RemovePendingWork(int32_t id);
// Runs every registered piece of work once, in the order of registration.
// Work added or removed meanwhile counts from the next call.
void ProcessMessages();

}  // namespace quaver
