// THttpServer: a small HTTP server over libmicrohttpd (its only caller)
// listening on 127.0.0.1 alone, on a port the system picks. Requests are
// answered on the server's own thread by the handler it is given, which
// must not block. Only requests for the server's own host (127.0.0.1 or
// localhost with its port) under its folder reach the handler; any other
// is refused with 403 before its body is read. Nothing listens once the
// server is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quaver {

struct THttpRequest {
  std::string Method;
  std::string Path;
  // Query arguments by name.
  std::map<std::string, std::string> Arguments;
  std::string Body;
};

struct THttpResponse {
  int Status = 200;
  std::string ContentType = "text/plain; charset=utf-8";
  std::map<std::string, std::string> Headers;
  std::string Body;
  // Called on the server's thread once the whole response went out; not
  // when the connection failed or the server stopped first.
  std::function<void()> Sent;
};

using THttpHandler = std::function<THttpResponse(const THttpRequest&)>;

class THttpServer {
 public:
  // Starts listening for paths that begin with folder; raises Exception
  // when no socket can be had. Bodies longer than maxBody bytes are refused
  // with 413 before the handler, and are not kept.
  THttpServer(THttpHandler handler, std::string folder, size_t maxBody = 16 * 1024 * 1024);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string BaseUrl() const;

  struct TState;

 private:
  std::unique_ptr<TState> state_;
  uint16_t port_ = 0;
};

}  // namespace quaver
