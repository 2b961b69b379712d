// TRegExpr: the regular-expression class of the class library, over PCRE2.
// When the expression and the input are both valid UTF-8 (ASCII is) a
// character is a UTF-8 character, and "\w", "\d", "\s" and
// case-insensitivity follow Unicode ("\xHH" and "\x{HHHH}" then stand for
// the code point). Otherwise a character is a byte: case-insensitive
// matching folds the Windows-1252 letters too (all but y with diaeresis,
// which PCRE2 will not fold in 8-bit mode) and "\w", "\d" and "\s" stay
// ASCII in every locale. Positions are 1-based byte offsets either way.
// Defaults: case-sensitive, "." matches line breaks too, greedy repetition,
// "^" and "$" anchor at the start and end of the whole input. A pattern may
// switch settings inline, as in "(?i)".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace quaver {

class TStringList;

// Compile errors read "TRegExpr(comp): <fault>", search errors
// "TRegExpr(exec): <fault>".
QUAVER_EXCEPTION_CLASS(ERegExpr, Exception);

class TRegExpr {
 public:
  TRegExpr();
  explicit TRegExpr(const std::string& expression);
  ~TRegExpr();
  TRegExpr(const TRegExpr&) = delete;
  TRegExpr& operator=(const TRegExpr&) = delete;

  // Setting the expression or a modifier recompiles at the next search.
  const std::string& Expression() const { return expression_; }
  void SetExpression(const std::string& expression);

  bool ModifierI() const { return modifierI_; }  // case-insensitive
  bool ModifierM() const { return modifierM_; }  // "^" and "$" at every line
  bool ModifierS() const { return modifierS_; }  // "." matches line breaks
  bool ModifierG() const { return modifierG_; }  // greedy (off: lazy by default)
  bool ModifierX() const { return modifierX_; }  // extended syntax: blanks and # comments
  void SetModifierI(bool value) { SetModifier(modifierI_, value); }
  void SetModifierM(bool value) { SetModifier(modifierM_, value); }
  void SetModifierS(bool value) { SetModifier(modifierS_, value); }
  void SetModifierG(bool value) { SetModifier(modifierG_, value); }
  void SetModifierX(bool value) { SetModifier(modifierX_, value); }

  // Compiles now for InputString (characters or bytes, as a search would);
  // raises ERegExpr on a faulty expression.
  void Compile();

  const std::string& InputString() const { return input_; }
  // An empty text frees the room of the last.
  void SetInputString(std::string input);

  // Searches input from its start.
  bool Exec(const std::string& input);
  // Searches InputString from a 1-based offset (at most its length + 1);
  // an offset inside a UTF-8 character searches from the next one.
  bool ExecPos(int offset = 1);
  // Searches on after the last match (one further when it was empty).
  bool ExecNext();

  // -1 when the last search failed, else the number of the highest
  // subexpression that took part (0 when none did).
  int SubExprMatchCount() const { return static_cast<int>(matches_.size()) - 1; }
  // 1-based position and length of part index of the last match; -1 when
  // the part did not take part.
  int MatchPos(int index) const;
  int MatchLen(int index) const;
  // The text of part index; empty when it did not take part.
  std::string Match(int index) const;

  // Input with every match replaced; with substitution "$0".."$9" and
  // "${nn}" stand for match parts and "\" takes the next character
  // literally, without it the replacement is inserted as it is.
  std::string Replace(const std::string& input, const std::string& replacement,
                      bool useSubstitution = false);
  // The template with the parts of the last match substituted (see Replace).
  std::string Substitute(const std::string& templ) const;
  // Appends to pieces the texts between the matches, and the rest after the last.
  void Split(const std::string& input, TStringList& pieces);

 private:
  struct Compiled;
  using Span = std::pair<int, int>;  // 0-based start and end; -1 when unset

  void SetModifier(bool& modifier, bool value);
  void Forget();
  uint32_t CompileOptions(bool utf) const;
  std::unique_ptr<Compiled> CompileFor(bool utf) const;
  Compiled& CompiledForInput();
  size_t CharacterStart(size_t offset) const;
  bool ExecAt(size_t offset);

  std::string expression_;
  bool modifierI_ = false;
  bool modifierM_ = false;
  bool modifierS_ = true;
  bool modifierG_ = true;
  bool modifierX_ = false;
  std::unique_ptr<Compiled> compiled_;     // bytes
  std::unique_ptr<Compiled> compiledUtf_;  // UTF-8 characters
  std::string input_;
  bool utfInput_ = true;  // valid UTF-8
  std::vector<Span> matches_;  // of the last successful search; empty after a failure
};

}  // namespace quaver
