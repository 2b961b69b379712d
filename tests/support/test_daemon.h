// A server program a test starts on a loopback port: its output goes to a
// log file, the start waits until the port answers or the program names its
// port (failing with the log when the program ends first), and the program
// is stopped with SIGTERM (SIGKILL after a while), or with the signal set,
// when the object goes.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quaver::test {

class TestDaemon {
 public:
  TestDaemon() = default;
  ~TestDaemon() { Stop(); }
  TestDaemon(const TestDaemon&) = delete;
  TestDaemon& operator=(const TestDaemon&) = delete;

  // Fatal test failures when the program cannot start, ends, or is still
  // not ready after two minutes.
  void Start(const std::vector<std::string>& argv, const std::filesystem::path& log);
  void WaitUntilListening(int port);
  // Waits until the program made the file (it writes it under another name
  // and renames it, so it is whole once there); its content.
  std::string WaitForFile(const std::filesystem::path& file);
  void Stop();
  // For a program that does not always end on SIGTERM.
  void SetStopSignal(int signal) { stopSignal_ = signal; }
  bool Running() const { return pid_ > 0; }

 private:
  void WaitUntil(const std::function<bool()>& ready, const std::string& what);

  std::filesystem::path log_;
  pid_t pid_ = 0;
  int stopSignal_ = SIGTERM;
};

// A socket connected to 127.0.0.1 at the port; -1 when none could be made.
int ConnectLoopback(int port);

// A 127.0.0.1 port held for as long as the object lives: bound with
// SO_REUSEADDR but not listening, so the system hands it to no other socket
// (no other test's server, no outgoing connection), while a server that
// binds with SO_REUSEADDR (Firebird, dovecot, asyncio) can still listen on
// it. A connection to it is refused until such a server listens.
class ReservedLoopbackPort {
 public:
  ReservedLoopbackPort();
  ~ReservedLoopbackPort();
  ReservedLoopbackPort(const ReservedLoopbackPort&) = delete;
  ReservedLoopbackPort& operator=(const ReservedLoopbackPort&) = delete;

  // 0 when no port could be had.
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace quaver::test
