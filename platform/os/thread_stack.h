// The calling thread's stack: how much of it is left, and running work on a
// thread of its own when it runs short.
#pragma once

#include <cstddef>
#include <functional>

namespace quaver {

// Bytes of stack left below the caller on the calling thread.
size_t StackLeft();
// Runs work on a new thread with a stack of stackSize bytes and waits for it;
// an exception of work is thrown again here.
void RunOnOwnStack(size_t stackSize, const std::function<void()>& work);

}  // namespace quaver
