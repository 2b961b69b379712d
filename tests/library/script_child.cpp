/*
 * Starts quaver-run on a script written to a temporary directory, with its standard output sent to
 * a file there, and polls it until it ends, is told to stop or runs out of time. The exit status
 * and the resource usage come from the same wait4 call that reaps the child, so the child is
 * reaped just once. The output is read back before the temporary directory goes out of scope.
 */
#include "tests/library/script_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {

bool ScriptChildAvailable() { return std::filesystem::exists(BuildDir() / "quaver-run"); }

TScriptChild RunScriptChild(const std::string& script, const std::map<std::string, std::string>& settings,
                            const std::function<bool()>& stopWhen) {
  const std::string program = (BuildDir() / "quaver-run").string();
  TempDir dir;
  const std::string scriptFile = dir.File("run.sql");
  const std::string out = dir.File("out.txt");
  WriteFile(scriptFile, script);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of environment, which must not grow or change from here
  // until the spawn.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(scriptFile.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&files);
  TScriptChild child;
  // A failed spawn returns the defaults: Ended false, Status 0 and no output.
  if (spawned != 0) return child;
  rusage usage{};
  bool done = false;
  const auto reap = [&] {
    // Once the child is reaped its pid is no longer ours, so done stops further wait4 calls.
    done = done || wait4(pid, &child.Status, WNOHANG, &usage) == pid;
    return done;
  };
  // The wait also ends when the child exits by itself; done then prevents a signal to a reaped
  // pid.
  if (stopWhen && Eventually([&] { return reap() || stopWhen(); }) && !done) kill(pid, SIGTERM);
  child.Ended = reap() || Eventually(reap);
  if (!child.Ended) {
    kill(pid, SIGKILL);
    // Blocks until the killed child is reaped, which also fills Status and usage.
    wait4(pid, &child.Status, 0, &usage);
  }
  child.PeakKb = usage.ru_maxrss;
  child.Out = ReadFile(out);
  return child;
}

}  // namespace quaver::test
