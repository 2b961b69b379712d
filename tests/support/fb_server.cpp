/*
 * Builds a private Firebird root, sets the SYSDBA password in its copy of the security database,
 * starts the server on the reserved port and waits until it listens. The order matters: the server
 * reads the configuration of the finished root, and the password is set through embedded access
 * before the server opens that database. The steps share the root directory and the port, and a
 * fatal failure in one skips the rest.
 */
#include "tests/support/fb_server.h"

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

bool TestFbServer::Available() {
  return access(kServerProgram, X_OK) == 0 && std::filesystem::exists(kSecurityDatabase);
}

TestFbServer::TestFbServer() {
  for (void (TestFbServer::*step)() : {&TestFbServer::MakeRoot, &TestFbServer::SetAdministratorPassword,
                                       &TestFbServer::Start, &TestFbServer::WaitUntilListening}) {
    // A failed ASSERT returns only from the step it stands in, so the constructor has to look
    // before it runs the next one.
    if (::testing::Test::HasFatalFailure()) return;
    (this->*step)();
  }
}

TestFbServer::~TestFbServer() = default;

std::string TestFbServer::Host() const { return "127.0.0.1/" + std::to_string(Port()); }

void MakeFirebirdRoot(const std::filesystem::path& root, const std::string& extraSettings) {
  ProcessOptions options;
  options.CommandLine = "sh \"" + (SourceDir() / "scripts" / "fbroot").string() + "\" \"" + root.string() + "\" \"" +
                        (root / "udf").string() + "\"";
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  const ProcessResult made = RunProcess(options);
  ASSERT_EQ(made.ExitCode, 0) << made.Out;
  // The password change must reach a copy, not the packaged database. The copy throws if the
  // target already exists, so each root is made once.
  std::filesystem::copy_file(kSecurityDatabase, root / "security3.fdb");
  std::filesystem::create_directories(root / "lock");
  // The old settings are read in full before the file is written again with the new lines after
  // them.
  WriteFile(root / "firebird.conf", ReadFile(root / "firebird.conf") + "SecurityDatabase = " +
                                        (root / "security3.fdb").string() + "\nUserManager = Srp\n" + extraSettings);
}

void TestFbServer::MakeRoot() {
  ASSERT_NE(Port(), 0);
  MakeFirebirdRoot(root_.Path(), "RemoteServicePort = " + std::to_string(Port()) +
                                     "\nRemoteBindAddress = 127.0.0.1\nAuthServer = Srp\n");
}

// Embedded access to the security database needs no password.
void TestFbServer::SetAdministratorPassword() {
  const std::filesystem::path root = root_.Path();
  ProcessOptions options;
  // The variables are set for the child alone; they point the embedded engine at this root's
  // configuration and lock directory.
  options.CommandLine = "env FIREBIRD=" + root.string() + " FIREBIRD_LOCK=" + (root / "lock").string() + " " +
                        IsqlCommand() + " -q -user SYSDBA " + (root / "security3.fdb").string();
  options.UseInterpreter = false;
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  options.Input = "ALTER USER SYSDBA PASSWORD '" + std::string(Password) + "' USING PLUGIN Srp;\nCOMMIT;\n";
  const ProcessResult result = RunProcess(options);
  ASSERT_EQ(result.ExitCode, 0) << result.Out;
  // An exit code of 0 is not enough: an error that isql printed for a statement fails the step
  // too.
  ASSERT_EQ(result.Out.find("Statement failed"), std::string::npos) << result.Out;
}

void TestFbServer::Start() {
  const std::filesystem::path root = root_.Path();
  // The server can miss SIGTERM as any program on the client library can;
  // its databases are the test's own, so it is killed.
  server_.SetStopSignal(SIGKILL);
  // A server takes file names in its own locale, as installed servers run
  // in their system's UTF-8 one.
  server_.Start({"env", "LC_ALL=C.UTF-8", "FIREBIRD=" + root.string(), "FIREBIRD_LOCK=" + (root / "lock").string(), kServerProgram},
                root / "server.log");
}

void TestFbServer::WaitUntilListening() { server_.WaitUntilListening(Port()); }

}  // namespace quaver::test
