#include "platform/net/smtp_client.h"

#include <libetpan/libetpan.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// A line sent while authenticating: the command and its method show, any
// credential (an initial response, the answers to the server's prompts)
// shows as "***".
std::string ShownAuthLine(const std::string& line) {
  if (line.compare(0, 5, "AUTH ") != 0) return "***";
  const size_t method = line.find(' ', 5);
  return method == std::string::npos ? line : line.substr(0, method) + " ***";
}

}  // namespace

TSmtpClient::TSmtpClient(TSmtpLineHandler lines, uint32_t limitMs)
    : lines_(std::move(lines)),
      splitter_([this](TMailLineKind kind, const std::string& line) { OnLine(kind, line); }),
      limitMs_(limitMs),
      session_(mailsmtp_new(0, nullptr)) {
  mailsmtp_set_timeout(session_, MailStreamSeconds(limitMs));
  mailsmtp_set_logger(session_, &TSmtpClient::Log, this);
}

// The connection is closed here first: freeing a session that still has
// one would say QUIT and wait for the answer.
TSmtpClient::~TSmtpClient() {
  if (session_->stream) mailstream_close(session_->stream);
  session_->stream = nullptr;
  mailsmtp_free(session_);
}

void TSmtpClient::Log(mailsmtp*, int type, const char* bytes, size_t size, void* context) {
  auto* self = static_cast<TSmtpClient*>(context);
  switch (type) {
    case MAILSTREAM_LOG_TYPE_DATA_RECEIVED:
      self->splitter_.Add(TMailLineKind::Received, bytes, size);
      self->answerBytes_ += size;
      if (self->splitter_.ReceivedPending() > kMailAnswerLineLimit)
        self->EndOverlongAnswer(LineTooLongFailure(kMailAnswerLineLimit));
      else if (self->answerBytes_ > kSmtpAnswerLimit)
        self->EndOverlongAnswer({kMailConnectionClosed, "The server sent an answer longer than " +
                                                            std::to_string(kSmtpAnswerLimit) + " bytes"});
      break;
    case MAILSTREAM_LOG_TYPE_DATA_SENT:
      if (!self->sendingMessage_) self->splitter_.Add(TMailLineKind::Sent, bytes, size);
      break;
    case MAILSTREAM_LOG_TYPE_DATA_SENT_PRIVATE:
      self->splitter_.Add(TMailLineKind::SentSecret, bytes, size);
      break;
    default:
      break;
  }
}

void TSmtpClient::OnLine(TMailLineKind kind, const std::string& line) {
  if (kind == TMailLineKind::Received) {
    lastResponse_ = line;
    lines_(TSmtpLine::Response, line);
  } else {
    const bool secret = kind == TMailLineKind::SentSecret || authenticating_;
    lines_(TSmtpLine::Command, secret ? ShownAuthLine(line) : line);
  }
}

// libetpan reads an answer line whole, however long, and an answer's lines
// all into one buffer: once ours passes a limit, the connection is shut so
// that its reading ends there.
void TSmtpClient::EndOverlongAnswer(TMailFailure failure) {
  if (overrun_.Code == 0) overrun_ = std::move(failure);
  if (session_->stream) shutdown(mailstream_low_get_fd(mailstream_get_low(session_->stream)), SHUT_RDWR);
}

// A request that got an answer failed with the answer's code; one that got
// none failed on the network. The start of an overlong line may read as a
// good answer: it is none.
TMailFailure TSmtpClient::Outcome(int result) {
  if (overrun_.Code != 0) return overrun_;
  if (result == MAILSMTP_NO_ERROR) return {};
  if (canceller_.Cancelled()) return {kMailTimedOut, "Connection timed out"};
  const int code = lastResponse_.size() >= 3 ? std::atoi(lastResponse_.substr(0, 3).c_str()) : 0;
  if (code > 0) return {code, lastResponse_};
  return {kMailConnectionClosed, mailsmtp_strerror(result)};
}

template <class Request>
TMailFailure TSmtpClient::Run(Request request) {
  if (canceller_.Cancelled()) return {kMailTimedOut, "Connection timed out"};
  if (!session_->stream) return {kMailConnectionClosed, "Not connected"};
  lastResponse_.clear();
  answerBytes_ = 0;
  return Outcome(request());
}

TMailFailure TSmtpClient::Connect(const std::string& host, const std::string& port) {
  TMailFailure failure;
  const int fd = ConnectMailSocket(host, port, limitMs_, canceller_.Flag(), failure);
  if (fd < 0) return failure;
  canceller_.Watch(fd);
  mailstream* stream = mailstream_socket_open_timeout(fd, MailStreamSeconds(limitMs_));
  if (!stream) {
    close(fd);
    return {kMailConnectionClosed, "Cannot open the connection"};
  }
  lastResponse_.clear();
  answerBytes_ = 0;
  return Outcome(mailsmtp_connect(session_, stream));
}

TMailFailure TSmtpClient::Ehlo() {
  return Run([this] { return mailesmtp_ehlo(session_); });
}

TMailFailure TSmtpClient::AuthLogin(const std::string& user, const std::string& password) {
  return Run([&] {
    authenticating_ = true;
    const int result = mailsmtp_auth_type(session_, user.c_str(), password.c_str(), MAILSMTP_AUTH_LOGIN);
    authenticating_ = false;
    return result;
  });
}

TMailFailure TSmtpClient::MailFrom(const std::string& address) {
  return Run([&] { return mailsmtp_mail(session_, address.c_str()); });
}

TMailFailure TSmtpClient::RcptTo(const std::string& address) {
  return Run([&] { return mailsmtp_rcpt(session_, address.c_str()); });
}

TMailFailure TSmtpClient::Data(const TComposedMail& mail, const std::function<void()>& beforeMessage) {
  TMailFailure failure = Run([this] { return mailsmtp_data(session_); });
  if (failure.Code != 0) return failure;
  beforeMessage();
  std::string unreadable;
  failure = Run([&] {
    sendingMessage_ = true;
    int result = MAILSMTP_ERROR_STREAM;
    try {
      result = SendMessage(mail);
    } catch (const Exception& error) {
      // The message must not end as if whole: the server drops it with
      // the connection.
      unreadable = error.Message();
      mailstream_close(session_->stream);
      session_->stream = nullptr;
    }
    sendingMessage_ = false;
    return result;
  });
  if (!unreadable.empty()) return {kMailConnectionClosed, unreadable};
  return failure;
}

// Every piece ends a line, so the pieces are stuffed as the whole would be.
// The last one is held back for libetpan, which sends it with the end of
// the data and reads the answer.
int TSmtpClient::SendMessage(const TComposedMail& mail) {
  std::string last;
  bool sent = true;
  mail.Write([&](std::string_view piece) {
    if (sent && !last.empty()) sent = SendLines(last);
    last.assign(piece);
  });
  if (!sent) return MAILSMTP_ERROR_STREAM;
  // libetpan ends the data with CR LF "." CR LF of its own.
  const size_t size = last.size() >= 2 && last.compare(last.size() - 2, 2, "\r\n") == 0 ? last.size() - 2 : last.size();
  return mailsmtp_data_message(session_, last.data(), size);
}

// A line starts the text, follows LF, or follows a CR without LF.
bool TSmtpClient::SendLines(std::string_view lines) {
  mailstream* stream = session_->stream;
  size_t from = 0;
  for (size_t at = 0; at < lines.size(); ++at) {
    const bool starts = at == 0 || lines[at - 1] == '\n' || (lines[at - 1] == '\r' && lines[at] != '\n');
    if (!starts || lines[at] != '.') continue;
    if (at > from && mailstream_send_data_crlf(stream, lines.data() + from, at - from, 0, nullptr) < 0) return false;
    if (mailstream_write(stream, ".", 1) < 0) return false;
    from = at;
  }
  return from == lines.size() || mailstream_send_data_crlf(stream, lines.data() + from, lines.size() - from, 0, nullptr) == 0;
}

// libetpan's QUIT closes without reading the answer; it is read here, so
// that it is reported as every other answer is. The mail is accepted by
// then: only a QUIT that cannot be sent fails, not even one whose answer
// line runs over the limit.
TMailFailure TSmtpClient::Quit() {
  return Run([this] {
    mailstream* stream = session_->stream;
    int result = MAILSMTP_ERROR_STREAM;
    if (mailstream_write(stream, "QUIT\r\n", 6) == 6 && mailstream_flush(stream) == 0) {
      result = MAILSMTP_NO_ERROR;
      MMAPString* line = mmap_string_new("");
      // A reply ends with its line that has no "-" after the code.
      for (const char* text; line && (text = mailstream_read_line_remove_eol(stream, line)) != nullptr;)
        if (std::strlen(text) < 4 || text[3] != '-') break;
      if (line) mmap_string_free(line);
    }
    mailstream_close(stream);
    session_->stream = nullptr;
    overrun_ = {};
    return result;
  });
}

void TSmtpClient::Cancel() { canceller_.Cancel(); }

}  // namespace quaver
