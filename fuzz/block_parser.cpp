// Block language text through every parse entry point: a client block, a
// procedure or trigger body, and an EXECUTE BLOCK, in dialects 1 and 3 and
// for an unknown and a Firebird server.
#include "block/parse_context.h"
#include "block/parse_entry.h"
#include "fuzz/fuzz_input.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  const std::string text = fuzz::InputText(data, size);
  for (auto parse : {&ParseBlock, &ParsePSQL, &ParseExecuteBlock}) {
    for (int32_t dialect : {1, 3}) {
      try {
        parse(text, dialect, dialect == 3 ? svUnknown : svFB21);
      } catch (const Exception&) {
        // The parser's own limits end a parse with an error of its own.
      }
    }
  }
  return 0;
}
