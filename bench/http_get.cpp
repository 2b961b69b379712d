// Bodies of 200 MB and 1 GB from an HTTP server on 127.0.0.1 fetched by a
// client block with vlmc_http_Get and taken as a value with vlmc_http_Data
// and, as its peer, by curl -o /dev/null. Prints the median times of each,
// the block's peak memory (the goal is the body and 32 MB at most), the
// time of writing as many bytes into fresh memory alone, and the
// ratio (the goal is 1.5 or less).
//
// Run from the build directory: bench/http_get [MB ...].
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/block_bench.h"
#include "platform/os/process.h"

extern char** environ;

namespace quaver {
namespace {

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
         "DECLARE VARIABLE D VARIANT;\n"
         "BEGIN\n"
         "  H = vlmc_http_OpenSession('URL=" + url + "');\n"
         "  vlmc_http_Get(H);\n"
         "  D = vlmc_http_Data(H);\n"
         "  N = vlmc_http_RcvdCount(H);\n"
         "  S = vlmc_http_StatusCode(H);\n"
         "  vlmc_http_CloseSession(H);\n"
         "  SUSPEND;\n"
         "END";
}

double RunClient(const std::string& url, std::string& output, long long& peakBytes) {
  return RunBlockInChild(ClientBlock(url), output, peakBytes);
}

// Writes as many bytes into fresh memory (huge pages advised, as the client
// does) in a child process: the least any client that keeps the body pays.
double FillFreshMemory(long long bytes) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    void* memory = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) _exit(1);
    madvise(memory, static_cast<size_t>(bytes), MADV_HUGEPAGE);
    std::memset(memory, 'x', static_cast<size_t>(bytes));
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  return Seconds(started);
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

// Fetches each size (in MB, the arguments; 200 and 1024 without) in turn
// with both clients, kRounds times, and prints the medians.
int main(int argc, char** argv) {
  using namespace quaver;
  std::vector<long long> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {200, 1024};
  char dir[] = "/tmp/http-get-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  pid_t server = 0;
  const int port = StartServer(dir, server);
  if (port == 0) {
    std::fprintf(stderr, "the HTTP server did not start\n");
    return 1;
  }
  RegisterBuiltins();
  for (const long long megabytes : sizes) {
    const long long bytes = megabytes * 1024 * 1024;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/big?size=" + std::to_string(bytes);
    std::string client, curl;
    std::vector<double> clientTimes, curlTimes, fillTimes, ratios, peaks;
    for (int round = 0; round < kRounds; ++round) {
      long long peak = 0;
      clientTimes.push_back(RunClient(url, client, peak));
      peaks.push_back(static_cast<double>(peak));
      curlTimes.push_back(RunCurl(url, curl));
      fillTimes.push_back(FillFreshMemory(bytes));
      ratios.push_back(clientTimes.back() / curlTimes.back());
    }
    std::printf("%lld MB body\n", megabytes);
    std::printf("  vlmc_http_Get + vlmc_http_Data: %.3f s  (%s), peak %.0f MB (goal <= %lld MB)\n", Median(clientTimes),
                client.c_str(), Median(peaks) / 1048576, megabytes + 32);
    std::printf("  curl -o /dev/null:              %.3f s  (%s)\n", Median(curlTimes), curl.c_str());
    std::printf("  the body written to fresh memory: %.3f s (no fetch; what keeping it costs this machine)\n",
                Median(fillTimes));
    std::printf("  each round (client/curl/fresh memory):");
    for (int round = 0; round < kRounds; ++round)
      std::printf(" %.2f/%.2f/%.2f", clientTimes[round], curlTimes[round], fillTimes[round]);
    std::printf("\n");
    std::printf("  ratio:                          %.2f (median of %d pairs; goal <= 1.5)\n", Median(ratios), kRounds);
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  std::filesystem::remove_all(dir);
  return 0;
}
