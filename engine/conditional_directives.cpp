/*
 * Recognises script directives, prepares what their conditions need and keeps the open ones on a
 * stack. SplitDirective cuts a directive into word and arguments, DirectiveKindOf looks the word
 * up, and Push stores the outcome with a copy of its statement. ExistenceQuerySQL and
 * CompareVersions work on the arguments alone and touch no database. Enabled walks the stack and
 * leaves the deciding of each condition to the caller's test.
 */
#include "engine/conditional_directives.h"

#include "engine/script_text.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

bool IsBlankCode(char c) {
  const auto code = static_cast<unsigned char>(c);
  // NUL does not count as blank, so it stays part of a word.
  return code >= 1 && code <= 32;
}

struct TDirectiveWord {
  const char* Word;
  TDirectiveKind Kind;
};

// Words are compared exactly, so entries must be in upper case, as SplitFirstWord returns its
// word.
constexpr TDirectiveWord kDirectiveWords[] = {
    {"IFEXISTS", dkIfExists},   {"IFNEXISTS", dkIfNotExists}, {"IFNOTEXISTS", dkIfNotExists},
    {"IFERROR", dkIfError},     {"IFERR", dkIfError},         {"IFGDSCODE", dkIfGDSCode},
    {"IFSQLCODE", dkIfSQLCode}, {"IFVLMVER", dkIfVLMVer},     {"IFVLMVERSION", dkIfVLMVer},
};

// Head, the quoted name and Tail are joined in this order; Tail closes the bracket that Head
// leaves open, if there is one.
struct TExistenceQuery {
  const char* Word;
  const char* Head;
  const char* Tail;
};

// Tables and views share RDB$RELATIONS, so the test on RDB$VIEW_BLR is what tells them apart.
constexpr TExistenceQuery kExistenceQueries[] = {
    {"DOMAIN", "SELECT RDB$FIELD_NAME FROM RDB$FIELDS WHERE RDB$FIELD_NAME = ", ""},
    {"TABLE", "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE (RDB$VIEW_BLR IS NULL) AND (RDB$RELATION_NAME = ",
     ")"},
    {"VIEW",
     "SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE (RDB$VIEW_BLR IS NOT NULL) AND (RDB$RELATION_NAME = ", ")"},
    {"TRIGGER", "SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = ", ""},
    {"PROCEDURE", "SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = ", ""},
    {"GENERATOR", "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = ", ""},
    {"EXCEPTION", "SELECT RDB$EXCEPTION_NAME FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = ", ""},
    {"UDF", "SELECT RDB$FUNCTION_NAME FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = ", ""},
    {"ROLE", "SELECT RDB$ROLE_NAME FROM RDB$ROLES WHERE RDB$ROLE_NAME = ", ""},
    {"INDEX", "SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE RDB$INDEX_NAME = ", ""},
};

// first x 1000 + second x 100 + third x 10 + fourth, as the version's number.
uint32_t VersionValue(const std::string& version) {
  TStringList parts;
  // Dots become commas so that the list splits the parts: "2.5" is padded to 2, 5, 0, 0 and gives
  // 2000 + 500 = 2500.
  parts.SetCommaText(StringReplace(version, ".", ",", {true, false}));
  while (parts.Count() < 4) parts.Add("0");
  constexpr uint32_t weights[] = {1000, 100, 10, 1};
  uint32_t value = 0;
  // Parts after the fourth are ignored, and one that is not a number counts as 0.
  for (int i = 0; i < 4; ++i) value += static_cast<uint32_t>(StrToIntDef(parts[i], 0)) * weights[i];
  return value;
}

}  // namespace

void TConditionalDirective::Flip() {
  if (State == dsTrue)
    State = dsFalse;
  else if (State == dsFalse)
    State = dsTrue;
}

TConditionalDirective& TConditionalDirectives::Push(TDirectiveKind kind, const std::string& args,
                                                    const TScriptStatement& statement) {
  auto item = std::make_unique<TConditionalDirective>();
  item->Kind = kind;
  item->Args = args;
  item->Statement = statement;
  items_.push_back(std::move(item));
  // The reference survives later pushes, because a growing vector moves only the owning pointers;
  // Pop or Clear ends it.
  return *items_.back();
}

TConditionalDirective* TConditionalDirectives::Top() { return items_.empty() ? nullptr : items_.back().get(); }

void TConditionalDirectives::Pop() {
  if (!items_.empty()) items_.pop_back();
}

bool TConditionalDirectives::Enabled(const std::function<bool(TConditionalDirective&)>& test) {
  for (auto& item : items_)
    if (!test(*item)) return false;
  // Also reached when no directive is open, so statements outside any directive run.
  return true;
}

TDirectiveText SplitFirstWord(const std::string& args) {
  // A leading blank ends the word at once, leaving it empty and the whole text in the arguments.
  size_t end = 0;
  while (end < args.size() && !IsBlankCode(args[end])) ++end;
  return {UpperCase(args.substr(0, end)), Trim(args.substr(end))};
}

TDirectiveText SplitDirective(const std::string& text) {
  // Two opening characters and one closing one are dropped unchecked: "{$ELSE}" has 7, so 4 are
  // kept from index 2. The length test keeps size() - 3 from wrapping below zero.
  const std::string inner = text.size() >= 3 ? text.substr(2, text.size() - 3) : std::string();
  return SplitFirstWord(inner);
}

bool DirectiveKindOf(const std::string& word, TDirectiveKind& kind) {
  for (const auto& entry : kDirectiveWords) {
    if (word == entry.Word) {
      kind = entry.Kind;
      return true;
    }
  }
  // The caller's kind is left unchanged here.
  return false;
}

std::string ExistenceQuerySQL(const std::string& args) {
  const TDirectiveText parts = SplitFirstWord(args);
  if (parts.Word == "SELECT") return args;
  // The server stores unquoted names in upper case, so TABLE emp looks for 'EMP', while TABLE
  // "Emp" keeps its case.
  const std::string name =
      !parts.Args.empty() && parts.Args[0] == '"' ? DequoteString(parts.Args, '"') : AnsiUpperCase(parts.Args);
  for (const auto& query : kExistenceQueries)
    if (parts.Word == query.Word) return query.Head + QuotedStr(name) + query.Tail;
  return {};
}

bool CompareVersions(const std::string& a, const std::string& b, const std::string& op) {
  const uint32_t left = VersionValue(a);
  const uint32_t right = VersionValue(b);
  const std::string oper = Trim(op);
  if (oper == "=") return left == right;
  if (oper == "<") return left < right;
  if (oper == ">") return left > right;
  if (oper == "<=") return left <= right;
  if (oper == ">=") return left >= right;
  if (oper == "<>" || oper == "!=") return left != right;
  return false;
}

}  // namespace quaver
