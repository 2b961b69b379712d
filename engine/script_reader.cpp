#include "engine/script_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/sql_tokens.h"
#include "engine/stream64.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The room a token keeps from one to the next.
constexpr size_t kKeptTokenRoom = 64 << 10;

// Empties a text; a long one's room goes with it.
void ClearKeepingShortRoom(std::string& text) {
  if (text.capacity() > kKeptTokenRoom) std::string().swap(text);
  text.clear();
}

unsigned char Code(char c) { return static_cast<unsigned char>(c); }

bool IsBlank(char c) { return c != 0 && Code(c) <= 32; }

// Characters that end a run of other characters.
bool EndsOtherRun(char c) {
  return Code(c) <= 32 || IsScriptWordChar(c) || c == '"' || c == '\'' || c == '-' || c == '/' || c == ':' ||
         c == ';' || c == '{';
}

// A NUL byte inside a script reads as a blank: only the real end of the
// script ends it, and no statement text is cut short at a NUL.
char Blanked(char c) { return c == 0 ? ' ' : c; }

// Eight NULs or eight spaces: the long runs of a sparse file or of padding,
// passed a word at a time.
bool IsEightBlanks(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word == 0 || word == 0x2020202020202020u;
}

}  // namespace

std::string TTextScriptSource::ReadChunk() {
  if (chunkStart_ >= static_cast<int64_t>(text_.size())) return {};
  std::string chunk = text_.substr(static_cast<size_t>(chunkStart_), static_cast<size_t>(chunkSize_));
  chunkStart_ += static_cast<int64_t>(chunk.size());
  return chunk;
}

std::string TStreamScriptSource::ReadChunk() {
  if (atEnd_) return {};
  // The last chunk of a file is no bigger than what is left of it: nested
  // INPUT runs hold a chunk each, and most files are a chunk long.
  const int64_t left = stream_.Size() - stream_.Position();
  atEnd_ = left > 0 && left <= ScriptChunkSize;
  std::string chunk(static_cast<size_t>(atEnd_ ? left : ScriptChunkSize), '\0');
  int32_t count = stream_.Read(chunk.data(), static_cast<int32_t>(chunk.size()));
  chunk.resize(static_cast<size_t>(std::max(count, 0)));
  return chunk;
}

bool TScriptReader::Start(std::unique_ptr<TScriptSource> source, std::function<void()> eachChunk) {
  source_ = std::move(source);
  eachChunk_ = std::move(eachChunk);
  Position = 0;
  Line = 1;
  Depth = 0;
  AsCount = 0;
  InStatement = false;
  KeepTerminator = false;
  HasParams = false;
  Unclosed = nullptr;
  NulInQuotes = false;
  TokenType = ttEnd;
  TokenText.clear();
  ClearAccumulator();
  chunk_.clear();
  if (!ReadChunk()) {
    current_ = next_ = 0;
    return false;
  }
  // Priming: the first advance lands on the first character.
  index_ = -1;
  Advance();
  return true;
}

bool TScriptReader::ReadChunk() {
  if (source_ && eachChunk_) eachChunk_();
  chunk_ = source_ ? source_->ReadChunk() : std::string();
  return !chunk_.empty();
}

void TScriptReader::Advance() {
  ++index_;
  if (index_ >= static_cast<int64_t>(chunk_.size())) {
    if (!ReadChunk()) {
      current_ = next_ = 0;
      return;
    }
    index_ = 0;
  }
  currentNul_ = chunk_[static_cast<size_t>(index_)] == 0;
  current_ = Blanked(chunk_[static_cast<size_t>(index_)]);
  if (index_ == static_cast<int64_t>(chunk_.size()) - 1) {
    // The look-ahead comes from the next chunk, read at once.
    if (ReadChunk()) {
      next_ = Blanked(chunk_[0]);
      index_ = -1;
    } else {
      next_ = 0;
    }
  } else {
    next_ = Blanked(chunk_[static_cast<size_t>(index_ + 1)]);
  }
  ++Position;
  if (current_ == '\r') ++Line;
}

bool TScriptReader::TokenIs(const char* word) const { return SameText(TokenText, word); }

void TScriptReader::NextToken() {
  for (;;) {
    // A long literal's room is not kept for the short tokens after it.
    ClearKeepingShortRoom(TokenText);
    TokenType = CutToken();
    switch (TokenType) {
      case ttLineComment:
      case ttBlockComment:
      case ttBlanks:
        if (InStatement) Accumulate();
        continue;
      case ttTerminator:
        if (KeepTerminator) Accumulate();
        return;
      default:
        Accumulate();
        return;
    }
  }
}

void TScriptReader::ClearAccumulator() { ClearKeepingShortRoom(Accumulator); }

void TScriptReader::Accumulate() {
  // A long token gets room for what may follow it, not twice its size.
  const size_t size = Accumulator.size() + TokenText.size();
  if (TokenText.size() > kKeptTokenRoom && size > Accumulator.capacity()) Accumulator.reserve(size + kKeptTokenRoom);
  Accumulator += TokenText;
}

// The reader's chunks as a source of the statement text's token rules;
// what a comment's rule passes is kept while keep is set.
struct TScriptReader::TSource {
  TScriptReader& Reader;
  bool Keep = true;

  char Current() const { return Reader.current_; }
  char Next() const { return Reader.next_; }
  bool AtEnd() const { return Reader.current_ == 0; }
  void Take() { Reader.Take(); }
  void TakeQuoted() { Reader.TakeQuoted(); }
  void Pass() { Reader.Skip(Keep); }
};

TScriptTokenType TScriptReader::CutToken() {
  switch (SqlTokenAt(current_, next_)) {
    case TSqlToken::End: return ttEnd;
    case TSqlToken::Blanks: return ReadBlanks(InStatement);
    case TSqlToken::LineComment: return ReadLineComment(InStatement);
    case TSqlToken::BlockComment: return ReadBlockComment(InStatement);
    case TSqlToken::String: ReadQuoted(); return ttString;
    case TSqlToken::QLiteral: return ReadQLiteral();
    case TSqlToken::QuotedName: ReadQuoted(); return ttQuotedName;
    case TSqlToken::Word: return ReadWord();
    case TSqlToken::Sign: break;
  }
  switch (current_) {
    case '(':
    case ')':
    case '`':
    case '/':
      Take();
      return ttSingleChar;
    case '-':
      Take();
      return ttWord;
    case '{':
      if (next_ == '$') return ReadDirective();
      Take();
      return ttSingleChar;
    case ':':
      HasParams = true;
      Take();
      return ttWord;
    case ';':
      Take();
      return Terminator == ";" ? ttTerminator : ttWord;
    default:
      break;
  }
  if (!Terminator.empty() && current_ == Terminator[0]) return MatchTerminator();
  return ReadOther();
}

void TScriptReader::ReadQuoted() {
  const char quote = current_;
  TSource source{*this};
  if (!ReadSqlQuoted(source)) Unclosed = quote == '\'' ? "string" : "quoted name";
}

TScriptTokenType TScriptReader::ReadQLiteral() {
  TSource source{*this};
  if (!ReadSqlQLiteral(source)) Unclosed = "string";
  return ttString;
}

// Blanks and comments between statements are dropped, so their text is kept
// only inside a statement: a long run of them costs no memory.
TScriptTokenType TScriptReader::ReadBlanks(bool keep) {
  while (IsBlank(current_)) {
    if (!keep) PassBlanksInChunk();
    Skip(keep);
  }
  return ttBlanks;
}

// Moves over the blanks that follow inside the chunk at once, stopping short
// of its last character so that Advance still handles the chunk's end.
void TScriptReader::PassBlanksInChunk() {
  if (index_ < 0 || index_ + 2 >= static_cast<int64_t>(chunk_.size())) return;
  const char* const start = chunk_.data() + index_;
  const char* const last = chunk_.data() + chunk_.size() - 2;
  const char* p = start;
  int lines = 0;
  while (p != last) {
    if (last - p > 8 && IsEightBlanks(p + 1)) {
      p += 8;
      continue;
    }
    if (Code(p[1]) > 32) break;
    ++p;
    lines += *p == '\r';
  }
  Position += p - start;
  Line += lines;
  index_ += p - start;
  currentNul_ = false;
  current_ = Blanked(p[0]);
  next_ = Blanked(p[1]);
}

TScriptTokenType TScriptReader::ReadLineComment(bool keep) {
  TSource source{*this, keep};
  ReadSqlLineComment(source);
  return ttLineComment;
}

// A comment the end of the script cuts short is closed in the text kept.
TScriptTokenType TScriptReader::ReadBlockComment(bool keep) {
  TSource source{*this, keep};
  if (!ReadSqlBlockComment(source)) {
    Unclosed = "comment";
    if (keep) TokenText += "*/";
  }
  return ttBlockComment;
}

TScriptTokenType TScriptReader::ReadDirective() {
  Take();
  while (current_ != 0 && current_ != '}') {
    if (current_ == '"' || current_ == '\'')
      ReadQuoted();
    else
      Take();
  }
  if (current_ != 0)
    Advance();
  else
    Unclosed = "directive";
  TokenText += '}';
  return ttDirective;
}

TScriptTokenType TScriptReader::ReadWord() {
  TSource source{*this};
  ReadSqlWord(source);
  if (SameText(TokenText, "BEGIN"))
    ++Depth;
  else if (SameText(TokenText, "END"))
    --Depth;
  else if (SameText(TokenText, "AS"))
    ++AsCount;
  return ttWord;
}

TScriptTokenType TScriptReader::ReadOther() {
  Take();
  while (current_ != 0 && !EndsOtherRun(current_)) Take();
  return ttWord;
}

TScriptTokenType TScriptReader::MatchTerminator() {
  size_t matched = 0;
  while (matched < Terminator.size() && current_ != 0 && current_ == Terminator[matched]) {
    Take();
    ++matched;
  }
  return TokenText == Terminator ? ttTerminator : ttWord;
}

}  // namespace quaver
