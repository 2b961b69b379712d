// A block package read from any text: a tree that was read is written,
// read again and written again, and the two writings agree; a resource is
// added where there is room for one. A tree with an attribute value XML
// cannot hold is refused when written.
#include <cstdlib>

#include "builtins/block_package.h"
#include "fuzz/fuzz_input.h"
#include "platform/xml/xml_scanner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  const std::string text = fuzz::InputText(data, size);
  TVLMBlockPackage package;
  package.SetAsString(text);
  if (!package.Root()) {
    if (package.AddResource("a/b", "x") || !package.GetAsString().empty()) std::abort();
    return 0;
  }
  if (package.AddResource("fuzz/group\\item", text) && !package.Resources()) std::abort();
  std::string written;
  try {
    written = package.GetAsString();
  } catch (const EXmlError&) {
    // An attribute value XML cannot hold refuses to be written; that is an answer.
    return 0;
  }
  TVLMBlockPackage again;
  again.SetAsString(written);
  if (!again.Root()) std::abort();
  TVLMBlockPackage third;
  third.SetAsString(again.GetAsString());
  if (!third.Root() || third.GetAsString() != again.GetAsString()) std::abort();
  return 0;
}
