// Wrapup: run once by an installer after the application is installed.
#include <string>
#include <vector>

#include "launcher/language_update.h"
#include "platform/os/command_line.h"
#include "platform/os/dynamic_library.h"
#include "platform/os/shutdown_signals.h"

QUAVER_HOST_VERSION_INFO("FileVersion=1.0.0.0\n");

int main(int argc, char* argv[]) {
  // SIGINT and SIGTERM end the run as a failure; held before the library
  // starts any thread.
  quaver::HoldShutdownSignals();
  const std::vector<std::string> params(argv + 1, argv + argc);
  // The password, third of the three, is kept from other processes' view.
  if (argc == 4) quaver::BlankArgument(argv[3]);
  return quaver::RunWrapup(params);
}
