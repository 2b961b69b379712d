// Regular expressions: objects that block code creates, runs and frees,
// and whole matches or replacements in one call. Every object keeps the
// class's default settings; a pattern may switch them inline ("(?i)").
// Replacement texts are inserted as they are, with no "$1" substitution.
#include <memory>

#include "block/var.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/handle_objects.h"
#include "platform/regex/regexpr.h"

namespace quaver {
namespace {

// Offers regular expressions to block code in two ways. The vlmc_re functions work on a TRegExpr
// behind a handle, which keeps its expression and its last search between calls: Exec starts a
// search, ExecNext continues it and Match reads from it, so they must be called in that order on
// the same handle until Free. The vlmc_preg functions build a local TRegExpr for one call and
// leave nothing to free.
const char* const kRegExpr = "regular expression object";

// The caller holds a share of the object while it uses the result, so the object lives at least
// until that statement ends.
std::shared_ptr<TRegExpr> RegExprOf(const Variant& handle) { return HandleObject<TRegExpr>(handle, kRegExpr); }

void vlmc_re_Create(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant expression = PopValue(args);
  result = Variant::Null();
  auto regExpr = std::make_unique<TRegExpr>();
  // A NULL expression creates an object without a pattern, to be given one by
  // vlmc_re_SetExpression. A failure here happens before NewHandle, so no handle is left behind.
  if (!expression.IsNull()) regExpr->SetExpression(expression.AsString());
  result = NewHandle(std::move(regExpr));
}

// Sets no result.
void vlmc_re_Free(TVarItemList& args, TVLMBlock*, Variant&) { FreeHandleObject<TRegExpr>(PopValue(args), kRegExpr); }

void vlmc_re_SetExpression(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string expression = PopValue(args).AsString();
  const Variant handle = PopValue(args);
  // Nothing replaces this on success: the call answers NULL.
  result = Variant::Null();
  RegExprOf(handle)->SetExpression(expression);
}

void vlmc_re_Exec(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string input = PopValue(args).AsString();
  result = RegExprOf(PopValue(args))->Exec(input);
}

void vlmc_re_ExecNext(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = RegExprOf(PopValue(args))->ExecNext();
}

void vlmc_re_Match(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int32_t index = PopValue(args).AsInteger();
  const Variant handle = PopValue(args);
  result = Variant::Null();
  // Index 0 is the whole match, as vlmc_preg_Match uses it.
  result = RegExprOf(handle)->Match(index);
}

// The input is declared before the replacement here, but vlmc_preg_Replace declares the subject
// last, so the first two pops of the two functions are swapped.
void vlmc_re_Replace(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string replacement = PopValue(args).AsString();
  const std::string input = PopValue(args).AsString();
  const Variant handle = PopValue(args);
  result = Variant::Null();
  result = RegExprOf(handle)->Replace(input, replacement);
}

// With a third argument written as a variable, every non-overlapping whole
// match is stored in it from item 0 on; without one the search stops at the
// first match.
void vlmc_preg_Match(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  // The argument count lies on top of the list and must come off before the arguments themselves.
  const int32_t count = PopValue(args).AsInteger();
  if (count > 3) throw Exception("vlmc_preg_Match takes two or three arguments");
  TVar* matches = count == 3 ? PopVarArgument(args) : nullptr;
  // Old items go before the search, so a shorter list of matches leaves no stale tail and no match
  // leaves the variable empty.
  if (matches) matches->Clear(false);
  const std::string subject = PopValue(args).AsString();
  TRegExpr regExpr(PopValue(args).AsString());
  // Until here the result is NULL, so an exception while the arguments are read is distinct from
  // False, a search without a match.
  result = false;
  int32_t n = 0;
  // Pattern "a." on "abacad" finds "ab", "ac" and "ad", stored as items 0, 1 and 2; without a
  // variable the loop ends after "ab" with True.
  for (bool found = regExpr.Exec(subject); found; found = regExpr.ExecNext()) {
    result = true;
    if (!matches) break;
    matches->SetItemByIndex(n++, regExpr.Match(0));
  }
}

void vlmc_preg_Replace(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string subject = PopValue(args).AsString();
  const std::string replacement = PopValue(args).AsString();
  TRegExpr regExpr(PopValue(args).AsString());
  result = Variant::Null();
  result = regExpr.Replace(subject, replacement);
}

}  // namespace

// A row of -2 marks a function that also accepts an optional argument and pops a count first; the
// positive rows have a fixed number of pops.
void RegisterRegExprBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_re_Create", 1, "\"Expression : string\"", vlmc_re_Create},
      {"vlmc_re_Free", 1, "\"RegExp : variant\"", vlmc_re_Free},
      {"vlmc_re_Exec", 2, "\"RegExp : variant\", \"InputString : string\"", vlmc_re_Exec},
      {"vlmc_re_ExecNext", 1, "\"RegExp : variant\"", vlmc_re_ExecNext},
      {"vlmc_re_Match", 2, "\"RegExp : variant\", \"Index : integer\"", vlmc_re_Match},
      {"vlmc_re_SetExpression", 2, "\"RegExp : variant\", \"Expression : string\"", vlmc_re_SetExpression},
      {"vlmc_re_Replace", 3, "\"RegExp : variant\", \"InputStr : string\", \"ReplaceStr : string\"", vlmc_re_Replace},
      {"vlmc_preg_Match", -2, "\"Pattern : string\", \"Subject : string\", \"[Matches : array of variant]\"",
       vlmc_preg_Match},
      {"vlmc_preg_Replace", 3, "\"Pattern : string\", \"Replacement : string\", \"Subject : string\"",
       vlmc_preg_Replace},
  });
}

}  // namespace quaver
