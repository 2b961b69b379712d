// The registry store as it grows, through the vlmc_reg_ built-ins: opening
// one key and reading 11 values from stores of 1,600 to 12,800 keys,
// writing 400 to 3,200 keys from one process, writing 1,000 and 10,000
// values into one key and reading them back, and eight processes writing
// 500 keys each into one store at once (every value checked afterwards).
// A store read or written in time linear in its size keeps the per-read
// and per-key figures flat as the store doubles.
//
// Run from the build directory: bench/registry_store; with the argument
// "reads", "writes", "values" or "processes" only that part runs (for
// profiling).
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/block_bench.h"
#include "block/block_error_list.h"
#include "platform/os/registry.h"

namespace quaver {
namespace {

constexpr int kReads = 11;
constexpr int kProcesses = 8;
constexpr int kKeysPerProcess = 500;

// Processor seconds of this process, or of its waited-for children.
double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage {};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string StoreFile() { return RegistryDirectory() + "/HKEY_CURRENT_USER.reg"; }

// A store of the given number of keys, each with a string and an integer.
void WriteStore(int keys) {
  std::filesystem::create_directories(RegistryDirectory());
  std::ofstream out(StoreFile(), std::ios::binary);
  out << "QUAVER-REGISTRY 1\n[Software]\n[Software\\App]\n";
  for (int k = 1; k <= keys; ++k)
    out << "[Software\\App\\K" << k << "]\nS Name=value of key " << k << "\nD Number=" << k << "\n";
}

// Opens the key and reads kReads values: each call loads the store.
std::string ReadBlock(int key) {
  return "EXECUTE VLMBLOCK RETURNS (S VARCHAR(100), N INTEGER) AS\n"
         "DECLARE VARIABLE R VARIANT; DECLARE VARIABLE I INTEGER;\nBEGIN\n"
         "  R = vlmc_reg_Open(__HKEY_CURRENT_USER, 0);\n"
         "  vlmc_reg_OpenKey(R, 'Software\\App\\K" + std::to_string(key) + "', 0);\n"
         "  FOR I = 2 TO " + std::to_string(kReads) + " DO S = vlmc_reg_ReadString(R, 'Name');\n"
         "  N = vlmc_reg_ReadInteger(R, 'Number'); vlmc_reg_Close(R); SUSPEND;\nEND";
}

// Keys PREFIX1 to PREFIXn, each with the integer V.
std::string WriteBlock(const std::string& prefix, int keys) {
  return "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; DECLARE VARIABLE I INTEGER;\nBEGIN\n"
         "  R = vlmc_reg_Open(__HKEY_CURRENT_USER, 0);\n"
         "  FOR I = 1 TO " + std::to_string(keys) + " DO\n  BEGIN\n"
         "    vlmc_reg_OpenKey(R, '\\" + prefix + "' || I, 1); vlmc_reg_WriteInteger(R, 'V', I);\n"
         "  END\n  vlmc_reg_Close(R);\nEND";
}

void TimeReads() {
  std::printf("open one key and read %d values:\n", kReads);
  for (int keys = 1600; keys <= 12800; keys *= 2) {
    WriteStore(keys);
    const auto started = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    const std::string values = RunClientBlock(ReadBlock(keys / 2).c_str());
    const double seconds = Seconds(started), cpuSeconds = CpuSeconds() - cpu;
    std::printf("  %6d keys: %8.3f s (cpu %7.3f s)  %8.2f ms a call (cpu %7.2f ms)  (%s)\n", keys, seconds,
                cpuSeconds, seconds * 1000 / (kReads + 1), cpuSeconds * 1000 / (kReads + 1), values.c_str());
  }
}

void TimeWrites() {
  std::printf("write keys from one process into a new store:\n");
  for (int keys = 400; keys <= 3200; keys *= 2) {
    std::filesystem::remove(StoreFile());
    const auto started = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    RunClientBlock(WriteBlock("W\\K", keys).c_str());
    const double seconds = Seconds(started), cpuSeconds = CpuSeconds() - cpu;
    std::printf("  %6d keys: %8.3f s (cpu %7.3f s)  %8.2f ms a key (cpu %7.2f ms)\n", keys, seconds, cpuSeconds,
                seconds * 1000 / keys, cpuSeconds * 1000 / keys);
  }
}

// One key opened with create, the values V1 to Vn written and read back;
// the sum of what was read.
std::string ValuesBlock(int values) {
  return "EXECUTE VLMBLOCK RETURNS (N INTEGER) AS DECLARE VARIABLE R VARIANT; DECLARE VARIABLE I INTEGER;\nBEGIN\n"
         "  R = vlmc_reg_Open(__HKEY_CURRENT_USER, 0); vlmc_reg_OpenKey(R, '\\Values', 1);\n"
         "  FOR I = 1 TO " + std::to_string(values) + " DO vlmc_reg_WriteInteger(R, 'V' || I, I);\n"
         "  N = 0; FOR I = 1 TO " + std::to_string(values) + " DO N = N + vlmc_reg_ReadInteger(R, 'V' || I);\n"
         "  vlmc_reg_Close(R); SUSPEND;\nEND";
}

void TimeValues() {
  std::printf("write values into one key and read them back:\n");
  for (int values = 1000; values <= 10000; values *= 10) {
    std::filesystem::remove(StoreFile());
    const auto started = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    const std::string sum = RunClientBlock(ValuesBlock(values).c_str());
    const double seconds = Seconds(started), cpuSeconds = CpuSeconds() - cpu;
    std::printf("  %6d values: %8.3f s (cpu %7.3f s)  %8.3f ms a value (cpu %7.3f ms)  (sum %s)\n", values, seconds,
                cpuSeconds, seconds * 1000 / values, cpuSeconds * 1000 / values, sum.c_str());
  }
}

// How many keys P<p>\K<k> hold V = k, read from the store's text at once
// (a store read through the built-ins per key would time the reads again).
int KeptValues() {
  std::ifstream in(StoreFile(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int kept = 0;
  for (int p = 0; p < kProcesses; ++p)
    for (int k = 1; k <= kKeysPerProcess; ++k) {
      const std::string key = "[P" + std::to_string(p) + "\\K" + std::to_string(k) + "]\nD V=" + std::to_string(k) + "\n";
      kept += text.find(key) != std::string::npos;
    }
  return kept;
}

// Each child writes its keys P<n>\K1 ...; a child that fails prints why.
void TimeProcesses() {
  std::filesystem::remove(StoreFile());
  std::fflush(stdout);  // the children must not print it again
  const auto started = std::chrono::steady_clock::now();
  for (int p = 0; p < kProcesses; ++p) {
    if (fork() != 0) continue;
    TVLMBlock block;
    block.SetText(WriteBlock("P" + std::to_string(p) + "\\K", kKeysPerProcess));
    block.Prepare();
    block.Execute();
    if (const TVLMBlockError* error = block.LastError()) std::printf("  process %d: %s\n", p, error->Message.c_str());
    std::fflush(stdout);
    _exit(block.LastError() ? 1 : 0);
  }
  int failed = 0, status = 0;
  while (wait(&status) > 0) failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  const double seconds = Seconds(started), cpuSeconds = CpuSeconds(RUSAGE_CHILDREN);
  const int kept = KeptValues();
  std::printf("%d processes writing %d keys each: %.3f s (cpu %.3f s), %d failed, %d of %d values kept\n",
              kProcesses, kKeysPerProcess, seconds, cpuSeconds, failed, kept, kProcesses * kKeysPerProcess);
}

}  // namespace
}  // namespace quaver

int main(int argc, char** argv) {
  using namespace quaver;
  const std::string only = argc > 1 ? argv[1] : "";
  char dir[] = "/tmp/registry-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  setenv("QUAVER_REGISTRY_DIR", dir, 1);
  RegisterBuiltins();
  if (only.empty() || only == "reads") TimeReads();
  if (only.empty() || only == "writes") TimeWrites();
  if (only.empty() || only == "values") TimeValues();
  if (only.empty() || only == "processes") TimeProcesses();
  std::filesystem::remove_all(dir);
  return 0;
}
