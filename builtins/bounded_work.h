// Network work that blocks (a POP3 command, an SMTP run) runs on a thread
// of its own while the script's thread keeps processing messages, so a
// wait is never longer than its limit and the host stays alive meanwhile.
#pragma once

#include <cstdint>
#include <functional>

namespace quaver {

// Runs work on its own thread; every 10 ms the script's thread processes
// pending messages and calls eachTurn. When limitMs passes first, cancel is
// called and the work is waited for (cancel must make it end at once).
// False when the limit cut the work short. What work raises is raised here.
bool RunBoundedWork(const std::function<void()>& work, uint32_t limitMs, const std::function<void()>& cancel,
                    const std::function<void()>& eachTurn = {});

// A limit in milliseconds read from the environment setting of the name;
// the default when it is unset or no positive number.
uint32_t WaitLimitSetting(const char* name, uint32_t defaultMs);

}  // namespace quaver
