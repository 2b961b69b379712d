// A python3 program that answers for several sequences of file-stream steps
// at once. The program defines the functions of the list `sequences`, each
// printing its rows; a Short raised in one ends it with the stream's read
// error. Every sequence's rows end with a line "--".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/process.h"
#include "tests/builtins/block_fixture.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {

// Bytes as python's bytes.fromhex reads them.
inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
  return hex;
}

// Short, and readln as vlmc_fs_Readln reads a line.
inline const char* const kPythonStreamSteps =
    "class Short(Exception): pass\n"
    "sequences = []\n"
    "def readln(f):\n"
    "    line = f.readline(16384)\n"
    "    if line.endswith(b'\\n'):\n"
    "        line = line[:-1]\n"
    "        if line.endswith(b'\\r'): line = line[:-1]\n"
    "    return line\n";

// Each sequence's rows.
inline std::vector<Lines> RunPythonMirror(const TempDir& dir, const std::string& program) {
  WriteFile(dir.File("mirror.py"), std::string(kPythonStreamSteps) + program +
                                       "for run in sequences:\n"
                                       "    try:\n"
                                       "        run()\n"
                                       "    except Short:\n"
                                       "        print('ERROR Stream read error')\n"
                                       "    print('--')\n");
  ProcessOptions options;
  options.Arguments = {"python3", dir.File("mirror.py")};
  options.TimeoutMs = 120000;
  const ProcessResult result = RunProcess(options);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  std::vector<Lines> rows(1);
  size_t from = 0;
  for (size_t end; (end = result.Out.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = result.Out.substr(from, end - from);
    if (line == "--") rows.emplace_back();
    else rows.back().push_back(line);
  }
  rows.pop_back();
  return rows;
}

}  // namespace quaver::test
