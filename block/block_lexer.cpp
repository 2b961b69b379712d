#include "block/block_lexer.h"

#include "block/parse_context.h"
#include "block/parser_keywords.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

constexpr int kRuleCount = 25;
constexpr size_t kMatchStackLimit = 65536;
constexpr size_t kPositionsKept = 10;

bool IsBlank(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 1 && u <= 9) || (u >= 12 && u <= 32);
}
bool IsCommentChar(char c) { return c != '*' && c != 0; }
bool IsLineCommentChar(char c) { return c != '\n' && c != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c) || c == '$' || c == '_' || c == '{' || c == '}'; }
bool IsExponentChar(char c) { return IsDigit(c) || c == '+' || c == '-'; }

// The two-character operators of rules 17 to 24, with their rule numbers.
int OperatorRule(char a, char b) {
  if (a == '|' && b == '|') return 17;
  if (a == '>' && b == '=') return 18;
  if (a == '<' && b == '=') return 19;
  bool negation = a == '!' || a == '~' || a == '^';
  if ((a == '<' && b == '>') || (negation && b == '=')) return 20;
  if (negation && b == '>') return 21;
  if (negation && b == '<') return 22;
  if (a == '=' && b == '=') return 23;
  if (a == '.' && b == '=') return 24;
  return 0;
}

const int kOperatorCodes[] = {tkConcat, tkGreaterEqual, tkLessEqual, tkNotEqual,
                              tkNotGreater, tkNotLess, tkDoubleEqual, tkAppend};

// Strings keep the line breaks they were written with.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

TBlockLexer::TBlockLexer(std::string_view text, int dialect, int serverVersion, const TKeywordList* keywords)
    : Text_(text), Dialect_(dialect), ServerVersion_(serverVersion), Keywords_(keywords) {}

const TBlockLexer::TChar& TBlockLexer::At(size_t i) const {
  while (i >= Chars_.size() && !Delivered_) DeliverNext();
  return i < Chars_.size() ? Chars_[i] : Chars_.back();
}

// Lines end at CR LF and are delivered followed by one LF; lone CR and LF
// stay ordinary characters; the last line is followed by an LF as well.
void TBlockLexer::DeliverNext() const {
  const std::string_view text = Text_;
  const size_t i = Read_;
  if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
    Chars_.push_back({'\n', static_cast<int32_t>(i + 1), Line_++});
    Read_ += 2;
  } else if (i < text.size()) {
    Chars_.push_back({text[i], static_cast<int32_t>(i + 1), Line_});
    ++Read_;
  } else {
    const auto end = static_cast<int32_t>(text.size() + 1);
    if (!text.empty() && !text.ends_with("\r\n")) Chars_.push_back({'\n', end, Line_});
    Chars_.push_back({'\0', end, Line_});
    Delivered_ = true;
  }
}

// Runs and quoted texts are followed no further than one character past the
// longest token: a longer match fails at once, however long it would be.
size_t TBlockLexer::RunOf(size_t at, bool (*member)(char)) const {
  size_t n = 0;
  while (n <= kMatchStackLimit && member(At(at + n).C)) ++n;
  return n;
}

// Length of a quoted text with doubled quotes inside, 0 when it is not closed.
size_t TBlockLexer::QuotedLength(size_t at, char quote) const {
  if (At(at).C != quote) return 0;
  for (size_t i = at + 1; At(i).C != 0; ++i) {
    if (i - at > kMatchStackLimit) return i - at;
    if (At(i).C != quote) continue;
    if (At(i + 1).C == quote) {
      ++i;
      continue;
    }
    return i + 1 - at;
  }
  return 0;
}

// digits '.' digits-or-none, '.' digits, or digits; then an optional
// exponent letter with any run of digits and signs.
size_t TBlockLexer::NumberLength(size_t at) const {
  size_t n = RunOf(at, IsDigit);
  if (At(at + n).C == '.') {
    size_t fraction = RunOf(at + n + 1, IsDigit);
    if (n > 0 || fraction > 0) n += 1 + fraction;
  }
  if (n == 0) return 0;
  char e = At(at + n).C;
  if (e == 'E' || e == 'e') n += 1 + RunOf(at + n + 1, IsExponentChar);
  return n;
}

size_t TBlockLexer::MatchRule(int rule, size_t at) const {
  char c = At(at).C;
  char d = c == 0 ? 0 : At(at + 1).C;
  switch (rule) {
    case 1: return RunOf(at, IsBlank);
    case 2: return State_ == TLexState::Comment ? RunOf(at, IsCommentChar) : 0;
    case 3: return State_ == TLexState::LineComment ? RunOf(at, IsLineCommentChar) : 0;
    case 4: return c == '/' && d == '*' ? 2 : 0;
    case 5: return c == '-' && d == '-' ? 2 : 0;
    case 6: return c == '*' && d == '/' ? 2 : 0;
    // An LF matters only as the end of a line comment.
    case 7: return c == '\n' && State_ == TLexState::LineComment ? 1 : 0;
    // Stars inside comments; elsewhere a star is an operator.
    case 8:
      if (c != '*' || State_ != TLexState::Comment) return 0;
      return 1 + RunOf(at + 1, [](char q) { return q == '\'' || q == '"'; });
    case 9: return QuotedLength(at, '\'');
    case 10: return QuotedLength(at, '"');
    case 11:
      if ((c != '\'' && c != '"') || QuotedLength(at, c) > 0) return 0;
      return Chars_.size() - 1 - at;
    case 12: return RunOf(at, IsDigit);
    case 13: return NumberLength(at);
    case 14: return c == '$' || c == '@' ? 1 + RunOf(at + 1, IsIdentChar) : 0;
    case 15: return IsLetter(c) || c == '{' || c == '}' ? 1 + RunOf(at + 1, IsIdentChar) : 0;
    case 16: return c == '_' ? 1 + RunOf(at + 1, IsIdentChar) : 0;
    case 25: return c != 0 && c != '\n' && c != '\v' ? 1 : 0;
    default: return c != 0 && OperatorRule(c, d) == rule ? 2 : 0;
  }
}

// The longest match at the position; of equally long ones the earlier rule.
// Inside comments only the comment rules apply: a quote in a comment never
// starts a string that would run past the comment's end.
bool TBlockLexer::RuleApplies(int rule) const {
  switch (State_) {
    case TLexState::Comment: return rule == 2 || rule == 6 || rule == 8;
    case TLexState::LineComment: return rule == 3 || rule == 7;
    default: return true;
  }
}

size_t TBlockLexer::LongestMatch(size_t at, int& rule) const {
  size_t best = 0;
  rule = 0;
  for (int r = 1; r <= kRuleCount; ++r) {
    size_t n = RuleApplies(r) ? MatchRule(r, at) : 0;
    if (n > best) {
      best = n;
      rule = r;
    }
  }
  if (best > kMatchStackLimit) throw Exception("LexLib: match stack overflow");
  return best;
}

int TBlockLexer::WordCode(const std::string& word, int otherwise) const {
  int code = Keywords_ ? Keywords_->Find(word) : 0;
  return code != 0 ? code : otherwise;
}

void TBlockLexer::Consume(size_t to) {
  for (; Next_ < to; ++Next_) {
    // The CR of a CR LF counts too: the position is the index of the last
    // character of the text consumed.
    Position_ = At(Next_ + 1).Pos - 1;
  }
}

void TBlockLexer::Remember(int32_t start) {
  if (Positions_.size() == kPositionsKept) Positions_.pop_front();
  Positions_.push_back(start);
}

TBlockToken TBlockLexer::MakeToken(int rule, size_t at, size_t length) {
  TBlockToken token;
  token.Start = At(at).Pos;
  token.End = At(at + length).Pos;
  for (size_t i = at; i < at + length; ++i) token.Text += At(i).C;
  switch (rule) {
    case 9: token.Code = tkString; token.Text = WithCrLf(token.Text); break;
    case 10:
      token.Code = Dialect_ == 3 ? tkIdent : tkString;
      if (token.Code == tkString) token.Text = WithCrLf(token.Text);
      break;
    case 11:
      token.Code = tkLooseWord;
      if (!token.Text.empty() && token.Text.back() == '\n') token.Text.pop_back();
      break;
    case 12: token.Code = tkIntNum; break;
    case 13: token.Code = tkFloatNum; break;
    case 14: {
      bool ident = ServerVersion_ == svFB15 || ServerVersion_ == svYA10 || ServerVersion_ == svFB20;
      token.Code = WordCode(token.Text, ident ? tkIdent : tkLooseWord);
      break;
    }
    case 15:
    case 16: token.Code = WordCode(token.Text, tkIdent); break;
    case 25: token.Code = static_cast<unsigned char>(token.Text[0]); break;
    default: token.Code = kOperatorCodes[rule - 17]; break;
  }
  return token;
}

TBlockToken TBlockLexer::NextToken() {
  for (;;) {
    char c = At(Next_).C;
    if (c == 0) {
      State_ = TLexState::Initial;
      return TBlockToken{tkEndOfText, {}, Position_ + 1, Position_ + 1};
    }
    int rule;
    size_t at = Next_;
    size_t length = LongestMatch(at, rule);
    if (length == 0) {  // unmatched characters are skipped
      Consume(at + 1);
      continue;
    }
    Consume(at + length);
    if (rule <= 8) {
      if (rule == 4) State_ = TLexState::Comment;
      else if (rule == 5) State_ = TLexState::LineComment;
      else if (rule == 6 || rule == 7) State_ = TLexState::Initial;
      continue;
    }
    TBlockToken token = MakeToken(rule, at, length);
    Remember(token.Start);
    return token;
  }
}

int32_t TBlockLexer::TokenPos(int n) const {
  if (n < 1 || static_cast<size_t>(n) + 1 > Positions_.size()) return -1;
  return Positions_[Positions_.size() - n];
}

}  // namespace quaver
