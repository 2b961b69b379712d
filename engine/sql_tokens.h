// The tokens of statement text: blanks, -- and /* */ comments, '...' and
// q'<c>...<c>' literals, "..." names, words and signs. One reader of them
// serves the script reader (over its chunks), the comment stripper and the
// password mask (over a text): each asks what starts at a character and
// lets the same rules read the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quaver {

// A character of a script word: "$", a digit, "@" to "Z", "_", "a" to "z".
inline bool IsScriptWordChar(char c) {
  return c == '$' || (c >= '0' && c <= '9') || (c >= '@' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

inline bool IsSqlBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= 32; }

// The character that closes an alternative string literal q'<open>...<close>':
// the partner of a bracket, any other character closes itself.
char QLiteralCloser(char open);

enum class TSqlToken : uint8_t {
  End,
  Blanks,
  LineComment,   // -- up to the line break
  BlockComment,  // /* ... */
  String,        // '...' (a doubled quote stands for one)
  QLiteral,      // q'<c>...<c>'
  QuotedName,    // "..."
  Word,          // a run of script word characters
  Sign,          // any other character
};

// What starts at a character, given the one after it; a token starts
// there (a q right after a word character is part of the word).
inline TSqlToken SqlTokenAt(char current, char next) {
  if (current == 0) return TSqlToken::End;
  if (IsSqlBlank(current)) return TSqlToken::Blanks;
  if (current == '-' && next == '-') return TSqlToken::LineComment;
  if (current == '/' && next == '*') return TSqlToken::BlockComment;
  if (current == '\'') return TSqlToken::String;
  if ((current == 'q' || current == 'Q') && next == '\'') return TSqlToken::QLiteral;
  if (current == '"') return TSqlToken::QuotedName;
  return IsScriptWordChar(current) ? TSqlToken::Word : TSqlToken::Sign;
}

// The rules that read the rest of a token, over any source of characters
// with one of look-ahead: Current() and Next() (0 past the end), AtEnd(),
// Take() moves on keeping the character in the token, TakeQuoted() the same
// for a character inside quotes, Pass() moves on dropping it. Each returns
// whether the token was closed before the end.
template <class TSource>
bool ReadSqlQuoted(TSource& source) {
  const char quote = source.Current();
  source.Take();
  while (!source.AtEnd()) {
    if (source.Current() == quote) {
      if (source.Next() != quote) {
        source.Take();
        return true;
      }
      source.Take();
    }
    source.TakeQuoted();
  }
  return false;
}

// q'<open>...<close>': nothing inside ends it but its closer followed by a
// quote, so quotes, terminators and comment marks in it are text.
template <class TSource>
bool ReadSqlQLiteral(TSource& source) {
  source.Take();
  source.Take();
  if (source.AtEnd()) return false;
  const char close = QLiteralCloser(source.Current());
  source.Take();
  while (!source.AtEnd() && !(source.Current() == close && source.Next() == '\'')) source.TakeQuoted();
  if (source.AtEnd()) return false;
  source.Take();
  source.Take();
  return true;
}

// A comment's text is passed; the marks that close a block comment too.
template <class TSource>
void ReadSqlLineComment(TSource& source) {
  while (!source.AtEnd() && source.Current() != '\r' && source.Current() != '\n') source.Pass();
}

template <class TSource>
bool ReadSqlBlockComment(TSource& source) {
  source.Pass();
  source.Pass();
  while (!source.AtEnd() && !(source.Current() == '*' && source.Next() == '/')) source.Pass();
  if (source.AtEnd()) return false;
  source.Pass();
  source.Pass();
  return true;
}

template <class TSource>
void ReadSqlWord(TSource& source) {
  while (!source.AtEnd() && IsScriptWordChar(source.Current())) source.Take();
}

// A token of a text held whole: its kind and where it stands.
struct TSqlTextToken {
  TSqlToken Kind = TSqlToken::End;
  size_t Begin = 0;
  size_t End = 0;
  bool Closed = true;  // a literal, name or block comment has its close
};

// The token that starts at i of the text (a NUL reads as a sign).
TSqlTextToken ReadSqlToken(std::string_view text, size_t i);

// A string literal read whole: where its text stands, and what an
// unclosed one lacks.
struct TSqlLiteral {
  size_t ValueBegin = 0;  // the first character of its text
  size_t ValueEnd = 0;    // after its text: the closer, or the end
  size_t End = 0;         // after the literal
  char Quote = 0;         // the quote a doubled one stands for; 0 in a q-literal
  char Closer[3] = {};    // what an unclosed literal lacks; empty when closed
};

// The literal ('...', "..." or q'...') that starts at i.
TSqlLiteral ReadSqlLiteral(std::string_view text, size_t i);

// The index after the blanks and comments at i.
size_t SkipSqlBlanksAndComments(std::string_view text, size_t i);

}  // namespace quaver
