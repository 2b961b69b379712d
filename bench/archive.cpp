// vlmc_CompressFile and vlmc_DecompressFile against zip -r -9 and unzip on
// a generated tree of mixed files (text, random bytes, many small files),
// 200 MB unless a size in MB is given. Prints the wall times and the ratios;
// the goal is at most 1.3 for both.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "block/vlm_block.h"
#include "builtins/builtins.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Creates the parent directories on the way, so MakeTree can name nested paths freely.
void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A third text that compresses well, a third random bytes, a third small
// files of a few kilobytes.
void MakeTree(const fs::path& root, size_t megabytes) {
  // The fixed seed gives the same tree on each run with the same size, so times from different
  // runs can be compared.
  std::mt19937 random(42);
  // For 200 MB a third is 69,905,066 bytes, and each of the eight text or random files gets about
  // 8.7 MB of it.
  const size_t third = megabytes * 1024 * 1024 / 3;
  std::string text;
  const char* words[] = {"select ", "from ", "where ", "order ", "quaver ", "archive ", "value\n", "1234 "};
  while (text.size() < third) text += words[random() % 8];
  for (size_t i = 0; i < 8; ++i) Write(root / "text" / ("t" + std::to_string(i) + ".sql"), text.substr(i * third / 8, third / 8));
  std::string noise(third / 8, '\0');
  for (size_t i = 0; i < 8; ++i) {
    // The buffer is filled anew for each file, so the eight files share no content that could be
    // compressed away.
    for (char& c : noise) c = static_cast<char>(random());
    Write(root / "bin" / ("r" + std::to_string(i) + ".bin"), noise);
  }
  // Sizes run from 1024 to 9215 bytes and are added up until the third is reached, which makes
  // some 13,650 files at 200 MB, spread over 20 directories. The last one may overshoot the third
  // a little.
  for (size_t made = 0, i = 0; made < third; ++i) {
    const size_t size = 1024 + random() % 8192;
    Write(root / "small" / std::to_string(i % 20) / ("s" + std::to_string(i) + ".txt"), text.substr(random() % (third / 2), size));
    made += size;
  }
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The time includes starting the process. A failing command is reported on stderr, but its time is
// returned all the same, so the ratio means something only if no failure was printed.
double Shell(const fs::path& dir, const std::string& command) {
  quaver::ProcessOptions options;
  options.CommandLine = command;
  options.Directory = dir.string();
  const auto start = Clock::now();
  const quaver::ProcessResult result = quaver::RunProcess(options);
  if (result.ExitCode != 0) std::fprintf(stderr, "%s failed: %s\n", command.c_str(), result.Err.c_str());
  return Seconds(start);
}

double Block(const std::string& body) {
  quaver::TVLMBlock block;
  block.OnError = [](quaver::TVLMBlock&, quaver::TVLMProcStatement*, const quaver::Exception& e, bool) {
    std::fprintf(stderr, "block failed: %s\n", e.Message().c_str());
  };
  block.SetText("EXECUTE VLMBLOCK AS BEGIN " + body + " END");
  // Prepared before the clock starts: the measured time is that of Execute alone.
  block.Prepare();
  const auto start = Clock::now();
  block.Execute();
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  quaver::RegisterBuiltins();
  // The process id in the name keeps runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("quaver-archive-bench-" + std::to_string(getpid()));
  MakeTree(dir / "tree", megabytes);
  // Run inside the tree so the stored names are relative, with the archive one level up so that
  // zip doesn't pack its own output.
  const double zip = Shell(dir / "tree", "zip -q -r -9 ../tool.zip .");
  const double unzip = Shell(dir, "unzip -q tool.zip -d tool-out");
  const double compress = Block("vlmc_CompressFile('" + (dir / "tree").string() + "', '', 1, '" + (dir / "own.zip").string() +
                                "', 'RECURSEDIRS;STOREDDIRS=RELATIVE;DEFLATETYPE=BEST', NULL);");
  const double decompress = Block("vlmc_DecompressFile('" + (dir / "own.zip").string() + "', '', '', '" +
                                  (dir / "own-out").string() + "', 'USESTOREDDIRS', NULL);");
  // A ratio above 1 means the built-in is slower: 13 s against 10 s for zip prints 1.30. The
  // archive sizes show whether speed was bought with weaker compression.
  std::printf("tree of %zu MB: zip -r -9 %.2f s, vlmc_CompressFile %.2f s, ratio %.2f (archives %ju and %ju bytes)\n",
              megabytes, zip, compress, compress / zip, static_cast<uintmax_t>(fs::file_size(dir / "tool.zip")),
              static_cast<uintmax_t>(fs::file_size(dir / "own.zip")));
  std::printf("unzip %.2f s, vlmc_DecompressFile %.2f s, ratio %.2f\n", unzip, decompress, decompress / unzip);
  // The tree, both archives and both unpacked copies lie under this directory.
  fs::remove_all(dir);
  return 0;
}
