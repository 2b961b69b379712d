// INI files as a section grows, through the vlmc_ini_ built-ins: 8,000 to
// 64,000 distinct keys written into one section and the file updated, then
// every key read back from the file opened again; as the peer, python3's
// configparser sets and writes the same keys. Work linear in the file's
// size keeps the per-key figures flat as the count doubles. Then 4,000 to
// 32,000 sections written and every second one erased: the per-section
// figures of both stay flat as well.
//
// Run from the build directory: bench/ini_keys; with the argument "client"
// only the client blocks run (for profiling).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/block_bench.h"
#include "platform/os/process.h"

namespace quaver {
namespace {

std::string WriteBlock(const std::string& file, int keys) {
  return "EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE I INTEGER;\nBEGIN\n"
         "  A = vlmc_ini_Open('" + file + "');\n"
         "  FOR I = 1 TO " + std::to_string(keys) + " DO vlmc_ini_WriteString(A, 'Main', 'Key' || I, 'value ' || I);\n"
         "  vlmc_ini_UpdateFile(A); vlmc_ini_Close(A);\nEND";
}

std::string ReadBlock(const std::string& file, int keys) {
  return "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100)) AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE I INTEGER;\n"
         "BEGIN\n  A = vlmc_ini_Open('" + file + "');\n"
         "  FOR I = 1 TO " + std::to_string(keys) + " DO S = vlmc_ini_ReadString(A, 'MAIN', 'key' || I, '');\n"
         "  vlmc_ini_Close(A); SUSPEND;\nEND";
}

// Writes the sections, erases every second one; S is the time of the
// erases in milliseconds and a section that stays.
std::string EraseBlock(const std::string& file, int sections) {
  const std::string count = std::to_string(sections);
  return "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100)) AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE I INTEGER;\n"
         "DECLARE VARIABLE T INTEGER;\nBEGIN\n  A = vlmc_ini_Open('" + file + "');\n"
         "  FOR I = 1 TO " + count + " DO vlmc_ini_WriteString(A, 'S' || I, 'k', I);\n"
         "  T = vlmc_GetTickCount(); I = 2;\n"
         "  WHILE (I <= " + count + ") DO BEGIN vlmc_ini_EraseSection(A, 's' || I); I = I + 2; END\n"
         "  S = (vlmc_GetTickCount() - T) || ' ms ' || vlmc_ini_ReadString(A, 'S' || (" + count + " - 1), 'k', '-');\n"
         "  vlmc_ini_Close(A); SUSPEND;\nEND";
}

double RunPython(const std::string& file, int keys) {
  ProcessOptions options;
  options.Arguments = {"python3", "-c",
                       "import configparser, sys, time\n"
                       "t = time.perf_counter()\n"
                       "p = configparser.RawConfigParser()\n"
                       "p.add_section('Main')\n"
                       "for i in range(1, int(sys.argv[2]) + 1): p.set('Main', 'Key%d' % i, 'value %d' % i)\n"
                       "with open(sys.argv[1], 'w') as f: p.write(f)\n"
                       "print(time.perf_counter() - t)\n",
                       file, std::to_string(keys)};
  return std::strtod(RunProcess(options).Out.c_str(), nullptr);
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using namespace quaver;
  const bool clientOnly = argc > 1 && std::string(argv[1]) == "client";
  char dir[] = "/tmp/ini-keys-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  RegisterBuiltins();
  std::printf("keys into one section: write and update, read back; configparser set and write\n");
  for (int keys = 8000; keys <= 64000; keys *= 2) {
    const std::string file = std::string(dir) + "/keys" + std::to_string(keys) + ".ini";
    auto started = std::chrono::steady_clock::now();
    RunClientBlock(WriteBlock(file, keys).c_str());
    const double writeSeconds = Seconds(started);
    started = std::chrono::steady_clock::now();
    const std::string last = RunClientBlock(ReadBlock(file, keys).c_str());
    const double readSeconds = Seconds(started);
    std::printf("  %6d keys: write %7.3f s (%5.2f us a key)  read %7.3f s (%5.2f us a key)  (%s)", keys, writeSeconds,
                writeSeconds * 1e6 / keys, readSeconds, readSeconds * 1e6 / keys, last.c_str());
    if (!clientOnly) {
      const double python = RunPython(std::string(dir) + "/python.ini", keys);
      std::printf("  configparser %7.3f s  ratio %.2f", python, writeSeconds / python);
    }
    std::printf("\n");
  }
  std::printf("sections written, every second one erased\n");
  for (int sections = 4000; sections <= 32000; sections *= 2) {
    const auto started = std::chrono::steady_clock::now();
    const std::string last = RunClientBlock(EraseBlock(std::string(dir) + "/sections.ini", sections).c_str());
    const double seconds = Seconds(started);
    std::printf("  %6d sections: %7.3f s in all (%5.2f us a section), erases and a kept value: %s\n", sections, seconds, seconds * 1e6 / sections,
                last.c_str());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
