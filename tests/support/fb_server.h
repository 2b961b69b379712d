// A real Firebird server for tests that need the network protocol or the
// service manager over TCP: started on a reserved loopback port with a private
// root (its own security database with Srp users, SYSDBA's password set)
// and stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_daemon.h"

namespace quaver::test {

class TestFbServer {
 public:
  // The server program of the Debian package; false when it is not there.
  static bool Available();

  TestFbServer();
  ~TestFbServer();
  TestFbServer(const TestFbServer&) = delete;
  TestFbServer& operator=(const TestFbServer&) = delete;

  // "127.0.0.1/<port>", the server part of its database strings.
  std::string Host() const;
  // "127.0.0.1/<port>:<path>".
  std::string DatabaseString(const std::string& path) const { return Host() + ":" + path; }
  int Port() const { return port_.Port(); }
  // Ends the server at once (SIGKILL), as a crash does, and waits until it
  // is gone.
  void Kill() { server_.Stop(); }
  static constexpr const char* Password = "masterkey";

 private:
  void MakeRoot();
  void SetAdministratorPassword();
  void Start();
  void WaitUntilListening();

  TempDir root_;
  ReservedLoopbackPort port_;
  TestDaemon server_;
};

// A private Firebird root in the directory: the test root's links and
// settings, a copy of the packaged security database, the Srp user manager
// and the extra firebird.conf lines.
void MakeFirebirdRoot(const std::filesystem::path& root, const std::string& extraSettings);

}  // namespace quaver::test
