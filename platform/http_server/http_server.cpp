/*
 * Serves HTTP on a loopback socket through libmicrohttpd, which calls OnRequest repeatedly for one
 * request: first with the headers, then with pieces of the body, then with no data left. A
 * TPending made in the first call carries the request between these calls, and OnCompleted frees
 * it. The last call runs the handler and queues its response. The callbacks reach TState through a
 * raw pointer, so it is filled before the daemon starts and outlives it.
 */
#include "platform/http_server/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/rtl/exceptions.h"

namespace quaver {

struct THttpServer::TState {
  THttpHandler Handler;
  std::string Folder;
  size_t MaxBody = 0;
  uint16_t Port = 0;
  MHD_Daemon* Daemon = nullptr;
};

namespace {

// What one connection's request gathers while its body arrives.
struct TPending {
  THttpRequest Request;
  // Set once the body would pass MaxBody; the rest is then dropped and 413 is answered after the
  // last piece.
  bool TooLarge = false;
  // An answer was already queued in the first call, so a later call must not queue another.
  bool Refused = false;
  // Kept here because the response itself is gone by the time OnCompleted runs.
  std::function<void()> Sent;
};

// The Host header names this server: 127.0.0.1 or localhost with its port.
bool OwnHost(const THttpServer::TState& state, MHD_Connection* connection) {
  const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
  const std::string port = ":" + std::to_string(state.Port);
  return host && (host == "127.0.0.1" + port || host == "localhost" + port);
}

MHD_Result AddArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  // A repeated argument keeps its last value, and one without a value is stored as "".
  static_cast<THttpRequest*>(cls)->Arguments[key ? key : ""] = value ? value : "";
  return MHD_YES;
}

// A plain-text answer of the server's own.
THttpResponse Plain(int status, std::string text) {
  THttpResponse response;
  response.Status = status;
  response.Body = std::move(text);
  return response;
}

MHD_Result Answer(MHD_Connection* connection, const THttpResponse& answer) {
  // The body is copied because the answer is the caller's local, gone before the bytes are sent.
  MHD_Response* response = MHD_create_response_from_buffer(answer.Body.size(), const_cast<char*>(answer.Body.data()),
                                                           MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.ContentType.c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  for (const auto& [name, value] : answer.Headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(answer.Status), response);
  // Drops only this function's reference; the queued response keeps its own until it is sent.
  MHD_destroy_response(response);
  return result;
}

// Turns a handler's std::exception into a 500 with its message, as it must not unwind through the
// C library that called OnRequest.
THttpResponse Handle(THttpServer::TState& state, const THttpRequest& request) {
  try {
    return state.Handler(request);
  } catch (const std::exception& error) {
    return Plain(500, error.what());
  }
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* uploadData, size_t* uploadSize, void** connectionState) {
  auto& state = *static_cast<THttpServer::TState*>(cls);
  auto* pending = static_cast<TPending*>(*connectionState);
  if (!pending) {
    pending = new TPending;
    pending->Request.Method = method;
    pending->Request.Path = url;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, AddArgument, &pending->Request);
    *connectionState = pending;
    // rfind from position 0 can match only at the start, so this is a prefix test.
    pending->Refused = !OwnHost(state, connection) || pending->Request.Path.rfind(state.Folder, 0) != 0;
    if (pending->Refused) return Answer(connection, Plain(403, ""));
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    // Refuses by the announced length before the body is read. A chunked body announces none and
    // is caught by the count below.
    if (length && std::strtoull(length, nullptr, 10) > state.MaxBody) {
      pending->Refused = true;
      return Answer(connection, Plain(413, "Too large"));
    }
    // Returning without an answer asks for the body, or for the final call when there is none.
    return MHD_YES;
  }
  if (pending->Refused) {
    *uploadSize = 0;
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    // Checked before appending, so Body never exceeds MaxBody: with a limit of 10 and 8 bytes
    // held, a piece of 3 is dropped whole.
    if (pending->TooLarge || pending->Request.Body.size() + *uploadSize > state.MaxBody) pending->TooLarge = true;
    else pending->Request.Body.append(uploadData, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  if (pending->TooLarge) return Answer(connection, Plain(413, "Too large"));
  const THttpResponse response = Handle(state, pending->Request);
  pending->Sent = response.Sent;
  return Answer(connection, response);
}

void OnCompleted(void*, MHD_Connection*, void** connectionState, MHD_RequestTerminationCode code) {
  // Null when the connection ended before OnRequest made a TPending.
  const std::unique_ptr<TPending> pending(static_cast<TPending*>(*connectionState));
  *connectionState = nullptr;
  if (pending && pending->Sent && code == MHD_REQUEST_TERMINATED_COMPLETED_OK) pending->Sent();
}

// Closes the socket, if any, keeping errno's value for the message.
[[noreturn]] void RaiseListenFailure(int socket) {
  const int error = errno;
  if (socket >= 0) close(socket);
  throw Exception("Cannot listen on 127.0.0.1: " + std::string(std::strerror(error)));
}

// A socket listening on a free port of 127.0.0.1, and that port.
int ListenOnLoopback(uint16_t& port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) RaiseListenFailure(socket);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the system choose; getsockname below reads the choice back.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(socket, SOMAXCONN) != 0 ||
      getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    RaiseListenFailure(socket);
  port = ntohs(address.sin_port);
  return socket;
}

}  // namespace

THttpServer::THttpServer(THttpHandler handler, std::string folder, size_t maxBody)
    : state_(std::make_unique<TState>()) {
  state_->Handler = std::move(handler);
  state_->Folder = std::move(folder);
  state_->MaxBody = maxBody;
  // The socket is bound here, so that the port is known before the server's
  // thread reads it; the daemon takes the socket over.
  const int socket = ListenOnLoopback(state_->Port);
  // The port argument 0 is unused because a listening socket is passed in. Connections idle for 60
  // seconds are closed.
  state_->Daemon = MHD_start_daemon(MHD_USE_AUTO_INTERNAL_THREAD, 0, nullptr, nullptr, OnRequest, state_.get(),
                                    MHD_OPTION_LISTEN_SOCKET, socket, MHD_OPTION_NOTIFY_COMPLETED, OnCompleted,
                                    nullptr, MHD_OPTION_CONNECTION_TIMEOUT, 60u, MHD_OPTION_END);
  // A daemon that failed may have closed the socket already: a second close
  // could hit a descriptor another thread has opened since.
  if (!state_->Daemon) RaiseListenFailure(-1);
  port_ = state_->Port;
}

// Stopping waits for the server's thread, so no callback can use TState when state_ is freed
// afterwards.
THttpServer::~THttpServer() { MHD_stop_daemon(state_->Daemon); }

std::string THttpServer::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace quaver
