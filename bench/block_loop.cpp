// Loops of a million turns in a client block and, as their peer, in
// EXECUTE BLOCK on the embedded engine: arithmetic with an IF and a
// concatenation, the same with a built-in call per turn (the goal of both
// is a ratio of 1.0 or less), and a million one-character appends to a
// string, written both ways (the goal is a second or less). The first two
// run again with ten million turns, where the time per turn outweighs
// everything around the loop. Last, a loop over typed INTEGER and BIGINT
// variables (the goal is a ratio of 0.9 or less), and one over INTEGER,
// BIGINT, NUMERIC(18,4) and DOUBLE variables, and the same with a NUMERIC(9,2)
// accumulator (the goal of both is 1.0 or less).
//
// Run from the build directory: FIREBIRD=$PWD/fbroot bench/block_loop; with
// the argument "client" only the client blocks run (for profiling), with
// "client 2" only the second.
#include <string>

#include "bench/block_bench.h"

namespace quaver {
namespace {

const char* const kArithmetic =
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

const char* const kArithmeticPeer =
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

const char* const kBuiltin =
    "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), X DOUBLE PRECISION) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "BEGIN\n"
    "  X = 0;\n"
    "  FOR I = 1 TO 1000000 DO\n"
    "  BEGIN\n"
    "    X = X + vlmc_mod(I, 7) * 2 - 1;\n"
    "    IF (X > 1000) THEN X = X - 1000;\n"
    "  END\n"
    "  S = 'n' || X;\n"
    "  SUSPEND;\n"
    "END";

const char* const kBuiltinPeer =
    "EXECUTE BLOCK RETURNS (S VARCHAR(100), X DOUBLE PRECISION) AS\n"
    "DECLARE I INTEGER = 1;\n"
    "BEGIN\n"
    "  X = 0;\n"
    "  WHILE (I <= 1000000) DO\n"
    "  BEGIN\n"
    "    X = X + MOD(I, 7) * 2 - 1;\n"
    "    IF (X > 1000) THEN X = X - 1000;\n"
    "    I = I + 1;\n"
    "  END\n"
    "  S = 'n' || X;\n"
    "  SUSPEND;\n"
    "END";

const char* const kAppend =
    "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), X INTEGER) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "DECLARE VARIABLE T VARCHAR(100);\n"
    "BEGIN\n"
    "  T = '';\n"
    "  FOR I = 1 TO 1000000 DO T .= 'x';\n"
    "  X = vlmc_Length(T);\n"
    "  SUSPEND;\n"
    "END";

const char* const kConcat =
    "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), X INTEGER) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "DECLARE VARIABLE T VARCHAR(100);\n"
    "BEGIN\n"
    "  T = '';\n"
    "  FOR I = 1 TO 1000000 DO T = T || 'x';\n"
    "  X = vlmc_Length(T);\n"
    "  SUSPEND;\n"
    "END";

// Typed variables: every assignment converts to the declared type and
// checks its range.
const char* const kTyped =
    "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), T BIGINT) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "BEGIN\n"
    "  T = 0;\n"
    "  FOR I = 1 TO 2000000 DO\n"
    "    IF (T > 1000000) THEN T = T - I; ELSE T = T + I * 2;\n"
    "  S = 'n' || T;\n"
    "  SUSPEND;\n"
    "END";

const char* const kTypedPeer =
    "EXECUTE BLOCK RETURNS (S VARCHAR(100), T BIGINT) AS\n"
    "DECLARE I INTEGER = 1;\n"
    "BEGIN\n"
    "  T = 0;\n"
    "  WHILE (I <= 2000000) DO\n"
    "  BEGIN\n"
    "    IF (T > 1000000) THEN T = T - I; ELSE T = T + I * 2;\n"
    "    I = I + 1;\n"
    "  END\n"
    "  S = 'n' || T;\n"
    "  SUSPEND;\n"
    "END";

// Typed INTEGER, BIGINT, NUMERIC(18,4) and DOUBLE variables side by side:
// exact sums kept to their scale, doubles as doubles.
const char* const kTypedKinds =
    "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), T BIGINT) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "DECLARE VARIABLE N NUMERIC(18,4);\n"
    "DECLARE VARIABLE D DOUBLE PRECISION;\n"
    "BEGIN\n"
    "  T = 0;\n"
    "  N = 0;\n"
    "  D = 0;\n"
    "  FOR I = 1 TO 2000000 DO\n"
    "  BEGIN\n"
    "    IF (T > 1000000) THEN T = T - I; ELSE T = T + I * 2;\n"
    "    N = N + 0.0125;\n"
    "    IF (N > 1000) THEN N = N - 999.9999;\n"
    "    D = D + I * 0.5;\n"
    "    IF (D > 1000000) THEN D = D - 999999.75;\n"
    "  END\n"
    "  S = N || ' ' || D;\n"
    "  SUSPEND;\n"
    "END";

const char* const kTypedKindsPeer =
    "EXECUTE BLOCK RETURNS (S VARCHAR(100), T BIGINT) AS\n"
    "DECLARE I INTEGER = 1;\n"
    "DECLARE N NUMERIC(18,4) = 0;\n"
    "DECLARE D DOUBLE PRECISION = 0;\n"
    "BEGIN\n"
    "  T = 0;\n"
    "  WHILE (I <= 2000000) DO\n"
    "  BEGIN\n"
    "    IF (T > 1000000) THEN T = T - I; ELSE T = T + I * 2;\n"
    "    N = N + 0.0125;\n"
    "    IF (N > 1000) THEN N = N - 999.9999;\n"
    "    D = D + I * 0.5;\n"
    "    IF (D > 1000000) THEN D = D - 999999.75;\n"
    "    I = I + 1;\n"
    "  END\n"
    "  S = N || ' ' || D;\n"
    "  SUSPEND;\n"
    "END";

// The same with a NUMERIC(9,2) accumulator, whose sums round to its scale
// and are checked against its 32-bit storage.
const char* const kTypedAccumulator =
    "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), T BIGINT) AS\n"
    "DECLARE VARIABLE I INTEGER;\n"
    "DECLARE VARIABLE N NUMERIC(18,4);\n"
    "DECLARE VARIABLE D DOUBLE PRECISION;\n"
    "DECLARE VARIABLE A NUMERIC(9,2);\n"
    "BEGIN\n"
    "  T = 0;\n"
    "  N = 0;\n"
    "  D = 0;\n"
    "  A = 0;\n"
    "  FOR I = 1 TO 2000000 DO\n"
    "  BEGIN\n"
    "    IF (T > 1000000) THEN T = T - I; ELSE T = T + I * 2;\n"
    "    N = N + 0.0125;\n"
    "    IF (N > 1000) THEN N = N - 999.9999;\n"
    "    D = D + I * 0.5;\n"
    "    IF (D > 1000000) THEN D = D - 999999.75;\n"
    "    A = A + N;\n"
    "    IF (A > 1000000) THEN A = A - 999999.99;\n"
    "  END\n"
    "  S = N || ' ' || D || ' ' || A;\n"
    "  SUSPEND;\n"
    "END";

const char* const kTypedAccumulatorPeer =
    "EXECUTE BLOCK RETURNS (S VARCHAR(100), T BIGINT) AS\n"
    "DECLARE I INTEGER = 1;\n"
    "DECLARE N NUMERIC(18,4) = 0;\n"
    "DECLARE D DOUBLE PRECISION = 0;\n"
    "DECLARE A NUMERIC(9,2) = 0;\n"
    "BEGIN\n"
    "  T = 0;\n"
    "  WHILE (I <= 2000000) DO\n"
    "  BEGIN\n"
    "    IF (T > 1000000) THEN T = T - I; ELSE T = T + I * 2;\n"
    "    N = N + 0.0125;\n"
    "    IF (N > 1000) THEN N = N - 999.9999;\n"
    "    D = D + I * 0.5;\n"
    "    IF (D > 1000000) THEN D = D - 999999.75;\n"
    "    A = A + N;\n"
    "    IF (A > 1000000) THEN A = A - 999999.99;\n"
    "    I = I + 1;\n"
    "  END\n"
    "  S = N || ' ' || D || ' ' || A;\n"
    "  SUSPEND;\n"
    "END";

// The loop with ten million turns instead of one million.
std::string TenTimes(const char* text) {
  std::string loop(text);
  return loop.replace(loop.find("1000000"), 7, "10000000");
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using quaver::TenTimes;
  const std::string arithmetic = TenTimes(quaver::kArithmetic), arithmeticPeer = TenTimes(quaver::kArithmeticPeer);
  const std::string builtin = TenTimes(quaver::kBuiltin), builtinPeer = TenTimes(quaver::kBuiltinPeer);
  return quaver::RunBlockShapes(
      argc, argv,
      {
          {"arithmetic", quaver::kArithmetic, quaver::kArithmeticPeer, 1.0},
          {"arithmetic with vlmc_mod", quaver::kBuiltin, quaver::kBuiltinPeer, 1.0},
          {"a million appends: T .= 'x'", quaver::kAppend, nullptr, 1.0},
          {"a million appends: T = T || 'x'", quaver::kConcat, nullptr, 1.0},
          {"arithmetic, ten million turns", arithmetic.c_str(), arithmeticPeer.c_str(), 1.0},
          {"arithmetic with vlmc_mod, ten million turns", builtin.c_str(), builtinPeer.c_str(), 1.0},
          {"typed INTEGER and BIGINT, two million turns", quaver::kTyped, quaver::kTypedPeer, 0.9},
          {"typed INTEGER, BIGINT, NUMERIC(18,4) and DOUBLE, two million turns", quaver::kTypedKinds,
           quaver::kTypedKindsPeer, 1.0},
          {"typed INTEGER, BIGINT, NUMERIC(18,4), DOUBLE and a NUMERIC(9,2) accumulator, two million turns",
           quaver::kTypedAccumulator, quaver::kTypedAccumulatorPeer, 1.0},
      });
}
