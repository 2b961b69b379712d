// A script run by quaver-run in a child process, the way a host runs one:
// what it printed, how it ended and the most memory it held.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace quaver::test {

struct TScriptChild {
  bool Ended = false;  // false: still running after the bound, then killed
  int Status = 0;      // as waitpid gives it
  long PeakKb = 0;     // the child's largest resident set
  std::string Out;
};

// Whether quaver-run is built; tests skip without it.
bool ScriptChildAvailable();

// Runs the script text with the settings added to the environment. Once
// stopWhen holds (polled while the child runs), the child is sent SIGTERM.
// Every wait is bounded; a child that outlives them is killed.
TScriptChild RunScriptChild(const std::string& script, const std::map<std::string, std::string>& settings,
                            const std::function<bool()>& stopWhen = {});

}  // namespace quaver::test
