/*
 * Reads an InterBase or Firebird script into a container of database objects. ParseScript settles
 * the options and converts the text to UTF-8; ParseStatements then walks the statements, and
 * ParseStatement picks a reader by the first token. Which words are keywords depends on the server
 * version, and how double quotes are read depends on the dialect, so both options steer the
 * scanner while statements may still change them. A statement with an error is rewound, noted as
 * unread and skipped. FinishParse settles what can be known only after the last statement, such as
 * grantee kinds and the columns of referenced keys.
 */
#include "DBComparer/ib_parser.h"

#include <algorithm>
#include <array>
#include <vector>

#include "DBComparer/ib_keywords.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/statements.h"
#include "DBComparer/stored_text.h"
#include "platform/fib/character_sets.h"
#include "platform/rtl/strings.h"

namespace quaver {

// The reserved words of each version as a set of codes, worked out once, because LookupWord asks
// for each keyword it scans and IsIBKeyword searches the whole table.
const TSymbolSet& IBReservedCodes(TIBSQLServerVersionType version) {
  static const std::array<TSymbolSet, st_FireBird_3x + 1> sets = [] {
    std::array<TSymbolSet, st_FireBird_3x + 1> all;
    for (int v = 0; v <= st_FireBird_3x; ++v) {
      // Set by hand: IsIBKeyword upper-cases the table entry "_<charset>", does not find the
      // result among its keys and answers 1, so the loop below would leave the introducer out.
      all[v].set(kwIntroducer);
      for (const TIBKeyword& k : IBKeywordTable())
        if (IsIBKeyword(k.Word, static_cast<TIBSQLServerVersionType>(v)) != 1) all[v].set(k.Code);
    }
    return all;
  }();
  return sets[version <= st_FireBird_3x ? version : st_FireBird_3x];
}

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Codes of the table words Firebird 3 lets name things.
const TSymbolSet& FB3NameCodes() {
  // The table's codes less the refused ones: KEY may name an object, SELECT may not. The
  // introducer is left out because it begins a character set prefix, not a name.
  static const TSymbolSet codes = [] {
    TSymbolSet set;
    for (const TIBKeyword& k : IBKeywordTable())
      if (k.Code != kwIntroducer && !FB3ReservedTableWords().count(k.Word)) set.set(k.Code);
    // Synonyms share a code: a code is free only when every word of it is.
    for (const TIBKeyword& k : IBKeywordTable())
      if (FB3ReservedTableWords().count(k.Word)) set.reset(k.Code);
    return set;
  }();
  return codes;
}

}  // namespace

// The engine's client states the database's options only in the comment
// /* CREATE DATABASE '...' PAGE_SIZE n DEFAULT CHARACTER SET x */.
std::string CommentedDatabaseOption(const std::string& text, const std::string& option) {
  const size_t open = text.find("/* CREATE DATABASE ");
  if (open == std::string::npos) return "";
  const size_t close = text.find("*/", open);
  // A comment without its closing mark is taken to run to the end of the text.
  const std::string comment = text.substr(open, close == std::string::npos ? std::string::npos : close - open);
  const std::string words = " " + option + " ";
  // Searches from the end, so the same words inside the quoted file name, which comes first, do
  // not win over the option. With "PAGE_SIZE 4096 DEFAULT" the value found for PAGE_SIZE is
  // "4096".
  const size_t at = comment.rfind(words);
  if (at == std::string::npos) return "";
  const size_t start = at + words.size();
  const size_t end = comment.find_first_of(" ;\r\n", start);
  return comment.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

namespace {

// The word after the first of the words in the text, upper-cased; "" when
// the text has none.
std::string WordAfter(const std::string& upperText, const std::string& words) {
  const size_t at = upperText.find(words);
  if (at == std::string::npos) return "";
  const size_t start = upperText.find_first_not_of(" \t\r\n", at + words.size());
  if (start == std::string::npos) return "";
  const size_t end = upperText.find_first_of(" \t\r\n;", start);
  return upperText.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// Folds the whole text, so "set names win1252;" gives "WIN1252". A script without SET NAMES is
// taken to be UTF-8 already.
std::string ScriptTextSet(const std::string& text) {
  const std::string set = WordAfter(UpperCase(text), "SET NAMES ");
  return set.empty() ? "UTF8" : set;
}

// A string token counts as a name because outside dialect 3 a name in double quotes is scanned as
// a string. For Firebird 3 the keywords it does not refuse count as well.
bool TIbParser::IsNameToken() const {
  if (token_ == tkIdent || token_ == tkString) return true;
  return Version() == st_FireBird_3x && FB3NameCodes().test(token_);
}

TIbParser::TIbParser(TObjs* objs) : TCustomSQLParser(objs) {
  SetDatabaseType(dbInterBase);
  // A virtual call in a constructor does not reach an override in a derived class; the qualified
  // name makes that plain.
  TIbParser::FillWordList();
  serverOptions_.SQLDialect = 1;
}

void TIbParser::FillWordList() {
  TCustomParser::FillWordList();
  for (const TIBKeyword& k : IBKeywordTable()) words_.Add(k.Word, static_cast<uint8_t>(k.Code));
}

// Turns a keyword the version does not reserve back into an identifier. ROLE arrives as tkIdent in
// InterBase 4 and as kwROLE in InterBase 5, which is why readers of such words test both the code
// and the text, as in IsKey(kwROLE, "ROLE"). Codes below 30 are passed through.
uint8_t TIbParser::LookupWord() {
  const uint8_t code = TCustomParser::LookupWord();
  if (code >= 30 && !IBReservedCodes(Version()).test(code)) return tkIdent;
  return code;
}

void TIbParser::ScanToken() {
  tokenStart_ = pos_ - 1;
  // Comes before any other rule, since SET TERM can make the terminator out of characters that
  // would otherwise start a token.
  if (CheckTerminator()) return;
  if (ch_ == '_') {
    ReadIdentifier();
    token_ = kwIntroducer;
    return;
  }
  // Needs a hex digit after the x; otherwise the zero is left to the ordinary number rules.
  if (ch_ == '0' && (PeekChar() == 'x' || PeekChar() == 'X') && IsHexDigit(PeekNextChar())) return ReadHexNumber();
  if ((ch_ == 'x' || ch_ == 'X') && PeekChar() == '\'') return ReadBinaryString();
  TCustomSQLParser::ScanToken();
  // In dialect 3 double quotes enclose a name. It becomes an identifier with its exact text and no
  // keyword lookup, so "SELECT" in double quotes can name a table. In the other dialects it stays
  // a string.
  if (token_ == tkString && quoteChar_ == '"' && serverOptions_.SQLDialect == 3) {
    token_ = tkIdent;
    tokenText_ = stringValue_;
  }
}

// 0x and up to 8 digits is an INTEGER, up to 16 a BIGINT, both two's
// complement as the server reads them.
void TIbParser::ReadHexNumber() {
  NextChar();
  NextChar();
  std::string digits;
  while (IsHexDigit(ch_)) {
    digits += ch_;
    NextChar();
  }
  uint64_t value = 0;
  for (char d : digits) value = value << 4 | static_cast<uint64_t>(std::stoi(std::string(1, d), nullptr, 16));
  // Up to 8 digits are sign-extended from 32 bits: 0xFFFFFFFF is -1. With a ninth digit the number
  // is a BIGINT, so 0x0FFFFFFFF is 4294967295. The count of digits written decides, not the value.
  if (digits.size() <= 8) value = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
  intValue_ = static_cast<int64_t>(value);
  tokenText_ = "0x" + digits;
  token_ = tkInteger;
}

// A binary string x'0A1B' is a string of its bytes: two hex digits each.
void TIbParser::ReadBinaryString() {
  NextChar();
  token_ = tkString;
  ReadQuoted();
  const std::string digits = stringValue_;
  // Emptied before the check, so a malformed literal leaves an empty string token rather than its
  // raw digits.
  stringValue_.clear();
  if (digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), IsHexDigit)) {
    // A statement in error is read once more to skip it: reported once.
    if (statementErrors_ == 0) Error("Malformed binary string: x'" + digits + "'");
    return;
  }
  // Each pair of digits gives one byte: x'0A1B' becomes the two bytes 0A and 1B. The even length
  // was checked above, so substr always has two digits.
  for (size_t i = 0; i < digits.size(); i += 2)
    stringValue_ += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
}

// Quotes are added in dialect 3 alone, because in the other dialects double quotes would turn the
// name into a string.
std::string TIbParser::NameForText(const std::string& name) const {
  if (serverOptions_.SQLDialect == 3 && IBIdentifierNeedsQuotes(name, Version())) return "\"" + name + "\"";
  return name;
}

std::string TIbParser::PositionText() const {
  std::string text = TCustomSQLParser::PositionText();
  // Table and column are added while both are set. ParseStatements clears them after each
  // statement, so a later error does not name an earlier column.
  if (!tableName_.empty() && !columnName_.empty()) text += " Table:" + tableName_ + " Field:" + columnName_ + " ";
  return text;
}

// A keyword used as a name is folded to upper case, as the server would store it; a string gives
// its contents as written.
std::string TIbParser::TokenNameText() const {
  if (token_ == tkString) return stringValue_;
  return token_ >= 30 ? UpperCase(tokenText_) : tokenText_;
}

std::string TIbParser::ReadName() {
  // Words a version reserves may still name objects in double quotes; any
  // keyword read here is taken by its text.
  std::string name = TokenNameText();
  // For a token that cannot be a name, Expect reports the error. A keyword still gives its text,
  // while punctuation gives "". The token is consumed in each case, so a loop that calls ReadName
  // keeps moving.
  if (!IsNameToken()) {
    Expect(tkIdent);
    if (token_ < 30) name.clear();
  }
  NextToken();
  return name;
}

void TIbParser::NoteUnreadObject() {
  // Runs after a failed statement, with the lexer back at its first token. It gets past the
  // modifiers to the kind and the name: "CREATE OR ALTER PROCEDURE P1" is noted as kind 2, P1.
  // Other statements define no object to note.
  if (!objs_ || (token_ != kwCREATE && token_ != kwALTER && token_ != kwRECREATE && token_ != kwDECLARE)) return;
  static const TSymbolSet lead = Symbols(
      {kwCREATE, kwOR, kwALTER, kwRECREATE, kwDECLARE, kwEXTERNAL, kwUNIQUE, kwASC, kwDESC, kwGLOBAL, kwTEMPORARY});
  bool external = false;
  // GLOBAL and TEMPORARY are tested by text too, because several versions read them as
  // identifiers.
  while (lead.test(token_) || IsWord("GLOBAL") || IsWord("TEMPORARY")) {
    external |= token_ == kwEXTERNAL;
    NextToken();
  }
  const int kind = ObjectKindWord();
  if (!kind) return;
  NextToken();
  if (IsNameToken()) LeaveUnread(kind, TokenNameText(), external);
}

// Gives the number by which DoStatement, DESCRIBE and COMMENT know a kind of object, or 0 for any
// other word. GLOBAL counts as a table, since it opens GLOBAL TEMPORARY TABLE. The lexer does not
// move.
int TIbParser::ObjectKindWord() const {
  switch (token_) {
    case kwTABLE: return 1;
    case kwPROCEDURE: return 2;
    case kwTRIGGER: return 3;
    case kwFUNCTION: return 4;
    case kwEXCEPTION: return 5;
    case kwINDEX: return 6;
    case kwDOMAIN: return 7;
    case kwVIEW: return 8;
    case kwGENERATOR: return 9;
    default:
      if (IsWord("SEQUENCE")) return 9;
      if (IsKey(kwROLE, "ROLE")) return 21;
      if (IsKey(kwGLOBAL, "GLOBAL")) return 1;
      return 0;
  }
}

// Stops on the terminator without consuming it, so the caller can still report the statement
// before it reads on.
void TIbParser::SkipStatement() { SkipTo(Symbols({tkEOF, tkTerminator})); }

// Looks one token ahead and puts the lexer back, so the current token is unchanged for the caller.
std::string TIbParser::PeekWord() {
  const LexerState state = SaveLexer();
  NextToken();
  const std::string word = UpperCase(tokenText_);
  RestoreLexer(state);
  return word;
}

void TIbParser::ParseScript(const TStringList& lines, TObjs* objs) {
  // Puts back the options that an earlier script read by the same parser may have changed.
  autoDDL_ = true;
  serverOptions_.SQLDialect = 1;
  dialectStated_ = false;
  const std::string text = lines.Text();
  crLfScript_ = EndsLinesWithCrLf(text);
  if (const std::string charSet = CommentedDatabaseOption(text, "DEFAULT CHARACTER SET"); !charSet.empty())
    serverOptions_.SetDBCharSet(charSet);
  // A missing or unreadable page size becomes 0 and leaves the option as it was.
  if (const int pageSize = StrToIntDef(CommentedDatabaseOption(text, "PAGE_SIZE"), 0); pageSize > 0)
    serverOptions_.DatabaseOptions().PageSize = pageSize;
  // Names and texts are held in UTF-8 whatever set the script is written in.
  const TTextConversion toModel(ScriptTextSet(text), "UTF8");
  TStringList converted;
  for (const std::string& line : lines) {
    std::string out;
    // A line that does not convert is kept as written, so the count of lines, and with it the
    // positions in messages, stays right.
    converted.Add(toModel.TryConvert(line, out) ? out : line);
  }
  TCustomSQLParser::ParseScript(converted, objs);
  // Copied after the parse, because statements such as SET SQL DIALECT and CONNECT change the
  // options on the way.
  if (objs_) objs_->IBServerOptions().Assign(serverOptions_);
}

// A statement that could not be read is reported and skipped up to its
// terminator; reading resumes with the next one.
void TIbParser::ParseStatements() {
  NextToken();
  while (token_ != tkEOF) {
    statementStart_ = tokenStart_;
    const size_t before = tokenStart_;
    // Position and terminator are kept so that a statement in error can be read again from its
    // start.
    const LexerState start = SaveLexer();
    const std::string terminator = terminator_;
    statementErrors_ = 0;
    statementErrorShown_ = false;
    ParseStatement();
    tableName_.clear();
    columnName_.clear();
    // If the statement changed the terminator, going back would scan its old text by the new one
    // and skip too far, so reading simply goes on.
    if (statementErrors_ && terminator_ == terminator) {
      RestoreLexer(start);
      NoteUnreadObject();
      // NoteUnreadObject moved the lexer, so it is put back once more and the skip starts at the
      // first token.
      RestoreLexer(start);
      SkipStatement();
      if (token_ == tkTerminator) NextToken();
      continue;
    }
    // A reader that consumed nothing would be called again at the same token without end; this
    // steps over it.
    if (token_ != tkEOF && tokenStart_ == before) NextToken();
  }
}

// Every error is counted and put in the message list, while ShowError passes on the first of a
// statement. The count is what makes ParseStatements skip the statement and keeps half-read grants
// and descriptions out of the model.
void TIbParser::Error(const std::string& text) {
  ShowError(text + PositionText());
  ++statementErrors_;
  messages_.AddSourceMessage(text, ScriptName, Column(), line_, 2);
}

// The first error of each statement goes to the error handler.
void TIbParser::ShowError(const std::string& text) {
  if (statementErrorShown_) return;
  statementErrorShown_ = true;
  DoError(text);
  if (objs_) objs_->Unread.Add(Trim(StringReplace(text, CRLF, " ", {true, false})));
}

void TIbParser::ParseStatement() {
  switch (token_) {
    // Words without a keyword code, and keywords this version does not reserve, arrive as
    // identifiers and are told apart by their text.
    case tkIdent: ParseIdentifierStatement(); return;
    case kwDESCRIBE:
      NextToken();
      ParseDescribe();
      return;
    case kwALTER: ParseAlter(); return;
    case kwCOMMIT:
      NextToken();
      if (token_ == kwWORK) NextToken();
      EndStatement();
      return;
    case kwCREATE: ParseCreate(); return;
    case kwRECREATE: ParseRecreate(); return;
    case kwDECLARE:
      NextToken();
      ExpectAndNext(kwEXTERNAL);
      ExpectAndNext(kwFUNCTION);
      ParseFunction();
      return;
    case kwDELETE: ParseDataManipulation(skDelete, 14); return;
    case kwINSERT: ParseDataManipulation(skInsert, 12); return;
    case kwUPDATE: ParseDataManipulation(skUpdate, 13); return;
    // Queries define nothing, so the text is skipped and the statement is just reported.
    case kwSELECT:
      SkipStatement();
      DoStatement(skSelect, "", 0, 0);
      if (token_ == tkTerminator) NextToken();
      return;
    case kwEXECUTE:  // EXECUTE BLOCK or PROCEDURE: run, never part of the structure
      SkipStatement();
      DoStatement(skStatement, "", 0, 0);
      if (token_ == tkTerminator) NextToken();
      return;
    case kwDROP: ParseDrop(); return;
    case kwGRANT: ParseGrant(); return;
    case kwREVOKE: ParseRevoke(); return;
    case kwSET: ParseSet(); return;
    default:
      Error("Missing/unknown: DDL-statement: " + tokenName_);
      NextToken();
  }
}

// DESCRIBE and RECREATE are handled here as well as in ParseStatement, because versions that do
// not reserve them scan them as identifiers. ParseRecreate is entered with the lexer still on its
// verb, ParseDescribe after it.
void TIbParser::ParseIdentifierStatement() {
  if (IsWord("CONNECT")) {
    NextToken();
    if (token_ == kwDATABASE) NextToken();
    ParseConnect(skConnect);
  } else if (IsWord("RECONNECT")) {
    NextToken();
    DoStatement(skReConnect, "", 0, 0);
    EndStatement();
  } else if (IsWord("DESCRIBE")) {
    NextToken();
    ParseDescribe();
  } else if (IsWord("COMMENT")) {
    NextToken();
    ParseComment();
  } else if (IsWord("RECREATE")) {
    ParseRecreate();
  } else if (IsWord("REINSERT")) {
    SkipStatement();
    if (token_ == tkTerminator) NextToken();
  } else {
    Error("Unknown statement: " + tokenName_);
    NextToken();
  }
}

// After the database name the options may come in any order. An unknown one ends the loop short of
// the terminator, so the connect is not reported and the error makes ParseStatements skip the
// rest.
void TIbParser::ParseConnect(uint8_t kind) {
  Expect(tkString);
  const std::string database = stringValue_;
  ConnectionOptions().DatabaseName = database;
  LogLine("Database connect: " + database);
  NextToken();
  while (token_ != tkTerminator && token_ != tkEOF) {
    if (token_ == kwPAGE_SIZE) {
      NextToken();
      if (token_ == tkEqual) NextToken();
      Expect(tkInteger);
      serverOptions_.DatabaseOptions().PageSize = static_cast<int>(intValue_);
      NextToken();
    } else if (token_ == kwDEFAULT) {
      NextToken();
      ExpectAndNext(kwCHAR);
      ExpectAndNext(kwSET);
      serverOptions_.SetDBCharSet(TokenNameText());
      NextToken();
    } else if (token_ == kwUSER || token_ == kwPASSWORD || IsKey(kwROLE, "ROLE")) {
      // Kept because NextAndExpect moves on to the value. ROLE may have been scanned as an
      // identifier, so it is the case left over when the code is neither USER nor PASSWORD.
      const uint8_t which = token_;
      NextAndExpect(tkString);
      (which == kwUSER ? ConnectionOptions().UserName
                       : which == kwPASSWORD ? ConnectionOptions().Password : ConnectionOptions().RoleName) =
          stringValue_;
      NextToken();
    } else {
      Error("Unknown token in DB-declaration.");
      break;
    }
  }
  if (token_ == tkTerminator) {
    DoStatement(kind, database, 0, 8);
    NextToken();
  }
}

void TIbParser::ParseSet() {
  NextToken();
  if (IsWord("AUTODDL")) {
    NextToken();
    if (token_ == kwON)
      autoDDL_ = true;
    else if (IsWord("OFF"))
      autoDDL_ = false;
    else
      Error("Missing: ON/OFF in \"SET AUTODDL...\"");
    NextToken();
    DoStatement(skSet, "", 0, 8);
    EndStatement();
  } else if (IsWord("SQL")) {
    NextToken();
    ExpectWord("DIALECT");
    NextToken();
    if (token_ == tkEqual) NextToken();
    Expect(tkInteger);
    // Another number leaves the dialect as it was. The change is made before the next token is
    // read, because ScanToken goes by the dialect when it meets double quotes.
    if (intValue_ >= 1 && intValue_ <= 3) {
      serverOptions_.SQLDialect = static_cast<int>(intValue_);
      dialectStated_ = true;
    }
    const std::string dialect = IntToStr(intValue_);
    NextToken();
    DoStatement(skSqlDialect, dialect, 0, 8);
    EndStatement();
  } else if (IsWord("BLOBFILE")) {
    NextAndExpect(tkString);
    const std::string file = stringValue_;
    NextToken();
    DoStatement(skBlobFile, file, 0, 8);
    EndStatement();
  } else if (IsWord("TERM")) {
    ParseSetTerm();
  } else if (token_ == kwGENERATOR) {
    NextToken();
    const std::string name = ReadName();
    LogLine("Generator: " + name);
    ExpectAndNext(kwTO);
    // The sign is a token of its own, so it is remembered here and applied when the value is
    // stored.
    const bool negative = token_ == tkMinus;
    if (token_ == tkMinus || token_ == tkPlus) NextToken();
    Expect(tkInteger);
    // A generator that has not been read so far is passed over without an error; the statement is
    // still reported.
    if (auto* generator = objs_ ? dynamic_cast<TGnrData*>(objs_->FindGenerator(name)) : nullptr)
      generator->Value = SignedIntValue(negative);
    NextToken();
    DoStatement(skStatement, name, 9, 2);
    EndStatement();
  } else if (token_ == kwNAMES) {
    NextToken();
    const std::string charset = TokenNameText();
    serverOptions_.SetDBCharSet(charset);
    NextToken();
    DoStatement(skSetNames, charset, 0, 8);
    EndStatement();
  } else if (token_ == kwSTATISTICS) {
    NextToken();
    ExpectAndNext(kwINDEX);
    const std::string name = ReadName();
    DoStatement(skStatement, name, 6, 8);
    EndStatement();
  } else {
    // Any other SET does not concern the structure and is skipped whole.
    SkipStatement();
    DoStatement(skSet, "", 0, 8);
    if (token_ == tkTerminator) NextToken();
  }
}

void TIbParser::ParseSetTerm() {
  // The new terminator is raw text after TERM, not a token.
  while (!AtEnd()) {
    if ((ch_ == '-' && PeekChar() == '-') || (ch_ == '/' && PeekChar() == '*'))
      ReadComment();
    else if (IsBlank(ch_))
      NextChar();
    else
      break;
  }
  std::string term;
  // Ends at a blank or at the first character of the terminator in force, so with ";" in force
  // both "SET TERM ^ ;" and "SET TERM ^;" give "^".
  while (!AtEnd() && !IsBlank(ch_) && !(!terminator_.empty() && ch_ == terminator_[0])) {
    term += ch_;
    NextChar();
  }
  // The statement itself is closed by the old terminator, so terminator_ is replaced after that
  // has been read.
  NextAndExpect(tkTerminator);
  NextToken();
  if (term.empty())
    Error("Missing: new terminator in \"SET TERM...\"");
  else
    terminator_ = term;
}

// Picks out the table name and skips the rest; no rows are kept. UPDATE has neither FROM nor INTO,
// so its table follows the verb directly.
void TIbParser::ParseDataManipulation(uint8_t kind, uint8_t action) {
  NextToken();
  if (token_ == kwFROM || token_ == kwINTO) NextToken();
  const std::string table = TokenNameText();
  SkipStatement();
  DoStatement(kind, table, 1, action);
  if (token_ == tkTerminator) NextToken();
}

void TIbParser::ParseDescribe() {
  uint8_t kind = 0;
  std::string name, name2;
  TDbObj* obj = nullptr;
  auto find = [&](TDbObj* found) { obj = found; };
  if (IsWord("FIELD")) {
    NextToken();
    // The member comes before its owner: in "DESCRIBE FIELD F1 TABLE T1" name is F1 and name2 is
    // T1. ParseComment reads the two the other way round, yet fills the variables alike.
    name = ReadName();
    const bool table = token_ == kwTABLE;
    if (!table && token_ != kwVIEW) {
      Error("Unknown DESCRIBE statement.");
    } else {
      NextToken();
      name2 = ReadName();
      kind = 11;
      if (objs_) find(table ? objs_->FindTableField(name2, name) : objs_->FindViewField(name2, name));
    }
  } else if (IsKey(kwROLE, "ROLE")) {
    NextToken();
    name = ReadName();
    kind = 21;
    if (objs_) find(objs_->FindRole(name));
  } else if (IsWord("SEQUENCE") || token_ == kwGENERATOR) {
    NextToken();
    name = ReadName();
    kind = 9;
    if (objs_) find(objs_->FindGenerator(name));
  } else if (token_ == kwPARAMETER) {
    NextToken();
    name = ReadName();
    ExpectAndNext(kwPROCEDURE);
    name2 = ReadName();
    kind = 12;
    if (objs_) find(objs_->FindProcedureParam(name2, name));
  } else if (token_ == tkIdent) {
    Error("Unknown DESCRIBE statement.");
    NextToken();
  } else {
    const uint8_t which = token_;
    NextToken();
    name = ReadName();
    if (objs_) switch (which) {
        case kwDOMAIN: kind = 7; find(objs_->FindDomain(name)); break;
        case kwEXCEPTION: kind = 5; find(objs_->FindException(name)); break;
        case kwFUNCTION: kind = 4; find(objs_->FindFunction(name)); break;
        case kwINDEX: kind = 6; find(objs_->FindIndex(name)); break;
        case kwPROCEDURE: kind = 2; find(objs_->FindProcedure(name)); break;
        case kwTABLE: kind = 1; find(objs_->FindTable(name)); break;
        case kwTRIGGER: kind = 3; find(objs_->FindTrigger(name)); break;
        case kwVIEW: kind = 8; find(objs_->FindView(name)); break;
        default: break;
      }
  }
  const std::string text = token_ == tkString ? stringValue_ : "";
  if (token_ == tkString) NextToken();
  // Without a string the text is empty, which clears the description. Nothing is changed when the
  // statement had an error.
  if (obj && !statementErrors_) obj->SetDescription(text);
  DoStatement(skDescription, name, kind, 11, name2);
  if (statement_) statement_->DescriptionText = text;
  EndStatement();
}

void TIbParser::ParseComment() {
  ExpectAndNext(kwON);
  uint8_t kind = 0;
  std::string name, name2;
  TDbObj* obj = nullptr;
  auto dotted = [&]() {
    name2 = ReadName();
    ExpectAndNext(tkDot);
    name = ReadName();
  };
  if (IsKey(kwCOLUMN, "COLUMN")) {
    NextToken();
    dotted();
    kind = 11;
    if (objs_) {
      // COMMENT ON COLUMN does not say whether the owner is a table or a view, so tables are tried
      // first.
      obj = objs_->FindTableField(name2, name);
      if (!obj) obj = objs_->FindViewField(name2, name);
    }
  } else if (token_ == kwPARAMETER || (token_ == kwPROCEDURE && PeekWord() == "PARAMETER")) {
    if (token_ == kwPROCEDURE) NextToken();
    NextToken();
    dotted();
    kind = 12;
    if (objs_) obj = objs_->FindProcedureParam(name2, name);
  } else {
    const uint8_t which = token_;
    // Tested before the lexer moves on, because these words may be identifiers that are known by
    // text alone.
    const bool sequence = IsWord("SEQUENCE"), role = IsKey(kwROLE, "ROLE"), collation = IsWord("COLLATION");
    if (which == kwEXTERNAL) NextToken();
    NextToken();
    name = ReadName();
    if (!objs_) {
    } else if (sequence || which == kwGENERATOR) {
      kind = 9;
      obj = objs_->FindGenerator(name);
    } else if (role) {
      kind = 21;
      obj = objs_->FindRole(name);
    } else if (collation) {
      obj = objs_->FindCollation(name);
    } else {
      switch (which) {
        case kwDOMAIN: kind = 7; obj = objs_->FindDomain(name); break;
        case kwEXCEPTION: kind = 5; obj = objs_->FindException(name); break;
        case kwEXTERNAL: case kwFUNCTION: kind = 4; obj = objs_->FindFunction(name); break;
        case kwINDEX: kind = 6; obj = objs_->FindIndex(name); break;
        case kwPROCEDURE: kind = 2; obj = objs_->FindProcedure(name); break;
        case kwTABLE: kind = 1; obj = objs_->FindTable(name); break;
        case kwTRIGGER: kind = 3; obj = objs_->FindTrigger(name); break;
        case kwVIEW: kind = 8; obj = objs_->FindView(name); break;
        default: Error("Unknown Comment-statement");
      }
    }
  }
  ExpectAndNext(kwIS);
  std::string text;
  // IS NULL is accepted and leaves the text empty, which removes the description.
  if (token_ == tkString)
    text = stringValue_;
  else if (token_ != kwNULL)
    Error("Invalid comment text");
  if (token_ == tkString || token_ == kwNULL) NextToken();
  if (obj && !statementErrors_) obj->SetDescription(text);
  DoStatement(skDescription, name, kind, 11, name2);
  if (statement_) statement_->DescriptionText = text;
  EndStatement();
}

namespace {

// Column names in byte order, as the server orders them.
void SortGrantColumns(TGntData& grant) {
  std::vector<std::string> columns(grant.Columns.begin(), grant.Columns.end());
  std::sort(columns.begin(), columns.end());
  grant.Columns.Clear();
  for (const std::string& column : columns) grant.Columns.Add(column);
}

}  // namespace

// What GRANT and REVOKE share after their verb: the privileges and their
// object, or a role, then TO or FROM (the verb's word) and the grantee.
std::unique_ptr<TGntData> TIbParser::ReadGrantClause(uint8_t toWord, ColumnPrivileges& columnPrivileges) {
  auto grant = std::make_unique<TGntData>(objs_);
  grant->ScriptLine = line_;
  // 10 marks a grantee whose kind is still open. The words USER, PROCEDURE, TRIGGER and VIEW
  // settle it below; the rest wait for SettleGrantKinds, when the whole script has been read.
  grant->GrantKind = 10;
  bool selectGranted = false;
  // A privilege without a column list goes into the grant itself; one with a list is put aside
  // together with its columns. "SELECT, UPDATE (A, B)" leaves SELECT in the grant and UPDATE with
  // A and B in columnPrivileges, for SplitColumnPrivileges to sort out.
  auto columns = [&](uint8_t privileges) {
    if (token_ != tkOpen) {
      grant->Privileges |= privileges;
      return;
    }
    TStringList& list = columnPrivileges.emplace_back(privileges, TStringList()).second;
    list.SetCaseSensitive(true);
    NextToken();
    // Also ends at the terminator and at the end of the text, so a missing ")" does not run into
    // the next statement.
    while (token_ != tkClose && token_ != tkEOF && token_ != tkTerminator) {
      if (token_ == tkComma)
        NextToken();
      else if (const std::string column = ReadName(); list.IndexOf(column) < 0)
        list.Add(column);
    }
    ExpectAndNext(tkClose);
  };
  // A name where a privilege is expected means that a role is being granted; privileges are
  // keywords.
  if (token_ == tkIdent || token_ == tkString) {
    grant->ObjectName = ReadName();
    grant->ObjectType = 13;
  } else {
    for (;;) {
      uint8_t privileges = 0;
      switch (token_) {
        case kwSELECT: privileges = TGntData::prSelect; selectGranted = true; break;
        case kwINSERT: privileges = TGntData::prInsert; break;
        case kwUPDATE: privileges = TGntData::prUpdate; break;
        case kwDELETE: privileges = TGntData::prDelete; break;
        case kwEXECUTE: privileges = TGntData::prExecute; break;
        case kwREFERENCES: privileges = TGntData::prReferences; break;
        case kwALL:
          privileges = TGntData::prSelect | TGntData::prInsert | TGntData::prUpdate | TGntData::prDelete |
                       TGntData::prReferences;
          selectGranted = true;
          break;
        default: Error("Missing: privilege (" + tokenName_ + ")");
      }
      NextToken();
      if (token_ == kwPRIVILEGES) NextToken();
      columns(privileges);
      if (token_ != tkComma) break;
      NextToken();
    }
    ExpectAndNext(kwON);
    int type = -1;
    switch (token_) {
      case kwPROCEDURE: type = 5; break;
      case kwTABLE: type = 0; break;
      case kwTRIGGER: type = 2; break;
      case kwVIEW: type = 1; break;
      default: break;
    }
    if (type >= 0)
      NextToken();
    else if (UnknownGrantKind())
      return grant;
    grant->ObjectName = ReadName();
    // Without a kind word the object is looked up among what has been read so far. System tables
    // are not expected there, so an RDB$ name with SELECT granted counts as a table. Otherwise the
    // type stays -1.
    if (type < 0 && objs_) {
      if (objs_->FindTable(grant->ObjectName))
        type = 0;
      else if (objs_->FindView(grant->ObjectName))
        type = 1;
      else if (grant->ObjectName.starts_with("RDB$") && selectGranted)
        type = 0;
    }
    grant->ObjectType = type;
  }
  ExpectAndNext(toWord);
  int grantee = -1;
  switch (token_) {
    case kwPROCEDURE: grantee = 5; break;
    case kwTRIGGER: grantee = 2; break;
    case kwUSER: grantee = 8; break;
    case kwVIEW: grantee = 1; break;
    default: break;
  }
  if (grantee >= 0) {
    grant->GrantKind = grantee == 8 ? 12 : 13;
    NextToken();
  } else if (IsKey(kwROLE, "ROLE")) {  // Firebird 3 names the role grantee so
    grantee = 13;
    NextToken();
  } else if (UnknownGrantKind()) {
    return grant;
  }
  grant->GranteeName = ReadName();
  // An unmarked grantee is a role if one of that name has been read already, and a user if not.
  if (grantee < 0) grantee = objs_ && objs_->FindRole(grant->GranteeName) ? 13 : 8;
  grant->GranteeType = grantee;
  return grant;
}

// A word before the object's or grantee's name that names a kind the
// model holds no grants of (FUNCTION F1, PACKAGE K1): the grant is not read.
bool TIbParser::UnknownGrantKind() {
  // Looks one token ahead: in "FUNCTION F1" a name follows, so the first word must be a kind,
  // while in "T1 TO" the keyword TO follows and T1 is the name itself. GRANTED is excepted because
  // "U1 GRANTED BY" has a plain grantee in front.
  const LexerState start = SaveLexer();
  const std::string word = TokenNameText();
  NextToken();
  const bool named = IsNameToken() && !IsWord("GRANTED");
  const std::string name = TokenNameText();
  RestoreLexer(start);
  if (named) Error("Grant of an unknown kind: " + word + " " + name);
  return named;
}

void TIbParser::ParseGrant() {
  NextToken();
  ColumnPrivileges columnPrivileges;
  std::unique_ptr<TGntData> grant = ReadGrantClause(kwTO, columnPrivileges);
  if (token_ == kwWITH) {
    NextToken();
    if (token_ == kwGRANT || token_ == kwADMIN || IsWord("ADMIN")) {
      NextToken();
      ExpectAndNext(kwOPTION);
      // GRANT OPTION for privileges and ADMIN OPTION for roles are kept in the same flag.
      grant->GrantOption = true;
    } else {
      Error("Must be: with GRANT/ADMIN option");
    }
  }
  if (token_ == tkIdent && (IsWord("GRANTED"))) SkipStatement();  // GRANTED BY: not part of the model
  std::vector<std::unique_ptr<TGntData>> grants = SplitColumnPrivileges(std::move(grant), columnPrivileges);
  for (const auto& each : grants) LogLine("Grant: " + each->GetCreateText());
  // front() is valid because SplitColumnPrivileges returns at least one grant, even when no
  // privilege was read.
  DoStatement(skStatement, grants.front()->ObjectName, 22, 1, grants.front()->GranteeName);
  EndStatement();
  // A grant not read whole grants nothing: no user of a kind word's name.
  if (IgnoredName(grants.front()->ObjectName) || !objs_ || statementErrors_) return;
  // Comes after EndStatement, so that an error found at the very end of the statement still keeps
  // the grants out.
  for (auto& each : grants) objs_->AddGrant(std::move(each));
}

// REVOKE [GRANT | ADMIN OPTION FOR] takes the privileges (or only their
// option) from the grants read so far, as the server takes them.
void TIbParser::ParseRevoke() {
  NextToken();
  bool optionOnly = false;
  if (token_ == kwGRANT || token_ == kwADMIN || IsWord("ADMIN")) {
    NextToken();
    ExpectAndNext(kwOPTION);
    ExpectAndNext(kwFOR);
    optionOnly = true;
  }
  ColumnPrivileges columnPrivileges;
  std::unique_ptr<TGntData> revoke = ReadGrantClause(kwFROM, columnPrivileges);
  if (token_ == tkIdent && (IsWord("GRANTED"))) SkipStatement();
  // Copied here because revoke is moved away on the next line and its names are still needed.
  const std::string object = revoke->ObjectName, grantee = revoke->GranteeName;
  std::vector<std::unique_ptr<TGntData>> revokes = SplitColumnPrivileges(std::move(revoke), columnPrivileges);
  DoStatement(skStatement, object, 22, 3, grantee);
  EndStatement();
  if (!objs_ || statementErrors_) return;
  for (const auto& each : revokes) Revoke(*each, optionOnly);
}

// A grant of one privilege on some columns for each privilege on columns,
// as the server keeps them; the grant of the rest when it grants anything
// (a role always). The columns in name order, as the server gives them.
std::vector<std::unique_ptr<TGntData>> TIbParser::SplitColumnPrivileges(
    std::unique_ptr<TGntData> grant, const std::vector<std::pair<uint8_t, TStringList>>& columnPrivileges) {
  std::vector<std::unique_ptr<TGntData>> grants;
  for (const auto& [privileges, columns] : columnPrivileges) {
    // Visits the privileges from prInsert to prReferences bit by bit. The test of bit itself ends
    // the loop if the shift runs out of the uint8_t and gives 0.
    for (uint8_t bit = TGntData::prInsert; bit && bit <= TGntData::prReferences; bit <<= 1) {
      if (!(privileges & bit)) continue;
      // The same privilege written twice goes into one grant: UPDATE (B), UPDATE (A) becomes
      // UPDATE on A and B.
      auto it = std::find_if(grants.begin(), grants.end(), [&](const auto& g) { return g->Privileges == bit; });
      if (it == grants.end()) {
        grants.push_back(grant->Part(bit, grant->GrantOption));
        // push_back may move the vector's storage, so the iterator is taken anew.
        it = grants.end() - 1;
      }
      for (const std::string& column : columns)
        if ((*it)->Columns.IndexOf(column) < 0) (*it)->Columns.Add(column);
    }
  }
  for (auto& part : grants) SortGrantColumns(*part);
  // The grant on the whole object goes first. "SELECT, UPDATE (B, A)" gives two grants: SELECT on
  // the object, then UPDATE on A and B. If nothing was split off, the original is returned even
  // without privileges, so the result is not empty.
  if (grant->Privileges || grant->ObjectType == 13 || grants.empty()) grants.insert(grants.begin(), std::move(grant));
  return grants;
}

bool TIbParser::IgnoredName(const std::string& name) const {
  return objs_ && objs_->IBServerOptions().IBCompareOptions().IgnoreVLMObjects &&
         name.starts_with("VLM$");
}

// Cuts the links in both directions, so no other object keeps a pointer to one that is about to be
// removed. A table's columns have links of their own and go first. The object itself is not
// deleted here.
void TIbParser::Discard(TDbObj* obj) {
  if (!obj) return;
  if (auto* table = dynamic_cast<TTblData*>(obj))
    for (const auto& column : table->Columns) Discard(column.get());
  for (const auto& link : obj->DependsOn)
    if (link->Target) link->Target->UsedBy.RemoveTarget(obj);
  for (const auto& link : obj->UsedBy)
    if (link->Target) link->Target->DependsOn.RemoveTarget(obj);
  obj->DependsOn.Clear();
  obj->UsedBy.Clear();
}

void TIbParser::FinishParse() {
  if (!objs_) return;
  // The order counts: grants get their kind and their sorted columns before ResortGrants orders
  // the list by them, and LinkDomainUsers reads the column links as the base class leaves them.
  SettleGrantKinds();
  // Grants of several statements joined their columns in written order.
  for (int i = 0; i < objs_->Grants.Count(); ++i) SortGrantColumns(*static_cast<TGntData*>(objs_->Grants.Objects(i)));
  objs_->ResortGrants();
  RemoveIndicesOfConstraints();
  NameReferencedKeys();
  TCustomSQLParser::FinishParse();
  LinkDomainUsers();
  LeaveDependantsUnread();
}

// A foreign key written without columns references the primary key's, as
// the server stores it.
void TIbParser::NameReferencedKeys() {
  const TConstraintsByTable primaries = ConstraintsByTable(1u << TCtrData::ctPrimaryKey);
  for (int i = 0; i < objs_->Constraints.Count(); ++i) {
    auto& key = static_cast<TCtrData&>(*objs_->Constraints.Objects(i));
    if (key.ConstraintType != TCtrData::ctForeignKey || key.RefColumns.Count() > 0) continue;
    // Of two primary keys of the table, the one listed last.
    const auto found = primaries.find(key.RefTableName);
    // "REFERENCES T1" with a primary key (ID) on T1 gets ID as its referenced column. If T1 has no
    // primary key in the model, the list stays empty.
    if (found != primaries.end()) key.RefColumns = found->second.back()->Columns;
  }
  objs_->Constraints.Resort();  // an unnamed key's text is its key
  primariesNoted_ = false;
}

void TIbParser::SettleGrantKinds() {
  for (int i = 0; i < objs_->Grants.Count(); ++i) {
    auto* grant = static_cast<TGntData*>(objs_->Grants.Objects(i));
    // Waits for the end of the script, because a role may be created after the grant that names
    // it. A role is looked for before the other kinds, and a name that matches no object is taken
    // for a user.
    if (grant->GrantKind != 10) continue;
    const std::string& name = grant->GranteeName;
    if (objs_->FindRole(name))
      grant->GrantKind = 11;
    else if (objs_->FindTable(name) || objs_->FindView(name) || objs_->FindProcedure(name) ||
             objs_->FindTrigger(name))
      grant->GrantKind = 13;
    else
      grant->GrantKind = 12;
  }
}

namespace {

// Order counts: (A, B) and (B, A) are different keys.
bool SameColumns(const TStringList& a, const TStringList& b) {
  if (a.Count() != b.Count()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

// The server makes an index for such a constraint by itself, so one with the constraint's name,
// table and columns is no separate object. The walk runs backwards because Remove shortens the
// list, and Discard comes first while the index still exists.
void TIbParser::RemoveIndicesOfConstraints() {
  for (int i = objs_->Indices.Count() - 1; i >= 0; --i) {
    auto* index = static_cast<TIdxData*>(objs_->Indices.Objects(i));
    auto* ctr = dynamic_cast<TCtrData*>(objs_->Constraints.Find(index->Name));
    if (!ctr || ctr->ConstraintType > TCtrData::ctForeignKey || ctr->TableName != index->TableName ||
        !SameColumns(ctr->Columns, index->Columns))
      continue;
    LogLine("Remove index: " + index->GetCreateText() + CRLF + "for constraint: " + ctr->GetCreateText());
    Discard(index);
    objs_->Indices.Remove(index);
  }
}

// Links each column to the domain it is declared with, and each view that uses the column to that
// domain as well, so a change of the domain reaches the view.
void TIbParser::LinkDomainUsers() {
  for (int i = 0; i < objs_->Tables.Count(); ++i) {
    auto* table = static_cast<TTblData*>(objs_->Tables.Objects(i));
    for (const auto& column : table->Columns) {
      if (column->DataType != dtDomain) continue;
      TDbObj* domain = objs_->FindDomain(column->DomainName);
      if (!domain) continue;
      AddDependency(column.get(), domain);
      // The views are collected first, so no link is added while UsedBy is being walked.
      std::vector<TDbObj*> views;
      for (const auto& user : column->UsedBy)
        if (dynamic_cast<TViwData*>(user->Target)) views.push_back(user->Target);
      for (TDbObj* view : views) AddDependency(view, domain);
    }
  }
}

}  // namespace quaver
