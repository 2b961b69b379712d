// The state of one parse of a block text: the scanner, every token read so
// far (grammar values and locations are token ordinals), and the flags the
// grammar actions keep between rules. One instance per parse, so parses do
// not share state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "block/block_lexer.h"

namespace quaver {

class TParseContext;
class TVar;
class TKeywordList;

// Bison location: the ordinals of the first and last token of a symbol.
struct TTokenSpan {
  int32_t First;
  int32_t Last;
};

struct TParseState {
  TParseState(TParseContext& context, const std::string& source, const TKeywordList& keywords);

  TParseContext& Ctx;
  const std::string& Source;
  TBlockLexer Lexer;
  std::vector<TBlockToken> Tokens;  // by ordinal

  // Declarations: 1 input parameters, 2 output parameters, 0 after AS.
  int32_t DeclKind = 0;
  int32_t NamePos = 0;       // start of the last declared name
  TVar* TypedVar = nullptr;  // the variable whose type is being read
  TVar* CastVar = nullptr;   // the throw-away variable a CAST type is read into
  TVar* SavedVar = nullptr;  // the typed variable around a CAST

  // SQL text spans and modes.
  bool SpanOpen = false;
  bool ExpressionMode = false;
  std::vector<bool> SavedModes;  // around sub-selects
  int32_t ExistsDepth = 0;
  bool RecursiveSeen = false;
  bool CodeSuppressed = false;
  int32_t CheckOptionWith = 0;  // WITH of WITH CHECK OPTION, 0 without
  int32_t DmlKind = 0;
  int32_t DatasetAs = 0;  // AS of an AS DATASET read inside the last source
  std::vector<std::string> CallNames;  // innermost last
  int32_t SyntaxErrors = 0;
  bool StackOverflow = false;
  int32_t OverflowState = 0;
  // A client block's parse asks its work's stop state as it reads tokens;
  // Stopped once it was told to end.
  bool AsksStop = false;
  bool Stopped = false;

  // Reads the next token for the parser; gives its code and ordinal.
  int NextToken(int32_t& ordinal);
  const TBlockToken& Tok(int32_t ordinal) const;
  const std::string& Text(int32_t ordinal) const { return Tok(ordinal).Text; }
  int32_t Start(int32_t ordinal) const { return Tok(ordinal).Start; }
  int32_t End(int32_t ordinal) const;
  // The token read last: normally the parser's look-ahead.
  int32_t LastToken() const { return static_cast<int32_t>(Tokens.size()) - 1; }
};

}  // namespace quaver
