#include "platform/net/pop3_client.h"

#include <libetpan/libetpan.h>
#include <unistd.h>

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

}  // namespace

TPop3Client::~TPop3Client() { Abort(); }

bool TPop3Client::Connected() const { return stream_ != nullptr; }

std::string TPop3Client::Connect(uint32_t limitMs) {
  if (Connected()) throw Exception("POP3 component already connected");
  canceller_.Reset();
  TStateScope scope(state_, pop3Connecting);
  TMailFailure failure;
  const int fd = ConnectMailSocket(Host, Port, limitMs, canceller_.Flag(), failure);
  if (fd < 0) return "";
  canceller_.Watch(fd);
  stream_ = mailstream_socket_open_timeout(fd, MailStreamSeconds(limitMs));
  if (!stream_) {
    close(fd);
    return "";
  }
  state_ = pop3WaitingBanner;
  std::string greeting;
  if (!ReadLine(greeting)) Close();
  return greeting;
}

std::string TPop3Client::Command(const std::string& command, bool multiline, std::vector<std::string>* lines) {
  if (!Connected()) return "";
  TStateScope scope(state_, pop3WaitingResponse);
  const std::string wire = command + "\r\n";
  const bool sent = mailstream_write(stream_, wire.data(), wire.size()) == static_cast<ssize_t>(wire.size()) &&
                    mailstream_flush(stream_) == 0;
  std::string status;
  if (!sent || !ReadLine(status)) {
    Close();
    return "";
  }
  if (multiline && status.compare(0, 3, "+OK") == 0 && lines) ReadDataLines(*lines);
  return status;
}

void TPop3Client::Cancel() { canceller_.Cancel(); }

void TPop3Client::Abort() {
  Close();
  state_ = pop3Ready;
}

bool TPop3Client::ReadLine(std::string& line) {
  MMAPString* buffer = mmap_string_new("");
  const char* read = mailstream_read_line_remove_eol(stream_, buffer);
  if (read) line = read;
  mmap_string_free(buffer);
  return read != nullptr;
}

// Lines up to the lone "."; a line that begins with "." loses that dot.
void TPop3Client::ReadDataLines(std::vector<std::string>& lines) {
  std::string line;
  while (ReadLine(line)) {
    if (line == ".") return;
    lines.push_back(line.compare(0, 1, ".") == 0 ? line.substr(1) : line);
  }
  Close();
}

void TPop3Client::Close() {
  if (stream_) mailstream_close(stream_);
  stream_ = nullptr;
}

}  // namespace quaver
