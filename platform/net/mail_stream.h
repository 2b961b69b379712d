// A libetpan stream to a mail server (POP3, SMTP): the connection is made
// within a time limit that another thread may cut short, and every line
// that passes the stream is handed on in turn, secrets marked as such.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

typedef struct _mailstream mailstream;

namespace quaver {

// What failed, with the socket codes of the system's first platform
// (10053 closed, 10054 reset, 10060 timed out, 10061 refused, 11001 host
// not found):
// callers tell protocol answers (codes below 10000) from the network.
struct TMailFailure {
  int Code = 0;
  std::string Message;
};
constexpr int kMailConnectionClosed = 10053;
constexpr int kMailConnectionReset = 10054;
constexpr int kMailTimedOut = 10060;
constexpr int kMailConnectionRefused = 10061;
constexpr int kMailHostNotFound = 11001;

// The longest line a peer may answer with, counted up to its LF: the
// standards allow 512 octets to an answer line, real mail has longer text
// lines than the 1000 they allow. A longer line ends the exchange, so that
// a peer cannot make us hold more.
constexpr size_t kMailAnswerLineLimit = 8192;
constexpr size_t kMailDataLineLimit = 1048576;
TMailFailure LineTooLongFailure(size_t limit);

enum class TMailLineKind { Sent, SentSecret, Received };
using TMailLineHandler = std::function<void(TMailLineKind, const std::string&)>;

// Cuts the bytes a stream logger reports into lines (without CR LF).
class TMailLineSplitter {
 public:
  explicit TMailLineSplitter(TMailLineHandler handler) : handler_(std::move(handler)) {}
  void Add(TMailLineKind kind, const char* bytes, size_t size);
  // The bytes received since the last line end.
  size_t ReceivedPending() const { return received_.size(); }

 private:
  TMailLineHandler handler_;
  std::string sent_, received_;
};

// A connected socket descriptor, or a failure. port is a number or a
// service name ("pop3", "smtp"). Gives up after limitMs or once cancelled.
int ConnectMailSocket(const std::string& host, const std::string& port, uint32_t limitMs,
                      const std::atomic<bool>& cancelled, TMailFailure& failure);

// Lets another thread end a blocking exchange on a socket at once: it
// keeps a descriptor of its own for the socket (so the number is never
// reused under it) and shuts the connection down through that.
class TMailCanceller {
 public:
  TMailCanceller() = default;
  ~TMailCanceller() { Reset(); }
  TMailCanceller(const TMailCanceller&) = delete;
  TMailCanceller& operator=(const TMailCanceller&) = delete;

  // The socket of the exchange now under way.
  void Watch(int fd);
  void Cancel();
  bool Cancelled() const { return cancelled_; }
  const std::atomic<bool>& Flag() const { return cancelled_; }
  // Forgets the socket and the cancel, for the next exchange.
  void Reset();

 private:
  std::mutex lock_;
  int fd_ = -1;
  std::atomic<bool> cancelled_{false};
};

// Whole seconds for libetpan's own read and write limit, at least one.
time_t MailStreamSeconds(uint32_t limitMs);

}  // namespace quaver
