/*
 * Turns the text of a SQL script into tokens and gives the grammar code helpers to check them,
 * report errors and hand over statements and objects. ParseScript loads the text through SetSource
 * and runs ParseStatements, which here only walks the tokens to the end. NextToken skips blanks
 * and lets ScanToken choose a reader by the first character. All readers share one cursor: ch_ is
 * the current character and pos_, counted from 1, is already one past it. Errors are collected in
 * messages_ and do not by themselves stop the parse.
 */
#include "DBComparer/custom_parser.h"

#include <algorithm>
#include <cstdlib>

#include "DBComparer/extract.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {

TSymbolSet Symbols(std::initializer_list<int> codes) {
  TSymbolSet set;
  for (int code : codes) set.set(static_cast<size_t>(code));
  return set;
}

TCustomParser::TCustomParser(TObjs* objs) : objs_(objs) {
  for (int c = '0'; c <= '9'; ++c) identChars_.set(c);
  for (int c = 'A'; c <= 'Z'; ++c) identChars_.set(c);
  for (int c = 'a'; c <= 'z'; ++c) identChars_.set(c);
  identChars_.set('$');
  identChars_.set('_');
  // A call from a constructor cannot reach a descendant's override, so a descendant has to add its
  // own words in its own constructor.
  TCustomParser::FillWordList();
}

TCustomParser::~TCustomParser() = default;

void TCustomParser::FillWordList() {
  for (const TResWordSymb& entry : BaseWordTable()) words_.Add(entry.Word, entry.Symb);
}

void TCustomParser::SetSource(const std::string& text) {
  source_ = text;
  pos_ = 1;
  line_ = 1;
  column_ = 1;
  // Loads the first character, which sets up the rule the readers rely on: ch_ stands at position
  // pos_ - 1, or index pos_ - 2 in source_.
  NextChar();
}

std::string TCustomParser::ReadSource(size_t start, size_t count) const {
  // start counts from 1 like pos_. A start outside the text gives an empty string, and a count
  // that runs past the end is cut by substr.
  if (start < 1 || start > source_.size()) return "";
  return source_.substr(start - 1, count);
}

char TCustomParser::NextChar() {
  if (pos_ > source_.size()) {
    // Past the end once, so that the last token ends where the text does.
    if (pos_ == source_.size() + 1) ++pos_;
    ch_ = 0;
    return ch_;
  }
  ch_ = source_[pos_ - 1];
  // The line number rises when the line feed becomes current, not after it. column_ then runs one
  // ahead like pos_: the first character of any line leaves it at 2.
  if (ch_ == '\n') {
    ++line_;
    column_ = 0;
    DoProgress();
  } else if (ch_ == 26) {
    ch_ = ' ';  // Ctrl-Z
  }
  ++pos_;
  ++column_;
  return ch_;
}

TCustomParser::LexerState TCustomParser::SaveLexer() const {
  // The braces fill LexerState by position, so this order must match the order of its fields. The
  // text itself is not kept: a saved state is good only while source_ is unchanged.
  return {line_, column_, pos_, tokenStart_, ch_, token_, tokenText_, tokenName_, stringValue_, intValue_,
          floatValue_};
}

void TCustomParser::RestoreLexer(const LexerState& s) {
  line_ = s.Line;
  column_ = s.Column;
  pos_ = s.Pos;
  tokenStart_ = s.TokenStart;
  ch_ = s.Ch;
  token_ = s.Token;
  tokenText_ = s.TokenText;
  tokenName_ = s.TokenName;
  stringValue_ = s.StringValue;
  intValue_ = s.IntValue;
  floatValue_ = s.FloatValue;
}

void TCustomParser::NextToken() {
  for (;;) {
    // tkEOF is the value left when no reader sets a token; the test after the scan uses it to tell
    // a rejected character from the real end.
    token_ = tkEOF;
    tokenStart_ = pos_ - 1;
    if (AtEnd()) {
      tokenStart_ = pos_;
      break;
    }
    while (SkipSeparators()) {}
    if (AtEnd()) {
      tokenStart_ = pos_;
      break;
    }
    SkipBlanks();
    const size_t before = pos_;
    ScanToken();
    AfterToken();
    // A scan that consumed nothing would repeat forever at the same place, so it is reported and
    // one character is skipped by force.
    if (pos_ == before && !AtEnd()) {
      DoError(std::string("Parser ") + ClassName() + " deadlock.");
      NextChar();
      continue;
    }
    // An invalid character was reported and skipped: scan on.
    if (token_ == tkEOF && !AtEnd()) continue;
    break;
  }
  if (TraceFlags & 1) TraceToken();
  tokenName_ = SymbolName(token_);
}

void TCustomParser::TraceToken() {
  std::string text = "(" + IntToStr(line_) + "," + IntToStr(Column()) + ") " + SymbolName(token_) + ": " +
                     IntToStr(token_);
  if (token_ == tkIdent) text += " =" + tokenText_;
  if (token_ == tkInteger) text += " =" + IntToStr(intValue_);
  if (token_ == tkString) text += " =" + std::string(1, quoteChar_) + stringValue_ + quoteChar_;
  DoDebugMessage(text);
}

bool TCustomParser::SkipSeparators() {
  if (!IsBlank(ch_)) return false;
  while (IsBlank(ch_)) NextChar();
  return true;
}

void TCustomParser::SkipBlanks() {
  // Operators and quoted strings do not set tokenText_, so without this they would carry the text
  // of an earlier token.
  tokenText_.clear();
  while (IsBlank(ch_)) NextChar();
}

bool TCustomParser::CheckTerminator() {
  if (terminator_.empty() || ch_ != terminator_[0]) return false;
  // pos_ - 2 is the index of ch_, so the comparison starts at the current character. Only a full
  // match consumes anything; a terminator of several characters is taken whole.
  if (source_.compare(pos_ - 2, terminator_.size(), terminator_) != 0) return false;
  for (size_t i = 0; i < terminator_.size(); ++i) NextChar();
  token_ = tkTerminator;
  return true;
}

void TCustomParser::ReadIdentifier() {
  // start is the position of the first character. For "AB" followed by a blank, start is 1 and
  // pos_ ends at 4, so the length is 4 - 1 - 1 = 2. At the end of the text this holds only because
  // NextChar moves pos_ once past the end.
  const size_t start = pos_ - 1;
  while (IsIdentChar(ch_) && !AtEnd()) NextChar();
  tokenText_ = source_.substr(start - 1, pos_ - 1 - start);
}

uint8_t TCustomParser::LookupWord() { return words_.Find(UpperCase(tokenText_)); }

void TCustomParser::ScanToken() {
  tokenStart_ = pos_ - 1;
  const char c = ch_;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    ReadIdentifier();
    token_ = LookupWord();
    // Only plain identifiers are upper-cased; a reserved word keeps the spelling it has in the
    // text.
    if (token_ == tkIdent) tokenText_ = AnsiUpperCase(tokenText_);
  } else if (c >= '0' && c <= '9') {
    ReadNumber();
  } else if (c == '.') {
    // A dot opens a number only when a digit follows: ".5" is one number, while the dot in "A.B"
    // is tkDot.
    const char next = PeekChar();
    if (next >= '0' && next <= '9') {
      ReadNumber();
    } else {
      token_ = tkDot;
      NextChar();
    }
  } else if (c == '"' || c == '\'' || c == '`') {
    token_ = tkString;
    ReadQuoted();
  } else {
    ScanOperator();
  }
}

void TCustomParser::ScanOperator() {
  // One entry for each possible byte; 0 means that the character is no operator by itself.
  static const std::array<uint8_t, 256> single = [] {
    std::array<uint8_t, 256> codes{};
    const std::pair<char, uint8_t> table[] = {
        {'(', tkOpen}, {')', tkClose}, {',', tkComma}, {'-', tkMinus}, {'+', tkPlus}, {'*', tkStar},
        {'/', tkSlash}, {';', tkSemicolon}, {':', tkColon}, {'@', tkAt}, {'[', tkOpenBracket},
        {']', tkCloseBracket}, {'\\', tkBackslash}, {'%', tkPercent}, {'&', tkAmpersand}};
    for (const auto& [ch, code] : table) codes[static_cast<unsigned char>(ch)] = code;
    return codes;
  }();
  const char c = ch_;
  const bool spaced = databaseType_ == dbMSSQL || databaseType_ == dbSybaseASE;
  // Moves onto the second character only if it is the wanted one. With spaced set, blanks in
  // between are consumed even when it is not, which does no harm to the next try: for "< >" the
  // test for '=' eats the blank and the test for '>' then matches, giving tkNotEqual.
  auto second = [&](char wanted) {
    if (spaced)
      while (PeekChar() == ' ' || PeekChar() == '\t') NextChar();
    if (PeekChar() != wanted) return false;
    NextChar();
    return true;
  };
  if (c == '<') {
    token_ = second('=') ? tkLessEqual : second('>') ? tkNotEqual : tkLess;
  } else if (c == '>') {
    token_ = second('=') ? tkGreaterEqual : tkGreater;
  } else if (c == '=') {
    token_ = second('=') ? tkDoubleEqual : tkEqual;
  } else if (c == '!' && second('=')) {
    token_ = tkNotEqual;
  } else if (single[static_cast<unsigned char>(c)]) {
    token_ = single[static_cast<unsigned char>(c)];
  } else {
    // token_ is still tkEOF here, and the NextChar below steps over the character, so NextToken
    // scans on.
    Error(std::string("Invalid char in source text: \"") + c + "\".");
  }
  NextChar();
}

void TCustomParser::ReadNumber() {
  std::string text;
  bool dot = true, exponent = true, signs = false;
  auto allowed = [&](char next) {
    const char up = (next >= 'a' && next <= 'z') ? static_cast<char>(next - 32) : next;
    if (up >= '0' && up <= '9') return true;
    return (up == '.' && dot) || (up == 'E' && exponent) || ((up == '+' || up == '-') && signs);
  };
  while (allowed(PeekChar())) {
    text += ch_;
    const char next = PeekChar();
    if (next == '.') dot = false;
    if (next == 'E' || next == 'e') {
      signs = true;
      dot = exponent = false;
    } else if (next == '+' || next == '-') {
      signs = false;
    }
    NextChar();
  }
  text += ch_;
  NextChar();
  tokenText_ = text;
  if (text.find('.') != std::string::npos) {
    token_ = tkFloat;
    floatValue_ = 0;
    TryStrToFloat(text, floatValue_, DefaultFormatSettings());
    return;
  }
  token_ = tkInteger;
  // 64 bits; digits beyond its range leave the value at its limit.
  uint64_t value = 0;
  for (char d : text) {
    if (d < '0' || d > '9') break;
    // Tested before the multiplication, so value never overflows. With 922337203685477580 read so
    // far, a next digit 7 still fits and gives exactly INT64_MAX, while an 8 exceeds the bound of
    // 922337203685477579 and sets the limit.
    if (value > (static_cast<uint64_t>(INT64_MAX) - static_cast<uint64_t>(d - '0')) / 10) {
      value = INT64_MAX;
      break;
    }
    value = value * 10 + static_cast<uint64_t>(d - '0');
  }
  intValue_ = static_cast<int64_t>(value);
}

// The lowest 64-bit number has no positive counterpart: for -9223372036854775808 ReadNumber has
// already stopped at INT64_MAX. The digits in tokenText_ then decide, so this must be called while
// the number is still the current token.
int64_t TCustomParser::SignedIntValue(bool negative) const {
  if (!negative) return intValue_;
  if (intValue_ != INT64_MAX) return -intValue_;
  const size_t first = tokenText_.find_first_not_of('0');
  const std::string digits = first == std::string::npos ? "" : tokenText_.substr(first);
  // With leading zeros gone, a longer text is a larger number, and two texts of 19 digits compare
  // as their numbers do. 9223372036854775807 itself is not past the limit and is simply negated.
  const bool pastMax = digits.find_first_not_of("0123456789") == std::string::npos &&
                       (digits.size() > 19 || (digits.size() == 19 && digits > "9223372036854775807"));
  return pastMax ? INT64_MIN : -intValue_;
}

void TCustomParser::ReadQuoted() {
  quoteChar_ = ch_;
  stringValue_.clear();
  NextChar();
  while (!AtEnd()) {
    if (ch_ == quoteChar_) {
      // A doubled quote stands for one: the first is skipped here and the second is added below,
      // so 'it''s' gives it's. A single one ends the string.
      if (PeekChar() != quoteChar_) break;
      NextChar();
    } else if (databaseType_ == dbMySQL && ch_ == '\\' && PeekChar() != 0) {
      NextChar();
      // The letter's place in from picks the character from to, so \n gives a line feed. A letter
      // not listed stands for itself, which also lets \' put a quote into the string without
      // ending it.
      static const std::string from = "rntbz0", to = std::string("\r\n\t\b\x1a", 5) + std::string(1, '\0');
      const size_t at = from.find(ch_);
      stringValue_ += at == std::string::npos ? ch_ : to[at];
      NextChar();
      continue;
    }
    stringValue_ += ch_;
    NextChar();
  }
  NextChar();
}

// Reports a mismatch but neither moves on nor throws, so the caller continues with the unexpected
// token still current.
void TCustomParser::Expect(uint8_t code) {
  if (token_ == code) return;
  std::string text = "Missing: " + (code == tkTerminator ? std::string("<TERM>") : SymbolName(code)) + " (" +
                     tokenName_;
  if (token_ == tkIdent) text += ": " + tokenText_;
  Error(text + ")");
}

void TCustomParser::ExpectAndNext(uint8_t code) {
  // The token is consumed even when it was the wrong one.
  Expect(code);
  NextToken();
}

void TCustomParser::NextAndExpect(uint8_t code) {
  NextToken();
  Expect(code);
}

bool TCustomParser::IsWord(const std::string& word) const {
  // Reserved words have their own token codes and so never match here, whatever their text.
  return token_ == tkIdent && UpperCase(tokenText_) == UpperCase(word);
}

void TCustomParser::ExpectWord(const std::string& word) {
  if (!IsWord(word)) Error("Must be: " + UpperCase(word));
}

void TCustomParser::ReadPrecisionScale(TFldData& field) {
  // Called with the type's word as the current token. "(10,2)" gives precision 10 and scale 2,
  // "(10)" gives 10 and 0; with no parenthesis 9 and 0 stay, and the token after the word is left
  // for the caller.
  NextToken();
  field.Precision = 9;
  field.Scale = 0;
  if (token_ != tkOpen) return;
  NextAndExpect(tkInteger);
  field.Precision = static_cast<int32_t>(intValue_);
  NextToken();
  if (token_ == tkComma) {
    NextAndExpect(tkInteger);
    field.Scale = static_cast<int32_t>(intValue_);
    NextToken();
  }
  ExpectAndNext(tkClose);
}

// Reads raw characters from the cursor, not tokens, and leaves token_ as it was, so the caller has
// to call NextToken to go on. If the first character after the blanks is not an opening
// parenthesis, that one character is the whole result.
std::string TCustomParser::ReadParenthesized() {
  while (IsBlank(ch_)) NextChar();
  std::string text;
  if (AtEnd()) return text;
  if (ch_ != '(') {
    text += ch_;
    NextChar();
  } else {
    int depth = 0;
    while (!AtEnd()) {
      text += ch_;
      if (ch_ == '(') ++depth;
      // Only the parenthesis that brings depth back to 0 ends the text: "(a(b))" counts 1, 2, 1,
      // 0. It is already in text, and the NextChar after the loop steps over it.
      if (ch_ == ')' && --depth == 0) break;
      NextChar();
    }
    NextChar();
  }
  if (TraceFlags & 4) LogLine("Expression: " + text);
  return text;
}

void TCustomParser::SkipLine() {
  while (!AtEnd() && !(ch_ == '\r' && PeekChar() == '\n')) NextChar();
}

void TCustomParser::LogLine(const std::string& text) {
  // The parser's own handler comes first, then the extractor of the structure being filled; with
  // neither, the line is dropped.
  if (OnLogLine)
    OnLogLine(this, text);
  else if (objs_ && objs_->Structure && objs_->Structure->Extractor)
    objs_->Structure->Extractor->DoLogNextLine(text);
}

void TCustomParser::DoProgress() {
  if (!ProgressEnabled) return;
  if (OnProgress)
    OnProgress(this, line_, totalLines_);
  else if (objs_ && objs_->Structure && objs_->Structure->Extractor)
    objs_->Structure->Extractor->DoProgressUpdate(line_, totalLines_);
}

void TCustomParser::DoError(const std::string& text) {
  if (OnError)
    OnError(this, text);
  else
    DbcShowMessage("Error: " + text);
}

void TCustomParser::DoDebugMessage(const std::string& text) {
  if (OnDebug) OnDebug(this, text);
}

void TCustomParser::DoStatementText(uint8_t kind, const std::string& name, uint8_t objKind, uint8_t action,
                                    const std::string& name2, const std::string& text) {
  if (OnStatement) OnStatement(this, text, kind, name, objKind, action, name2, statement_);
}

void TCustomParser::DoStatement(uint8_t kind, const std::string& name, uint8_t objKind, uint8_t action,
                                const std::string& name2) {
  statement_ = nullptr;
  if (!OnStatement) return;
  // The text ends just before the current token, so a terminator is not part of it. Taking the
  // larger position keeps the unsigned subtraction below from wrapping; the text is then empty.
  const size_t end = tokenStart_ > statementStart_ ? tokenStart_ : statementStart_;
  DoStatementText(kind, name, objKind, action, name2, Trim(ReadSource(statementStart_, end - statementStart_)));
}

void TCustomParser::Error(const std::string& text) {
  // Only the first error reaches the handler or message box; later ones are just collected. The
  // check has to come before the message is added, or the list would already hold this error.
  if (!messages_.HasErrors()) DoError(text + PositionText());
  messages_.AddSourceMessage(text, ScriptName, Column(), line_, 2);
}

void TCustomParser::AddWarning(const std::string& text) {
  messages_.AddSourceMessage(text, ScriptName, Column(), line_, 1);
}

std::string TCustomParser::PositionText() const {
  return std::string(CRLF) + "Script: " + ScriptName + " Line:" + IntToStr(line_) + " Pos:" + IntToStr(column_) +
         CRLF;
}

void TCustomParser::ParseScript(const TStringList& lines, TObjs* objs) {
  objs_ = objs;
  SetSource(lines.Text());
  totalLines_ = static_cast<int>(std::count(source_.begin(), source_.end(), '\n'));
  DoProgress();
  LogLine("Parse Script: " + ScriptName);
  try {
    ParseStatements();
  } catch (const std::exception& e) {  // a failure of this system, never of the text: reported all the same
    Error(e.what());
  }
  // The text is released after the parse, so ReadSource returns empty strings from here on.
  source_.clear();
  source_.shrink_to_fit();
}

void TCustomParser::ParseStatements() {
  NextToken();
  while (token_ != tkEOF) NextToken();
}

void TCustomParser::AddDbObject(std::unique_ptr<TDbObj> obj) {
  // The container takes ownership. Without one the object is destroyed on return, so a caller must
  // not keep using a raw pointer to it.
  if (objs_) objs_->AddObject(std::move(obj));
}

void TCustomParser::AddDependency(TDbObj* obj, TDbObj* other, const std::string& fieldName) {
  if (!obj || !other || !objs_) return;
  objs_->AddDepend(obj, other, fieldName, Column(), line_);
  auto* view = dynamic_cast<TViwData*>(obj);
  auto* table = dynamic_cast<TTblData*>(other);
  if (!view || !table || fieldName.empty()) return;
  // A view that uses a named column of a table is also linked to the domains of that table's
  // columns. fieldName only opens this step; it does not narrow it to the one column.
  for (const auto& column : table->Columns)
    if (!column->DomainName.empty())
      if (TDbObj* domain = objs_->FindDomain(column->DomainName)) objs_->AddDepend(view, domain, "", Column(), line_);
}

namespace {

// The InterBase object-type code of each model kind.
int IBTypeOfKind(int32_t kind) {
  switch (kind) {
    case kcTable: return 0;
    case kcView: return 1;
    case kcTrigger: return 2;
    case kcProcedure: return 5;
    case kcException: return 7;
    case kcIndex: return 10;
    case kcGenerator: return 14;
    case kcFunction: return 15;
    default: return -1;
  }
}

}  // namespace

// kindSet may hold InterBase type codes, model kind codes or both. The first kind in the order
// below that has an object of this name wins, and a name that is not found leaves no link.
void TCustomParser::LinkDepend(TDbObj* obj, const std::string& name, const TSymbolSet& kindSet) {
  if (!objs_ || !obj) return;
  // The server's own names are upper case: a quoted "rdb$x" is the user's.
  if (databaseType_ == dbInterBase && name.starts_with("RDB$")) return;
  TSymbolSet kinds = kindSet;
  // An object must not be linked to itself, so its own kind is taken out under both numberings. A
  // trigger that shares its name with a table still finds the table.
  if (obj->Name == name) {
    if (obj->KindCode >= 0 && obj->KindCode < 256) kinds.reset(static_cast<size_t>(obj->KindCode));
    const int ib = IBTypeOfKind(obj->KindCode);
    if (ib >= 0) kinds.reset(static_cast<size_t>(ib));
  }
  auto has = [&](int a, int b = -1) { return kinds.test(a) || (b >= 0 && kinds.test(b)); };
  TDbObj* found = nullptr;
  if (has(0, kcTable)) found = objs_->FindTable(name);
  if (!found && has(1, kcView)) found = objs_->FindView(name);
  if (!found && has(5)) found = objs_->FindProcedure(name);
  if (!found && has(2)) found = objs_->FindTrigger(name);
  if (!found && has(14, kcGenerator)) found = objs_->FindGenerator(name);
  if (!found && has(10, kcIndex)) found = objs_->FindIndex(name);
  if (!found && has(7)) found = objs_->FindException(name);
  if (!found && has(kcDomain)) found = objs_->FindDomain(name);
  if (!found && has(15, kcFunction)) found = objs_->FindFunction(name);
  if (found) AddDependency(obj, found);
}

}  // namespace quaver
