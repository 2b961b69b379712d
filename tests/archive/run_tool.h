// Runs a tool's command line in a directory, its output and errors
// together, for a minute at most.
#pragma once

#include <string>

#include "platform/os/process.h"

namespace quaver::test {

inline ProcessResult RunTool(const std::string& dir, const std::string& command) {
  ProcessOptions options;
  options.CommandLine = command;
  options.Directory = dir;
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  return RunProcess(options);
}

}  // namespace quaver::test
