// The recursive-descent base of the structure readers: a tokenizer over the
// script text held in memory, with line and column bookkeeping, reporting
// through hooks and a message list, and the dependency links bodies make.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DBComparer/comment_text.h"
#include "DBComparer/dbc_types.h"
#include "DBComparer/msg_manager.h"
#include "DBComparer/parser_words.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TObjs;
class TDbObj;
class TFldData;
class TStatement;

using TParserTextEvent = std::function<void(class TCustomParser* sender, const std::string& text)>;
using TParserProgressEvent = std::function<void(TCustomParser* sender, int value, int maxValue)>;
using TParserStatementEvent =
    std::function<void(TCustomParser* sender, const std::string& text, uint8_t statementKind,
                       const std::string& name, uint8_t objectKind, uint8_t action, const std::string& name2,
                       TStatement*& statement)>;

// A set of symbol codes.
using TSymbolSet = std::bitset<256>;
// Codes must lie between 0 and 255, the range of both the set and the uint8_t token codes.
TSymbolSet Symbols(std::initializer_list<int> codes);

// The scanner works one character ahead: ch_ is the current character, while pos_ and column_
// already stand on the next one. Derived readers change its behaviour through the virtual methods,
// and the object cannot be copied.
class TCustomParser {
 public:
  explicit TCustomParser(TObjs* objs);
  virtual ~TCustomParser();
  TCustomParser(const TCustomParser&) = delete;
  TCustomParser& operator=(const TCustomParser&) = delete;
  virtual const char* ClassName() const { return "TCustomParser"; }

  TDatabaseType DatabaseType() const { return databaseType_; }
  virtual void SetDatabaseType(TDatabaseType value) { databaseType_ = value; }
  bool ProgressEnabled = true;
  std::string ScriptName;
  // The values are bits that add up: 5 traces tokens and parenthesised texts but no comments.
  uint8_t TraceFlags = 0;  // 1 tokens, 2 comments, 4 parenthesised texts
  TParserTextEvent OnError, OnLogLine, OnDebug;
  TParserProgressEvent OnProgress;
  // The handler gets the statement pointer by reference, so what it assigns there reaches the code
  // that fired the event.
  TParserStatementEvent OnStatement;

  TMsgManager& Messages() { return messages_; }
  TObjs* Objs() const { return objs_; }
  void SetObjs(TObjs* objs) { objs_ = objs; }

  // Source and position.
  void SetSource(const std::string& text);
  size_t SourceSize() const { return source_.size(); }
  std::string ReadSource(size_t start, size_t count) const;
  void SetTerminator(const std::string& text) { terminator_ = text; }
  const std::string& Terminator() const { return terminator_; }
  int Line() const { return line_; }
  // column_ runs one ahead, as pos_ does, so one is taken off to give the column of ch_. It starts
  // at 1, which makes the result 0 before anything is read.
  int Column() const { return column_ - 1; }

  // Tokens.
  uint8_t Token() const { return token_; }
  // Refers to the lexer's own buffer, which later tokens overwrite; copy the text if it is needed
  // after NextToken.
  const std::string& TokenText() const { return tokenText_; }
  const std::string& TokenName() const { return tokenName_; }
  int64_t IntValue() const { return intValue_; }
  // The integer token's value after a sign: negated, it reaches the
  // smallest 64-bit value, one past what the scanner keeps.
  int64_t SignedIntValue(bool negative) const;
  double FloatValue() const { return floatValue_; }
  const std::string& StringValue() const { return stringValue_; }
  char QuoteChar() const { return quoteChar_; }
  size_t TokenStart() const { return tokenStart_; }
  char CurrentChar() const { return ch_; }

  virtual void NextToken();
  virtual void Expect(uint8_t code);
  void ExpectAndNext(uint8_t code);
  void NextAndExpect(uint8_t code);
  bool IsWord(const std::string& word) const;
  void ExpectWord(const std::string& word);
  virtual uint8_t LookupWord();
  virtual std::string SymbolName(uint8_t code) const { return words_.NameOf(code); }
  void ReadPrecisionScale(TFldData& field);
  virtual std::string ReadParenthesized();
  void SkipLine();

  // Reporting.
  virtual void LogLine(const std::string& text);
  void DoProgress();
  virtual void DoError(const std::string& text);
  void DoDebugMessage(const std::string& text);
  void DoStatementText(uint8_t kind, const std::string& name, uint8_t objKind, uint8_t action,
                       const std::string& name2, const std::string& text);
  void DoStatement(uint8_t kind, const std::string& name, uint8_t objKind, uint8_t action,
                   const std::string& name2 = "");
  virtual void Error(const std::string& text);
  void AddWarning(const std::string& text);
  virtual std::string PositionText() const;
  TStatement* CurrentStatement() const { return statement_; }

  // Whole scripts.
  virtual void ParseScript(const TStringList& lines, TObjs* objs);
  virtual void FinishParse() {}
  virtual std::string DefaultTerminator() const { return ";"; }
  std::string MakeComment(const std::string& text) const { return MakeCommentText(text); }

  // Dependencies.
  void AddDependency(TDbObj* obj, TDbObj* other, const std::string& fieldName = "");
  void LinkDepend(TDbObj* obj, const std::string& name, const TSymbolSet& kinds);
  // Passing the unique_ptr by value takes the object from the caller, who gives up ownership with
  // the call.
  void AddDbObject(std::unique_ptr<TDbObj> obj);

 protected:
  virtual void FillWordList();
  virtual void ParseStatements();
  virtual bool SkipSeparators();
  virtual void ScanToken();
  virtual void AfterToken() {}
  char NextChar();
  // pos_ counts from 1 and source_ from 0, hence the minus one. With the source AB and A current,
  // pos_ is 2 and source_[1] gives B; past the end the result is 0.
  char PeekChar() const { return pos_ <= source_.size() ? source_[pos_ - 1] : 0; }
  char PeekNextChar() const { return pos_ + 1 <= source_.size() ? source_[pos_] : 0; }
  // A zero ch_ alone proves nothing: it is also the value before the first read, and a zero byte
  // may stand inside the text. The position settles it.
  bool AtEnd() const { return ch_ == 0 && pos_ > source_.size(); }
  void SkipBlanks();
  void ReadIdentifier();
  void ReadNumber();
  void ReadQuoted();
  bool CheckTerminator();
  // Index of the current character (1-based).
  size_t CurrentIndex() const { return pos_ - 1; }
  // Only these four count; a form feed or a vertical tab is no blank.
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // Without the cast a byte above 127 could be negative where char is signed and index outside the
  // 256 entries.
  bool IsIdentChar(char c) const { return identChars_[static_cast<unsigned char>(c)]; }

  // The lexer's whole state, to read a stretch of text again.
  struct LexerState {
    int Line, Column;
    size_t Pos, TokenStart;
    char Ch;
    uint8_t Token;
    std::string TokenText, TokenName, StringValue;
    int64_t IntValue;
    double FloatValue;
  };
  // The state holds positions but not the text they point into, so it can be restored only while
  // source_ is the same.
  LexerState SaveLexer() const;
  void RestoreLexer(const LexerState& state);

  TResWordList words_;
  std::string terminator_ = ";";
  TDatabaseType databaseType_ = dbAbstract;
  std::string source_;
  char ch_ = 0;
  int totalLines_ = 0;
  int line_ = 1;
  int column_ = 1;
  size_t pos_ = 1;
  uint8_t token_ = 0;
  std::string tokenName_;
  size_t tokenStart_ = 0;
  size_t statementStart_ = 0;
  std::string tokenText_;
  int64_t intValue_ = 0;
  std::string stringValue_;
  char quoteChar_ = 0;
  double floatValue_ = 0;
  TObjs* objs_;
  TMsgManager messages_;
  std::bitset<256> identChars_;
  TStatement* statement_ = nullptr;
  // Starts false because FillWordList is virtual: a call from the base constructor would reach
  // only the base version, not a derived reader's words.
  bool wordsFilled_ = false;

 private:
  void ScanOperator();
  void TraceToken();
};

}  // namespace quaver
