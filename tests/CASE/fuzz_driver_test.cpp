// Runs the loader's fuzz target over seeded mutations of the fixtures: flipped
// bytes, cuts, and lengths and counts made absurd.
#include <gtest/gtest.h>

#include <random>

#include "tests/CASE/model_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace quaver::test {
namespace {

TEST(ModelLoaderFuzz, SeededMutationsOfTheFixturesLoadCleanly) {
  std::mt19937 random(20261212);
  const std::string seeds[] = {FullModel(), ModelFileBuilder::NewDocument()};
  for (int round = 0; round < 3000; ++round) {
    const std::string input = MutateModelBytes(seeds[round % 2], random);
    EXPECT_NO_THROW(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()))
        << "round " << round;
  }
}

}  // namespace
}  // namespace quaver::test
