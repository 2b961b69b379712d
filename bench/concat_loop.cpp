// A client block that grows a text by two characters a turn, once with
// vlmc_Concat(S, 'ab') and once with S || 'ab', at two sizes (default
// 10,000 and 100,000 turns; the smaller can be given, the larger is ten
// times it). Prints the best of two times of each and their ratio; a ratio
// near 10 is constant time per append (near 100 is quadratic).
//
// Run from the build directory: bench/concat_loop [SMALL].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/block_bench.h"

namespace quaver {
namespace {

std::string LoopBlock(int turns, const std::string& append) {
  return "EXECUTE VLMBLOCK RETURNS (N INTEGER) AS\n"
         "DECLARE VARIABLE I INTEGER;\n"
         "DECLARE VARIABLE S VARCHAR(32000);\n"
         "BEGIN\n"
         "  S = '';\n"
         "  FOR I = 1 TO " + std::to_string(turns) + " DO\n"
         "    S = " + append + ";\n"
         "  N = vlmc_Length(S);\n"
         "  SUSPEND;\n"
         "END";
}

double BestOfTwo(int turns, const std::string& append) {
  const std::string text = LoopBlock(turns, append);
  double best = 1e9;
  for (int round = 0; round < 2; ++round) {
    const auto start = std::chrono::steady_clock::now();
    const std::string result = RunClientBlock(text.c_str());
    best = std::min(best, Seconds(start));
    if (result != std::to_string(2 * turns) + " ") {
      std::fprintf(stderr, "unexpected result %s\n", result.c_str());
      std::exit(1);
    }
  }
  return best;
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using namespace quaver;
  RegisterBuiltins();
  const int small = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
  for (const char* append : {"vlmc_Concat(S, 'ab')", "S || 'ab'"}) {
    const double first = BestOfTwo(small, append), second = BestOfTwo(10 * small, append);
    std::printf("S = %-20s %7d turns %.3f s, %7d turns %.3f s, ratio %.2f\n", append, small, first, 10 * small,
                second, second / first);
  }
  return 0;
}
