// Fuzz target over the user forms' document path: any text becomes a
// best-effort document whose elements' attributes are read and set.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/html_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quaver::THtmlDocument document;
  document.Load(std::string(reinterpret_cast<const char*>(data), size));
  for (int i = 0; i < document.ElementCount() && i < 1000; ++i) {
    document.TagName(i);
    if (document.GetAttribute(i, "ID")) document.SetAttribute(i, "VALUE", "x\xE9");
    document.GetAttribute(i, "name");
  }
  return 0;
}
