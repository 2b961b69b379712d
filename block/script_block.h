// The script engine's client blocks are TVLMBlocks: InstallClientBlocks
// gives the engine a maker of them (at library start, or in a test).
#pragma once

namespace quaver {

void InstallClientBlocks();

}  // namespace quaver
