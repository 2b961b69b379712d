// How tests start isql-fb, the engine's own client, to cross-check results.
#pragma once

#include <string>

namespace quaver::test {

#ifdef QUAVER_ASAN_RUNTIME
// The LD_PRELOAD of a program that is not instrumented: the sanitizer runtime,
// so that the engine inside it can load an instrumented module (udfpack),
// then what the tests preload.
std::string SanitizerPreload();
#endif

// "isql-fb", or under the sanitizer build "env LD_PRELOAD=<runtime...> isql-fb".
std::string IsqlCommand();

// Runs isql-fb quietly as SYSDBA with UTF8 and the arguments; what it printed
// (both streams). A failure to start or a non-zero exit fails the test.
std::string RunIsqlFb(const std::string& arguments);

// isql-fb -x of the database, without the line that names the file.
std::string IsqlMetadata(const std::string& databasePath);

}  // namespace quaver::test
