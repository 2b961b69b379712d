// Raw DEFLATE streams fed to zlib in pieces, as values past its 32-bit
// counts are: pieces of a few bytes show the same path.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/archive/archive_error.h"
#include "platform/archive/raw_deflate.h"
#include "platform/os/process.h"

namespace quaver::test {
namespace {

// Noise, then text that compresses well, then noise again.
std::string Sample() {
  std::string data;
  uint32_t seed = 12345;
  for (int i = 0; i < 30000; ++i) data += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  for (int i = 0; i < 5000; ++i) data += "line " + std::to_string(i) + "\n";
  return data + data.substr(0, 10000);
}

TEST(RawDeflateTest, PiecesCarryEveryByte) {
  const std::string data = Sample();
  const std::string whole = RawDeflate(data);
  EXPECT_EQ(RawInflate(whole), data);
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, size_t{65537}}) {
    SCOPED_TRACE(piece);
    const std::string deflated = RawDeflate(data, 9, piece);
    EXPECT_EQ(RawInflate(deflated, piece), data);
    EXPECT_EQ(RawInflate(whole, piece), data);
    EXPECT_EQ(RawInflate(RawDeflate("", 9, piece), piece), "");
  }
}

TEST(RawDeflateTest, StreamsDeflatedInPiecesAreWhole) {
  const std::string data = Sample();
  ProcessOptions options;
  options.CommandLine =
      "/usr/bin/python3 -c \"import sys, zlib, hashlib; d = zlib.decompressobj(-15); out = d.decompress(sys.stdin.buffer.read());"
      " print(len(out), hashlib.md5(out).hexdigest(), d.eof, len(d.unused_data))\"";
  options.Input = RawDeflate(data, 9, 7);
  const ProcessResult result = RunProcess(options);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  options.CommandLine = "/usr/bin/python3 -c \"import sys, hashlib; d = sys.stdin.buffer.read(); print(len(d), hashlib.md5(d).hexdigest(), True, 0)\"";
  options.Input = data;
  EXPECT_EQ(result.Out, RunProcess(options).Out);
}

TEST(RawDeflateTest, BrokenStreamsFailInAnyPieces) {
  const std::string deflated = RawDeflate(Sample());
  for (const size_t piece : {size_t{1}, size_t{5}, kZlibPiece}) {
    SCOPED_TRACE(piece);
    for (const std::string& broken : {deflated.substr(0, deflated.size() - 1), deflated + "x", std::string("plain text")})
      EXPECT_THROW(RawInflate(broken, piece), EArchiveError);
  }
}

// Work on values of many megabytes comes back to its caller between steps
// of at most a megabyte in and out, also where little input makes much
// output; what the caller raises there ends the work.
TEST(RawDeflateTest, LongWorkTurnsToItsCallerInBoundedSteps) {
  const std::string zeros(8 * kTurnBytes, '\0');
  const std::string deflated = RawDeflate(zeros);
  ASSERT_LT(deflated.size(), kTurnBytes / 8);
  for (const bool inflating : {false, true}) {
    SCOPED_TRACE(inflating ? "inflate" : "deflate");
    int turns = 0;
    const TEachTurn count = [&turns] { ++turns; };
    EXPECT_EQ(inflating ? RawInflate(deflated, kZlibPiece, count) : RawDeflate(zeros, 9, kZlibPiece, count),
              inflating ? zeros : deflated);
    EXPECT_GE(turns, 8);
    turns = 0;
    const TEachTurn stop = [&turns] {
      if (++turns == 3) throw EArchiveError("stopped");
    };
    EXPECT_THROW(inflating ? RawInflate(deflated, kZlibPiece, stop) : RawDeflate(zeros, 9, kZlibPiece, stop),
                 EArchiveError);
    EXPECT_EQ(turns, 3);
  }
}

}  // namespace
}  // namespace quaver::test
