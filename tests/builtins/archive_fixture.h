// Archive built-ins run from blocks in a temporary directory, with the
// standard tools at hand to make and check archives.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/os/process.h"
#include "tests/builtins/block_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {

struct TShell {
  int Code;
  std::string Out;  // standard output and error
};

// A command run by /bin/sh in dir.
inline TShell Shell(const std::filesystem::path& dir, const std::string& command) {
  ProcessOptions options;
  options.CommandLine = command;
  options.Directory = dir.string();
  options.MergeOutput = true;
  const ProcessResult result = RunProcess(options);
  return {result.ExitCode, result.Out};
}

class ArchiveTest : public ::testing::Test {
 protected:
  // In: a.txt, b.log, sub/c.txt, sub/deep/d.txt, sub/e.log.
  void MakeTree() {
    const std::filesystem::path in = Dir.Path() / "in";
    std::filesystem::create_directories(in / "sub/deep");
    WriteFile(in / "a.txt", "alpha\n");
    WriteFile(in / "b.log", "log\n");
    WriteFile(in / "sub/c.txt", std::string(5000, 'c'));
    WriteFile(in / "sub/deep/d.txt", "delta\n");
    WriteFile(in / "sub/e.log", "log\n");
  }

  std::string P(const std::string& name) const { return (Dir.Path() / name).string(); }

  // Runs the body in a block with an output R (one SUSPEND row each) and
  // variables N and EV; the paths in it are relative to the directory.
  Lines Body(const std::string& body) const {
    return RunBlock("EXECUTE VLMBLOCK RETURNS (R VARCHAR(2000)) AS DECLARE VARIABLE N INTEGER;\n"
                    "DECLARE VARIABLE D VARCHAR(1000) = '" + Dir.Path().string() + "/';\nBEGIN " + body + "\nEND");
  }

  TShell Run(const std::string& command) const { return Shell(Dir.Path(), command); }

  TempDir Dir;
};

}  // namespace quaver::test
