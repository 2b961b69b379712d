// A file of 200 MB in 4,000,000 lines read line by line: by a client block
// calling vlmc_fs_Readln and, as its peer, by python3 iterating the file's
// lines. Prints both times and their ratio (the goal is 2.0 or less).
//
// Run from the build directory: bench/fs_readln; with the argument "client"
// only the client block runs (for profiling).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/block_bench.h"
#include "platform/os/process.h"

namespace quaver {
namespace {

constexpr int kLines = 4000000;
constexpr int kLineBytes = 50;  // line break included

void WriteLines(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  std::string line(kLineBytes - 1, 'x');
  line += '\n';
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(line.data(), 9, "%08d", i);
    line[8] = ' ';
    out << line;
  }
}

std::string ClientBlock(const std::string& path) {
  return "EXECUTE VLMBLOCK RETURNS (N INTEGER, S VARCHAR(100)) AS\n"
         "DECLARE VARIABLE F VARIANT; DECLARE VARIABLE I INTEGER;\n"
         "BEGIN\n"
         "  N = 0;\n"
         "  F = vlmc_fs_OpenFile('" + path + "', __fmOpenRead);\n"
         "  FOR I = 1 TO " + std::to_string(kLines) + " DO\n"
         "  BEGIN\n"
         "    S = vlmc_fs_Readln(F);\n"
         "    N = N + 1;\n"
         "  END\n"
         "  IF (vlmc_fs_Eof(F)) THEN SUSPEND;\n"
         "END";
}

double RunPython(const std::string& dir, const std::string& path, std::string& output) {
  const std::string program = dir + "/lines.py";
  std::ofstream(program) << "import sys\nn = 0\nfor line in open(sys.argv[1], 'rb'):\n    n += 1\nprint(n, line[:8])\n";
  ProcessOptions options;
  options.UseInterpreter = false;
  options.CommandLine = "python3 \"" + program + "\" \"" + path + "\"";
  const auto started = std::chrono::steady_clock::now();
  const ProcessResult result = RunProcess(options);
  output = result.Out;
  return Seconds(started);
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using namespace quaver;
  char dir[] = "/tmp/fs-readln-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  const std::string path = std::string(dir) + "/lines.txt";
  WriteLines(path);
  RegisterBuiltins();
  auto started = std::chrono::steady_clock::now();
  const std::string client = RunClientBlock(ClientBlock(path).c_str());
  const double clientSeconds = Seconds(started);
  std::printf("vlmc_fs_Readln: %.3f s  (%s)\n", clientSeconds, client.c_str());
  if (argc > 1 && std::string(argv[1]) == "client") {
    std::filesystem::remove_all(dir);
    return 0;
  }
  std::string python;
  const double pythonSeconds = RunPython(dir, path, python);
  std::filesystem::remove_all(dir);
  std::printf("python3 lines:  %.3f s  (%s)\n", pythonSeconds, python.c_str());
  std::printf("ratio:          %.2f (goal <= 2.0)\n", clientSeconds / pythonSeconds);
  return 0;
}
