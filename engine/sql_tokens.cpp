/*
 * Cuts statement text into tokens by index. ReadSqlToken asks SqlTokenAt what starts at a
 * position, then runs the matching header rule over a TTextSource, whose cursor becomes the
 * token's End. ReadSqlLiteral builds on that to find the bounds of a literal's inner text, and
 * SkipSqlBlanksAndComments repeats it until something else begins. No state is kept between calls:
 * each works from the text and index it is given.
 */
#include "engine/sql_tokens.h"

#include <algorithm>

namespace quaver {
namespace {

// A text held whole, read by the token rules: every character the rules
// move over belongs to the token.
struct TTextSource {
  std::string_view Text;
  size_t I;

  char Current() const { return I < Text.size() ? Text[I] : 0; }
  char Next() const { return I + 1 < Text.size() ? Text[I + 1] : 0; }
  bool AtEnd() const { return I >= Text.size(); }
  void Take() { ++I; }
  void TakeQuoted() { ++I; }
  void Pass() { ++I; }
};

}  // namespace

char QLiteralCloser(char open) {
  switch (open) {
    case '(': return ')';
    case '{': return '}';
    case '[': return ']';
    case '<': return '>';
    default: return open;
  }
}

TSqlTextToken ReadSqlToken(std::string_view text, size_t i) {
  TTextSource source{text, i};
  TSqlTextToken token{SqlTokenAt(source.Current(), source.Next()), i, i};
  // SqlTokenAt answers End for a NUL too, so the position decides whether the text is over.
  if (source.AtEnd()) return token;
  switch (token.Kind) {
    case TSqlToken::Blanks:
      while (IsSqlBlank(source.Current())) source.Pass();
      break;
    case TSqlToken::LineComment: ReadSqlLineComment(source); break;
    case TSqlToken::BlockComment: token.Closed = ReadSqlBlockComment(source); break;
    case TSqlToken::String:
    case TSqlToken::QuotedName: token.Closed = ReadSqlQuoted(source); break;
    case TSqlToken::QLiteral: token.Closed = ReadSqlQLiteral(source); break;
    case TSqlToken::Word: ReadSqlWord(source); break;
    default:
      // A NUL inside the text is a sign of its own.
      token.Kind = TSqlToken::Sign;
      source.Take();
      break;
  }
  token.End = source.I;
  return token;
}

TSqlLiteral ReadSqlLiteral(std::string_view text, size_t i) {
  const TSqlTextToken token = ReadSqlToken(text, i);
  TSqlLiteral literal;
  literal.End = token.End;
  if (token.Kind == TSqlToken::QLiteral) {
    // The q, the quote and the opener take three characters; the min keeps the start within a text
    // cut short before them. For q'[ab]' at 0, End is 7 and the value runs from 3 to 5; for an
    // unclosed q'[ab the bounds are the same and Closer is ]'.
    literal.ValueBegin = std::min(i + 3, text.size());
    literal.ValueEnd = token.Closed ? token.End - 2 : token.End;
    if (!token.Closed && i + 2 < text.size()) {
      literal.Closer[0] = QLiteralCloser(text[i + 2]);
      literal.Closer[1] = '\'';
    }
    return literal;
  }
  // Here i must lie inside the text, as this read has no end check of its own.
  literal.Quote = text[i];
  literal.ValueBegin = i + 1;
  literal.ValueEnd = token.Closed ? token.End - 1 : token.End;
  if (!token.Closed) literal.Closer[0] = literal.Quote;
  return literal;
}

size_t SkipSqlBlanksAndComments(std::string_view text, size_t i) {
  for (;;) {
    const TTextSource at{text, i};
    const TSqlToken kind = SqlTokenAt(at.Current(), at.Next());
    if (at.AtEnd() || (kind != TSqlToken::Blanks && kind != TSqlToken::LineComment && kind != TSqlToken::BlockComment))
      return i;
    i = ReadSqlToken(text, i).End;
  }
}

}  // namespace quaver
