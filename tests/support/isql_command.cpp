#include "tests/support/isql_command.h"

namespace quaver::test {

std::string IsqlCommand() {
#ifdef QUAVER_ASAN_RUNTIME
  // Not our program: its leaks (the loader's among them) are not checked.
  return "env LD_PRELOAD=" QUAVER_ASAN_RUNTIME " LSAN_OPTIONS=detect_leaks=0 isql-fb";
#else
  return "isql-fb";
#endif
}

}  // namespace quaver::test
