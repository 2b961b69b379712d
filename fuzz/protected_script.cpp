// A script file as the engine opens it: a protected file (tag, flag, key
// block, lowered bytes) is decoded chunk by chunk, any other file is read
// as it is. Read without and with a password.
#include "engine/memory_stream64.h"
#include "engine/protected_script.h"
#include "fuzz/fuzz_input.h"

namespace {

void ReadAll(const std::string& bytes, const std::string& password) {
  quaver::TMemoryStream64 stream;
  if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream.SetPosition(0);
  std::string keyBlock;
  quaver::TProtectedScriptSource source(stream, keyBlock, password, [](const std::string&) {});
  while (!source.ReadChunk().empty()) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = quaver::fuzz::InputText(data, size);
  ReadAll(bytes, "");
  ReadAll(bytes, "secret");
  return 0;
}
