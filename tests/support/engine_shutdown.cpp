// Stops the embedded Firebird engine once all tests of a program have run, so
// none of its threads is still ending while the leak checker stops the world.
#include <gtest/gtest.h>

#include "platform/fib/client_library.h"

namespace quaver::test {
namespace {

class EngineShutdown : public ::testing::Environment {
 public:
  void TearDown() override { TFIBClientLibrary::ShutdownDefaultLibrary(); }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new EngineShutdown);

}  // namespace
}  // namespace quaver::test
