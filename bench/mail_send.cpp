// A mail with an attachment of 1, 10 and 100 MB sent by a client block with
// vlmc_smtp_SendMail to an aiosmtpd server on 127.0.0.1 (the tests' own),
// each send in a child process of its own. Prints the wall time and the
// sender's peak memory: the goal is a peak that does not grow with the
// attachment, which is read and encoded as it is sent.
//
// Run from the build directory: bench/mail_send [MB ...].
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/block_bench.h"

extern char** environ;

namespace quaver {
namespace {

const char* const kUser = "bench";
const char* const kPassword = "bench-secret";

// A port nothing listens on now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// The tests' SMTP server, keeping what it accepts in the directory and
// taking messages of any size; the system's python3, which has aiosmtpd.
pid_t StartServer(const std::string& dir, int port) {
  const std::string script = QUAVER_BENCH_SOURCE_DIR "/tests/support/smtp_server.py";
  const std::string portText = std::to_string(port);
  char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()), const_cast<char*>(portText.c_str()),
                  const_cast<char*>(dir.c_str()), const_cast<char*>(kUser), const_cast<char*>(kPassword), const_cast<char*>("0"), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return 0;
  for (int i = 0; i < 1000 && !Accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return pid;
}

std::string SendBlock(int port, const std::string& file) {
  return "EXECUTE VLMBLOCK RETURNS (R VARCHAR(2000)) AS BEGIN\n"
         "  R = vlmc_smtp_SendMail('127.0.0.1', '" + std::to_string(port) + "', '" + kUser + "', '" + kPassword +
         "', 'from@example.com', 'to@example.com', NULL, NULL, 'Big', 'See the file', '" + file +
         "', NULL, NULL, NULL);\n  IF (R IS NULL) THEN R = 'sent';\n  SUSPEND;\nEND";
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using namespace quaver;
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {1, 10, 100};
  char dir[] = "/tmp/mail-send-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const int port = FreePort();
  const pid_t server = StartServer(dir, port);
  if (server == 0 || !Accepts(port)) {
    std::fprintf(stderr, "the SMTP server did not start\n");
    return 1;
  }
  RegisterBuiltins();
  for (const long long megabytes : sizes) {
    const std::string file = std::string(dir) + "/attachment.bin";
    {
      std::ofstream out(file, std::ios::binary);
      std::string block(1024 * 1024, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 % 251);
      for (long long m = 0; m < megabytes; ++m) out << block;
    }
    long long peak = 0;
    std::string answer;
    const double seconds = RunBlockInChild(SendBlock(port, file), answer, peak);
    std::printf("%4lld MB attachment: %.2f s, peak %.1f MB (%s)\n", megabytes, seconds,
                static_cast<double>(peak) / 1048576.0, answer.c_str());
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".eml") std::filesystem::remove(entry.path());
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::filesystem::remove_all(dir);
  return 0;
}
