// SHELL: an operating-system command run through the command interpreter,
// its standard error reported as the statement's error.
#pragma once

#include <string>

namespace quaver {

struct TShellCommand {
  std::string Command;
  bool NoWait = false;  // start it and go on at once
};

// Reads a SHELL statement's text without block comments.
TShellCommand ParseShellCommand(const std::string& text);

// Bytes of standard error kept for the report; the rest is read and dropped.
inline constexpr size_t ShellErrorLimit = 10000;

}  // namespace quaver
