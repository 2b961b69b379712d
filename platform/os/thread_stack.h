// The calling thread's stack: how much of it is left, and running work on a
// stack of its own, on the same thread, when it runs short.
#pragma once

#include <cstddef>
#include <functional>

namespace quaver {

// Bytes of stack left below the caller, on the stack the thread runs on;
// 0 where that is not known: on a stack other than the thread's own or one
// of RunOnOwnStack (a coroutine's).
size_t StackLeft();
// Runs work on a new stack of stackSize bytes on the calling thread and
// returns when it ends; an exception of work is thrown again here.
void RunOnOwnStack(size_t stackSize, const std::function<void()>& work);
// Runs work here when at least reserve bytes of stack are known to be left,
// else on a new stack of ownSize bytes on the calling thread.
void RunWithStackReserve(size_t reserve, size_t ownSize, const std::function<void()>& work);

}  // namespace quaver
