// What reading each served line again from the file costs vlmc_fs_Readln's
// stream: the lines of a 200 MB file read by TBlockFileStream::ReadLine,
// against the same bytes scanned for line breaks in memory (the reading
// without any look at the file) and one bare pread of each line (the look
// alone). Prints nanoseconds per line.
//
// Run from the build directory: bench/fs_stream_check.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "builtins/block_file_stream.h"

namespace quaver {
namespace {

constexpr int kLines = 4000000;
constexpr int kLineBytes = 50;  // line break included

double NanosecondsPerLine(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - since).count() / kLines;
}

void WriteLines(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string line(kLineBytes - 1, 'x');
  line += '\n';
  for (int i = 0; i < kLines; ++i) out << line;
}

double StreamLines(const std::string& path) {
  TBlockFileStream stream(path, fmOpenRead);
  const auto started = std::chrono::steady_clock::now();
  size_t total = 0;
  for (int i = 0; i < kLines; ++i) total += stream.ReadLine().size();
  const double result = NanosecondsPerLine(started);
  if (total != static_cast<size_t>(kLines) * (kLineBytes - 1)) std::printf("wrong total %zu\n", total);
  return result;
}

double ScannedLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto started = std::chrono::steady_clock::now();
  size_t total = 0;
  for (size_t at = 0; at < bytes.size();) {
    const auto* lf = static_cast<const char*>(std::memchr(bytes.data() + at, '\n', bytes.size() - at));
    const size_t end = lf ? static_cast<size_t>(lf - bytes.data()) : bytes.size();
    total += std::string(bytes.data() + at, end - at).size();
    at = end + 1;
  }
  const double result = NanosecondsPerLine(started);
  if (total == 0) std::printf("no lines\n");
  return result;
}

double PreadLines(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  char line[kLineBytes];
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kLines; ++i)
    if (pread(fd, line, sizeof line, static_cast<off_t>(i) * kLineBytes) != kLineBytes) std::printf("short read\n");
  const double result = NanosecondsPerLine(started);
  close(fd);
  return result;
}

}  // namespace
}  // namespace quaver

int main() {
  using namespace quaver;
  char dir[] = "/tmp/fs-stream-check-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/lines.txt";
  WriteLines(path);
  const double stream = StreamLines(path);
  const double scanned = ScannedLines(path);
  const double pread = PreadLines(path);
  std::filesystem::remove_all(dir);
  std::printf("ReadLine, each line read again: %7.1f ns/line\n", stream);
  std::printf("lines scanned in memory:        %7.1f ns/line\n", scanned);
  std::printf("one pread per line alone:       %7.1f ns/line\n", pread);
  std::printf("the look at the file costs:     %7.1f ns/line\n", stream - scanned);
  return 0;
}
