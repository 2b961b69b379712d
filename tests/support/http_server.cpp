#include "tests/support/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace quaver::test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

}  // namespace

TestHttpServer::TestHttpServer() {
  const std::string script = (SourceDir() / "tests/support/http_server.py").string();
  const std::string portFile = dir_.File("port");
  daemon_.Start({"python3", script, portFile}, dir_.File("server.log"));
  if (!daemon_.Running()) return;
  // The server picks its port and writes it once it listens.
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!std::filesystem::exists(portFile) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (std::filesystem::exists(portFile)) port_ = std::stoi(ReadFile(portFile));
  if (port_ == 0) ADD_FAILURE() << "the HTTP test server did not start: " << ReadFile(dir_.File("server.log"));
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace quaver::test
