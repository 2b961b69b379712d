// Mail servers for the tests, each on a reserved 127.0.0.1 port in a private
// directory: dovecot serving POP3 from a maildir, and an aiosmtpd server
// that accepts AUTH LOGIN for one account and keeps every message it gets.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/test_daemon.h"

namespace quaver::test {

// dovecot with its own configuration, base and log directories: one
// account with a plain password, no TLS. Runs as root here, with the
// mailbox owned by "nobody" (dovecot never opens mail as root).
class TestPop3Server {
 public:
  static constexpr const char* User = "alice";
  static constexpr const char* Password = "secret";

  // dovecot is there and the test runs as root.
  static bool Available();

  TestPop3Server();
  int Port() const { return port_.Port(); }
  // Puts a message in the mailbox (before the session that should see it).
  void AddMessage(const std::string& name, const std::string& bytes);
  // The names of the messages in the mailbox, new and seen.
  std::vector<std::string> Messages() const;
  void Stop() { server_.Stop(); }

 private:
  std::filesystem::path Maildir() const { return dir_.Path() / "home" / User / "Maildir"; }

  TempDir dir_;
  ReservedLoopbackPort port_;
  TestDaemon server_;
};

// aiosmtpd with the account User and Password.
class TestSmtpServer {
 public:
  static constexpr const char* User = "mailer";
  static constexpr const char* Password = "s3cret-pw";

  TestSmtpServer();
  int Port() const { return port_.Port(); }
  // The n-th message accepted (from 1), as received, and its envelope
  // (sender, then the recipients); empty when there is none.
  std::string Message(int n) const;
  std::vector<std::string> Envelope(int n) const;
  int MessageCount() const;

 private:
  TempDir dir_;
  ReservedLoopbackPort port_;
  TestDaemon server_;
};

// tests/support/pop3_peer.py: a POP3 peer with a loopback port for each of
// its modes, each mode a way of going wrong (the script lists them).
class TestPop3Peer {
 public:
  explicit TestPop3Peer(const std::vector<std::string>& modes);
  // 0 for a mode not started.
  int Port(const std::string& mode) const;
  // Whether a RETR came on a connection of the mode.
  bool RetrReceived(const std::string& mode) const;
  // Whether an EHLO came on a connection of an ehlo- mode.
  bool EhloReceived(const std::string& mode) const;

 private:
  TempDir dir_;
  TestDaemon server_;
  std::map<std::string, int> ports_;
};

// A peer on a free loopback port that sends its greeting (if any) to the
// first client and then reads without ever answering, until the client
// goes; with trickleMs, it sends a byte each time that long passes without
// one from the client.
class TestSilentPeer {
 public:
  explicit TestSilentPeer(const char* greeting, int trickleMs = 0);
  ~TestSilentPeer();
  TestSilentPeer(const TestSilentPeer&) = delete;
  TestSilentPeer& operator=(const TestSilentPeer&) = delete;
  int Port() const { return port_; }
  // The client connected; it sent something.
  bool Accepted() const { return accepted_; }
  bool Heard() const { return heard_; }

 private:
  void Serve();

  std::string greeting_;
  int trickleMs_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> accepted_{false};
  std::atomic<bool> heard_{false};
  std::thread thread_;
};

}  // namespace quaver::test
