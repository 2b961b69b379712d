// A real HTTP server for the tests of HTTP sessions: tests/support/http_server.py
// started with python3 on a free 127.0.0.1 port and stopped when the
// object goes. Its paths are listed in the script.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/test_daemon.h"

namespace quaver::test {

class TestHttpServer {
 public:
  TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port><path>".
  std::string Url(const std::string& path) const;

 private:
  TempDir dir_;
  TestDaemon daemon_;
  int port_ = 0;
};

}  // namespace quaver::test
