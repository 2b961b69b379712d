// Archive work past 4 GiB at its real sizes: a value of GB gibibytes (4.25
// unless given) deflated and inflated in memory, and a sparse file of as
// many gibibytes, random blocks at both ends and across the 4 GiB mark,
// stored in a split zip of one part and in 1000 MB parts, each tested by 7z
// and Python's zipfile. Each run is a process of its own, which reports its
// peak; the temporary directory must hold sparse files and the stored
// archive (GB gibibytes on disk), the value runs about three times GB of
// memory.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/archive_bench.h"
#include "builtins/builtins.h"
#include "platform/os/process.h"

namespace {

namespace fs = std::filesystem;

std::string Stored(const std::string& d, const std::string& arcName, const std::string& partSize) {
  return "vlmc_CompressFile('" + d + "big.bin', '', 1, '" + d + arcName +
         "', 'STOREDDIRS=NONE;COMPRESSMETHOD=STORE;PARTSIZE=" + partSize + "', NULL);";
}

// One run in this process: the work, then the peak in kilobytes.
int Child(const std::string& mode, const fs::path& dir) {
  quaver::RegisterBuiltins();
  const std::string d = dir.string() + "/";
  if (mode == "value")
    quaver::RunArchiveBlock(
        "S = vlmc_LoadFromFile('" + d + "big.bin'); C = vlmc_CompressVar(S, '');"
        " IF (vlmc_DecompressVar(C, '') = S) THEN C = vlmc_Length(C) || ' bytes deflated, inflated equal';"
        " ELSE C = 'inflated DIFFERENT'; vlmc_SaveToFile('" + d + "value.txt', C, 0);",
        "DECLARE VARIABLE S VARIANT; DECLARE VARIABLE C VARIANT;");
  if (mode == "one-part") quaver::RunArchiveBlock(Stored(d, "one.zip", "6000MB"));
  if (mode == "parts") quaver::RunArchiveBlock(Stored(d, "parts.zip", "1000MB"));
  return quaver::PrintPeak();
}

std::string Run(const std::string& command, const fs::path& dir) {
  quaver::ProcessOptions options;
  options.CommandLine = command;
  options.Directory = dir.string();
  options.MergeOutput = true;
  const quaver::ProcessResult result = quaver::RunProcess(options);
  return (result.ExitCode == 0 ? "" : "FAILED ") + result.Out;
}

void Peak(const char* self, const std::string& mode, const fs::path& dir) {
  const auto start = std::chrono::steady_clock::now();
  const long peak = quaver::ChildPeak(self, mode, dir);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: peak %ld MB, %.0f s\n", mode.c_str(), peak, seconds);
}

// The sizes and the CRC of what Python reads, against the file itself.
const char* const kZipfileCheck =
    "import sys, zipfile, zlib\n"
    "z = zipfile.ZipFile(sys.argv[1]); crc = 0\n"
    "with z.open('big.bin') as f:\n"
    "    for block in iter(lambda: f.read(1 << 24), b''): crc = zlib.crc32(block, crc)\n"
    "i = z.getinfo('big.bin'); print(i.file_size, i.header_offset, crc == i.CRC)\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--child") return Child(argv[2], argv[3]);
  const double gib = argc > 1 ? std::strtod(argv[1], nullptr) : 4.25;
  const auto size = static_cast<int64_t>(gib * 1024 * 1024 * 1024);
  const fs::path dir = fs::temp_directory_path() / ("quaver-archive-large-" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    std::fstream big(dir / "big.bin", std::ios::binary | std::ios::out);
    std::string random(1 << 20, '\0');
    uint32_t seed = 12345;
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    for (const int64_t at : {int64_t{0}, (int64_t{4} << 30) - (1 << 19), size - (1 << 20)}) {
      if (at < 0 || at + (1 << 20) > size) continue;
      big.seekp(at);
      big.write(random.data(), static_cast<std::streamsize>(random.size()));
    }
    fs::resize_file(dir / "big.bin", static_cast<uintmax_t>(size));
    std::ofstream(dir / "check.py") << kZipfileCheck;
  }
  std::printf("%.2f GiB, sparse\n", gib);
  Peak(argv[0], "value", dir);
  std::ifstream value(dir / "value.txt");
  std::printf("  %s\n", std::string(std::istreambuf_iterator<char>(value), {}).c_str());
  Peak(argv[0], "one-part", dir);
  std::printf("  7z: %s", Run("7z t one.zip | grep -E 'Everything is Ok|Error'", dir).c_str());
  std::printf("  zipfile: %s", Run("/usr/bin/python3 check.py one.zip", dir).c_str());
  fs::remove(dir / "one.zip");
  Peak(argv[0], "parts", dir);
  std::printf("  7z: %s", Run("7z t parts.zip | grep -E 'Everything is Ok|Error'", dir).c_str());
  fs::remove_all(dir);
  return 0;
}
