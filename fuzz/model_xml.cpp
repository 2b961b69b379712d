// Fuzz target over the model's XML import: any text is read without a
// crash or an escaping exception, and whatever was imported is written
// again in both forms.
#include <cstddef>
#include <cstdint>
#include <string>

#include "CASE/case_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quaver::TCaseEditor editor;
  editor.LoadFromXML(std::string(reinterpret_cast<const char*>(data), size));
  quaver::TMemoryStream64 xml;
  editor.Document->ExportToXML(xml, 3);
  quaver::TMemoryStream64 model;
  try {
    editor.Document->SaveToStream(model);
  } catch (const quaver::Exception&) {
    // A member without a handle refuses to be saved; that is an answer.
  }
  return 0;
}
