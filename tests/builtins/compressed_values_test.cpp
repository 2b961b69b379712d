// Values deflated in memory: round trips, the raw stream that any DEFLATE
// reader takes, NULL, and data that is no stream.
#include <gtest/gtest.h>

#include "platform/os/process.h"
#include "tests/builtins/block_fixture.h"

namespace quaver::test {
namespace {

// The bytes of C in hexadecimal.
const char* const kHexOfC =
    " A = ''; FOR K = 1 TO vlmc_Length(C) DO A = A || vlmc_IntToHex(vlmc_Ord(vlmc_Copy(C, K, 1)), 2);";

Lines RunWithC(const std::string& body) {
  return RunBlock(
      "EXECUTE VLMBLOCK RETURNS (R VARCHAR(2000)) AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE C VARIANT;\n"
      "DECLARE VARIABLE S VARIANT; DECLARE VARIABLE K INTEGER;\nBEGIN " + body + "\nEND");
}

TEST(CompressedValuesTest, ValuesComeBackByteForByte) {
  const struct {
    std::string Body;
    Lines Log;
  } cases[] = {
      {"C = vlmc_CompressVar('', ''); R = vlmc_Length(C) || ':[' || vlmc_DecompressVar(C, '') || ']'; SUSPEND;",
       {"2:[]"}},
      {"R = vlmc_DecompressVar(vlmc_CompressVar(12.5, 'ignored'), NULL); SUSPEND;", {"12.5"}},
      {"IF (vlmc_CompressVar(NULL, '') IS NULL AND vlmc_DecompressVar(NULL, '') IS NULL) THEN R = 'null';"
       " SUSPEND;",
       {"null"}},
      // Every byte value, twice over, in and out.
      {"S = ''; FOR K = 0 TO 511 DO S = S || vlmc_Chr(vlmc_mod(K, 256));"
       " C = vlmc_CompressVar(S, ''); A = vlmc_DecompressVar(C, '');"
       " IF (A = S AND vlmc_Length(A) = 512 AND vlmc_Length(C) < 512) THEN R = 'same'; SUSPEND;",
       {"same"}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunWithC(c.Body), c.Log) << c.Body;
}

TEST(CompressedValuesTest, AnyRawDeflateReaderReadsTheValue) {
  const Lines hex = RunWithC(
      "S = ''; FOR K = 0 TO 255 DO S = S || vlmc_Chr(K); S = S || S || 'tail';"
      " C = vlmc_CompressVar(S, '');" + std::string(kHexOfC) + " R = A; SUSPEND;");
  ASSERT_EQ(hex.size(), 1u);
  ProcessOptions options;
  options.CommandLine =
      "python3 -c \"import sys, zlib; d = zlib.decompress(bytes.fromhex(sys.stdin.read().strip()), -15);"
      " print(len(d), d == bytes(range(256)) * 2 + b'tail')\"";
  options.Input = hex.front();
  const ProcessResult result = RunProcess(options);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_EQ(result.Out, "516 True\n");
}

TEST(CompressedValuesTest, DataThatIsNoStreamFailsCleanly) {
  const char* const broken = "ERROR Data is not a valid compressed stream";
  const struct {
    std::string Body;
    Lines Log;
  } cases[] = {
      // Random bytes: block type 3 is reserved in every DEFLATE stream.
      {"R = vlmc_DecompressVar(vlmc_Chr(7) || 'random bytes', ''); SUSPEND;", {broken}},
      {"R = vlmc_DecompressVar('plain text', ''); SUSPEND;", {broken}},
      // A stream cut short, and one with bytes after its end.
      {"C = vlmc_CompressVar('a longer text, a longer text, a longer text', '');"
       " R = vlmc_DecompressVar(vlmc_Copy(C, 1, vlmc_Length(C) - 2), ''); SUSPEND;",
       {broken}},
      {"C = vlmc_CompressVar('text', ''); R = vlmc_DecompressVar(C || 'x', ''); SUSPEND;", {broken}},
  };
  for (const auto& c : cases) EXPECT_EQ(RunWithC(c.Body), c.Log) << c.Body;
}

}  // namespace
}  // namespace quaver::test
