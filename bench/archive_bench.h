// What the archive benchmarks share: a block run in this process, and the
// peak memory of a run in a child process of its own.
#pragma once

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "block/vlm_block.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"

namespace quaver {

// declarations: the block's DECLARE VARIABLE lines.
inline void RunArchiveBlock(const std::string &body,
                            const std::string &declarations = "") {
  TVLMBlock block;
  block.OnError = [](TVLMBlock &, TVLMProcStatement *, const Exception &e,
                     bool) {
    std::fprintf(stderr, "block failed: %s\n", e.Message().c_str());
  };
  block.SetText("EXECUTE VLMBLOCK AS " + declarations + " BEGIN " + body +
                " END");
  block.Prepare();
  block.Execute();
}

// The child's last words: its peak in kilobytes.
inline int PrintPeak() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}

// Runs this program again as "--child MODE DIR"; its peak in megabytes.
inline long ChildPeak(const char *self, const std::string &mode,
                      const std::filesystem::path &dir) {
  ProcessOptions options;
  options.Arguments = {self, "--child", mode, dir.string()};
  const ProcessResult result = RunProcess(options);
  if (result.ExitCode != 0)
    std::fprintf(stderr, "%s failed: %s\n", mode.c_str(), result.Err.c_str());
  return std::strtol(result.Out.c_str(), nullptr, 10) / 1024;
}

} // namespace quaver
