// The procedure-text tokenizer: joining the tokens gives the text back (an
// open block comment gains its "*/"), and the body commenter and splitter
// never read outside the token list.
#include <cstdlib>

#include "block/code_formatter.h"
#include "fuzz/fuzz_input.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  const std::string text = fuzz::InputText(data, size);
  TVLMCodeFormatter formatter;
  formatter.InputText = text;
  formatter.Tokenize();
  std::string joined;
  for (int i = 0; i < formatter.TokenCount(); ++i) joined += formatter.Token(i);
  if (joined != text && joined != text + "*/") std::abort();
  UnCommentProcedureBody(CommentProcedureBody(text));
  UnCommentTriggerBody(CommentTriggerBody(text));
  std::string params, returns, declarations, body;
  try {
    SplitProcedureText(text, params, returns, declarations, body);
  } catch (const EListError&) {
    // No BEGIN or no AS: the documented answer.
  }
  return 0;
}
