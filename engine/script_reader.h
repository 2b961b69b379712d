// The script reader: reads a script in chunks of at most 256,000 characters,
// walks through them one character at a time with one character of
// look-ahead, cuts tokens and collects the text of the statement being read.
// Positions count from 1 over the whole script and are 64-bit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/strings.h"

namespace quaver {

class TStream64;

inline constexpr int64_t ScriptChunkSize = 256000;

// Where the chunks come from.
class TScriptSource {
 public:
  virtual ~TScriptSource() = default;
  // The next chunk of at most ScriptChunkSize characters; empty at the end.
  virtual std::string ReadChunk() = 0;
};

// A script held as text; a leading UTF-8 byte-order mark is skipped.
class TTextScriptSource : public TScriptSource {
 public:
  explicit TTextScriptSource(std::string text, int64_t chunkSize = ScriptChunkSize)
      : text_(std::move(text)), chunkSize_(chunkSize), chunkStart_(static_cast<int64_t>(Utf8BomSize(text_))) {}
  std::string ReadChunk() override;

 private:
  std::string text_;
  int64_t chunkSize_;
  int64_t chunkStart_;
};

// A script read sequentially from a stream (a file of any size).
class TStreamScriptSource : public TScriptSource {
 public:
  explicit TStreamScriptSource(TStream64& stream) : stream_(stream) {}
  std::string ReadChunk() override;

 private:
  TStream64& stream_;
  bool atEnd_ = false;
};

enum TScriptTokenType : uint8_t {
  ttNone = 0,         // no token read yet
  ttEnd = 1,
  ttString = 2,       // '...' or q'<c>...<c>' with its quotes
  ttQuotedName = 3,   // "..." with its quotes
  ttTerminator = 4,
  ttWord = 5,         // a word, or any other run of characters
  ttDirective = 10,   // {$ ... }
  ttLineComment = 11,
  ttBlockComment = 12,
  ttBlanks = 13,
  ttSingleChar = 14,  // ( ) ` / {
};

class TScriptReader {
 public:
  // Starts a run over the source: counters reset, the first chunk read.
  // False when the script is empty. eachChunk is called before every chunk
  // is read; what it raises ends the reading (a source without end).
  bool Start(std::unique_ptr<TScriptSource> source, std::function<void()> eachChunk = {});
  // Drops the source (the run has ended).
  void Finish() {
    source_.reset();
    eachChunk_ = {};
  }

  // Cuts the next token; blanks and comments are skipped (and added to the
  // accumulator while InStatement is set).
  void NextToken();
  // Empties the accumulator for the next statement; a long statement's room
  // is not kept.
  void ClearAccumulator();

  TScriptTokenType TokenType = ttEnd;
  std::string TokenText;
  int64_t TokenLength() const { return static_cast<int64_t>(TokenText.size()); }
  bool TokenIs(const char* word) const;

  // Position of the current character; the line counter grows at every CR.
  int64_t Position = 0;
  int Line = 1;
  bool AtEnd() const { return current_ == 0; }

  std::string Terminator = ";";
  std::string Accumulator;
  bool InStatement = false;
  bool KeepTerminator = false;
  int Depth = 0;    // BEGIN ... END nesting
  int AsCount = 0;  // AS words read
  bool HasParams = false;
  // What the end of the script cut short ("string", "comment", ...); none
  // while every mark was closed.
  const char* Unclosed = nullptr;
  // A string or quoted name held a NUL byte: its text is not what was
  // written. Cleared by whoever reports it.
  bool NulInQuotes = false;

 private:
  bool ReadChunk();
  void Advance();
  // Adds the token to the statement's text.
  void Accumulate();
  void Take() {
    TokenText += current_;
    Advance();
  }
  void TakeQuoted() {
    NulInQuotes = NulInQuotes || currentNul_;
    Take();
  }
  void Skip(bool keep) {
    if (keep) TokenText += current_;
    Advance();
  }
  struct TSource;
  TScriptTokenType CutToken();
  // At a quote: the literal or name it opens.
  void ReadQuoted();
  TScriptTokenType ReadQLiteral();
  TScriptTokenType ReadBlanks(bool keep);
  void PassBlanksInChunk();
  TScriptTokenType ReadLineComment(bool keep);
  TScriptTokenType ReadBlockComment(bool keep);
  TScriptTokenType ReadDirective();
  TScriptTokenType ReadWord();
  TScriptTokenType ReadOther();
  TScriptTokenType MatchTerminator();

  std::unique_ptr<TScriptSource> source_;
  std::function<void()> eachChunk_;
  std::string chunk_;
  int64_t index_ = -1;
  char current_ = 0;
  bool currentNul_ = false;
  char next_ = 0;
};

}  // namespace quaver
