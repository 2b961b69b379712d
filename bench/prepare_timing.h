// What the prepare benchmarks share: the median time of preparing a client
// block, with the parse result of its last round for counting.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "block/parse_context.h"
#include "block/vlm_block.h"

namespace quaver {

inline double MedianPrepareSeconds(const std::string& text, int rounds,
                                   const std::function<void(const TParseContext&)>& prepared) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    TVLMBlock block;
    block.SetText(text);
    const auto started = std::chrono::steady_clock::now();
    block.Prepare();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!block.IsPrepared()) {
      std::fprintf(stderr, "the block did not prepare\n");
      std::exit(1);
    }
    prepared(*block.ParseResult());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace quaver
