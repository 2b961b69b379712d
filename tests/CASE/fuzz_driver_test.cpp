// Runs the loader's fuzz target over seeded mutations of the fixtures: flipped
// bytes, cuts, and lengths and counts made absurd.
#include <gtest/gtest.h>

#include <random>

#include "tests/CASE/model_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace quaver::test {
namespace {

std::string Mutate(std::string bytes, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !bytes.empty(); ++i) {
    const size_t at = random() % bytes.size();
    switch (random() % 5) {
      case 0: bytes[at] = static_cast<char>(random()); break;
      case 1: bytes.resize(at); break;
      case 2:  // an absurd int32 where a length or count may stand
        for (int k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<char>(k == 3 ? 0x7F : 0xFF);
        break;
      case 3:
        for (int k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = static_cast<char>(k == 3 ? 0x80 : 0x00);
        break;
      default: bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random()))); break;
    }
  }
  return bytes;
}

TEST(ModelLoaderFuzz, SeededMutationsOfTheFixturesLoadCleanly) {
  std::mt19937 random(20261212);
  const std::string seeds[] = {FullModel(), ModelFileBuilder::NewDocument()};
  for (int round = 0; round < 3000; ++round) {
    const std::string input = Mutate(seeds[round % 2], random);
    EXPECT_NO_THROW(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()))
        << "round " << round;
  }
}

}  // namespace
}  // namespace quaver::test
