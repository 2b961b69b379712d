// The stack of open conditional directives ({$IFEXISTS ...} ... {$ELSE} ...
// {$ENDIF}) and the pure parts of their evaluation: splitting a directive,
// the word table, the existence queries and the version comparison. The
// engine tests the conditions (directives.cpp); whether statements run is
// decided in one place, TConditionalDirectives::Enabled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/script_statement.h"

namespace quaver {

enum TDirectiveKind : uint8_t {
  dkIfExists = 1,     // an existence query returns a row
  dkIfNotExists = 2,  // an existence query returns none
  dkIfError = 3,      // the last error's code or message
  dkIfGDSCode = 4,    // the last error's gds code
  dkIfSQLCode = 5,    // the last error's SQLCODE
  dkIfVLMVer = 6,     // the host's version against a given one
};

enum TDirectiveState : uint8_t {
  dsUndecided = 0,  // not tested yet, or the test failed: tested again later
  dsTrue = 1,       // its part runs (when every outer part runs too)
  dsFalse = 2,      // its part is skipped
};

struct TConditionalDirective {
  TDirectiveKind Kind = dkIfExists;
  std::string Args;  // the text after the word, trimmed
  TDirectiveState State = dsUndecided;
  // A copy: the reading loop may discard the original before a re-test.
  TScriptStatement Statement;

  // True and false swap; undecided stays.
  void Flip();
};

class TConditionalDirectives {
 public:
  TConditionalDirective& Push(TDirectiveKind kind, const std::string& args, const TScriptStatement& statement);
  // The innermost open directive, or nullptr.
  TConditionalDirective* Top();
  // Closes the innermost one; nothing when none is open.
  void Pop();
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }

  // Tests the open directives from the outermost inwards and answers whether
  // statements run: only when every one is true. Testing stops at the first
  // that is not, so an inner condition is never queried in a skipped part.
  bool Enabled(const std::function<bool(TConditionalDirective&)>& test);

 private:
  std::vector<std::unique_ptr<TConditionalDirective>> items_;
};

// "{$WORD rest}" -> word in upper case (up to the first blank or control
// character) and the rest, trimmed.
struct TDirectiveText {
  std::string Word;
  std::string Args;
};
TDirectiveText SplitDirective(const std::string& text);
// The same split for a directive's arguments: first word and the rest.
TDirectiveText SplitFirstWord(const std::string& args);

// The kind a directive word opens; false for ENDIF, ELSE and unknown words.
bool DirectiveKindOf(const std::string& word, TDirectiveKind& kind);

// The existence query of IFEXISTS and IFNOTEXISTS: the whole arguments when
// the first word is SELECT, else the catalogue query of the object kind; ""
// for an unknown kind.
std::string ExistenceQuerySQL(const std::string& args);

// Compares two dotted versions ("2.5.0.12") by the operator =, <, >, <=, >=,
// <> or !=; any other operator gives false.
bool CompareVersions(const std::string& a, const std::string& b, const std::string& op);

}  // namespace quaver
