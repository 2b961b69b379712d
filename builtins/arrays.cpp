// Arrays, records, value comparison and casts.
#include "block/var.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

// The numbers block code passes as CastToType; changing one changes what existing calls convert
// to.
constexpr int32_t typeInteger = 1;
constexpr int32_t typeDouble = 2;
constexpr int32_t typeString = 3;
constexpr int32_t typeTimestamp = 4;
constexpr int32_t typeDate = 5;
constexpr int32_t typeTime = 6;

// Reduces a comparison to -1, 0 or 1, so block code never sees its magnitude: -7 becomes -1.
int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

void vlmc_IIF(TVarItemList& args, TVLMBlock*, Variant& result) {
  // Both values were computed before the call, so the one not chosen has been evaluated too. The
  // condition lies deepest and comes off last.
  const Variant ifFalse = PopValue(args);
  const Variant ifTrue = PopValue(args);
  result = PopValue(args).AsBoolean() ? ifTrue : ifFalse;
}

void vlmc_CmpVals(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant right = PopValue(args);
  const Variant left = PopValue(args);
  // Values that cannot be compared raise inside the try and leave this NULL, which keeps them
  // apart from 0 for equal.
  result = Variant::Null();
  try {
    result = Sign(CompareValues(left, right));
  } catch (const Exception&) {
  }
}

void vlmc_High(TVarItemList& args, TVLMBlock*, Variant& result) {
  // Five items give 4. One item and no items both give 0, so the result alone cannot tell an empty
  // array.
  result = std::max(0, PopVariable(args, "Array").RawItemCount() - 1);
}

void vlmc_SetLength(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant length = PopValue(args);
  result = PopVariable(args, "Array").SetItemCount(length);
}

// Both records, or none when either argument is no variable or their item
// counts differ.
bool PopRecords(TVarItemList& args, TVar*& first, TVar*& second) {
  // Both cells are removed before either is checked, so the stack is left the same whether or not
  // the records fit.
  second = PopVarArgument(args);
  first = PopVarArgument(args);
  return first && second && first->RawItemCount() == second->RawItemCount();
}

void vlmc_CmpRecords(TVarItemList& args, TVLMBlock*, Variant& result) {
  TVar* first = nullptr;
  TVar* second = nullptr;
  result = Variant::Null();
  if (!PopRecords(args, first, second)) return;
  // Stays -1 when no item differs, which includes two records without items; otherwise it becomes
  // the zero-based index of the first difference.
  result = -1;
  for (int32_t i = 0; i < first->RawItemCount(); ++i) {
    // Starts false so that a pair whose comparison raises counts as different and its index is
    // returned.
    bool equal = false;
    try {
      equal = CompareValues(first->GetItemByIndex(i), second->GetItemByIndex(i)) == 0;
    } catch (const Exception&) {
    }
    if (!equal) {
      result = i;
      return;
    }
  }
}

void vlmc_CmpRecords2(TVarItemList& args, TVLMBlock*, Variant& result) {
  TVar* first = nullptr;
  TVar* second = nullptr;
  result = Variant::Null();
  if (!PopRecords(args, first, second)) return;
  try {
    // The first unequal pair decides and ends the loop: 1,5,2 against 1,3,9 gives 0, then 1, and
    // the third pair is not compared. Here a failed comparison makes the whole result NULL, unlike
    // in vlmc_CmpRecords.
    int order = 0;
    for (int32_t i = 0; i < first->RawItemCount() && order == 0; ++i)
      order = Sign(CompareValues(first->GetItemByIndex(i), second->GetItemByIndex(i)));
    result = order;
  } catch (const Exception&) {
  }
}

void vlmc_ShiftRecord(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant shift = PopValue(args);
  TVar* var = PopVarArgument(args);
  result = 0;
  if (!var) return;
  // Converted only once a variable is known, so a shift that is no number raises nothing when the
  // result is 0 for want of one.
  const int32_t n = shift.AsInteger();
  // A variable with no items is not rotated, yet the shift is still returned.
  if (var->RawItemCount() > 0) var->RotateItems(n);
  result = n;
}

// Registered with -1 arguments, as the call may have any number; PopVariadic finds the count on
// top of the stack.
void vlmc_Array(TVarItemList& args, TVLMBlock*, Variant& result) { result = VarArrayOf(PopVariadic(args)); }

void vlmc_IndexOfValue(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant value = PopValue(args);
  const TVar& var = PopVariable(args, "Var");
  result = Variant::Null();
  // The lower bound of 1 means index 0 is compared even when the item count is 0. A comparison
  // that raises is not caught and ends the search.
  for (int32_t i = 0; i < std::max(1, var.RawItemCount()); ++i) {
    if (CompareValues(var.GetItemByIndex(i), value) == 0) {
      result = i;
      return;
    }
  }
}

// Dates and times come back as plain doubles; only a timestamp becomes a date-time. An unknown
// type number returns the value unchanged.
Variant Cast(const Variant& value, int32_t type) {
  switch (type) {
    case typeInteger: return value.AsInteger();
    case typeDouble:
    case typeDate:
    case typeTime: return value.AsDouble();
    case typeString: return value.AsString();
    case typeTimestamp: return Variant::FromDateTime(FloatToDateTime(value.AsDateTime()));
    default: return value;
  }
}

void vlmc_Cast(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int32_t type = PopValue(args).AsInteger();
  result = Cast(PopValue(args), type);
}

}  // namespace

void RegisterArrayBuiltins(TVLMBlockFunctions& functions) {
  const char* const kTwoRecords = "\"Record1 : array of variants\", \"Record2 : array of variants\"";
  RegisterRows(functions, {
      {"vlmc_IIF", 3, "\"Condition : boolean\", \"IfTrueValue : variant\", \"IfFalseValue : variant\"", vlmc_IIF},
      {"vlmc_CmpVals", 2, "", vlmc_CmpVals},
      {"vlmc_High", 1, "\"Array : array of variants\"", vlmc_High},
      {"vlmc_SetLength", 2, "\"Array : array of variants\", \"NewLength : Integer\"", vlmc_SetLength},
      {"vlmc_CmpRecords", 2, kTwoRecords, vlmc_CmpRecords},
      {"vlmc_CmpRecords2", 2, kTwoRecords, vlmc_CmpRecords2},
      {"vlmc_ShiftRecord", 2, "\"Array : array of variants\", \"Shift : Integer\"", vlmc_ShiftRecord},
      {"vlmc_Array", -1, "", vlmc_Array},
      {"vlmc_IndexOfValue", 2, "\"Var : array of variants\", \"Value : variant\"", vlmc_IndexOfValue},
      {"vlmc_Cast", 2, "\"Value : variant\", \"CastToType : integer\"", vlmc_Cast},
  });
}

}  // namespace quaver
