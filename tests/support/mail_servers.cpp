/*
 * Starts mail peers for tests and reports what reached them. The dovecot, SMTP and scripted POP3
 * peers are child processes that talk to the test through files in a private directory:
 * configuration and mail go in, and messages, envelopes, ports and marker files come out. The
 * silent peer is instead a thread in the test process with one listening socket, and atomic flags
 * carry its findings to the test. Constructors return once the peer listens or a failure is
 * recorded.
 */
#include "tests/support/mail_servers.h"

#include <netinet/in.h>
#include <pwd.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

const char* const kDovecot = "/usr/sbin/dovecot";
const char* const kPython = "/usr/bin/python3";
// dovecot refuses mail access as root; the mailbox belongs to this user.
const char* const kMailOwner = "nobody";

// Every path lies under the private directory, away from an installed dovecot's own. The static
// userdb maps each login to the mail owner and to home/%u, where %u is the login name, so alice's
// mail is in home/alice/Maildir; Maildir() must name the same place.
std::string DovecotConfig(const fs::path& dir, int port) {
  const std::string d = dir.string();
  return "protocols = pop3\n"
         "listen = 127.0.0.1\n"
         "base_dir = " + d + "/run\n"
         "state_dir = " + d + "/state\n"
         "log_path = " + d + "/dovecot.log\n"
         "ssl = no\n"
         "disable_plaintext_auth = no\n"
         "auth_mechanisms = plain\n"
         "mail_location = maildir:~/Maildir\n"
         "default_internal_user = dovecot\n"
         "default_internal_group = dovecot\n"
         "default_login_user = dovenull\n"
         "first_valid_uid = 1\n"
         "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + d + "/passwd\n}\n"
         "userdb {\n  driver = static\n  args = uid=" + kMailOwner + " gid=nogroup home=" + d + "/home/%u\n}\n"
         "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = " +
         std::to_string(port) + "\n  }\n}\n"
         "service imap-login {\n  chroot =\n}\n"
         "service anvil {\n  chroot =\n}\n";
}

void GiveToMailOwner(const fs::path& path) {
  const passwd* owner = getpwnam(kMailOwner);
  // Without such a user the path keeps its owner.
  if (owner) chown(path.c_str(), owner->pw_uid, owner->pw_gid);
}

std::vector<std::string> FileLines(const fs::path& path) {
  std::vector<std::string> lines;
  // A missing file reads as no lines.
  std::istringstream in(fs::exists(path) ? ReadFile(path) : std::string());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// Root is needed to hand the mailbox to another user and for dovecot to switch to its own users.
bool TestPop3Server::Available() { return access(kDovecot, X_OK) == 0 && geteuid() == 0 && getpwnam(kMailOwner); }

TestPop3Server::TestPop3Server() {
  const fs::path dir = dir_.Path();
  // The mail and login processes reach the directory as other users.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(Maildir() / sub);
  // Walks up from new through Maildir to home/alice and stops before home. The directories were
  // just created by root, and the mail process must be able to write in them.
  for (fs::path p = Maildir() / "new"; p != dir / "home"; p = p.parent_path()) GiveToMailOwner(p);
  GiveToMailOwner(Maildir() / "cur");
  GiveToMailOwner(Maildir() / "tmp");
  if (Port() == 0) {
    // ADD_FAILURE does not leave the constructor, hence the return; the server is then never
    // started.
    ADD_FAILURE() << "no loopback port";
    return;
  }
  WriteFile(dir / "passwd", std::string(User) + ":{PLAIN}" + Password + ":::::\n");
  WriteFile(dir / "dovecot.conf", DovecotConfig(dir, Port()));
  server_.Start({kDovecot, "-F", "-c", (dir / "dovecot.conf").string()}, dir / "dovecot.out");
  // After a failed start there is nothing to wait for.
  if (!::testing::Test::HasFatalFailure()) server_.WaitUntilListening(Port());
}

void TestPop3Server::AddMessage(const std::string& name, const std::string& bytes) {
  const fs::path path = Maildir() / "new" / name;
  WriteFile(path, bytes);
  // The file was written as root, so it changes hands before a session reads it.
  GiveToMailOwner(path);
}

std::vector<std::string> TestPop3Server::Messages() const {
  std::vector<std::string> names;
  // Covers both directories because a maildir message moves from new to cur once a session has
  // seen it. Order within a directory is unspecified.
  for (const char* sub : {"new", "cur"})
    for (const auto& entry : fs::directory_iterator(Maildir() / sub)) names.push_back(entry.path().filename());
  return names;
}

TestSmtpServer::TestSmtpServer() {
  if (Port() == 0) {
    ADD_FAILURE() << "no loopback port";
    return;
  }
  const fs::path script = SourceDir() / "tests" / "support" / "smtp_server.py";
  server_.Start({kPython, script.string(), std::to_string(Port()), dir_.Path().string(), User, Password},
                dir_.Path() / "server.log");
  if (!::testing::Test::HasFatalFailure()) server_.WaitUntilListening(Port());
}

std::string TestSmtpServer::Message(int n) const {
  const fs::path path = dir_.Path() / ("mail-" + std::to_string(n) + ".eml");
  return fs::exists(path) ? ReadFile(path) : std::string();
}

std::vector<std::string> TestSmtpServer::Envelope(int n) const {
  return FileLines(dir_.Path() / ("mail-" + std::to_string(n) + ".env"));
}

int TestSmtpServer::MessageCount() const {
  // Counts up from mail-1.eml to the first number missing: with files 1, 2 and 4 the count is 2.
  int count = 0;
  while (fs::exists(dir_.Path() / ("mail-" + std::to_string(count + 1) + ".eml"))) ++count;
  return count;
}

TestPop3Peer::TestPop3Peer(const std::vector<std::string>& modes) {
  const fs::path script = SourceDir() / "tests" / "support" / "pop3_peer.py";
  std::vector<std::string> argv{kPython, script.string(), dir_.Path().string()};
  argv.insert(argv.end(), modes.begin(), modes.end());
  server_.Start(argv, dir_.Path() / "peer.log");
  if (::testing::Test::HasFatalFailure()) return;
  // The file holds pairs of mode and port separated by white space; reading stops at the first
  // incomplete pair. With no file the map stays empty and Port gives 0 for every mode.
  std::istringstream lines(server_.WaitForFile(dir_.Path() / "ports"));
  std::string mode;
  for (int port; lines >> mode >> port;) ports_[mode] = port;
}

int TestPop3Peer::Port(const std::string& mode) const {
  const auto found = ports_.find(mode);
  return found == ports_.end() ? 0 : found->second;
}

bool TestPop3Peer::RetrReceived(const std::string& mode) const { return fs::exists(dir_.Path() / (mode + ".retr")); }

bool TestPop3Peer::EhloReceived(const std::string& mode) const { return fs::exists(dir_.Path() / (mode + ".ehlo")); }

TestSilentPeer::TestSilentPeer(const char* greeting, int trickleMs) : greeting_(greeting), trickleMs_(trickleMs) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address has port 0, so the kernel picks a free one and getsockname writes it back. If a
  // step fails, port_ stays 0. Listening begins before the thread starts, so a client can connect
  // as soon as the constructor returns.
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0 && listen(listener_, 4) == 0)
    port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

TestSilentPeer::~TestSilentPeer() {
  // Wakes a thread still blocked in accept. It does not touch a connection already accepted, so
  // the join then waits until that client goes; the client must be closed first. The listener is
  // closed only after the join, while no thread uses it.
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

void TestSilentPeer::Serve() {
  // One client is served; later ones are never accepted.
  const int peer = accept(listener_, nullptr, nullptr);
  if (peer < 0) return;
  accepted_ = true;
  if (!greeting_.empty()) send(peer, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
  char buffer[512];
  for (;;) {
    pollfd waiting{peer, POLLIN, 0};
    // A timeout of -1 waits without limit. With trickleMs 200, ready is 0 after 200 ms of silence.
    const int ready = poll(&waiting, 1, trickleMs_ > 0 ? trickleMs_ : -1);
    // A failed send falls through to the next test, where ready is still 0 and the loop ends.
    if (ready == 0 && send(peer, "x", 1, MSG_NOSIGNAL) == 1) continue;
    if (ready <= 0 || recv(peer, buffer, sizeof buffer, 0) <= 0) break;
    heard_ = true;
  }
  close(peer);
}

}  // namespace quaver::test
