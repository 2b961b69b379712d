// Dialogs and progress: the progress message, message boxes, the question
// dialog and the input box.
#include "block/parse_context.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "platform/rtl/strings.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_box.h"

namespace quaver {
namespace {

const char* const kNullText = "<NULL>";

// A missing block or parse result counts as the option being off, so vlmc_DebugMessage stays
// silent then.
bool BlockHasOption(const TVLMBlock* block, int option) {
  const TParseContext* context = block ? block->ParseResult() : nullptr;
  return context && (context->Options & option);
}

// Answers its argument; reports it unless the block says OPTION NOPROGRESS.
void vlmc_Progress(TVarItemList& args, TVLMBlock* block, Variant& result) {
  Variant message = Variant::Null();
  PopArgument(args, message);
  // Set before the early return, so a block with OPTION NOPROGRESS, or no block at all, still gets
  // its argument back.
  result = message;
  if (!block || BlockHasOption(block, boNoProgress)) return;
  block->Progress(message.IsNull() ? kNullText : message.AsString());
}

// Sets no result.
void vlmc_ShowMessage(TVarItemList& args, TVLMBlock*, Variant&) {
  MessageBox(PopValue(args).AsString(), "VLMBlock Message", MB_OK);
}

// One line per argument, shown only by blocks with OPTION DEBUG.
void vlmc_DebugMessage(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // The arguments are taken off the list before the option is looked at, so they are consumed even
  // when nothing is shown.
  const std::vector<Variant> values = PopVariadic(args);
  result = Variant::Null();
  if (!BlockHasOption(block, boDebug)) return;
  std::string text;
  // The values 5 and NULL give "5", CR LF, "<NULL>", CR LF; Trim below drops the last line end.
  for (const Variant& value : values) text += (value.IsNull() ? std::string(kNullText) : value.AsString()) + "\r\n";
  MessageBox(Trim(text), program_invocation_short_name, MB_OK);
}

// Arguments come off the list last one first, so the variable is popped before the prompt and the
// caption. It must be a variable and not a plain value, because the text typed is written back
// into it. The result is true or false once the dialog has returned, and NULL if something throws
// before that.
void vlmc_InputQuery(TVarItemList& args, TVLMBlock*, Variant& result) {
  TVar& var = PopVariable(args, "Value");
  const std::string prompt = PopValue(args).AsString();
  const std::string caption = PopValue(args).AsString();
  result = Variant::Null();
  std::string text = VarToStr(var.Value());
  const bool confirmed = InputQuery(caption, prompt, text);
  // A cancelled dialog leaves the variable untouched, even if the text was edited.
  if (confirmed) var.AssignValue(Variant(text));
  result = confirmed;
}

// Answers what MessageDlg returns. The result is NULL until then, so a dialog that throws leaves
// no stale value behind.
void vlmc_MessageDlg(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int32_t buttons = PopValue(args).AsInteger();
  const int32_t type = PopValue(args).AsInteger();
  const std::string text = PopValue(args).AsString();
  result = Variant::Null();
  result = MessageDlg(text, type, static_cast<uint32_t>(buttons));
}

}  // namespace

void RegisterDialogBuiltins(TVLMBlockFunctions& functions) {
  // Each row names its parameters in calling order, the reverse of the order in which the handler
  // pops them. The count -1 goes with PopVariadic, which takes however many arguments were passed.
  RegisterRows(functions, {
      {"vlmc_Progress", 1, "\"Mes : string\"", vlmc_Progress},
      {"vlmc_ShowMessage", 1, "\"Msg : string\"", vlmc_ShowMessage},
      {"vlmc_DebugMessage", -1, "", vlmc_DebugMessage},
      {"vlmc_InputQuery", 3, "\"Caption : string\", \"Prompt : string\", \"var Value : string\"", vlmc_InputQuery},
      {"vlmc_MessageDlg", 3, "\"Msg : string\", \"DlgType : integer\", \"Buttons : integer\"", vlmc_MessageDlg},
  });
}

}  // namespace quaver
