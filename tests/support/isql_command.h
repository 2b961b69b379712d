// How tests start isql-fb, the engine's own client, to cross-check results.
#pragma once

#include <string>

namespace quaver::test {

// "isql-fb", or under the sanitizer build "env LD_PRELOAD=<runtime> isql-fb":
// the program is not instrumented, and the engine inside it must have the
// sanitizer runtime loaded first to load an instrumented module (udfpack).
std::string IsqlCommand();

}  // namespace quaver::test
