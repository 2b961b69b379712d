// TPop3Client: a POP3 client over a libetpan stream, one command per call.
// Each call blocks until the server's answer has arrived, the stream's
// limit has passed or another thread has cancelled it; a failed exchange
// closes the connection. The status line of each answer and the data
// lines of listings and messages (dot-stuffing undone) are kept apart.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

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

  // Connects to Host and Port and reads the greeting; the status line, or
  // "" when none came. Fails with a message when already connected.
  std::string Connect(uint32_t limitMs);
  // Sends the command line and reads the status line ("" when none came);
  // a positive answer of a multi-line command fills lines.
  std::string Command(const std::string& command, bool multiline, std::vector<std::string>* lines);

  // From another thread: the call that is waiting ends at once.
  void Cancel();
  // Closes the connection; the state returns to ready.
  void Abort();

 private:
  bool ReadLine(std::string& line);
  void ReadDataLines(std::vector<std::string>& lines);
  void Close();

  mailstream* stream_ = nullptr;
  TMailCanceller canceller_;
  std::atomic<TPop3State> state_{pop3Ready};
};

}  // namespace quaver
