/*
 * Connects to a mail server by trying its resolved addresses in turn, turns socket errors into
 * TMailFailure codes, and cuts logged stream bytes into lines for a handler. A connection attempt
 * polls in short slices so that it notices the cancel flag. Once connected, a TMailCanceller can
 * break a blocking exchange from another thread by shutting the socket down through its own
 * duplicate descriptor.
 */
#include "platform/net/mail_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quaver {
namespace {

using Clock = std::chrono::steady_clock;

// The connection attempt looks at the cancel flag this often.
constexpr int kConnectSliceMs = 50;

// Only LF ends a line, and one CR before it is dropped. "+OK\r\n-E" hands on "+OK" and leaves "-E"
// pending for the next bytes.
void CutLines(std::string& pending, TMailLineKind kind, const TMailLineHandler& handler) {
  size_t end;
  while ((end = pending.find('\n')) != std::string::npos) {
    std::string line = pending.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pending.erase(0, end + 1);
    handler(kind, line);
  }
}

TMailFailure SocketFailure(int error) {
  switch (error) {
    case ECONNREFUSED:
      return {kMailConnectionRefused, "Connection refused"};
    case ETIMEDOUT:
      return {kMailTimedOut, "Connection timed out"};
    default:
      return {kMailConnectionClosed, std::strerror(error)};
  }
}

// Waits for a non-blocking connect to end; 0 or the socket error.
int AwaitConnect(int fd, uint32_t limitMs, const std::atomic<bool>& cancelled) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!cancelled) {
    if (Clock::now() >= deadline) return ETIMEDOUT;
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = poll(&waiting, 1, kConnectSliceMs);
    if (ready < 0 && errno != EINTR) return errno;
    // Zero is a slice that ran out and a negative here is EINTR; both go round to look at the flag
    // and deadline again.
    if (ready <= 0) continue;
    // A failed connect also makes the socket writable, so only SO_ERROR tells success (0) from
    // failure.
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
  }
  // A cancelled wait ends with the same error as one that ran out of time.
  return ETIMEDOUT;
}

int TryAddress(const addrinfo& address, uint32_t limitMs, const std::atomic<bool>& cancelled, int& error) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  error = connect(fd, address.ai_addr, address.ai_addrlen) == 0 ? 0 : errno;
  if (error == EINPROGRESS) error = AwaitConnect(fd, limitMs, cancelled);
  if (error != 0) {
    close(fd);
    return -1;
  }
  // libetpan's socket driver waits with select and reads what is there.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

TMailFailure LineTooLongFailure(size_t limit) {
  return {kMailConnectionClosed, "The server sent a line longer than " + std::to_string(limit) + " bytes"};
}

void TMailLineSplitter::Add(TMailLineKind kind, const char* bytes, size_t size) {
  if (kind == TMailLineKind::SentSecret) {
    // A secret goes out as one whole command; it is never joined to others.
    std::string line(bytes, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    handler_(kind, line);
    return;
  }
  // Each direction keeps its own unfinished line, so interleaved reads and writes don't mix.
  std::string& pending = kind == TMailLineKind::Received ? received_ : sent_;
  pending.append(bytes, size);
  CutLines(pending, kind, handler_);
}

int ConnectMailSocket(const std::string& host, const std::string& port, uint32_t limitMs,
                      const std::atomic<bool>& cancelled, TMailFailure& failure) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    failure = {kMailHostNotFound, "Host not found: " + host + " (port " + port + ")"};
    return -1;
  }
  int error = ECONNREFUSED;
  int fd = -1;
  for (const addrinfo* address = found; address && fd < 0 && !cancelled; address = address->ai_next)
    fd = TryAddress(*address, limitMs, cancelled, error);
  freeaddrinfo(found);
  // After a cancel, the error of an earlier address is passed over and a timeout reported.
  if (fd < 0) failure = cancelled ? SocketFailure(ETIMEDOUT) : SocketFailure(error);
  return fd;
}

void TMailCanceller::Watch(int fd) {
  std::lock_guard<std::mutex> guard(lock_);
  if (fd_ >= 0) close(fd_);
  fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  // A cancel that came before the socket was known takes effect here; the lock leaves no gap
  // between the two.
  if (cancelled_ && fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

void TMailCanceller::Cancel() {
  std::lock_guard<std::mutex> guard(lock_);
  cancelled_ = true;
  // Shutdown acts on the connection itself, so the caller's descriptor is cut off too; the
  // duplicate stays open until Reset or the next Watch.
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

void TMailCanceller::Reset() {
  std::lock_guard<std::mutex> guard(lock_);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  cancelled_ = false;
}

// Rounds up: 1000 gives 1, 1001 gives 2, and 0 gives 1.
time_t MailStreamSeconds(uint32_t limitMs) { return limitMs < 1000 ? 1 : (limitMs + 999) / 1000; }

}  // namespace quaver
