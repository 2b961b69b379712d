// TPop3Client: a POP3 client over a libetpan stream, one command per call.
// Each call blocks until the server's answer has arrived, the stream's
// limit has passed or another thread has cancelled it; a failed exchange
// closes the connection. The status line of each answer and the data
// lines of listings and messages (dot-stuffing undone, bytes as they came)
// are kept apart. Only whole lines count: the end of the connection ends
// every read, and an answer cut short is a failure, as is a line longer
// than its limit (kMailAnswerLineLimit, kMailDataLineLimit).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/net/mail_stream.h"

namespace quaver {

// The client's states, as block code sees them.
enum TPop3State : int32_t {
  pop3Ready = 0,
  pop3DnsLookup = 1,
  pop3Connecting = 2,
  pop3Connected = 3,
  pop3InternalReady = 4,
  pop3WaitingBanner = 5,
  pop3WaitingResponse = 6,
  pop3Abort = 7,
};

// One answer: the status line ("" when none came), the data lines of a
// multi-line answer as one text (each line followed by CR LF, so that a
// message of short lines takes little more than its size), and what failed
// (code 0 when the whole answer came; else no data lines are kept).
struct TPop3Answer {
  std::string Status;
  std::string Data;
  TMailFailure Failure;
};

class TPop3Client {
 public:
  TPop3Client() = default;
  ~TPop3Client();
  TPop3Client(const TPop3Client&) = delete;
  TPop3Client& operator=(const TPop3Client&) = delete;

  std::string Host;
  std::string Port = "pop3";
  std::string UserName;
  std::string PassWord;

  bool Connected() const;
  TPop3State State() const { return state_; }

  // Connects to Host and Port and reads the greeting as the status line; a
  // connection that cannot be made answers nothing. Raises an error when
  // still connected (a connection the server has closed is dropped first).
  TPop3Answer Connect(uint32_t limitMs);
  // Sends the command line and reads the status line; a positive answer of
  // a multi-line command brings its data lines.
  TPop3Answer Command(const std::string& command, bool multiline);

  // From another thread: the call that is waiting ends at once.
  void Cancel();
  // Closes the connection; the state returns to ready.
  void Abort();

 private:
  // Appends one whole line, without its line end, to text.
  bool ReadLine(std::string& text, TMailFailure& failure, size_t limit = kMailAnswerLineLimit);
  void ReadDataLines(TPop3Answer& answer);
  bool ServerClosed() const;
  void Close();

  mailstream* stream_ = nullptr;
  TMailCanceller canceller_;
  std::atomic<TPop3State> state_{pop3Ready};
};

}  // namespace quaver
