// Dialogs and progress: for now the progress message of vlmc_Progress.
#include "block/block_functions.h"
#include "block/parse_context.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"

namespace quaver {
namespace {

// Answers its argument; reports it unless the block says OPTION NOPROGRESS.
void vlmc_Progress(TVarItemList& args, TVLMBlock* block, Variant& result) {
  Variant message = Variant::Null();
  PopArgument(args, message);
  result = message;
  if (!block) return;
  const TParseContext* context = block->ParseResult();
  if (context && (context->Options & boNoProgress)) return;
  block->Progress(message.IsNull() ? "<NULL>" : message.AsString());
}

}  // namespace

void RegisterDialogBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_Progress", 1, "\"Mes : string\"", vlmc_Progress},
  });
}

}  // namespace quaver
