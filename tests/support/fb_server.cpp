#include "tests/support/fb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/process.h"
#include "tests/support/isql_command.h"

namespace quaver::test {
namespace {

const char* const kServerProgram = "/usr/sbin/firebird";
const char* const kSecurityDatabase = "/var/lib/firebird/3.0/system/security3.fdb";

}  // namespace

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return 0;
  }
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

TestFbServer::~TestFbServer() = default;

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
  server_.Start({"env", "FIREBIRD=" + root.string(), "FIREBIRD_LOCK=" + (root / "lock").string(), kServerProgram},
                root / "server.log");
}

void TestFbServer::WaitUntilListening() { server_.WaitUntilListening(port_); }

}  // namespace quaver::test
