// Procedure texts: the source of a stored procedure, trigger or EXECUTE
// BLOCK parsed without a database, its errors counted, the objects it uses
// listed, and its body commented out or restored. Parse results are
// handles that block code frees itself.
#include <algorithm>
#include <memory>

#include "block/code_formatter.h"
#include "block/parse_entry.h"
#include "block/var.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/handle_objects.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Lets block code parse PSQL source and query the outcome through a handle. Parsing stores a
// TParseContext in the handle table; the other calls look it up by that handle, to count errors,
// list used objects or rewrite the body, until the free call releases it. Each handler pops its
// arguments last to first, so the pops run opposite to the order in the registration rows at the
// end.
const char* const kParseResult = "PSQL parse result";

// The search itself is not tied to the start of the text; the leading ^ in each caller's pattern
// does that.
bool StartsWithWords(const std::string& pattern, const std::string& text) {
  TRegExpr regExpr(pattern);
  return regExpr.Exec(text);
}

bool IsTriggerText(const std::string& text) {
  return StartsWithWords(R"(^(?i)[\x01-\x20]*(CREATE|ALTER)[\x01-\x20]+TRIGGER[\x01-\x20]+)", text);
}

bool IsExecuteBlockText(const std::string& text) {
  return StartsWithWords(R"(^(?i)[\x01-\x20]*EXECUTE[\x01-\x20]+BLOCK[\x01-\x20]+)", text);
}

// The parse result under the handle, none when it names no parse result.
std::shared_ptr<TParseContext> FindParseResult(const Variant& handle) {
  return IsHandleOfClass<TParseContext>(handle) ? HandleTable::Instance().Lookup<TParseContext>(handle.AsInteger())
                                                : nullptr;
}

void vlmc_psql_Parse(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const int32_t serverVersion = PopValue(args).AsInteger();
  const int32_t dialect = PopValue(args).AsInteger();
  const std::string data = PopValue(args).AsString();
  // Clamped before the narrowing cast, which would otherwise wrap: 300 becomes 255 rather than 44,
  // and -1 becomes 0 rather than 255.
  const auto version = static_cast<uint8_t>(std::clamp(serverVersion, 0, 255));
  std::unique_ptr<TParseContext> parsed =
      IsExecuteBlockText(data) ? ParseExecuteBlock(data, dialect, version) : ParsePSQL(data, dialect, version);
  result = NewHandle(std::move(parsed));
}

void vlmc_psql_Free(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  // The class check comes first, so a handle to some other kind of object is not released here.
  if (FindParseResult(handle)) HandleTable::Instance().Release(handle.AsInteger());
}

void vlmc_psql_ErrorCount(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant handle = PopValue(args);
  result = Variant::Null();
  // Null means the handle named no parse result, while 0 means a parse without counted errors.
  if (const auto parsed = FindParseResult(handle)) result = parsed->Errors.ErrorCount();
}

// Every distinct (name, kind) pair once, by name without regard to case;
// names equal but for case keep the order the parser met them in.
std::vector<TNamedValue> DistinctUsedObjects(const TParseContext& parsed) {
  std::vector<TNamedValue> list;
  for (const TNamedValue& used : parsed.UsedObjects) {
    // Both fields must match exactly: EMP, emp and EMP of one kind leave EMP and emp, and one name
    // with two kinds stays twice.
    const bool known = std::any_of(list.begin(), list.end(), [&used](const TNamedValue& entry) {
      return entry.Name == used.Name && entry.Value == used.Value;
    });
    if (!known) list.push_back(used);
  }
  std::stable_sort(list.begin(), list.end(), [](const TNamedValue& a, const TNamedValue& b) {
    return CompareText(a.Name, b.Name) < 0;
  });
  return list;
}

void vlmc_psql_UsedObjects(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  TVar* objectTypes = PopVarArgument(args);
  TVar* objects = PopVarArgument(args);
  const auto parsed = FindParseResult(PopValue(args));
  // All three arguments are popped by now; on this exit both arrays keep their contents and the
  // result stays null.
  if (!parsed || !objects || !objectTypes) return;
  const std::vector<TNamedValue> list = DistinctUsedObjects(*parsed);
  // Emptied first, or entries of a longer earlier list would remain past the new count.
  objects->Clear(false);
  objectTypes->Clear(false);
  for (size_t i = 0; i < list.size(); ++i) {
    // The arrays run in parallel from 0: the kind of the object at index i is at index i of the
    // other.
    objects->SetItemByIndex(static_cast<int32_t>(i), list[i].Name);
    objectTypes->SetItemByIndex(static_cast<int32_t>(i), list[i].Value);
  }
  result = static_cast<int32_t>(list.size());
}

void vlmc_psql_CommentBody(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  const std::string text = HandleObject<TParseContext>(PopValue(args), kParseResult)->SourceText;
  // Only triggers are told apart, so an EXECUTE BLOCK takes the procedure path. The new text is
  // only returned; the parse result keeps its source.
  result = IsTriggerText(text) ? CommentTriggerBody(text) : CommentProcedureBody(text);
}

void vlmc_psql_UnCommentBody(TVarItemList& args, TVLMBlock*, Variant& result) {
  result = Variant::Null();
  // Works on the source as it was parsed, so text returned by vlmc_psql_CommentBody must be parsed
  // into a new handle before it can be restored here.
  const std::string text = HandleObject<TParseContext>(PopValue(args), kParseResult)->SourceText;
  result = IsTriggerText(text) ? UnCommentTriggerBody(text) : UnCommentProcedureBody(text);
}

}  // namespace

void RegisterProcedureTextBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_psql_Parse", 3, "\"Data : string\", \"SQLDialect : integer\", \"ServerVersion : integer\"",
       vlmc_psql_Parse},
      {"vlmc_psql_Free", 1, "\"PSQLParser : variant\"", vlmc_psql_Free},
      {"vlmc_psql_ErrorCount", 1, "\"PSQLParser : variant\"", vlmc_psql_ErrorCount},
      {"vlmc_psql_UsedObjects", 3,
       "\"PSQLParser : variant\", \"Objects : array of variant\", \"ObjectTypes : array of variants\"",
       vlmc_psql_UsedObjects},
      {"vlmc_psql_CommentBody", 1, "\"PSQLParser : variant\"", vlmc_psql_CommentBody},
      {"vlmc_psql_UnCommentBody", 1, "\"PSQLParser : variant\"", vlmc_psql_UnCommentBody},
  });
}

}  // namespace quaver
