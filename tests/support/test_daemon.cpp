/*
 * Starts a server as a child process, polls until it is ready, and stops and reaps it. Start comes
 * first, then one of the waits. They share pid_, which is positive while there is a child to reap
 * and goes back to 0 once it is reaped, so that Stop signals no other process. ConnectLoopback
 * serves as the probe for a listening port, and ReservedLoopbackPort holds a port number for a
 * server to use.
 */
#include "tests/support/test_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quaver::test {
namespace {

constexpr auto kStopLimit = std::chrono::seconds(15);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

}  // namespace

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

ReservedLoopbackPort::ReservedLoopbackPort() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  const int on = 1;
  // The option must be set before bind: a server can share the port only when both sockets carry
  // it.
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address still holds port 0, which lets the system choose a free one; getsockname then
  // writes the chosen port into the same address. If either call fails, port_ stays 0.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port_ = ntohs(address.sin_port);
}

ReservedLoopbackPort::~ReservedLoopbackPort() {
  if (fd_ >= 0) close(fd_);
}

void TestDaemon::Start(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  log_ = log;
  // A copy is needed because posix_spawnp takes pointers to non-const characters; words must stay
  // alive until the spawn has returned.
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in order, so this must follow the opening of standard output. Sharing one open
  // file keeps the two streams from overwriting each other in the log.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int error = posix_spawnp(&pid_, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // After a failed spawn pid_ has no defined value; 0 keeps Stop and Running from using it.
  if (error != 0) pid_ = 0;
  ASSERT_EQ(error, 0) << "cannot start " << argv[0];
}

void TestDaemon::WaitUntil(const std::function<bool()>& ready, const std::string& what) {
  bool ended = false;
  const bool done = Eventually([&] {
    // Readiness is asked before the end, so a program that is ready and has just ended passes, and
    // Stop reaps it later.
    if (ready()) return true;
    int status = 0;
    ended = waitpid(pid_, &status, WNOHANG) != 0;
    return ended;
  });
  if (ended) {
    pid_ = 0;  // reaped: its number may soon be another process's
    FAIL() << "the server ended before it could " << what << ": " << ReadFile(log_);
  }
  if (!done) FAIL() << "the server did not " << what << " within two minutes: " << ReadFile(log_);
}

void TestDaemon::WaitUntilListening(int port) {
  WaitUntil(
      [port] {
        const int fd = ConnectLoopback(port);
        if (fd >= 0) close(fd);
        return fd >= 0;
      },
      "listen on port " + std::to_string(port));
}

std::string TestDaemon::WaitForFile(const std::filesystem::path& file) {
  WaitUntil([&file] { return std::filesystem::exists(file); }, "write " + file.string());
  // A fatal failure returns only from WaitUntil, so the file may still be missing here, and
  // ReadFile would throw.
  return std::filesystem::exists(file) ? ReadFile(file) : std::string();
}

void TestDaemon::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, stopSignal_);
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  int status = 0;
  // A result of 0 means that the child still runs. It is asked every 50 ms for up to 15 seconds;
  // SIGKILL cannot be caught, so the blocking wait after it comes to an end.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  pid_ = 0;
}

}  // namespace quaver::test
