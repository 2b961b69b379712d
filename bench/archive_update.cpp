// Adding one file to a zip of many small entries (8000 unless a count is
// given, the zip made by vlmc_CompressFile) against zip -u on the same
// archive, and to a tar of them against tar -r; each round starts from a
// fresh copy of the archive. Prints the median times of five rounds and
// their ratio; the goal is at most 5.
// "archive_update --add DIR" is one such addition on DIR/base.zip alone,
// after a first run has left DIR behind with "--keep DIR [COUNT]", for
// timing the whole process from outside.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/archive_bench.h"
#include "builtins/builtins.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Text files of 1 to 4 KB in 40 folders.
void MakeTree(const fs::path& root, int count) {
  std::mt19937 random(42);
  const char* words[] = {"select ", "from ", "where ", "order ", "quaver ", "archive ", "value\n", "1234 "};
  for (int i = 0; i < count; ++i) {
    const fs::path path = root / std::to_string(i % 40) / ("s" + std::to_string(i) + ".txt");
    fs::create_directories(path.parent_path());
    std::string text;
    for (size_t size = 1024 + random() % 3072; text.size() < size;) text += words[random() % 8];
    std::ofstream(path, std::ios::binary) << text;
  }
}

// One archive type: its ArcType, extension and the tool that adds to it.
struct TKind {
  int ArcType;
  std::string Ext;
  std::string Tool;
};

const TKind kZip{1, "zip", "zip -q -u tool.zip new.txt"};
const TKind kTar{4, "tar", "tar -rf tool.tar new.txt"};

std::string AddCall(const fs::path& dir, const TKind& kind) {
  return "vlmc_CompressFile('" + (dir / "new.txt").string() + "', '', " + std::to_string(kind.ArcType) + ", '" +
         (dir / ("own." + kind.Ext)).string() + "', 'STOREDDIRS=NONE', NULL);";
}

void FreshCopy(const fs::path& dir, const TKind& kind, const std::string& name) {
  fs::copy_file(dir / ("base." + kind.Ext), dir / (name + "." + kind.Ext), fs::copy_options::overwrite_existing);
}

double Own(const fs::path& dir, const TKind& kind) {
  FreshCopy(dir, kind, "own");
  const auto start = Clock::now();
  quaver::RunArchiveBlock(AddCall(dir, kind));
  return Seconds(start);
}

double Tool(const fs::path& dir, const TKind& kind) {
  FreshCopy(dir, kind, "tool");
  quaver::ProcessOptions options;
  options.CommandLine = kind.Tool;
  options.Directory = dir.string();
  const auto start = Clock::now();
  const quaver::ProcessResult result = quaver::RunProcess(options);
  if (result.ExitCode != 0) std::fprintf(stderr, "%s failed: %s\n", kind.Tool.c_str(), result.Err.c_str());
  return Seconds(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The number of entries the tools list.
std::string Entries(const fs::path& dir, const TKind& kind, const std::string& name) {
  quaver::ProcessOptions options;
  options.CommandLine = (kind.ArcType == 1 ? "unzip -Z1 " : "tar -tf ") + name + "." + kind.Ext + " | wc -l";
  options.Directory = dir.string();
  std::string out = quaver::RunProcess(options).Out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  quaver::RegisterBuiltins();
  if (argc == 3 && std::string(argv[1]) == "--add") {
    FreshCopy(argv[2], kZip, "own");
    quaver::RunArchiveBlock(AddCall(argv[2], kZip));
    return 0;
  }
  const bool keep = argc >= 3 && std::string(argv[1]) == "--keep";
  const int count = argc == 2 ? std::atoi(argv[1]) : argc == 4 ? std::atoi(argv[3]) : 8000;
  const fs::path dir =
      keep ? fs::path(argv[2]) : fs::temp_directory_path() / ("quaver-archive-update-" + std::to_string(getpid()));
  MakeTree(dir / "tree", count);
  std::ofstream(dir / "new.txt") << "one more file\n";
  for (const TKind& kind : {kZip, kTar}) {
    const fs::path base = dir / ("base." + kind.Ext);
    quaver::RunArchiveBlock("vlmc_CompressFile('" + (dir / "tree").string() + "', '', " + std::to_string(kind.ArcType) +
                            ", '" + base.string() + "', 'RECURSEDIRS;STOREDDIRS=RELATIVE', NULL);");
    std::vector<double> own, tool;
    for (int round = 0; round < 5; ++round) {
      tool.push_back(Tool(dir, kind));
      own.push_back(Own(dir, kind));
    }
    const double theirs = Median(tool), ours = Median(own);
    std::printf("one file into a %s of %d files (%ju bytes): %s %.3f s, vlmc_CompressFile %.3f s, ratio %.2f\n",
                kind.Ext.c_str(), count, static_cast<uintmax_t>(fs::file_size(base)), kind.Tool.c_str(), theirs, ours,
                ours / theirs);
    std::printf("  entries after: %s, %s\n", Entries(dir, kind, "tool").c_str(), Entries(dir, kind, "own").c_str());
  }
  if (!keep) fs::remove_all(dir);
  return 0;
}
