/*
 * Scans the text of stored procedures and triggers into a token list and rebuilds text from that
 * list. Tokenize copies InputText to work_ and reads it through ReadToken; each reader ends in
 * Store, which appends one token and moves pos_ past it. CommentBody and SplitHeader tokenize
 * first and then find words by index, while UnCommentBody works on the plain text with patterns
 * alone. The free functions at the end share one formatter that holds the text of the current
 * call, so calls must not overlap.
 */
#include "block/code_formatter.h"

#include <cstdint>

#include "platform/regex/regexpr.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The blanks at both ends belong to the markers, so removing exactly these strings gives back the
// spacing from before.
const std::string OpenMarker = " /*$$VLM$$ ";
const std::string CloseMarker = " $$VLM$$*/ ";

const char* const TriggerPlaceholder = "POST_EVENT '$$VLM$$';";
const char* const SelectablePlaceholder = "SUSPEND;";
const char* const ProcedurePlaceholder = "EXIT;";
// Anchored at both ends: the whole trimmed body, comments left out, has to be the placeholder.
const char* const TriggerPlaceholderBody = R"(^(?i)POST_EVENT[\x01-\x20]+\'\$\$VLM\$\$\'\;$)";
const char* const SelectablePlaceholderBody = R"(^(?i)SUSPEND[\x01-\x20]*\;$)";
const char* const ProcedurePlaceholderBody = R"(^(?i)EXIT[\x01-\x20]*\;$)";
// The placeholder before the final END of a stub. Blanks before it are
// optional: a body that ends right before END leaves none.
const char* const TriggerPlaceholderTail =
    R"((?i)[\x01-\x20]*POST_EVENT[\x01-\x20]+\'\$\$VLM\$\$\'\;[\x01-\x20]+END[\x01-\x20]*$)";
// Takes either statement, because UnCommentBody does not look for RETURNS and so cannot tell which
// one CommentBody chose.
const char* const ProcedurePlaceholderTail = R"((?i)[\x01-\x20]*(EXIT|SUSPEND)\;[\x01-\x20]+END[\x01-\x20]*$)";
const char* const FinalEnd = R"((?i)[\x01-\x20]+END[\x01-\x20]*$)";

// The same range as the blanks in the patterns above. A zero byte is no blank and, outside quotes
// and comments, becomes a tkOther token.
bool IsBlank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

// Digits count, so 1.5 gives three tokens: word, dot, word.
bool IsWordChar(char c) {
  return c == '#' || c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

int PunctuationKind(char c) {
  switch (c) {
    case '-': return tkMinus;
    case '(': return tkOpenParen;
    case ')': return tkCloseParen;
    case ',': return tkComma;
    case ':': return tkColon;
    case ';': return tkSemicolon;
    case '.': return tkDot;
    case '=': return tkEquals;
    case '/': return tkSlash;
    default: return tkOther;
  }
}

bool IsComment(int kind) { return kind == tkBlockComment || kind == tkLineComment; }

// Comment marks inside a commented body would end or nest the marker
// comment: each closes and reopens it around itself. One pass, so the
// inserted marks are not seen again.
std::string BreakCommentMarks(const std::string& text) {
  // An opening mark gets CloseMarker before it, so the token's own mark starts the next comment. A
  // closing mark ends the marker comment itself and gets OpenMarker after it to start another.
  // Removing the markers undoes both.
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      result += CloseMarker + "/*";
      ++i;
    } else if (text.compare(i, 2, "*/") == 0) {
      result += "*/" + OpenMarker;
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

// Block comments are not listed because CommentedTokens keeps them outside the markers.
bool HoldsCommentMarks(int kind) { return kind == tkLineComment || kind == tkString || kind == tkQuotedIdent; }

std::string RemoveAll(const std::string& text, const std::string& pattern) {
  return StringReplace(text, pattern, "", {true, true});
}

// The -1 of a word not found ends up here, giving "List index out of bounds (-1)".
[[noreturn]] void ListIndexError(int index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

}  // namespace

// ------------------------------------------------------------------ tokenizer

void TVLMCodeFormatter::Tokenize() {
  work_ = InputText;
  pos_ = 0;
  tokens_.Clear();
  while (NextToken() != tkEnd) {
  }
}

int TVLMCodeFormatter::NextToken() {
  // The tokens passed over are already stored; they are missing from the answers only, not from
  // the list.
  int kind = ReadToken();
  while (kind == tkBlanks || kind == tkLineComment) kind = ReadToken();
  return kind;
}

// A character that starts nothing longer is stored alone. Every call that does not answer tkEnd
// therefore moves pos_ forward, which is what ends the loop in Tokenize.
int TVLMCodeFormatter::ReadToken() {
  if (pos_ >= work_.size()) return tkEnd;
  const char c = work_[pos_];
  if (IsBlank(c)) return ReadBlanks();
  switch (c) {
    case '-':
      if (At(pos_ + 1) == '-') return ReadLineComment();
      break;
    case '/':
      if (At(pos_ + 1) == '*') return ReadBlockComment();
      break;
    case '"': return ReadQuoted('"', tkQuotedIdent);
    case '\'': return ReadQuoted('\'', tkString);
    case '!':
    case '<':
    case '>': return ReadOperator();
    default:
      if (IsWordChar(c)) return ReadWord();
  }
  return Store(pos_ + 1, PunctuationKind(c));
}

// The kind travels as a plain number in the list's pointer slot, and TokenKind casts it back; it
// must not be used as an address.
int TVLMCodeFormatter::Store(size_t end, int kind) {
  tokens_.AddObject(work_.substr(pos_, end - pos_), reinterpret_cast<void*>(static_cast<intptr_t>(kind)));
  pos_ = end;
  return kind;
}

int TVLMCodeFormatter::ReadBlanks() {
  size_t end = pos_;
  while (end < work_.size() && IsBlank(work_[end])) ++end;
  return Store(end, tkBlanks);
}

int TVLMCodeFormatter::ReadLineComment() {
  // The line break stays out of the token and is read next as blanks, so a body with its comments
  // left out keeps the break.
  const size_t end = work_.find_first_of("\r\n", pos_);
  return Store(end == std::string::npos ? work_.size() : end, tkLineComment);
}

// An unterminated comment runs to the end and gains its "*/".
int TVLMCodeFormatter::ReadBlockComment() {
  // The search starts behind the opening mark, so that mark's asterisk cannot also serve as the
  // start of the closing one.
  const size_t close = work_.find("*/", pos_ + 2);
  if (close != std::string::npos) return Store(close + 2, tkBlockComment);
  // Only work_ grows, not InputText, so the joined tokens are then two characters longer than the
  // input.
  work_ += "*/";
  return Store(work_.size(), tkBlockComment);
}

// Doubled quotes stay inside. An unterminated token ends at the end of the
// text, and a quoted identifier also at a line break, which is read next.
int TVLMCodeFormatter::ReadQuoted(char quote, int kind) {
  size_t end = pos_ + 1;
  while (end < work_.size()) {
    const char c = work_[end];
    if (c == quote) {
      // In 'it''s' the quote at offset 3 is followed by another, so both are passed; the one at
      // offset 6 ends the token, 7 characters long.
      if (At(end + 1) != quote) return Store(end + 1, kind);
      end += 2;
    } else if (kind == tkQuotedIdent && (c == '\r' || c == '\n')) {
      break;
    } else {
      ++end;
    }
  }
  return Store(end, kind);
}

int TVLMCodeFormatter::ReadWord() {
  size_t end = pos_;
  while (end < work_.size() && IsWordChar(work_[end])) ++end;
  return Store(end, tkWord);
}

int TVLMCodeFormatter::ReadOperator() {
  const char c = work_[pos_];
  const char next = At(pos_ + 1);
  switch (c) {
    case '!': return next == '=' ? Store(pos_ + 2, tkNotEqual) : Store(pos_ + 1, tkOther);
    case '<':
      if (next == '>') return Store(pos_ + 2, tkNotEqual);
      return next == '=' ? Store(pos_ + 2, tkLessEqual) : Store(pos_ + 1, tkLess);
    default: return next == '=' ? Store(pos_ + 2, tkGreaterEqual) : Store(pos_ + 1, tkGreater);
  }
}

std::string TVLMCodeFormatter::Token(int index) const {
  return index >= 0 && index < tokens_.Count() ? tokens_[index] : std::string();
}

TVLMTokenKind TVLMCodeFormatter::TokenKind(int index) const {
  return static_cast<TVLMTokenKind>(reinterpret_cast<intptr_t>(tokens_.Objects(index)));
}

void TVLMCodeFormatter::Clear() {
  InputText.clear();
  work_.clear();
  pos_ = 0;
  tokens_.Clear();
}

// -------------------------------------------------------------- token helpers

int TVLMCodeFormatter::FirstToken(const std::string& word) const {
  // Compares whole tokens, so a BEGIN inside a string, comment or quoted identifier does not
  // match: those tokens include their quotes or marks.
  for (int i = 0; i < tokens_.Count(); ++i)
    if (SameText(tokens_[i], word)) return i;
  return -1;
}

int TVLMCodeFormatter::LastToken(const std::string& word) const {
  for (int i = tokens_.Count() - 1; i >= 0; --i)
    if (SameText(tokens_[i], word)) return i;
  return -1;
}

std::string TVLMCodeFormatter::JoinTokens(int from, int to) const {
  std::string text;
  for (int i = from; i <= to; ++i) text += tokens_[i];
  return text;
}

std::string TVLMCodeFormatter::CutFrom(int index) {
  // An index equal to the count is allowed and gives an empty text, as when AS is the last token
  // left.
  if (index < 0 || index > tokens_.Count()) ListIndexError(index);
  const std::string text = JoinTokens(index, tokens_.Count() - 1);
  while (tokens_.Count() > index) tokens_.Delete(tokens_.Count() - 1);
  return text;
}

// --------------------------------------------------------------- body stubs

bool TVLMCodeFormatter::BodyIsPlaceholder(int begin, int end, const std::string& pattern) const {
  // Code between markers is a block comment to the tokenizer, so a finished stub comes down to its
  // placeholder here.
  std::string body;
  for (int i = begin + 1; i < end; ++i)
    if (!IsComment(TokenKind(i))) body += tokens_[i];
  TRegExpr placeholder(pattern);
  return placeholder.Exec(Trim(body));
}

// Code goes between markers; block comments stay outside them.
std::string TVLMCodeFormatter::CommentedTokens(int begin, int end) const {
  std::string output, pending;
  const auto flush = [&output, &pending] {
    // A run of nothing but blanks, as between two block comments, is copied without markers.
    output += Trim(pending).empty() ? pending : OpenMarker + pending + CloseMarker;
    pending.clear();
  };
  for (int i = begin + 1; i < end; ++i) {
    const int kind = TokenKind(i);
    if (kind == tkBlockComment) {
      flush();
      output += tokens_[i];
    } else {
      pending += HoldsCommentMarks(kind) ? BreakCommentMarks(tokens_[i]) : tokens_[i];
    }
  }
  flush();
  return output;
}

void TVLMCodeFormatter::CommentBody(bool isTrigger) {
  Tokenize();
  const int begin = FirstToken("BEGIN");
  const int end = LastToken("END");
  if (begin < 0 || end < 0) return;
  const bool selectable = FirstToken("RETURNS") >= 0;
  const char* placeholder = isTrigger ? TriggerPlaceholder : selectable ? SelectablePlaceholder : ProcedurePlaceholder;
  const char* pattern = isTrigger    ? TriggerPlaceholderBody
                        : selectable ? SelectablePlaceholderBody
                                     : ProcedurePlaceholderBody;
  // Going on with a finished stub would comment out its placeholder and add a second one.
  if (BodyIsPlaceholder(begin, end, pattern)) return;
  // The stub stops at the last END. For a procedure without RETURNS, a body of x = 1; becomes
  // BEGIN, the marked code, EXIT; and, on a new line, END.
  InputText = JoinTokens(0, begin) + CommentedTokens(begin, end) + placeholder + "\r\n" + tokens_[end];
}

void TVLMCodeFormatter::UnCommentBody(bool isTrigger) {
  // Pos answers 0 when nothing is found. Without a marker the text is only trimmed, so a body that
  // ends in its own EXIT; keeps it.
  if (Pos("/*$$VLM$$", UpperCase(InputText)) == 0) {
    InputText = Trim(InputText);
    return;
  }
  std::string text = InputText;
  // The padded form of each marker goes first; the trimmed form then catches markers whose outer
  // blanks were lost. The other way round, the added blanks would stay in the text.
  for (const std::string& marker : {OpenMarker, Trim(OpenMarker), CloseMarker, Trim(CloseMarker)})
    text = RemoveAll(text, marker);
  TRegExpr placeholder(isTrigger ? TriggerPlaceholderTail : ProcedurePlaceholderTail);
  if (placeholder.Exec(text)) {
    TRegExpr finalEnd(FinalEnd);
    const std::string match = placeholder.Match(0);
    const std::string tail = finalEnd.Exec(match) ? finalEnd.Match(0) : "\r\nEND";
    // MatchPos counts from 1. If the text is x = 1; and then EXIT; and END on lines of their own,
    // the match starts at 7, so 6 characters are kept and the line break with END is put back.
    text = text.substr(0, placeholder.MatchPos(0) - 1) + tail;
  }
  InputText = Trim(text);
}

// ------------------------------------------------------------ header split

void TVLMCodeFormatter::SplitHeader(std::string& inputParams, std::string& returnsPart, std::string& declarations,
                                    std::string& body) {
  Tokenize();
  // The parts are cut from the back, so each search sees only what is left and an AS in the body
  // cannot be taken for the header's. A missing BEGIN raises before any part is set.
  body = CutFrom(FirstToken("BEGIN"));
  const int as = FirstToken("AS");
  // Without this check as + 1 would be 0, and the whole header would be cut off as declarations.
  if (as < 0) ListIndexError(as);
  declarations = CutFrom(as + 1);
  CutFrom(as);
  returnsPart.clear();
  if (const int returns = FirstToken("RETURNS"); returns >= 0) {
    // The word itself is dropped by the second cut, so it is in neither returnsPart nor
    // inputParams.
    returnsPart = CutFrom(returns + 1);
    CutFrom(returns);
  }
  const int paren = tokens_.IndexOf("(");
  inputParams = paren >= 0 ? CutFrom(paren) : std::string();
}

// ------------------------------------------------------ process-wide routines

namespace {

// Created when the library loads, freed when it unloads.
TVLMCodeFormatter Formatter;

// Gives the formatter a text and clears it afterwards, also on failure.
class TFormatterRun {
 public:
  explicit TFormatterRun(const std::string& text) { Formatter.InputText = text; }
  ~TFormatterRun() { Formatter.Clear(); }
  TFormatterRun(const TFormatterRun&) = delete;
  TFormatterRun& operator=(const TFormatterRun&) = delete;
};

std::string CommentWith(const std::string& text, bool isTrigger) {
  TFormatterRun run(text);
  Formatter.CommentBody(isTrigger);
  // CommentBody can leave the text untouched, so the trimming is done here; UnCommentBody trims on
  // both of its paths.
  return Trim(Formatter.InputText);
}

std::string UnCommentWith(const std::string& text, bool isTrigger) {
  TFormatterRun run(text);
  Formatter.UnCommentBody(isTrigger);
  // The result is copied before the destructor of run clears InputText.
  return Formatter.InputText;
}

}  // namespace

std::string CommentProcedureBody(const std::string& text) { return CommentWith(text, false); }
std::string CommentTriggerBody(const std::string& text) { return CommentWith(text, true); }
std::string UnCommentProcedureBody(const std::string& text) { return UnCommentWith(text, false); }
std::string UnCommentTriggerBody(const std::string& text) { return UnCommentWith(text, true); }

void SplitProcedureText(const std::string& text, std::string& params, std::string& returns, std::string& declarations,
                        std::string& body) {
  TFormatterRun run(text);
  Formatter.SplitHeader(params, returns, declarations, body);
}

}  // namespace quaver
