// Preparing a client block that declares many INTEGER variables with
// defaults and assigns each once: at two sizes, the larger ten times the
// smaller. No statement runs. Each declaration and each reference finds a
// variable by its name, so the ratio of the two times is near 10 when that
// costs the same whatever the number of variables (near 100 is quadratic).
//
// Run from the build directory: bench/block_variables [SMALL]; SMALL is the
// smaller variable count (default 1000).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/prepare_timing.h"

namespace quaver {
namespace {

constexpr int kRounds = 3;

std::string Block(int count) {
  std::string text = "EXECUTE VLMBLOCK AS\n";
  for (int i = 0; i < count; ++i)
    text += "DECLARE VARIABLE V" + std::to_string(i) + " INTEGER = " + std::to_string(i) + ";\n";
  text += "BEGIN\n";
  for (int i = 0; i < count; ++i) text += "  V" + std::to_string(i) + " = V" + std::to_string(i) + " + 1;\n";
  return text + "END";
}

// The median time of Prepare, and the number of variables it made.
double TimePrepare(const std::string& text, int& vars) {
  return MedianPrepareSeconds(text, kRounds, [&](const TParseContext& parsed) { vars = parsed.Vars.Count(); });
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using namespace quaver;
  const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
  int smallVars = 0, largeVars = 0;
  const double smallTime = TimePrepare(Block(small), smallVars);
  const double largeTime = TimePrepare(Block(10 * small), largeVars);
  std::printf("%7d variables: %.3f s\n", smallVars, smallTime);
  std::printf("%7d variables: %.3f s\n", largeVars, largeTime);
  std::printf("ratio: %.2f (median of %d runs each; linear is about 10)\n", largeTime / smallTime, kRounds);
  return 0;
}
