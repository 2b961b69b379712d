// A body of 200 MB from an HTTP server on 127.0.0.1 fetched by a client
// block with vlmc_http_Get and, as its peer, by curl -o /dev/null. Prints
// the best of three times of each and their ratio (the goal is 1.2 or less).
//
// Run from the build directory: bench/http_get.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/block_bench.h"
#include "platform/os/process.h"

extern char** environ;

namespace quaver {
namespace {

constexpr long long kBodyBytes = 200LL * 1024 * 1024;
constexpr int kRounds = 3;

// The test server of the HTTP sessions; answers its port, 0 when it did not start.
int StartServer(const std::string& dir, pid_t& pid) {
  const std::string script = QUAVER_BENCH_SOURCE_DIR "/tests/support/http_server.py";
  const std::string portFile = dir + "/port";
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                  const_cast<char*>(portFile.c_str()), nullptr};
  if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) return 0;
  for (int i = 0; i < 1000 && !std::filesystem::exists(portFile); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int port = 0;
  std::ifstream(portFile) >> port;
  return port;
}

std::string ClientBlock(const std::string& url) {
  return "EXECUTE VLMBLOCK RETURNS (N INTEGER, S VARCHAR(10)) AS\n"
         "DECLARE VARIABLE H VARIANT;\n"
         "BEGIN\n"
         "  H = vlmc_http_OpenSession('URL=" + url + "');\n"
         "  vlmc_http_Get(H);\n"
         "  N = vlmc_http_RcvdCount(H);\n"
         "  S = vlmc_http_StatusCode(H);\n"
         "  vlmc_http_CloseSession(H);\n"
         "  SUSPEND;\n"
         "END";
}

double RunCurl(const std::string& url, std::string& output) {
  ProcessOptions options;
  options.UseInterpreter = false;
  options.CommandLine = "curl -s -o /dev/null -w \"%{size_download} %{http_code}\" \"" + url + "\"";
  const auto started = std::chrono::steady_clock::now();
  output = RunProcess(options).Out;
  return Seconds(started);
}

}  // namespace
}  // namespace quaver

int main() {
  using namespace quaver;
  char dir[] = "/tmp/http-get-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  pid_t server = 0;
  const int port = StartServer(dir, server);
  if (port == 0) {
    std::fprintf(stderr, "the HTTP server did not start\n");
    return 1;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big?size=" + std::to_string(kBodyBytes);
  RegisterBuiltins();
  std::string client, curl;
  double clientSeconds = 1e9, curlSeconds = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    const auto started = std::chrono::steady_clock::now();
    client = RunClientBlock(ClientBlock(url).c_str());
    clientSeconds = std::min(clientSeconds, Seconds(started));
    curlSeconds = std::min(curlSeconds, RunCurl(url, curl));
  }
  std::printf("vlmc_http_Get:     %.3f s  (%s)\n", clientSeconds, client.c_str());
  std::printf("curl -o /dev/null: %.3f s  (%s)\n", curlSeconds, curl.c_str());
  std::printf("ratio:             %.2f (goal <= 1.2)\n", clientSeconds / curlSeconds);
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  std::filesystem::remove_all(dir);
  return 0;
}
