// A million turns of a FOR loop with arithmetic, an IF and a concatenation,
// in a client block and, as its peer, in EXECUTE BLOCK on the embedded
// engine. Prints both times and their ratio (the goal is 1.0 or less).
//
// Run from the build directory: FIREBIRD=$PWD/fbroot bench/block_loop; with
// the argument "client" only the client block runs (for profiling).
#include "bench/block_bench.h"

namespace quaver {
namespace {

const char* const kClientBlock =
    "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), X DOUBLE PRECISION) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "BEGIN\n"
    "  X = 0;\n"
    "  FOR I = 1 TO 1000000 DO\n"
    "  BEGIN\n"
    "    X = X + I * 2 - 1;\n"
    "    IF (X > 1000) THEN X = X - 1000;\n"
    "    S = 'n' || I;\n"
    "  END\n"
    "  SUSPEND;\n"
    "END";

const char* const kServerBlock =
    "EXECUTE BLOCK RETURNS (S VARCHAR(100), X DOUBLE PRECISION) AS\n"
    "DECLARE I INTEGER = 1;\n"
    "BEGIN\n"
    "  X = 0;\n"
    "  WHILE (I <= 1000000) DO\n"
    "  BEGIN\n"
    "    X = X + I * 2 - 1;\n"
    "    IF (X > 1000) THEN X = X - 1000;\n"
    "    S = 'n' || I;\n"
    "    I = I + 1;\n"
    "  END\n"
    "  SUSPEND;\n"
    "END";

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  return quaver::RunBlockBenchmark(argc, argv, quaver::kClientBlock, quaver::kServerBlock, 1.0);
}
