// The block language scanner: turns a text into the tokens of the block
// grammar, with 1-based source positions (a CR LF line break counts two).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace quaver {

class TKeywordList;

// Token codes the scanner returns besides keywords and single characters.
enum TBlockTokenCode : int {
  tkEndOfText = 0,
  tkFloatNum = 368,
  tkIntNum = 369,
  tkIdent = 370,
  tkString = 371,
  tkConcat = 373,
  tkGreaterEqual = 374,
  tkLessEqual = 375,
  tkNotEqual = 376,
  tkNotGreater = 377,
  tkNotLess = 378,
  tkLooseWord = 380,
  tkDoubleEqual = 444,
  tkAppend = 485,
};

struct TBlockToken {
  int Code = tkEndOfText;
  std::string Text;  // as written; quoted strings keep their quotes
  int32_t Start = 0;  // 1-based position of the first character
  int32_t End = 0;    // position just after the last character
};

// Start conditions of the scanner.
enum class TLexState { Initial = 0, Comment = 2, LineComment = 4 };

class TBlockLexer {
 public:
  // The keyword list may be null (no keywords). Dialect 3 reads
  // double-quoted names as identifiers. The text must outlive the scanner.
  TBlockLexer(std::string_view text, int dialect, int serverVersion, const TKeywordList* keywords);

  // The next token; code 0 at the end of the text.
  TBlockToken NextToken();
  // Start position of the N-th last token (1 the most recent), -1 when
  // fewer than N + 1 positions are listed.
  int32_t TokenPos(int n) const;
  // Position reached: the number of characters of the text consumed.
  int32_t Position() const { return Position_; }
  // Lines read so far: the line of the last character consumed. Lines end
  // at CR LF only.
  int32_t LineNo() const { return Next_ > 0 ? Chars_[Next_ - 1].Line : 0; }

 private:
  struct TChar {
    char C;
    int32_t Pos;  // 1-based index of the character in the text
    int32_t Line;  // 1-based; the LF that ends a line belongs to it
  };

  // Delivers the text up to character i, so that nothing is copied past
  // where a token that is too long stops the scan.
  const TChar& At(size_t i) const;
  void DeliverNext() const;
  bool RuleApplies(int rule) const;
  size_t LongestMatch(size_t at, int& rule) const;
  size_t MatchRule(int rule, size_t at) const;
  size_t RunOf(size_t at, bool (*member)(char)) const;
  size_t QuotedLength(size_t at, char quote) const;
  size_t NumberLength(size_t at) const;
  int WordCode(const std::string& word, int otherwise) const;
  TBlockToken MakeToken(int rule, size_t at, size_t length);
  void Consume(size_t to);
  void Remember(int32_t start);

  std::string_view Text_;
  // Delivered characters, lines ending in one LF, the text ending in LF and
  // NUL; how far the text is delivered and on which line.
  mutable std::vector<TChar> Chars_;
  mutable size_t Read_ = 0;
  mutable int32_t Line_ = 1;
  mutable bool Delivered_ = false;
  size_t Next_ = 0;
  int32_t Position_ = 0;
  TLexState State_ = TLexState::Initial;
  int Dialect_;
  int ServerVersion_;
  const TKeywordList* Keywords_;
  std::deque<int32_t> Positions_;  // start positions of the last ten tokens
};

}  // namespace quaver
