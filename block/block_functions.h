// The registries of built-in functions and named constants that block code
// calls and reads by name. Both are process-wide, filled once at library
// start by the built-in families and only read afterwards; parsing resolves
// names against them and compiles calls and constants into expression code.
#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "block/var_item.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TParseContext;
class TVLMBlock;

// A built-in takes its arguments from the top of args, last argument first
// (for a variadic entry the actual count lies on top), removes them, and
// writes its result.
using TBlockFuncProc = void (*)(TVarItemList& args, TVLMBlock* block, Variant& result);

struct TBlockFunc {
  std::string Name;      // as registered: "vlmc_" and the function's own name
  int32_t ArgCount = 0;  // N > 0 exactly N, -N at least N (count passed), 0 unchecked
  TBlockFuncProc Func = nullptr;
  std::string Params;    // the parameter text shown to users
  uint8_t Flag = 0;      // stored, never consulted
  // Computes in the block's memory only: a call does not ask whether a stop
  // signal is pending (see Evaluate's calls).
  bool InMemory = false;
  // Its value is its arguments' texts joined: a call assigned to the
  // variable it starts with appends in place, as "||" does.
  bool JoinsTexts = false;
};

class TVLMBlockFunctions {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const TBlockFunc& Items(int index) const { return *items_.at(static_cast<size_t>(index)); }
  void Add(std::unique_ptr<TBlockFunc> entry) { items_.push_back(std::move(entry)); }
  TBlockFunc& Last() { return *items_.back(); }
  // Marks the entries from the index given on as InMemory.
  void MarkInMemory(int first) {
    for (size_t i = static_cast<size_t>(first); i < items_.size(); ++i) items_[i]->InMemory = true;
  }
  // Compares names one by one, without regard to case; none when absent.
  const TBlockFunc* Find(const std::string& name) const;
  // By name without regard to case, once after the last registration.
  void Sort();
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TBlockFunc>> items_;
};

// Named constants, written in block code as two underscores and the name.
class TBlockConstants {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // The first value registered under a name is kept.
  void Add(const std::string& name, const Variant& value);
  // Without regard to case; none when absent.
  const Variant* Find(const std::string& name) const;
  void Clear() { items_.clear(); }

 private:
  std::map<std::string, Variant> items_;  // by upper-case name
};

TVLMBlockFunctions& BlockFunctions();
TBlockConstants& BlockConstants();

void RegisterBlockFunction(TVLMBlockFunctions& functions, const std::string& name, int32_t argCount, uint8_t flag,
                           const std::string& params, TBlockFuncProc func);
void RegisterBlockConstant(const std::string& name, const Variant& value);
bool IsBuiltinFunction(const std::string& name);

// EmitFunctionCall's answer for a name that is no built-in.
inline constexpr int32_t NotABuiltin = INT32_MIN;

// Compiles a call of a registered built-in into the code being built:
// ocCall, the entry and, for a variadic entry, the actual count. Gives
// NotABuiltin (and emits nothing) for an unregistered name, 0 when the count
// matches, else the entry's ArgCount.
int32_t EmitFunctionCall(TParseContext& context, const std::string& name, int32_t actualCount);
// The call of a function written with actualCount arguments, checked: a name
// that is no built-in takes the statement out of local evaluation; too few
// arguments add error 19, too many error 20, at tokenPos - 1 with the
// name's length. Gives what EmitFunctionCall gave.
int32_t CompileFunctionCall(TParseContext& context, const std::string& name, int32_t actualCount, int32_t tokenPos);
// A two-underscore name of a registered constant compiles as the constant's
// value: NULL, a number or a text. False, emitting nothing, for other names
// and for constants of other types.
bool EmitConstant(TParseContext& context, const std::string& name);

}  // namespace quaver
