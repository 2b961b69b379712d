/*
 * Parses the code held in database objects (Firebird procedure, trigger and view bodies, plus
 * check, index and column expressions) and records which other objects and columns that code uses.
 * ParseBody takes a body already stored in an object, ReadBody takes one in the middle of a
 * script, and both hand over to ParseObjectBody. From there each statement method consumes its own
 * tokens and calls the others recursively, leaving the current token just after what it read.
 * Names end in LinkDepend or ResolveColumn, which rely on shared state: bodyObj_ owns the
 * dependencies, variables_ holds declared names and contexts_ is the stack of table scopes. Errors
 * skip ahead to a statement boundary so that parsing can go on.
 */
#include "DBComparer/ib_ex_parser.h"

#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "platform/rtl/strings.h"

namespace quaver {

TIbExParser::TIbExParser(TObjs* objs) : TIbParser(objs) {}

TIbExParser::~TIbExParser() = default;

// Needs a non-null bodyObj_, which Error checks before calling. A column names its table too, so
// column CITY of CUSTOMER gives "Field CUSTOMER/CITY: ".
std::string TIbExParser::ObjectPrefix() const {
  TDbObj* obj = bodyObj_;
  if (dynamic_cast<TPrcData*>(obj)) return "Procedure " + obj->Name + ": ";
  if (dynamic_cast<TTrgData*>(obj)) return "Trigger " + obj->Name + ": ";
  if (dynamic_cast<TViwData*>(obj)) return "View " + obj->Name + ": ";
  if (dynamic_cast<TIdxData*>(obj)) return "Index " + obj->Name + ": ";
  if (dynamic_cast<TCtrData*>(obj)) return "Check-constraint " + obj->Name + ": ";
  if (auto* field = dynamic_cast<TFldData*>(obj)) return "Field " + field->RelationName + "/" + obj->Name + ": ";
  return obj->Name + ": ";
}

// With no body in progress the base class reports the error. Otherwise the message is shown with
// its position and also stored, tied to the script when there is a script name and to the object
// when there is none.
void TIbExParser::Error(const std::string& text) {
  if (tooDeep_) return;  // unwinding after the nesting error
  if (!bodyObj_) return TIbParser::Error(text);
  const std::string message = ObjectPrefix() + text;
  ShowError(message + PositionText());
  if (!ScriptName.empty())
    messages_.AddSourceMessage(message, ScriptName, Column(), line_, 2);
  else
    messages_.AddObjectMessage(message, bodyObj_, Column(), line_, 2);
}

// Opens an innermost table scope. ResolveColumn records nothing for a scope whose secondPass is
// false, so pass true only when its tables are filled in before names are read.
void TIbExParser::PushContext(bool secondPass) {
  contexts_.emplace_back();
  contexts_.back().SecondPass = secondPass;
}

// Stops on the closing parenthesis that matches one opened before the call, without consuming it.
// From "a (b) c)" the depth goes 1, then 0 at the first ")", and the second ")" ends the scan. The
// end of input or a terminator also ends it.
void TIbExParser::SkipToClose() {
  int depth = 0;
  while (token_ != tkEOF && token_ != tkTerminator) {
    if (token_ == tkOpen) ++depth;
    if (token_ == tkClose && depth-- == 0) return;
    NextToken();
  }
}

// Call this after the recursion has unwound. It clears the flag, so errors are reported again, and
// moves to the end of the body, which a semicolon marks only if semicolonEnds is true.
void TIbExParser::FinishTooDeep(bool semicolonEnds) {
  if (!tooDeep_) return;
  tooDeep_ = false;
  SkipTo(semicolonEnds ? Symbols({tkEOF, tkTerminator, tkSemicolon}) : Symbols({tkEOF, tkTerminator}));
}

// Parses the body text an object already holds, leaving that text unchanged. An empty body is
// accepted silently, and of the constraints only checks are parsed.
void TIbExParser::ParseBody(TDbObj* obj) {
  if (!obj) {
    Error("Expression / body parsing not implemented.");
    return;
  }
  std::string body = Trim(obj->Body);
  if (body.empty()) return;
  auto* ctr = dynamic_cast<TCtrData*>(obj);
  if (!dynamic_cast<TPrcData*>(obj) && !dynamic_cast<TTrgData*>(obj) && !dynamic_cast<TViwData*>(obj) &&
      !dynamic_cast<TIdxData*>(obj) && !dynamic_cast<TFldData*>(obj) &&
      !(ctr && ctr->ConstraintType == TCtrData::ctCheck)) {
    Error(std::string("Body parsing for DB-Obj: (") + obj->ClassName() + ") not implemented.");
    return;
  }
  // A check source as the server keeps it starts with CHECK.
  if (ctr && UpperCase(body.substr(0, 5)) == "CHECK") body = Trim(body.substr(5));
  // Inside the body a semicolon ends a statement, not the whole text, so the terminator is
  // switched to "^" while parsing. The old one is put back below even after an exception, since
  // the catch block does not rethrow.
  const std::string terminator = terminator_;
  terminator_ = "^";
  statementErrorShown_ = false;  // each body shows its own first error
  SetSource(body);
  try {
    NextToken();
    ParseObjectBody(obj);
    FinishTooDeep(false);
  } catch (const std::exception& e) {
    // Report first: the message takes its prefix from bodyObj_. ParseObjectBody was left before
    // its own reset, so bodyObj_ has to be cleared here.
    Error(e.what());
    bodyObj_ = nullptr;
    tooDeep_ = false;
  }
  terminator_ = terminator;
  source_.clear();
}

// Parses a body in place in the script and stores its source text in the object. A start of 0
// means one character before the read position, which is the "(" itself when that is the current
// token.
void TIbExParser::ReadBody(TDbObj* obj, size_t start) {
  if (!start) start = pos_ - 1;
  // A column's or an index's expression starts at the current "(".
  const bool expression = dynamic_cast<TFldData*>(obj) || dynamic_cast<TIdxData*>(obj);
  // Only a ";" terminator has to give way to "^", because it would end the body at its first
  // statement. A script that has already set another terminator keeps it.
  const std::string terminator = terminator_;
  if (terminator_ == ";") terminator_ = "^";
  if (!expression) NextToken();
  ParseObjectBody(obj);
  FinishTooDeep(terminator == ";");
  terminator_ = terminator;
  // This semicolon was read while "^" was the terminator, so it came out as an ordinary semicolon.
  // It is turned into the terminator the script's statement loop expects.
  if (terminator_ == ";" && token_ == tkSemicolon) token_ = tkTerminator;
  // A check keeps what stands between its word CHECK and the condition.
  std::string body = SourceFrom(start, dynamic_cast<TCtrData*>(obj) != nullptr);
  // In a script whose lines end in CR LF (the system's own extraction joins
  // procedure sources so) those are the file's line ends, not the code's:
  // the code takes LF, as the server's client stores it; literals keep
  // theirs, being values.
  if (CrLfScript() && (dynamic_cast<TPrcData*>(obj) || dynamic_cast<TTrgData*>(obj) || dynamic_cast<TViwData*>(obj)))
    body = CodeWithLineFeeds(body);
  obj->SetBody(body);
}

// A default that does not start with "(" is left to the base class. One in parentheses is parsed
// for its dependencies, which need an owner because ResolveColumn returns at once without
// bodyObj_, and its source text is returned.
std::string TIbExParser::ReadDefault(TFldData& field) {
  if (token_ != tkOpen) return TIbParser::ReadDefault(field);
  const size_t start = tokenStart_;
  TDbObj* previous = bodyObj_;
  if (!bodyObj_) bodyObj_ = &field;  // a variable's default links to its body's object
  ParseFactor();
  bodyObj_ = previous;
  FinishTooDeep(true);
  return SourceFrom(start);
}

// Resets all per-body state, then picks the grammar by the object's type. The current token must
// be the first of the body: for a trigger an optional AS, for an expression its opening
// parenthesis.
void TIbExParser::ParseObjectBody(TDbObj* obj) {
  variables_.clear();
  bodyObj_ = obj;
  namedView_ = nullptr;
  contexts_.clear();
  depth_ = 0;
  if (dynamic_cast<TTrgData*>(obj)) {
    if (token_ == kwAS) NextToken();
    ParseDeclarations();
    ParseBlock();
  } else if (dynamic_cast<TPrcData*>(obj)) {
    ParseDeclarations();
    ParseBlock();
  } else if (auto* view = dynamic_cast<TViwData*>(obj)) {
    view->SelectNames.clear();
    if (token_ == kwWITH) {
      ParseWith();
    } else {
      Expect(kwSELECT);
      // Set only around a view's direct SELECT, so a view that starts with WITH is parsed without
      // it.
      namedView_ = view;
      ParseSelect();
      namedView_ = nullptr;
    }
  } else {
    std::string table;
    if (auto* field = dynamic_cast<TFldData*>(obj)) table = field->RelationName;
    if (auto* index = dynamic_cast<TIdxData*>(obj)) table = index->TableName;
    if (auto* ctr = dynamic_cast<TCtrData*>(obj)) table = ctr->TableName;
    // An expression has no FROM clause, so its scope is made by hand with the one table it belongs
    // to. It starts in the second pass, so column names resolve at once. Tables and Aliases are
    // read by the same index and must grow together, hence the empty alias.
    PushContext(true);
    contexts_.back().Tables.push_back(table);
    contexts_.back().Aliases.emplace_back();
    ExpectAndNext(tkOpen);
    ParseCondition();
    if (!tooDeep_) ExpectAndNext(tkClose);
    contexts_.clear();
  }
  bodyObj_ = nullptr;
  variables_.clear();
}

// Blocks and statements.

void TIbExParser::ExpectStatementEnd() {
  // A semicolon is consumed but a terminator is left in place, because the loops of the callers
  // stop on it.
  if (token_ == tkSemicolon || token_ == tkTerminator) {
    if (token_ == tkSemicolon) NextToken();
    return;
  }
  Expect(tkSemicolon);
  // After a missing semicolon, skip to the next boundary. END is not consumed, so that the
  // enclosing block can still close.
  SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator, kwEND}));
  if (token_ == tkSemicolon) NextToken();
}

// Reads declarations until a token other than DECLARE. Names are entered in variables_, cursor
// names included, so that ResolveColumn does not take them for generators.
void TIbExParser::ParseDeclarations() {
  while (token_ == kwDECLARE && !Stopped()) {
    NextToken();
    if (token_ == kwFUNCTION || token_ == kwPROCEDURE) {
      ParseSubRoutine();
      continue;
    }
    if (token_ == kwVARIABLE) NextToken();
    variables_.insert(TokenNameText());
    NextToken();
    if (IsWord("SCROLL")) {
      NextToken();
    } else if (token_ == kwNO && PeekWord() == "SCROLL") {
      NextToken();
      NextToken();
    }
    if (token_ == kwCURSOR) {
      NextToken();
      ExpectAndNext(kwFOR);
      ExpectAndNext(tkOpen);
      if (token_ == kwSELECT) ParseSelect(); else Expect(kwSELECT);
      ExpectAndNext(tkClose);
    } else {
      TFldData variable(objs_);  // its type is read and dropped
      ParseDataType(variable);
      if (token_ == tkEqual || token_ == kwDEFAULT) {
        NextToken();
        ParseCondition();
      }
    }
    ExpectStatementEnd();
  }
}

// A sub-function or sub-procedure: its parameters are variables of the body,
// its own declarations and block read as the body's; a forward declaration
// ends after its header.
void TIbExParser::ParseSubRoutine() {
  // Remembered now because the token is gone by the time RETURNS is read: a function returns one
  // type, a procedure a parameter list.
  const bool function = token_ == kwFUNCTION;
  NextToken();
  variables_.insert(TokenNameText());
  NextToken();
  if (token_ == tkOpen) ParseParameters();
  if (token_ == kwRETURNS) {
    NextToken();
    if (function) {
      TFldData result(objs_);  // its type is read and dropped
      ParseDataType(result);
    } else {
      ParseParameters();
    }
  }
  if (function && IsWord("DETERMINISTIC")) NextToken();
  if (token_ != kwAS) {
    ExpectStatementEnd();
    return;
  }
  NextToken();
  // These calls recurse, so a sub-routine may declare its own. Names go into the same variables_
  // set and stay there until the whole body is done.
  ParseDeclarations();
  ParseBlock();
}

// "(name type [= default], ...)" of a sub-routine.
void TIbExParser::ParseParameters() {
  ExpectAndNext(tkOpen);
  while (token_ != tkClose && !Stopped() && token_ != tkTerminator) {
    variables_.insert(TokenNameText());
    NextToken();
    TFldData parameter(objs_);  // its type is read and dropped
    ParseDataType(parameter);
    if (token_ == tkEqual || token_ == kwDEFAULT) {
      NextToken();
      ParseCondition();
    }
    if (token_ != tkComma) break;
    NextToken();
  }
  ExpectAndNext(tkClose);
}

// Reads BEGIN to END and consumes the END. No semicolon is expected after it. The guard counts
// nesting, and once the limit is passed the block is left unread.
void TIbExParser::ParseBlock() {
  NestingGuard guard(*this);
  if (tooDeep_) return;
  ExpectAndNext(kwBEGIN);
  while (token_ != kwEND && !Stopped() && token_ != tkTerminator) ParseStatement();
  if (token_ == kwEND) NextToken();
}

// Reads one statement with its ending. Compound forms such as IF, WHILE and FOR expect no
// semicolon themselves, because the statement nested in them has already taken it.
void TIbExParser::ParseStatement() {
  NestingGuard guard(*this);
  if (Stopped()) return;
  // Kept to detect, at the end, a statement that consumed nothing.
  const size_t before = tokenStart_;
  switch (token_) {
    case tkIdent: ParseIdentifierStatement(); break;
    case tkColon: case tkString: ParseAssignment(); break;  // a string here is a dialect-1 quoted name
    case kwALTER:
      NextToken();
      if (IsWord("SEQUENCE")) {
        NextToken();
        LinkDepend(bodyObj_, TokenNameText(), Symbols({kcGenerator}));
        NextToken();
        SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator}));
      } else {
        Error("Unknown ALTER-statement");
        SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator}));
      }
      ExpectStatementEnd();
      break;
    case kwBEGIN: ParseBlock(); break;
    case kwDELETE: ParseDelete(); ExpectStatementEnd(); break;
    case kwEXCEPTION:
      NextToken();
      // The name is optional, so a bare "EXCEPTION;" passes through with no dependency. After a
      // name may come USING with values, or a single expression for the message.
      if (token_ == tkIdent || token_ == tkString) {
        LinkDepend(bodyObj_, TokenNameText(), Symbols({7}));
        NextToken();
      }
      if (token_ == kwUSING) {  // the values of the message's parameters
        NextToken();
        ExpectAndNext(tkOpen);
        ParseExpressionList();
        ExpectAndNext(tkClose);
      } else if (token_ != tkSemicolon && token_ != tkTerminator) {
        ParseCondition();
      }
      ExpectStatementEnd();
      break;
    case kwEXECUTE: ParseExecute(); break;
    case kwEXIT: case kwSUSPEND:
      NextToken();
      ExpectStatementEnd();
      break;
    case kwFOR: ParseFor(); break;
    case kwIF:
      NextToken();
      ExpectAndNext(tkOpen);
      ParseCondition();
      ExpectAndNext(tkClose);
      ExpectAndNext(kwTHEN);
      ParseStatement();
      // The inner call takes an ELSE first, so in "IF (A) THEN IF (B) THEN X = 1; ELSE X = 2;" the
      // ELSE belongs to the test of B.
      if (token_ == kwELSE) {
        NextToken();
        ParseStatement();
      }
      break;
    case kwIN:  // IN AUTONOMOUS TRANSACTION DO statement
      NextToken();
      ExpectWord("AUTONOMOUS");
      NextToken();
      ExpectWord("TRANSACTION");
      NextToken();
      ExpectAndNext(kwDO);
      ParseStatement();
      break;
    case kwINSERT: ParseInsert(); ExpectStatementEnd(); break;
    case kwMERGE: ParseMerge(); ExpectStatementEnd(); break;
    case kwPOST_EVENT:
      SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator}));
      ExpectStatementEnd();
      break;
    case kwSELECT:
      ParseSelect();
      ParseInto();
      ExpectStatementEnd();
      break;
    case kwSET:
      NextToken();
      if (token_ == kwGENERATOR) {
        NextToken();
        LinkDepend(bodyObj_, TokenNameText(), Symbols({kcGenerator}));
        NextToken();
        ExpectAndNext(kwTO);
        ParseCondition();
      } else if (token_ == kwSTATISTICS) {
        NextToken();
        ExpectAndNext(kwINDEX);
        LinkDepend(bodyObj_, TokenNameText(), Symbols({kcIndex}));
        NextToken();
      } else {
        Error("Unknown SET-statement");
        SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator}));
      }
      ExpectStatementEnd();
      break;
    case kwUPDATE:
      // Both forms start with UPDATE, so the next word is peeked at without moving. ParseInsert
      // handles UPDATE OR INSERT from its first word.
      if (PeekWord() == "OR") {  // UPDATE OR INSERT
        ParseInsert();
      } else {
        ParseUpdate();
      }
      ExpectStatementEnd();
      break;
    case kwWHEN: ParseWhen(); break;
    case kwWHILE:
      NextToken();
      ExpectAndNext(tkOpen);
      ParseCondition();
      ExpectAndNext(tkClose);
      ExpectAndNext(kwDO);
      ParseStatement();
      break;
    case kwWITH:
      ParseWith();
      ParseInto();
      if (token_ == tkSemicolon) NextToken();
      break;
    case kwFETCH: case kwOPEN: case kwCLOSE:
      // A fetch may name its direction and position before the cursor.
      SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator, kwINTO}));
      if (token_ == kwINTO) ParseInto();
      ExpectStatementEnd();
      break;
    case tkSemicolon: NextToken(); break;
    default:
      if (IsNameToken()) {
        ParseIdentifierStatement();
        break;
      }
      Error("Invalid statement (" + tokenName_ + ")");
      SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator, kwEND}));
      if (token_ == tkSemicolon) NextToken();
  }
  // Step over one token if nothing was consumed, or the loop in ParseBlock would call this forever
  // on the same token. END and the terminator are left, since they end that loop.
  if (tokenStart_ == before && !Stopped() && token_ != tkTerminator && token_ != kwEND) NextToken();
}

// A leading name may be a jump, RETURN, a label, a call or an assignment target, and only the
// token after the name tells the last three apart.
void TIbExParser::ParseIdentifierStatement() {
  if (IsWord("BREAK") || IsWord("LEAVE") || IsWord("CONTINUE")) {
    NextToken();
    if (token_ == tkIdent) NextToken();
    ExpectStatementEnd();
    return;
  }
  if (IsWord("RETURN")) {  // a sub-function's or function's result
    NextToken();
    if (token_ != tkSemicolon && token_ != tkTerminator) ParseCondition();
    ExpectStatementEnd();
    return;
  }
  // Saved because ParseAssignment has to read the name itself: in "NEW.X = 1" it needs both NEW
  // and the column after the dot.
  const LexerState state = SaveLexer();
  const std::string name = TokenNameText();
  NextToken();
  if (token_ == tkColon) {  // a label
    // Only the label is consumed here. The statement it marks is read as the next one of the
    // block.
    NextToken();
    return;
  }
  if (token_ == tkOpen) {  // an external function called for its effect
    LinkDepend(bodyObj_, name, Symbols({15}));
    NextToken();
    ParseArguments();
    ExpectAndNext(tkClose);
    ExpectStatementEnd();
    return;
  }
  RestoreLexer(state);
  ParseAssignment();
}

void TIbExParser::ParseAssignment() {
  if (token_ == tkColon) NextToken();
  ParseContextColumn();
  if (token_ == tkEqual) {
    NextToken();
    ParseCondition();
  } else if (token_ != tkColon) {
    Error("Invalid statement (? assignment)");
    SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator, kwEND}));
  }
  ExpectStatementEnd();
}

// A target or a factor that names a column, variable or NEW./OLD. value.
void TIbExParser::ParseContextColumn() {
  const std::string name = TokenNameText();
  // A string token, or an identifier that is not all upper case, counts as quoted. NEW or OLD
  // written that way is an ordinary name, not the row variable.
  const bool quoted = token_ == tkString || (token_ == tkIdent && tokenText_ != UpperCase(tokenText_));
  NextToken();
  if (token_ != tkDot) {
    if (!quoted && (name == "NEW" || name == "OLD")) return;
    ResolveColumn("", name);
    return;
  }
  NextToken();
  const std::string column = token_ == tkStar ? "*" : TokenNameText();
  NextToken();
  // NEW.PRICE in a trigger on ITEMS becomes a dependency on column PRICE of ITEMS. A check
  // constraint uses its own table in the same way, and any other object gets an error.
  if (!quoted && (name == "NEW" || name == "OLD")) {
    if (auto* trigger = dynamic_cast<TTrgData*>(bodyObj_)) {
      AddDependency(trigger, FindRelation(trigger->RelationName), column);
    } else if (auto* ctr = dynamic_cast<TCtrData*>(bodyObj_)) {
      AddDependency(ctr, FindRelation(ctr->TableName), column);
    } else {
      Error("NEW./OLD. context variable is not into trigger body.");
    }
    return;
  }
  // This is the engine's row key, not a declared column, so there is nothing to depend on.
  if (column == "RDB$DB_KEY" || UpperCase(column) == "RDB$DB_KEY") return;
  ResolveColumn(name, column);
}

void TIbExParser::ParseExecute() {
  NextToken();
  if (token_ == kwPROCEDURE) {
    NextToken();
    LinkDepend(bodyObj_, TokenNameText(), Symbols({5}));
    NextToken();
    // Arguments may be in parentheses, bare, or absent. The bare case has to rule out the tokens
    // that can follow the name directly, because ParseExpressionList reads at least one
    // expression.
    if (token_ == tkOpen) {
      NextToken();
      ParseArguments();
      ExpectAndNext(tkClose);
    } else if (token_ != tkSemicolon && token_ != tkTerminator && token_ != kwRETURNING_VALUES) {
      ParseExpressionList();
    }
    if (token_ == kwRETURNING_VALUES) {
      NextToken();
      if (token_ == tkOpen) {
        NextToken();
        ParseExpressionList();
        ExpectAndNext(tkClose);
      } else {
        ParseExpressionList();
      }
    }
    ExpectStatementEnd();
  } else if (IsWord("STATEMENT")) {
    NextToken();
    // Only the expression that supplies the statement text is parsed here. What follows it is
    // skipped as far as INTO or the end.
    ParseOperand();
    SkipStatementOptions();
    if (token_ == kwINTO) ParseInto();
    ExpectStatementEnd();
  } else {
    Error("Must be: PROCEDURE / STATEMENT.");
    SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator}));
    ExpectStatementEnd();
  }
}

// Reads the row source, the optional INTO and then the loop's statement. After an unknown source
// it skips to DO, so the loop body is still parsed.
void TIbExParser::ParseFor() {
  NextToken();
  if (token_ == kwSELECT) {
    ParseSelect();
  } else if (token_ == kwEXECUTE) {
    NextToken();
    ExpectWord("STATEMENT");
    NextToken();
    ParseOperand();
    SkipStatementOptions();
  } else if (token_ == kwWITH) {
    ParseWith();
  } else {
    Error("Must be: SELECT / EXECUTE / WITH");
    SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator, kwDO}));
  }
  ParseInto();
  ExpectAndNext(kwDO);
  ParseStatement();
}

void TIbExParser::ParseWhen() {
  NextToken();
  if (token_ == kwANY) {
    NextToken();
  } else {
    // Several conditions may share one handler, separated by commas, as in "WHEN SQLCODE -803,
    // EXCEPTION E_DUP DO". Named exceptions become dependencies, while codes are only read past.
    for (;;) {
      if (token_ == kwEXCEPTION) {
        NextToken();
        LinkDepend(bodyObj_, TokenNameText(), Symbols({7}));
        NextToken();
      } else if (token_ == kwGDSCODE || token_ == kwSQLCODE || IsWord("SQLSTATE")) {
        NextToken();
        ParseOperand();
      } else {
        return;
      }
      if (token_ != tkComma) break;
      NextToken();
    }
  }
  ExpectAndNext(kwDO);
  ParseStatement();
}

// The parameters and options of a dynamic statement (its values, another
// database, a user, a transaction) name nothing of this database.
void TIbExParser::SkipStatementOptions() {
  SkipTo(Symbols({tkEOF, tkSemicolon, tkTerminator, kwINTO, kwDO}));
}

// Does nothing unless the current token is INTO, so callers may call it unconditionally. The name
// after AS CURSOR is skipped and not entered in variables_.
void TIbExParser::ParseInto() {
  if (token_ != kwINTO) return;
  NextToken();
  ParseExpressionList();
  if (token_ == kwAS) {
    NextToken();
    ExpectAndNext(kwCURSOR);
    NextToken();
  }
}

// Reads at least one expression, so a caller that allows an empty list must test for it first.
void TIbExParser::ParseExpressionList() {
  for (;;) {
    ParseCondition();
    if (token_ != tkComma || Stopped()) break;
    NextToken();
  }
}

// The table now being worked on is tried first, and is found even when there is no object list.
// Procedures come last because a query can select from them too. Names are compared exactly with
// tableInWork_.
TDbObj* TIbExParser::FindRelation(const std::string& name) const {
  if (tableInWork_ && tableInWork_->Name == name) return tableInWork_;
  if (!objs_) return nullptr;
  if (TDbObj* table = objs_->FindTable(name)) return table;
  if (TDbObj* view = objs_->FindView(name)) return view;
  return objs_->FindProcedure(name);
}

// Turns a column reference into a dependency of bodyObj_, using the scopes in contexts_. A name
// that matches nothing is dropped without an error.
void TIbExParser::ResolveColumn(const std::string& qualifier, const std::string& column) {
  if (!objs_ || !bodyObj_) return;
  TSelectContext* context = contexts_.empty() ? nullptr : &contexts_.back();
  // With no table in scope a name cannot be a column. An unqualified one that was not declared is
  // linked as a generator, and a qualified one is ignored.
  if (!context || (context->SecondPass && context->Tables.empty())) {
    if (qualifier.empty() && !variables_.count(column))
      LinkDepend(bodyObj_, column, Symbols({kcGenerator}));
    return;
  }
  // In the first pass the scope's tables are not yet settled, so recording waits for the second.
  if (!context->SecondPass || column.empty()) return;
  auto tableOf = [&](const std::string& name) -> std::string {
    // Scopes are searched from the innermost outwards, so a subquery's alias hides the same alias
    // outside. Within one scope aliases win over table names.
    for (auto c = contexts_.rbegin(); c != contexts_.rend(); ++c) {
      for (size_t i = 0; i < c->Aliases.size(); ++i)
        if (!c->Aliases[i].empty() && c->Aliases[i] == name) return c->Tables[i];
      for (const std::string& table : c->Tables)
        if (table == name) return table;
    }
    return "";
  };
  if (column == "*") {
    if (!qualifier.empty()) {
      // "T.*" links the whole relation with no column, while a bare "*" links each table of the
      // innermost scope only.
      AddDependency(bodyObj_, FindRelation(tableOf(qualifier)));
    } else {
      for (const std::string& table : context->Tables) AddDependency(bodyObj_, FindRelation(table));
    }
    return;
  }
  if (!qualifier.empty()) {
    const std::string table = tableOf(qualifier);
    if (!table.empty()) AddDependency(bodyObj_, FindRelation(table), column);
    return;
  }
  // An unqualified name goes to the first relation that has such a column, innermost scope first
  // and then in the order of Tables. With ORDERS inside and CUSTOMER outside, a CITY found only in
  // CUSTOMER is linked there. variables_ is not consulted here, so a column wins over a variable
  // of the same name.
  for (auto c = contexts_.rbegin(); c != contexts_.rend(); ++c)
    for (const std::string& name : c->Tables) {
      TDbObj* found = FindRelation(name);
      bool has = false;
      if (auto* table = dynamic_cast<TTblData*>(found)) has = table->Columns.Find(column);
      if (auto* view = dynamic_cast<TViwData*>(found)) has = view->Columns.Find(column);
      // A procedure used as a table matches on its input as well as its output parameters.
      if (auto* procedure = dynamic_cast<TPrcData*>(found))
        has = procedure->InputParams.Find(column) || procedure->OutputParams.Find(column);
      if (has) {
        AddDependency(bodyObj_, found, column);
        return;
      }
    }
}

}  // namespace quaver
