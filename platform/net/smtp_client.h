// TSmtpClient: an SMTP client over libetpan, one request per call (the
// connection with its greeting, EHLO, AUTH LOGIN, MAIL FROM, RCPT TO,
// DATA with the message, QUIT). Every line sent or received goes to the
// line handler as it passes; the credential lines of AUTH go as "***", and
// the message itself is not reported line by line. Each call blocks until
// its answer, the stream's limit or a cancel from another thread; an answer
// line longer than kMailAnswerLineLimit, or an answer of more lines than
// kSmtpAnswerLimit bytes hold, fails it and ends the connection.
#pragma once

#include <cstdint>
#include <string>

#include "platform/net/mail_message.h"
#include "platform/net/mail_stream.h"

typedef struct mailsmtp mailsmtp;

namespace quaver {

// The most bytes the answer to one request may take, all its lines
// together; EHLO's list of extensions is far shorter.
constexpr size_t kSmtpAnswerLimit = 65536;

enum class TSmtpLine { Command, Response };
using TSmtpLineHandler = std::function<void(TSmtpLine, const std::string&)>;

class TSmtpClient {
 public:
  TSmtpClient(TSmtpLineHandler lines, uint32_t limitMs);
  ~TSmtpClient();
  TSmtpClient(const TSmtpClient&) = delete;
  TSmtpClient& operator=(const TSmtpClient&) = delete;

  // Each answers a failure with code 0 on success; otherwise the server's
  // reply code and line, or a network code (10000 and above).
  TMailFailure Connect(const std::string& host, const std::string& port);
  TMailFailure Ehlo();
  TMailFailure AuthLogin(const std::string& user, const std::string& password);
  TMailFailure MailFrom(const std::string& address);
  TMailFailure RcptTo(const std::string& address);
  // DATA, then beforeMessage, then the message as it is written: CR LF
  // lines, dot-stuffed and ended here. A file of the message that cannot
  // be opened any more ends the connection before the message ends.
  TMailFailure Data(const TComposedMail& mail, const std::function<void()>& beforeMessage);
  TMailFailure Quit();

  // From another thread: the request that is waiting fails at once.
  void Cancel();

 private:
  static void Log(mailsmtp* session, int type, const char* bytes, size_t size, void* context);
  void OnLine(TMailLineKind kind, const std::string& line);
  // Fails the request under way with the failure and ends the connection.
  void EndOverlongAnswer(TMailFailure failure);
  TMailFailure Outcome(int result);
  // The message, its last line ended by libetpan with the end of the data;
  // a libetpan result.
  int SendMessage(const TComposedMail& mail);
  // Lines of the message before its last, dot-stuffed as libetpan does it.
  bool SendLines(std::string_view lines);
  // Runs one request with its failure judged.
  template <class Request>
  TMailFailure Run(Request request);

  TSmtpLineHandler lines_;
  TMailLineSplitter splitter_;
  uint32_t limitMs_;
  mailsmtp* session_;
  TMailCanceller canceller_;
  bool sendingMessage_ = false;
  bool authenticating_ = false;
  TMailFailure overrun_;     // an answer ran over one of its limits
  size_t answerBytes_ = 0;  // received since the request began
  std::string lastResponse_;
};

}  // namespace quaver
