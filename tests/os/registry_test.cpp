// The file-backed registry: concurrent changes all land, and a store that
// does not read back is never written over.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/registry.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

class RegistryStoreTest : public ::testing::Test {
 protected:
  RegistryStoreTest() { setenv("QUAVER_REGISTRY_DIR", Dir.File("store").c_str(), 1); }
  ~RegistryStoreTest() override { unsetenv("QUAVER_REGISTRY_DIR"); }
  TempDir Dir;
};

// Each change rereads the store under the lock, so no writer loses another's.
TEST_F(RegistryStoreTest, ConcurrentWritersKeepEveryValue) {
  constexpr int kWriters = 6, kValues = 15;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      TRegistry registry;
      ASSERT_TRUE(registry.OpenKey("Shared\\Key", true));
      for (int v = 0; v < kValues; ++v) registry.WriteInteger("w" + std::to_string(w) + "v" + std::to_string(v), w * 100 + v);
    });
  }
  for (std::thread& writer : writers) writer.join();
  TRegistry reader;
  reader.RootKey = HKEY_CURRENT_USER;
  ASSERT_TRUE(reader.OpenKey("\\shared\\KEY", false));
  for (int w = 0; w < kWriters; ++w)
    for (int v = 0; v < kValues; ++v) EXPECT_EQ(reader.ReadInteger("W" + std::to_string(w) + "V" + std::to_string(v)), w * 100 + v);
}

TEST_F(RegistryStoreTest, TextsWithEveryByteRoundTrip) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("K[1]=%\x01", true));
  registry.WriteString(all, all);
  TRegistry other;
  ASSERT_TRUE(other.OpenKey("k[1]=%\x01", false));
  EXPECT_EQ(other.ReadString(all), all);
}

TEST_F(RegistryStoreTest, DamagedStoresRaiseAndStayAsTheyAre) {
  std::filesystem::create_directory(Dir.File("store"));
  const std::string file = Dir.File("store") + "/HKEY_CURRENT_USER.reg";
  const struct {
    const char* Bytes;
    int Line;
  } cases[] = {
      {"", 1},
      {"something else\n", 1},
      {"QUAVER-REGISTRY 1\nS name=value\n", 2},
      {"QUAVER-REGISTRY 1\n[K]\nD n=12x\n", 3},
      {"QUAVER-REGISTRY 1\n[K]\nX n=1\n", 3},
      {"QUAVER-REGISTRY 1\n[K]\n[k]\n", 3},
      {"QUAVER-REGISTRY 1\n[K]\nS n=1", 3},
  };
  for (const auto& c : cases) {
    WriteFile(file, c.Bytes);
    TRegistry registry;
    try {
      registry.CreateKey("New");
      ADD_FAILURE() << c.Bytes;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), "The registry store " + file + " is damaged (line " + std::to_string(c.Line) + ")");
    }
    EXPECT_EQ(ReadFile(file), c.Bytes);
  }
}

}  // namespace
}  // namespace quaver::test
