// A program stopped by SIGINT or SIGTERM in the middle of a long server
// call, as a person at a terminal, an installer or a service manager stops
// it. The step it runs first shows that it runs (the engine makes the file
// of an external table as the step first writes into it: the test engine
// root lets it, in the tests' temporary directory) and then loops for
// minutes; the signal comes only once the file is there.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quaver::test {

// The DDL of the marker table STEP_MARK, its file in the directory.
std::string StepMarkTableDDL(const TempDir& dir);

// Parts of a PSQL body (a procedure's, or an EXECUTE BLOCK's): the
// declaration the loop needs, the statement that marks the step as running,
// and the loop of some minutes.
std::string StepLoopDeclaration();
std::string MarkStep();
std::string LoopForMinutes();

struct StoppedChild {
  bool Marked = false;  // the step showed that it ran before the signal
  bool Ended = false;   // the child ended within two minutes of the signal
  int Status = 0;       // as waitpid tells it
  std::string Out;
  std::string Err;
};

// Runs the program, sends it the signal once the step of a database with
// the directory's marker table runs (after whileRunning, when given, has
// looked at the running child), and waits for its end; a child that does
// not end is killed.
StoppedChild RunStoppedBySignal(const std::vector<std::string>& argv, const TempDir& dir, int signal,
                                const std::function<void(pid_t)>& whileRunning = {});

}  // namespace quaver::test
