#include "tests/support/http_server.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace quaver::test {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

}  // namespace

TestHttpServer::TestHttpServer() {
  const std::string script = (SourceDir() / "tests/support/http_server.py").string();
  const std::string portFile = dir_.File("port");
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                  const_cast<char*>(portFile.c_str()), nullptr};
  if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv, environ) != 0) {
    pid_ = 0;
    ADD_FAILURE() << "cannot start python3";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (!std::filesystem::exists(portFile) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (std::filesystem::exists(portFile)) port_ = std::stoi(ReadFile(portFile));
  if (port_ == 0) ADD_FAILURE() << "the HTTP test server did not start";
}

TestHttpServer::~TestHttpServer() {
  if (pid_ == 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace quaver::test
