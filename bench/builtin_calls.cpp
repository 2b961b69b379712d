// A million turns of a loop calling vlmc_Copy, vlmc_Pos and
// vlmc_StringReplace in a client block and, as its peer, SUBSTRING, POSITION
// and REPLACE in EXECUTE BLOCK on the embedded engine. Prints both times and
// their ratio (the goal is 2.0 or less).
//
// Run from the build directory: FIREBIRD=$PWD/fbroot bench/builtin_calls; with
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
    "    S = vlmc_Copy('the quick brown fox', 5, 15);\n"
    "    X = X + vlmc_Pos('fox', S);\n"
    "    S = vlmc_StringReplace(S, 'brown', 'red', 1);\n"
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
    "    S = SUBSTRING('the quick brown fox' FROM 5 FOR 15);\n"
    "    X = X + POSITION('fox' IN S);\n"
    "    S = REPLACE(S, 'brown', 'red');\n"
    "    I = I + 1;\n"
    "  END\n"
    "  SUSPEND;\n"
    "END";

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  return quaver::RunBlockBenchmark(argc, argv, quaver::kClientBlock, quaver::kServerBlock, 2.0);
}
