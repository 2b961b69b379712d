// The library's start-up and end: linked whole into libquaver.so, so that
// loading the library registers the built-ins and gives the script engine
// its client blocks.
#include "block/script_block.h"
#include "builtins/builtins.h"

namespace quaver {
namespace {

struct TLibraryLifetime {
  TLibraryLifetime() {
    InstallClientBlocks();
    RegisterBuiltins();
  }
  ~TLibraryLifetime() { FinalizeBuiltins(); }
};

const TLibraryLifetime lifetime;

}  // namespace
}  // namespace quaver
