#include "tests/support/fb_server.h"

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
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/os/process.h"
#include "tests/support/isql_command.h"

extern char** environ;

namespace quaver::test {
namespace {

const char* const kServerProgram = "/usr/sbin/firebird";
const char* const kSecurityDatabase = "/var/lib/firebird/3.0/system/security3.fdb";
constexpr auto kStartLimit = std::chrono::seconds(30);
constexpr auto kStopLimit = std::chrono::seconds(15);

// A socket to 127.0.0.1 at the port; -1 when none could be made.
int LoopbackSocket(int port, bool bindIt) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((bindIt ? bind(fd, raw, sizeof address) : connect(fd, raw, sizeof address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int FreeLoopbackPort() {
  const int fd = LoopbackSocket(0, true);
  if (fd < 0) return 0;
  sockaddr_in address{};
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool TestFbServer::Available() {
  return access(kServerProgram, X_OK) == 0 && std::filesystem::exists(kSecurityDatabase);
}

TestFbServer::TestFbServer() {
  for (void (TestFbServer::*step)() : {&TestFbServer::MakeRoot, &TestFbServer::SetAdministratorPassword,
                                       &TestFbServer::Start, &TestFbServer::WaitUntilListening}) {
    if (::testing::Test::HasFatalFailure()) return;
    (this->*step)();
  }
}

TestFbServer::~TestFbServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string TestFbServer::Host() const { return "127.0.0.1/" + std::to_string(port_); }

void MakeFirebirdRoot(const std::filesystem::path& root, const std::string& extraSettings) {
  ProcessOptions options;
  options.CommandLine = "sh \"" + (SourceDir() / "scripts" / "fbroot").string() + "\" \"" + root.string() + "\" \"" +
                        (root / "udf").string() + "\"";
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  const ProcessResult made = RunProcess(options);
  ASSERT_EQ(made.ExitCode, 0) << made.Out;
  std::filesystem::copy_file(kSecurityDatabase, root / "security3.fdb");
  std::filesystem::create_directories(root / "lock");
  WriteFile(root / "firebird.conf", ReadFile(root / "firebird.conf") + "SecurityDatabase = " +
                                        (root / "security3.fdb").string() + "\nUserManager = Srp\n" + extraSettings);
}

void TestFbServer::MakeRoot() {
  port_ = FreeLoopbackPort();
  ASSERT_NE(port_, 0);
  MakeFirebirdRoot(root_.Path(), "RemoteServicePort = " + std::to_string(port_) +
                                     "\nRemoteBindAddress = 127.0.0.1\nAuthServer = Srp\n");
}

// Embedded access to the security database needs no password.
void TestFbServer::SetAdministratorPassword() {
  const std::filesystem::path root = root_.Path();
  ProcessOptions options;
  options.CommandLine = "env FIREBIRD=" + root.string() + " FIREBIRD_LOCK=" + (root / "lock").string() + " " +
                        IsqlCommand() + " -q -user SYSDBA " + (root / "security3.fdb").string();
  options.UseInterpreter = false;
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  options.Input = "ALTER USER SYSDBA PASSWORD '" + std::string(Password) + "' USING PLUGIN Srp;\nCOMMIT;\n";
  const ProcessResult result = RunProcess(options);
  ASSERT_EQ(result.ExitCode, 0) << result.Out;
  ASSERT_EQ(result.Out.find("Statement failed"), std::string::npos) << result.Out;
}

void TestFbServer::Start() {
  const std::filesystem::path root = root_.Path();
  const std::string rootSetting = "FIREBIRD=" + root.string();
  const std::string lockSetting = "FIREBIRD_LOCK=" + (root / "lock").string();
  std::vector<std::string> words{"env", rootSetting, lockSetting, kServerProgram};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = (root / "server.log").string();
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int error = posix_spawnp(&pid_, "env", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(error, 0) << "cannot start " << kServerProgram;
}

void TestFbServer::WaitUntilListening() {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const int fd = LoopbackSocket(port_, false); fd >= 0) {
      close(fd);
      return;
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid_, &status, WNOHANG), 0) << ReadFile(root_.Path() / "server.log");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  FAIL() << "the server did not listen on port " << port_;
}

}  // namespace quaver::test
