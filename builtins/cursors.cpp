// Cursors: SELECT statements a block opens on one of its connections and
// reads row by row through a handle. The block keeps the cursors and
// checks every handle (block/cursor_workers.cpp).
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// Gives the cursor functions one common failure when they are called without a block.
TVLMBlock& RunningBlock(TVLMBlock* block) {
  if (!block) throw Exception("There is no active connection.");
  return *block;
}

void vlmc_cr_OpenCursor(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // Set first, so a failure while opening leaves NULL and not an old value. The SELECT is popped
  // before the connection because it is declared last.
  result = Variant::Null();
  const std::string select = PopValue(args).AsString();
  const Variant connection = PopValue(args);
  result = RunningBlock(block).OpenCursor(connection, select);
}

// The arguments come off as Count, Index, Values, Cursor.
void vlmc_cr_Fetch(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = 0;
  const Variant count = PopValue(args);
  const Variant index = PopValue(args);
  TVar* values = PopVarArgument(args);
  // Only the cursor is popped inside the call. C++ leaves the order in which arguments are
  // evaluated open, so two pops in one call could swap values; the others are therefore put into
  // locals first.
  result = RunningBlock(block).CursorFetch(PopValue(args), values, index, count);
}

void vlmc_cr_Next(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = RunningBlock(block).CursorNext(PopValue(args));
}

void vlmc_cr_Eof(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = RunningBlock(block).CursorEof(PopValue(args));
}

void vlmc_cr_FieldName(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // The index is on top of the list and must come off before the cursor.
  const Variant index = PopValue(args);
  result = RunningBlock(block).CursorFieldName(PopValue(args), index);
}

void vlmc_cr_FieldValue(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // The field is handed on as the variant it came as, with no conversion to a number or text here.
  const Variant field = PopValue(args);
  result = RunningBlock(block).CursorFieldValue(PopValue(args), field);
}

void vlmc_cr_FieldCount(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = RunningBlock(block).CursorFieldCount(PopValue(args));
}

// The variable that held the cursor is NULL afterwards.
void vlmc_cr_CloseCursor(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // Takes the whole item and not just its value, because the variable behind it has to be changed
  // as well.
  const TVarItem cursor = args.Pop();
  // The variable is cleared only when CloseCursor returns 0; otherwise it keeps its handle, and
  // that handle is the result. A cursor passed as a plain value has no variable to clear and gives
  // NULL.
  if (RunningBlock(block).CloseCursor(cursor.Value) == 0 && cursor.Var) cursor.Var->SetValue(Variant::Null());
  result = cursor.Var ? cursor.Var->Value() : Variant::Null();
}

}  // namespace

void RegisterCursorBuiltins(TVLMBlockFunctions& functions) {
  // The number in each row is its argument count and must equal the pops in the function: four for
  // vlmc_cr_Fetch, one for vlmc_cr_Next. The declaration text lists the arguments first to last,
  // the reverse of the order they are popped in.
  RegisterRows(functions, {
      {"vlmc_cr_OpenCursor", 2, "\"Connection : variant\", \"Select : string\"", vlmc_cr_OpenCursor},
      {"vlmc_cr_Fetch", 4,
       "\"Cursor : variant\", \"Values : array of variants\", \"Index : integer\", \"Count : integer\"",
       vlmc_cr_Fetch},
      {"vlmc_cr_Next", 1, "\"Cursor : variant\"", vlmc_cr_Next},
      {"vlmc_cr_Eof", 1, "\"Cursor : variant\"", vlmc_cr_Eof},
      {"vlmc_cr_FieldName", 2, "\"Cursor : variant\", \"FieldIndex : integer\"", vlmc_cr_FieldName},
      {"vlmc_cr_FieldValue", 2, "\"Cursor : variant\", \"Field : variant\"", vlmc_cr_FieldValue},
      {"vlmc_cr_FieldCount", 1, "\"Cursor : variant\"", vlmc_cr_FieldCount},
      {"vlmc_cr_CloseCursor", 1, "\"Cursor : variant\"", vlmc_cr_CloseCursor},
  });
}

}  // namespace quaver
