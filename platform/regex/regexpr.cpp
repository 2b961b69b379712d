#include "platform/regex/regexpr.h"

#include <algorithm>
#include <climits>
#include <vector>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

std::string Pcre2Message(int errorCode) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(errorCode, buffer, sizeof buffer) < 0) return "error " + std::to_string(errorCode);
  return reinterpret_cast<const char*>(buffer);
}

// An unbalanced parenthesis keeps the class library's own wording; other
// faults use PCRE2's text and the offset where it stopped.
std::string CompileErrorMessage(int errorCode, PCRE2_SIZE offset) {
  if (errorCode == PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS ||
      errorCode == PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS)
    return "TRegExpr(comp): ParseReg Unmatched ()";
  return "TRegExpr(comp): " + Pcre2Message(errorCode) + " (pos " + std::to_string(offset + 1) + ")";
}

// PCRE2's table layout: lower-case and flip-case tables, ten class bitmaps,
// character types; 256 entries or bits each.
constexpr uint32_t FlipCaseOffset = 256;
constexpr uint32_t ClassBitsOffset = 512;
constexpr uint32_t CharTypesOffset = 832;
constexpr uint32_t TablesLength = 1088;

// Character tables that fold the case of the Windows-1252 letters, as the
// rest of the system does, and otherwise treat bytes above 127 alike in
// every locale (no class, no type). Should PCRE2's layout ever differ, its
// built-in tables serve.
void MakeAnsiTables(uint8_t* tables) {
  for (uint32_t c = 128; c < 256; ++c) {
    const auto upper = static_cast<uint8_t>(AnsiUpperChar(static_cast<char>(c)));
    const auto lower = static_cast<uint8_t>(AnsiLowerChar(static_cast<char>(c)));
    tables[c] = lower;
    tables[FlipCaseOffset + c] = upper != c ? upper : lower;
    for (uint32_t bitmap = ClassBitsOffset; bitmap < CharTypesOffset; bitmap += 32)
      tables[bitmap + c / 8] &= static_cast<uint8_t>(~(1u << (c % 8)));
    tables[CharTypesOffset + c] = 0;
  }
}

const uint8_t* AnsiCharacterTables() {
  static const std::vector<uint8_t> tables = [] {
    std::vector<uint8_t> result;
    uint32_t length = 0;
    const uint8_t* built = pcre2_maketables(nullptr);
    if (!built) return result;
    if (pcre2_config(PCRE2_CONFIG_TABLES_LENGTH, &length) >= 0 && length == TablesLength &&
        built[uint32_t{'A'}] == 'a' && built[FlipCaseOffset + uint32_t{'a'}] == 'A') {
      result.assign(built, built + length);
      MakeAnsiTables(result.data());
    }
    pcre2_maketables_free(nullptr, built);
    return result;
  }();
  return tables.empty() ? nullptr : tables.data();
}

}  // namespace

struct TRegExpr::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_data* matchData = nullptr;
  ~Compiled() {
    pcre2_match_data_free(matchData);
    pcre2_code_free(code);
  }
};

TRegExpr::TRegExpr() = default;

TRegExpr::TRegExpr(const std::string& expression) : expression_(expression) {}

TRegExpr::~TRegExpr() = default;

void TRegExpr::SetExpression(const std::string& expression) {
  expression_ = expression;
  Forget();
}

void TRegExpr::SetModifier(bool& modifier, bool value) {
  if (modifier == value) return;
  modifier = value;
  Forget();
}

void TRegExpr::Forget() {
  compiled_.reset();
  compiledUtf_.reset();
}

uint32_t TRegExpr::CompileOptions(bool utf) const {
  // Byte mode: a "(*UTF)" in the pattern must not switch to UTF-8.
  uint32_t options = PCRE2_DOLLAR_ENDONLY | (utf ? PCRE2_UTF | PCRE2_UCP : PCRE2_NEVER_UTF);
  if (modifierI_) options |= PCRE2_CASELESS;
  if (modifierM_) options |= PCRE2_MULTILINE;
  if (modifierS_) options |= PCRE2_DOTALL;
  if (!modifierG_) options |= PCRE2_UNGREEDY;
  if (modifierX_) options |= PCRE2_EXTENDED;
  return options;
}

std::unique_ptr<TRegExpr::Compiled> TRegExpr::CompileFor(bool utf) const {
  if (expression_.empty()) throw ERegExpr("TRegExpr(comp): No Expression");
  auto context = std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)>(
      pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
  if (!context) throw EOutOfMemory("Out of memory");
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
  // UTF mode folds and classifies by Unicode, which the Windows-1252 tables
  // would contradict for the code points 128 to 255.
  const uint8_t* tables = utf ? nullptr : AnsiCharacterTables();
  if (tables) pcre2_set_character_tables(context.get(), tables);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  auto compiled = std::make_unique<Compiled>();
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression_.data()), expression_.size(),
                                 CompileOptions(utf), &errorCode, &errorOffset, context.get());
  if (!compiled->code) throw ERegExpr(CompileErrorMessage(errorCode, errorOffset));
  compiled->matchData = pcre2_match_data_create_from_pattern(compiled->code, nullptr);
  if (!compiled->matchData) throw EOutOfMemory("Out of memory");
  return compiled;
}

void TRegExpr::Compile() { CompiledForInput(); }

TRegExpr::Compiled& TRegExpr::CompiledForInput() {
  // Characters whenever both texts are UTF-8, ASCII or not, so that the
  // answer never hangs on the rest of the input.
  const bool utf = utfInput_ && IsUtf8(expression_);
  std::unique_ptr<Compiled>& compiled = utf ? compiledUtf_ : compiled_;
  if (!compiled) compiled = CompileFor(utf);
  return *compiled;
}

void TRegExpr::SetInputString(std::string input) {
  // Swapped: a short text moved in would leave the room of the last.
  input_.swap(input);
  utfInput_ = IsUtf8(input_);
  matches_.clear();
}

size_t TRegExpr::CharacterStart(size_t offset) const {
  if (utfInput_) {
    while (offset < input_.size() && (static_cast<unsigned char>(input_[offset]) & 0xC0) == 0x80) ++offset;
  }
  return offset;
}

bool TRegExpr::Exec(const std::string& input) {
  SetInputString(input);
  return ExecAt(0);
}

bool TRegExpr::ExecPos(int offset) {
  if (offset < 1) throw ERegExpr("TRegExpr(exec): Offset Must Be Greater Than 0");
  matches_.clear();
  if (static_cast<size_t>(offset) > input_.size() + 1) return false;
  return ExecAt(static_cast<size_t>(offset - 1));
}

bool TRegExpr::ExecNext() {
  if (matches_.empty()) throw ERegExpr("TRegExpr(exec): ExecNext Without Exec[Pos]");
  const Span whole = matches_[0];
  size_t offset = static_cast<size_t>(whole.second);
  if (whole.second == whole.first) ++offset;  // an empty match would be found again
  matches_.clear();
  if (offset > input_.size()) return false;
  return ExecAt(offset);
}

bool TRegExpr::ExecAt(size_t offset) {
  if (expression_.empty()) throw ERegExpr("TRegExpr(exec): Not Assigned Expression Property");
  Compiled& compiled = CompiledForInput();
  matches_.clear();
  // Positions are ints, as in the class library.
  if (input_.size() >= static_cast<size_t>(INT_MAX)) throw ERegExpr("TRegExpr(exec): Input String Too Long");
  // The input was checked once when it was set; a search starts a character
  // (a match of "\C" may end inside one).
  int rc = pcre2_match(compiled.code, reinterpret_cast<PCRE2_SPTR>(input_.data()), input_.size(),
                       CharacterStart(offset), PCRE2_NO_UTF_CHECK, compiled.matchData, nullptr);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw ERegExpr("TRegExpr(exec): " + Pcre2Message(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(compiled.matchData);
  // rc is one more than the highest pair that was set.
  for (int i = 0; i < rc; ++i) {
    if (ovector[2 * i] == PCRE2_UNSET)
      matches_.emplace_back(-1, -1);
    else
      matches_.emplace_back(static_cast<int>(ovector[2 * i]), static_cast<int>(ovector[2 * i + 1]));
  }
  return true;
}

int TRegExpr::MatchPos(int index) const {
  if (index < 0 || index >= static_cast<int>(matches_.size()) || matches_[index].first < 0) return -1;
  return matches_[index].first + 1;
}

int TRegExpr::MatchLen(int index) const {
  if (index < 0 || index >= static_cast<int>(matches_.size()) || matches_[index].first < 0) return -1;
  return matches_[index].second - matches_[index].first;
}

std::string TRegExpr::Match(int index) const {
  const int pos = MatchPos(index);
  if (pos < 0) return {};
  return input_.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(MatchLen(index)));
}

std::string TRegExpr::Substitute(const std::string& templ) const {
  std::string result;
  for (size_t i = 0; i < templ.size(); ++i) {
    const char c = templ[i];
    if (c == '\\' && i + 1 < templ.size()) {
      result += templ[++i];
    } else if (c == '$' && i + 1 < templ.size() && templ[i + 1] >= '0' && templ[i + 1] <= '9') {
      result += Match(templ[++i] - '0');
    } else if (c == '$' && i + 1 < templ.size() && templ[i + 1] == '{') {
      const size_t close = templ.find('}', i + 2);
      const std::string digits = close == std::string::npos ? "" : templ.substr(i + 2, close - i - 2);
      if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) {
        result += c;  // not a reference: taken literally
        continue;
      }
      result += Match(std::stoi(digits));
      i = close;
    } else {
      result += c;
    }
  }
  return result;
}

std::string TRegExpr::Replace(const std::string& input, const std::string& replacement, bool useSubstitution) {
  std::string result;
  size_t copyFrom = 0;
  if (Exec(input)) {
    do {
      const size_t start = std::max(copyFrom, static_cast<size_t>(matches_[0].first));
      result.append(input_, copyFrom, start - copyFrom);
      result += useSubstitution ? Substitute(replacement) : replacement;
      copyFrom = static_cast<size_t>(matches_[0].second);
    } while (ExecNext());
  }
  result.append(input_, copyFrom, std::string::npos);
  return result;
}

void TRegExpr::Split(const std::string& input, TStringList& pieces) {
  size_t copyFrom = 0;
  if (Exec(input)) {
    do {
      const size_t start = std::max(copyFrom, static_cast<size_t>(matches_[0].first));
      pieces.Add(input_.substr(copyFrom, start - copyFrom));
      copyFrom = static_cast<size_t>(matches_[0].second);
    } while (ExecNext());
  }
  pieces.Add(input_.substr(copyFrom));
}

}  // namespace quaver
