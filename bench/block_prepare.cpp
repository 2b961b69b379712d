// Preparing a client block whose statements sit in one IF, WHILE or FOR
// body, in a plain BEGIN ... END, and inside IFs nested one in another: each
// shape at two sizes, the larger four times the smaller. No statement runs. Prepare should be
// linear in the statements however they nest, so every ratio of the two
// times should be near 4 (a ratio near 16 is quadratic).
//
// Run from the build directory: bench/block_prepare [SMALL [SHAPE]]; SMALL is
// the smaller statement count (default 10000), SHAPE picks one shape (from 1).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/prepare_timing.h"
#include "block/statement.h"

namespace quaver {
namespace {

constexpr int kRounds = 3;

// A shape writes the statements of a block body for a count.
using TShape = std::string (*)(int count);

std::string Statements(int count) {
  std::string body;
  for (int i = 0; i < count; ++i) body += "  X = X + " + std::to_string(i) + ";\n";
  return body;
}

std::string InIf(int count) { return "IF (X < 0) THEN\nBEGIN\n" + Statements(count) + "END\n"; }
std::string InWhile(int count) { return "WHILE (X < 0) DO\nBEGIN\n" + Statements(count) + "END\n"; }
std::string InFor(int count) { return "FOR I = 1 TO 0 DO\nBEGIN\n" + Statements(count) + "END\n"; }
std::string InBeginEnd(int count) { return "BEGIN\n" + Statements(count) + "END\n"; }

// IFs nested a twentieth of the count deep, one the statement of another.
std::string NestedIfs(int count) {
  std::string body;
  for (int i = 0; i < count / 20; ++i) body += "IF (X >= 0) THEN\n";
  return body + "  X = X + 1;\n";
}

std::string Block(TShape shape, int count) {
  return "EXECUTE VLMBLOCK RETURNS (X INTEGER) AS\nDECLARE VARIABLE I INTEGER;\nBEGIN\n  X = 0;\n" + shape(count) +
         "  SUSPEND;\nEND";
}

// The median time of Prepare, and the number of statements it made.
double TimePrepare(const std::string& text, int& statements, int rounds = kRounds) {
  return MedianPrepareSeconds(text, rounds,
                              [&](const TParseContext& parsed) { statements = parsed.Statements.Count(); });
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using namespace quaver;
  const int small = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int picked = argc > 2 ? std::atoi(argv[2]) : 0;
  const struct {
    const char* Name;
    TShape Shape;
  } shapes[] = {
      {"one IF body", InIf},
      {"one WHILE body", InWhile},
      {"one FOR body", InFor},
      {"a plain BEGIN ... END", InBeginEnd},
      {"IFs nested count/20 deep", NestedIfs},
  };
  int number = 0;
  for (const auto& shape : shapes) {
    if (++number != picked && picked != 0) continue;
    int smallCount = 0, largeCount = 0;
    // Once untimed: the heap grows to the larger block before either is timed.
    TimePrepare(Block(shape.Shape, 4 * small), largeCount, 1);
    const double smallTime = TimePrepare(Block(shape.Shape, small), smallCount);
    const double largeTime = TimePrepare(Block(shape.Shape, 4 * small), largeCount);
    std::printf("%s\n", shape.Name);
    std::printf("  %7d statements: %.3f s\n", smallCount, smallTime);
    std::printf("  %7d statements: %.3f s\n", largeCount, largeTime);
    std::printf("  ratio: %.2f (median of %d runs each; linear is about 4)\n", largeTime / smallTime, kRounds);
  }
  return 0;
}
