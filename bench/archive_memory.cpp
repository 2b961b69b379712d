// The peak resident size of archive work that must stream: adding a small
// file to a large zip against packing it alone, and writing and extracting
// a zip in 20 MB parts against the same zip whole. The large zip holds MB
// megabytes of zeros (200 unless given), the split one half as many random
// bytes; each run is a process of its own, which reports its peak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/archive_bench.h"
#include "builtins/builtins.h"

namespace {

namespace fs = std::filesystem;

std::string Compress(const std::string& files, const std::string& arcName, const std::string& options) {
  return "vlmc_CompressFile('" + files + "', '', 1, '" + arcName + "', 'STOREDDIRS=NONE;" + options + "', NULL);";
}

std::string Decompress(const std::string& arcName, const std::string& target) {
  return "vlmc_DecompressFile('" + arcName + "', '', '', '" + target + "', '', NULL);";
}

// One run in this process: the work, then the peak in kilobytes.
int Child(const std::string& mode, const fs::path& dir) {
  quaver::RegisterBuiltins();
  const std::string d = dir.string() + "/";
  if (mode == "add") quaver::RunArchiveBlock(Compress(d + "small.txt", d + "large.zip", ""));
  if (mode == "new") quaver::RunArchiveBlock(Compress(d + "small.txt", d + "small.zip", ""));
  if (mode == "write-parts") quaver::RunArchiveBlock(Compress(d + "noise.bin", d + "parts.zip", "PARTSIZE=20MB"));
  if (mode == "write-whole") quaver::RunArchiveBlock(Compress(d + "noise.bin", d + "whole.zip", ""));
  if (mode == "extract-parts") quaver::RunArchiveBlock(Decompress(d + "parts.zip", d + "out-parts"));
  if (mode == "extract-whole") quaver::RunArchiveBlock(Decompress(d + "whole.zip", d + "out-whole"));
  return quaver::PrintPeak();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3]);
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const fs::path dir = fs::temp_directory_path() / ("quaver-archive-memory-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::ofstream zeros(dir / "zeros.bin", std::ios::binary);
    const std::string block(1 << 20, '\0');
    for (size_t i = 0; i < megabytes; ++i) zeros << block;
    std::ofstream noise(dir / "noise.bin", std::ios::binary);
    std::string random(1 << 20, '\0');
    uint32_t seed = 12345;
    for (size_t i = 0; i < megabytes / 2; ++i) {
      for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
      noise << random;
    }
    std::ofstream(dir / "small.txt") << "eighteen bytes ...\n";
  }
  quaver::RegisterBuiltins();
  quaver::RunArchiveBlock(Compress((dir / "zeros.bin").string(), (dir / "large.zip").string(), ""));
  const long added = quaver::ChildPeak(argv[0], "add", dir);
  const long alone = quaver::ChildPeak(argv[0], "new", dir);
  std::printf("adding 18 bytes to a zip of %zu MB of zeros: peak %ld MB; packing them alone: %ld MB\n", megabytes,
              added, alone);
  const long writeParts = quaver::ChildPeak(argv[0], "write-parts", dir);
  const long writeWhole = quaver::ChildPeak(argv[0], "write-whole", dir);
  const long readParts = quaver::ChildPeak(argv[0], "extract-parts", dir);
  const long readWhole = quaver::ChildPeak(argv[0], "extract-whole", dir);
  std::printf("%zu MB of random bytes in 20 MB parts: writing peak %ld MB (whole: %ld MB), extracting %ld MB (whole: %ld MB)\n",
              megabytes / 2, writeParts, writeWhole, readParts, readWhole);
  fs::remove_all(dir);
  return 0;
}
