/*
 * Runs the Python HTTP script as a daemon and takes its port from a file the script writes; the
 * port stays 0 when the daemon is not running or no file comes.
 */
#include "tests/support/http_server.h"

namespace quaver::test {

TestHttpServer::TestHttpServer() {
  const std::string script = (SourceDir() / "tests/support/http_server.py").string();
  const std::string portFile = dir_.File("port");
  daemon_.Start({"python3", script, portFile}, dir_.File("server.log"));
  if (!daemon_.Running()) return;
  // The server names its port once it listens there.
  if (const std::string port = daemon_.WaitForFile(portFile); !port.empty()) port_ = std::stoi(port);
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace quaver::test
