// Network work that blocks (a POP3 command, an SMTP run) runs on a thread
// of its own while the script's thread keeps processing messages, so a
// wait is never longer than its limit and the host stays alive meanwhile.
#pragma once

#include <cstdint>
#include <functional>

namespace quaver {

class TVLMBlock;

// Runs work on its own thread; every 10 ms the script's thread processes
// pending messages and calls eachTurn. When limitMs passes first, cancel is
// called and the work is waited for (cancel must make it end at once).
// False when the limit cut the work short. What work raises is raised here.
bool RunBoundedWork(const std::function<void()>& work, uint32_t limitMs, const std::function<void()>& cancel,
                    const std::function<void()>& eachTurn = {});

// Whether a stop came in the block's run (TVLMBlock::StopCame); never
// without a block.
bool StopCame(const TVLMBlock* block);
// A wait that a stop cut short ends with the block's stop error, never with
// a failure of its own that the block could act on.
void RaiseIfStopped(const TVLMBlock* block);

// A limit in milliseconds read from the environment setting of the name;
// the default when it is unset or no positive number.
uint32_t WaitLimitSetting(const char* name, uint32_t defaultMs);

}  // namespace quaver
