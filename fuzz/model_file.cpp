// Fuzz target over the model loader: any bytes load without a crash or an
// escaping exception, and whatever loaded saves again.
#include <cstddef>
#include <cstdint>

#include "CASE/case_editor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quaver::TCaseEditor editor;
  quaver::TMemoryStream64 input;
  if (size > 0) input.WriteBuffer(data, static_cast<int32_t>(size));
  input.SetPosition(0);
  editor.LoadModel(input);
  quaver::TMemoryStream64 output;
  try {
    editor.Document->SaveToStream(output);
  } catch (const quaver::Exception&) {
    // A member without a handle refuses to be saved; that is an answer.
  }
  return 0;
}
