#include "platform/net/pop3_client.h"

#include <libetpan/libetpan.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// Sets a state for the length of a scope, then ready again.
class TStateScope {
 public:
  TStateScope(std::atomic<TPop3State>& state, TPop3State during) : state_(state) { state_ = during; }
  ~TStateScope() { state_ = pop3Ready; }
  TStateScope(const TStateScope&) = delete;
  TStateScope& operator=(const TStateScope&) = delete;

 private:
  std::atomic<TPop3State>& state_;
};

// Why a read ended before its line did. libetpan's own time-out leaves
// errno as it was before the read.
TMailFailure ReadFailure(bool cancelled, bool ended, int error) {
  if (cancelled) return {kMailTimedOut, "Connection timed out"};
  if (ended) return {kMailConnectionClosed, "Connection closed before the end of the answer"};
  if (error == ECONNRESET) return {kMailConnectionReset, "Connection reset by peer"};
  if (error == 0) return {kMailTimedOut, "Connection timed out"};
  return {kMailConnectionClosed, std::strerror(error)};
}

}  // namespace

TPop3Client::~TPop3Client() { Abort(); }

bool TPop3Client::Connected() const { return stream_ != nullptr; }

TPop3Answer TPop3Client::Connect(uint32_t limitMs) {
  if (Connected() && ServerClosed()) Close();
  if (Connected()) throw Exception("POP3 component already connected");
  canceller_.Reset();
  TStateScope scope(state_, pop3Connecting);
  TPop3Answer answer;
  const int fd = ConnectMailSocket(Host, Port, limitMs, canceller_.Flag(), answer.Failure);
  if (fd < 0) return {};
  canceller_.Watch(fd);
  stream_ = mailstream_socket_open_timeout(fd, MailStreamSeconds(limitMs));
  if (!stream_) {
    close(fd);
    return {};
  }
  state_ = pop3WaitingBanner;
  if (!ReadLine(answer.Status, answer.Failure)) Close();
  return answer;
}

TPop3Answer TPop3Client::Command(const std::string& command, bool multiline) {
  if (!Connected()) return {};
  TStateScope scope(state_, pop3WaitingResponse);
  const std::string wire = command + "\r\n";
  TPop3Answer answer;
  errno = 0;
  const bool sent = mailstream_write(stream_, wire.data(), wire.size()) == static_cast<ssize_t>(wire.size()) &&
                    mailstream_flush(stream_) == 0;
  if (!sent) {
    answer.Failure = ReadFailure(canceller_.Cancelled(), false, errno == 0 ? ECONNRESET : errno);
    Close();
  } else if (!ReadLine(answer.Status, answer.Failure)) {
    Close();
  } else if (multiline && answer.Status.compare(0, 3, "+OK") == 0) {
    ReadDataLines(answer);
  }
  return answer;
}

void TPop3Client::Cancel() { canceller_.Cancel(); }

void TPop3Client::Abort() {
  Close();
  state_ = pop3Ready;
}

// One whole line without its line end, NUL bytes kept, added to text. A
// line the end of the connection cuts short is no line, nor is one of more
// than limit bytes before its LF: reading stops there and text is left as
// it was. The stream's buffer is read up to the LF, as libetpan's own line
// reading does, but never past the limit.
bool TPop3Client::ReadLine(std::string& text, TMailFailure& failure, size_t limit) {
  const size_t start = text.size();
  for (;;) {
    errno = 0;
    const ssize_t buffered = mailstream_feed_read_buffer(stream_);
    if (buffered <= 0) {
      failure = ReadFailure(canceller_.Cancelled(), buffered == 0, errno);
      text.resize(start);
      return false;
    }
    const char* const from = stream_->read_buffer;
    const auto* end = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(buffered)));
    const size_t take = end ? static_cast<size_t>(end - from) + 1 : static_cast<size_t>(buffered);
    if (text.size() - start + take - (end ? 1 : 0) > limit) {
      failure = LineTooLongFailure(limit);
      text.resize(start);
      return false;
    }
    const size_t had = text.size();
    text.resize(had + take);
    mailstream_read(stream_, text.data() + had, take);
    if (end) break;
  }
  text.pop_back();
  if (text.size() > start && text.back() == '\r') text.pop_back();
  return true;
}

// Lines up to the lone "."; a line that begins with "." loses that dot.
// Without the "." the lines read so far are dropped.
void TPop3Client::ReadDataLines(TPop3Answer& answer) {
  std::string& data = answer.Data;
  for (size_t start = data.size(); ReadLine(data, answer.Failure, kMailDataLineLimit); start = data.size()) {
    if (data.size() == start + 1 && data[start] == '.') {
      data.resize(start);
      return;
    }
    if (data.size() > start && data[start] == '.') data.erase(start, 1);
    data += "\r\n";
  }
  answer.Data.clear();
  answer.Data.shrink_to_fit();
  Close();
}

// Nothing waiting to be read but the end of the connection (or a reset).
bool TPop3Client::ServerClosed() const {
  const int fd = mailstream_low_get_fd(mailstream_get_low(stream_));
  pollfd waiting{fd, POLLIN, 0};
  if (poll(&waiting, 1, 0) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

void TPop3Client::Close() {
  if (stream_) mailstream_close(stream_);
  stream_ = nullptr;
}

}  // namespace quaver
