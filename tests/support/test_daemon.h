// A server program a test starts on a loopback port: its output goes to a
// log file, the start waits until the port answers (failing with the log
// when the program ends first), and the program is stopped with SIGTERM
// (SIGKILL after a while) when the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quaver::test {

class TestDaemon {
 public:
  TestDaemon() = default;
  ~TestDaemon() { Stop(); }
  TestDaemon(const TestDaemon&) = delete;
  TestDaemon& operator=(const TestDaemon&) = delete;

  // Fatal test failures when the program cannot start or never listens.
  void Start(const std::vector<std::string>& argv, const std::filesystem::path& log);
  void WaitUntilListening(int port);
  void Stop();
  bool Running() const { return pid_ > 0; }

 private:
  std::filesystem::path log_;
  pid_t pid_ = 0;
};

// A socket connected to 127.0.0.1 at the port; -1 when none could be made.
int ConnectLoopback(int port);

}  // namespace quaver::test
