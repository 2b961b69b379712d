/*
 * Starts a program with its output captured in files, waits until a mark file appears, sends the
 * signal and collects the exit status. The PSQL helpers give the step that makes that file and
 * then keeps the child busy. The table's DDL and the runner must be given the same directory, as
 * both derive the mark file's path from it.
 */
#include "tests/support/stopped_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "tests/support/eventually.h"

namespace quaver::test {
namespace {

std::string MarkFile(const TempDir& dir) { return dir.File("step.mark"); }

// The pointers lead into the strings of texts, which must outlive the spawn unchanged; the null
// ends the list as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string StepMarkTableDDL(const TempDir& dir) {
  return "CREATE TABLE STEP_MARK EXTERNAL FILE '" + MarkFile(dir) + "' (MARK CHAR(1))";
}

std::string StepLoopDeclaration() { return "DECLARE STEP_I BIGINT = 0;"; }

std::string MarkStep() { return "INSERT INTO STEP_MARK VALUES ('x');"; }

std::string LoopForMinutes() { return "WHILE (STEP_I < 1000000000) DO STEP_I = STEP_I + 1;"; }

StoppedChild RunStoppedBySignal(const std::vector<std::string>& argv, const TempDir& dir, int signal,
                                const std::function<void(pid_t)>& whileRunning) {
  StoppedChild child;
  const std::string markFile = MarkFile(dir);
  const std::string outFile = dir.File("child.out");
  const std::string errFile = dir.File("child.err");
  // A mark left by an earlier run in this directory would bring the signal too early.
  std::filesystem::remove(markFile);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> arguments = argv;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, arguments[0].c_str(), &files, nullptr, Pointers(arguments).data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    child.Err = std::strerror(spawned);
    return child;
  }
  int status = 0;
  const auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
  bool gone = false;
  // The end is tested first and kept in gone, since a child can be reaped only once; one that made
  // its mark but has already ended counts as not marked.
  child.Marked = Eventually([&] { return (gone = ended()) || std::filesystem::exists(markFile); }) && !gone;
  if (child.Marked) {
    if (whileRunning) whileRunning(pid);
    kill(pid, signal);
    child.Ended = Eventually(ended);
  }
  // This takes the child that never made its mark and the one that outlived the signal; a reaped
  // child is left out, as its number may belong to another process.
  if (!gone && !child.Ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  child.Status = status;
  child.Out = ReadFile(outFile);
  child.Err = ReadFile(errFile);
  return child;
}

}  // namespace quaver::test
