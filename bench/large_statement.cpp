// One INSERT whose literal is 10 and 100 MB long, refused by the server (the
// column holds 10 characters), run through libquaver.so as a host runs it
// (Connect, ExecScriptFile, callbacks that read every text) and by isql-fb
// -i, each in a child process of its own. Prints the CPU and wall times
// and the peak memory of each, and the memory per MB of statement: the
// statement's text is copied a bounded number of times, so the library's
// peak grows in proportion to it.
//
// Run from the build directory: bench/large_statement [MB ...] (10 100 by
// default).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "bench/fb_bench.h"
#include "bench/library_host.h"
#include "platform/fib/client_library.h"

namespace {

int errors = 0;
size_t textBytes = 0;

int32_t OnError(const char* statementText, const char* message) {
  ++errors;
  textBytes += std::strlen(statementText) + std::strlen(message);
  return 0;
}
int32_t OnBefore(const char* statementText, const char* progressText) {
  textBytes += std::strlen(statementText) + std::strlen(progressText);
  return 0;
}
int32_t OnAfter(const char* sourceText, int32_t) {
  textBytes += std::strlen(sourceText);
  return 0;
}
int32_t OnConnectError(const char* message) {
  std::fprintf(stderr, "connect error: %s\n", message);
  return 0;
}

// The child's part: the script through the library; exit 0 when the one
// statement was refused.
int RunScript(const std::string& database, const std::string& script) {
  const bench::TQuaver quaver = bench::LoadQuaver(QUAVER_BENCH_BUILD_DIR "/libquaver.so");
  const std::string params = "db_name=" + database + ";user_name=SYSDBA;lc_ctype=UTF8";
  if (quaver.Connect(params.c_str(), OnConnectError) != 0) return 2;
  quaver.ExecScriptFile(script.c_str(), OnError, OnBefore, OnAfter);
  quaver.Disconnect();
  return errors == 1 && textBytes > 0 ? 0 : 3;
}

void WriteScript(const std::string& path, size_t megabytes) {
  std::ofstream script(path, std::ios::binary);
  script << "INSERT INTO T (S) VALUES ('";
  const std::string chunk(1 << 20, 'x');
  for (size_t i = 0; i < megabytes; ++i) script << chunk;
  script << "');\n";
}

void Report(const char* who, size_t megabytes, const bench::TChildRun& run) {
  std::printf("%4zu MB  %-8s %7.2f s CPU %7.2f s wall %8.1f MB peak (%.1f MB per MB)\n", megabytes, who,
              run.CpuSeconds, run.Seconds, run.PeakMegabytes, run.PeakMegabytes / static_cast<double>(megabytes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--run") == 0) {
    bench::BenchDir fbroot(QUAVER_BENCH_FBROOT);
    const int code = RunScript(argv[2], argv[3]);
    quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
    return code;
  }
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10, 100};
  bench::BenchDir dir(QUAVER_BENCH_FBROOT);
  try {
    const std::string database = dir.File("large.fdb");
    bench::CreateDatabase(database);
    {
      quaver::TpFIBDatabase connection;
      bench::Attach(connection, database);
      bench::RunStatement(connection, "CREATE TABLE T (S VARCHAR(10))");
      connection.Close();
    }
    for (const size_t megabytes : sizes) {
      const std::string script = dir.File("large.sql");
      WriteScript(script, megabytes);
      Report("library", megabytes, bench::RunChild({"/proc/self/exe", "--run", database, script}));
      Report("isql-fb", megabytes, bench::IsqlChild({"-i", script, database}, 1));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  quaver::TFIBClientLibrary::ShutdownDefaultLibrary();
  return 0;
}
