/*
 * Polls a condition every 20 milliseconds for up to two minutes, also to wait for files.
 */
#include "tests/support/eventually.h"

#include <chrono>
#include <thread>

#include "tests/support/temp_dir.h"

namespace quaver::test {

bool Eventually(const std::function<bool()>& check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string AwaitFile(const std::filesystem::path& path) {
  // A timeout gives the same empty text as an empty file.
  return Eventually([&path] { return std::filesystem::exists(path); }) ? ReadFile(path) : std::string();
}

}  // namespace quaver::test
