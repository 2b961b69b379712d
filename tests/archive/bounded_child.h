// Runs a piece of a test in a child process that may not take more than
// kLimit of memory at once, nor write more than kLimit to files.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAVER_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QUAVER_TEST_ADDRESS_SANITIZER)
#define QUAVER_TEST_ADDRESS_SANITIZER 1
#endif
#ifdef QUAVER_TEST_ADDRESS_SANITIZER
#include <sanitizer/allocator_interface.h>
#endif

namespace quaver::test {

inline constexpr size_t kLimit = 64 << 20;
inline constexpr int kTooMuch = 86;

#ifdef QUAVER_TEST_ADDRESS_SANITIZER
// The sanitizer's shadow memory defeats an address-space limit: an
// allocation beyond the limit ends the child before it is used.
inline void OnAllocation(const volatile void*, size_t size) {
  if (size > kLimit) _exit(kTooMuch);
}
#endif

// Files written are limited too: the test files live in memory.
inline void LimitMemory() {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit files{kLimit, kLimit};
  setrlimit(RLIMIT_FSIZE, &files);
#ifdef QUAVER_TEST_ADDRESS_SANITIZER
  __sanitizer_install_malloc_and_free_hooks(OnAllocation, nullptr);
#else
  unsigned long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const rlimit limit{pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + kLimit, RLIM_INFINITY};
  setrlimit(RLIMIT_AS, &limit);
#endif
}

// The bytes this process has written so far.
inline uint64_t Written() {
  uint64_t written = 0;
  if (std::FILE* io = std::fopen("/proc/self/io", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, io))
      if (std::sscanf(line, "wchar: %lu", &written) == 1) break;
    std::fclose(io);
  }
  return written;
}

struct TChildResult {
  int Code = -1;  // kTooMuch when the child wanted more than kLimit
  std::string Out;
};

// Runs f in a child process under the memory limit; what it answers comes
// back through a pipe. A child still running after a minute is killed.
inline TChildResult InChild(const std::function<std::string()>& f) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    LimitMemory();
    std::string out;
    int code = 0;
    try {
      out = f();
    } catch (const std::bad_alloc&) {
      code = kTooMuch;
    }
    for (size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(code);
  }
  close(fds[1]);
  TChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (char buffer[4096];;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      kill(pid, SIGKILL);
      result.Out += " [killed after a minute]";
      break;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.Out.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.Code = WEXITSTATUS(status);
  return result;
}

}  // namespace quaver::test
