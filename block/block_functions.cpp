/*
 * Registers the built-ins and named constants of block code and compiles uses of them into the
 * context's code stream. Registration fills two process-wide registries; CompileFunctionCall looks
 * a name up through EmitFunctionCall and turns the count it returns into parser errors, while
 * EmitConstant writes a constant's value in place of its name. Without a code stream, names and
 * counts are still checked.
 */
#include "block/block_functions.h"

#include <algorithm>

#include "block/parse_context.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr uint8_t ErrorNotEnoughParameters = 19;
constexpr uint8_t ErrorTooManyParameters = 20;
constexpr size_t MaxConstantName = 1000;
const std::string ConstantPrefix = "__";

}  // namespace

const TBlockFunc* TVLMBlockFunctions::Find(const std::string& name) const {
  for (const auto& entry : items_)
    if (AnsiSameText(entry->Name, name)) return entry.get();
  return nullptr;
}

// The stable sort keeps entries with equal names in registration order, so Find, which scans from
// the front, still gives the one registered first.
void TVLMBlockFunctions::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const auto& a, const auto& b) { return CompareText(a->Name, b->Name) < 0; });
}

void TBlockConstants::Add(const std::string& name, const Variant& value) { items_.emplace(AnsiUpperCase(name), value); }

const Variant* TBlockConstants::Find(const std::string& name) const {
  auto it = items_.find(AnsiUpperCase(name));
  return it == items_.end() ? nullptr : &it->second;
}

TVLMBlockFunctions& BlockFunctions() {
  // Built on the first call, so registrations made during static initialization find it ready
  // whatever order the source files are initialized in.
  static TVLMBlockFunctions functions;
  return functions;
}

TBlockConstants& BlockConstants() {
  static TBlockConstants constants;
  return constants;
}

void RegisterBlockFunction(TVLMBlockFunctions& functions, const std::string& name, int32_t argCount, uint8_t flag,
                           const std::string& params, TBlockFuncProc func) {
  functions.Add(std::make_unique<TBlockFunc>(TBlockFunc{name, argCount, func, params, flag}));
}

void RegisterBlockConstant(const std::string& name, const Variant& value) { BlockConstants().Add(name, value); }

bool IsBuiltinFunction(const std::string& name) { return BlockFunctions().Find(name) != nullptr; }

int32_t EmitFunctionCall(TParseContext& context, const std::string& name, int32_t actualCount) {
  const TBlockFunc* entry = BlockFunctions().Find(name);
  if (!entry) return NotABuiltin;
  if (TCodeStream* code = context.Code()) {
    code->EmitOpcode(ocCall);
    // The code refers to the entry by address: unique_ptr ownership keeps that valid through Sort
    // and further Adds, but not past Clear.
    code->EmitPointer(entry);
    if (entry->ArgCount < 0) code->EmitInt32(actualCount);
  }
  // A variadic entry's negative ArgCount equals no actual count, so it is returned even when
  // enough arguments were given.
  return actualCount == entry->ArgCount ? 0 : entry->ArgCount;
}

int32_t CompileFunctionCall(TParseContext& context, const std::string& name, int32_t actualCount, int32_t tokenPos) {
  // With ArgCount -2, one argument gives error 19 and three pass; with ArgCount 2, three arguments
  // give error 20. An expected of 0 meets neither test.
  const int32_t expected = EmitFunctionCall(context, LowerCase(name), actualCount);
  const auto length = static_cast<int32_t>(name.size());
  if (expected == NotABuiltin) {
    // Left to the server as an SQL function.
    if (context.CurrentStatement) context.CurrentStatement->SetCanEvaluateLocally(false);
  } else if (expected > 0 && actualCount > expected) {
    context.AddParserError(ErrorTooManyParameters, "", tokenPos - 1, length);
  } else if ((expected > 0 && actualCount < expected) || (expected < 0 && actualCount < -expected)) {
    context.AddParserError(ErrorNotEnoughParameters, "", tokenPos - 1, length);
  }
  return expected;
}

bool EmitConstant(TParseContext& context, const std::string& name) {
  if (!StartsStr(ConstantPrefix, name)) return false;
  const std::string constantName = name.substr(ConstantPrefix.size());
  if (constantName.size() > MaxConstantName) return false;
  const Variant* value = BlockConstants().Find(constantName);
  if (!value) return false;
  TCodeStream scratch;
  // The scratch stream takes the output when no code is being built, so the answer is the same in
  // both cases.
  TCodeStream* code = context.Code() ? context.Code() : &scratch;
  if (value->IsNull() || value->IsEmpty()) {
    code->EmitOpcode(ocNull);
  } else if (value->IsInteger()) {
    code->EmitOpcode(ocInteger);
    code->EmitNumber(value->AsDouble());
  } else if (value->IsFloat() || value->IsCurrency()) {
    code->EmitOpcode(ocNumber);
    code->EmitNumber(value->AsDouble());
  } else if (value->IsString()) {
    code->EmitOpcode(ocString);
    code->EmitString(value->AsString());
  } else {
    return false;
  }
  return true;
}

}  // namespace quaver
