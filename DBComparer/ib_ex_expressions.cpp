// Queries, data-changing statements and expressions of the body parser.
#include "DBComparer/ib_ex_parser.h"

#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "platform/rtl/strings.h"

namespace quaver {

// Queries.

void TIbExParser::ParseSelect() {
  // Reads the select list and the FROM clause twice, because the list names columns of tables that
  // only come later. The first pass gathers Tables and Aliases in the context, and the second can
  // match columns against them. No return lies between PushContext and PopContext, so the context
  // stack stays balanced when parsing stops early.
  NestingGuard guard(*this);
  if (Stopped()) return;
  PushContext(false);
  NextToken();
  ParseSelectHead();
  const LexerState start = SaveLexer();
  // Only this select's own errors spare the second pass: an earlier body's
  // must not cost every later one its links.
  const int messagesBefore = messages_.Count();
  ParseSelectList(false);
  ParseFromList();
  // After an error the second pass is left out, since reading the same text again would report the
  // same error twice.
  if (messages_.Count() == messagesBefore && !tooDeep_) {
    contexts_.back().SecondPass = true;
    RestoreLexer(start);
    ParseSelectList(false);
    ParseFromList();
  }
  // Set even when the second pass was left out, so that subqueries in the tail are parsed and not
  // skipped by ParseSubquery.
  contexts_.back().SecondPass = true;
  ParseSelectTail();
  PopContext();
}

void TIbExParser::ParseSelectHead() {
  // Called before and after FIRST and SKIP, because DISTINCT or ALL is accepted in either place,
  // as in SELECT FIRST 10 DISTINCT.
  auto quantifier = [&]() {
    if (token_ == kwDISTINCT || token_ == kwALL) NextToken();
  };
  quantifier();
  for (const char* word : {"FIRST", "SKIP"}) {
    // Up to InterBase 6 these two words are left to the select list, where they can be column
    // names.
    if (!IsWord(word) || Version() <= st_InterBase_6x) continue;
    NextToken();
    if (token_ == tkOpen) {
      ParseFactor();
    } else {
      NextToken();
    }
  }
  quantifier();
}

void TIbExParser::ParseSelectList(bool orderBy) {
  // Names are collected for the outermost select of the named view alone. Subqueries and the later
  // parts of a UNION run with more than one context on the stack and leave them untouched.
  std::vector<std::string>* names =
      !orderBy && contexts_.size() == 1 && namedView_ && namedView_ == bodyObj_ ? &namedView_->SelectNames : nullptr;
  // Starts afresh for the second pass, and for the main select after a WITH clause, which would
  // otherwise append to the names already there.
  if (names) names->clear();
  bool named = true;
  for (;;) {
    const LexerState item = SaveLexer();
    ParseCondition();
    if (Stopped()) {
      if (names) names->clear();
      return;
    }
    // Taken while the lexer stands right behind the item, because ItemColumnName measures up to
    // this point. An alias read below replaces the result.
    std::string name = names ? ItemColumnName(item) : "";
    if (token_ == kwAS) NextToken();
    if (!orderBy && (token_ == tkIdent || (token_ == tkString && quoteChar_ == '"') ||
                     (token_ >= 30 && IsNameToken()))) {
      name = TokenNameText();
      NextToken();
    }
    if (names) {
      named = named && !name.empty();
      names->push_back(name);
    }
    if (token_ == kwASC || token_ == kwDESC) NextToken();
    if (IsWord("NULLS")) {
      NextToken();
      if (IsWord("FIRST") || IsWord("LAST"))
        NextToken();
      else
        Error("Must be: NULLS FIRST / NULLS LAST (order by clause).");
    }
    if (token_ != tkComma) break;
    NextToken();
  }
  // One item without a name empties the whole list, as in A, B + 1, C. SelectNames thus either
  // lines up with the select list or is empty.
  if (names && !named) names->clear();
}

// Rereads the item as a dotted name, keeps the last part and checks that the name ends exactly
// where the item did. T.PRICE gives PRICE, while PRICE * 2 stops at the star and gives an empty
// string. The lexer is back at the item's end in both cases.
std::string TIbExParser::ItemColumnName(const LexerState& item) {
  const LexerState end = SaveLexer();
  RestoreLexer(item);
  std::string name;
  while (token_ == tkIdent || (token_ == tkString && quoteChar_ == '"') || (token_ >= 30 && IsNameToken())) {
    name = TokenNameText();
    NextToken();
    if (token_ != tkDot) break;
    NextToken();
  }
  const bool whole = tokenStart_ == end.TokenStart;
  RestoreLexer(end);
  return whole ? name : "";
}

void TIbExParser::ParseFromList() {
  if (token_ != kwFROM) return;
  NextToken();
  for (;;) {
    ParseFromItem();
    while (!Stopped() && (token_ == kwFULL || token_ == kwINNER || token_ == kwJOIN || token_ == kwLEFT ||
                          token_ == kwRIGHT || token_ == kwCROSS || IsWord("CROSS"))) {
      // Steps over the words in front of JOIN, so LEFT OUTER JOIN needs no case of its own. CROSS
      // may arrive as a keyword or as a plain word.
      while (token_ != kwJOIN && !Stopped() &&
             (token_ == kwFULL || token_ == kwINNER || token_ == kwLEFT || token_ == kwRIGHT ||
              token_ == kwOUTER || token_ == kwCROSS || IsWord("CROSS")))
        NextToken();
      ExpectAndNext(kwJOIN);
      ParseFromItem();
      if (token_ == kwON) {
        NextToken();
        ParseCondition();
      }
    }
    if (token_ != tkComma || Stopped()) return;
    NextToken();
  }
}

// Reads one source: a name, with arguments if it is a procedure, or something in brackets. Tables
// are recorded in the first pass only, so the second can walk the same text without entering them
// twice.
void TIbExParser::ParseFromItem() {
  NestingGuard guard(*this);
  if (Stopped()) return;
  if (token_ == tkOpen) {
    NextToken();
    if (token_ == kwSELECT) {
      ParseSubquery();
      ExpectAndNext(tkClose);
      if (token_ == kwAS) NextToken();
      if (token_ == tkIdent) NextToken();
      // A column list behind the alias, as in (SELECT ...) D (A, B), is skipped unread.
      if (token_ == tkOpen) {
        NextToken();
        SkipToClose();
        ExpectAndNext(tkClose);
      }
    } else {
      ParseFromItem();
      ExpectAndNext(tkClose);
    }
    return;
  }
  if (!IsNameToken()) {
    Expect(tkIdent);
    NextToken();
    return;
  }
  const std::string name = TokenNameText();
  const bool firstPass = InFirstPass();
  // Linked in the first pass, so the dependency is kept even when errors cancel the second.
  if (firstPass) LinkDepend(bodyObj_, name, Symbols({0, 1, 5}));
  NextToken();
  if (token_ == tkOpen) {
    NextToken();
    ParseArguments();
    ExpectAndNext(tkClose);
  }
  if (token_ == kwAS) NextToken();
  std::string alias;
  // In these versions ROWS after a table opens the row limit; in others it may be the table's
  // alias.
  const bool rowsWord = IsWord("ROWS") && (Version() == st_InterBase_7x || Version() == st_FireBird_2x);
  if (IsNameToken() && !rowsWord) {
    alias = TokenNameText();
    NextToken();
  }
  if (firstPass) {
    // Both lists grow together so that one index fits both; a table without an alias gets an empty
    // entry.
    contexts_.back().Tables.push_back(name);
    contexts_.back().Aliases.push_back(alias);
  }
}

// Skipping matters because each level would otherwise double the work: a select five FROM clauses
// down would be read 32 times. On either path the closing bracket is left for the caller's
// ExpectAndNext.
void TIbExParser::ParseSubquery() {
  // A select inside a select still collecting its FROM clause is read
  // once, in the second pass, not once per enclosing pass.
  if (InFirstPass())
    SkipToClose();
  else
    ParseSelect();
}

void TIbExParser::ParseSelectTail() {
  if (token_ == kwWHERE) {
    NextToken();
    ParseCondition();
  }
  if (token_ == kwGROUP) {
    NextToken();
    ExpectAndNext(kwBY);
    ParseExpressionList();
  }
  if (token_ == kwHAVING) {
    NextToken();
    ParseCondition();
  }
  if (token_ == kwPLAN) ParsePlan();
  // The next select reads ORDER BY and the rest in its own tail, so this one returns. It is called
  // before PopContext, which puts the later parts of a UNION one context deeper than the first.
  if (token_ == kwUNION) {
    NextToken();
    if (token_ == kwDISTINCT || token_ == kwALL) NextToken();
    if (token_ == kwSELECT) ParseSelect(); else Expect(kwSELECT);
    return;
  }
  if (token_ == kwORDER) {
    NextToken();
    ExpectAndNext(kwBY);
    ParseSelectList(true);
  }
  if (IsKey(kwROWS, "ROWS")) ParseRows();
  if (token_ == kwFOR) {
    NextToken();
    ExpectAndNext(kwUPDATE);
    if (token_ == kwOF) {
      NextToken();
      ParseExpressionList();
    }
  }
  if (token_ == kwWITH) {
    NextToken();
    if (IsWord("LOCK")) {
      NextToken();
    } else if (token_ == kwCHECK) {
      NextToken();
      ExpectAndNext(kwOPTION);
    } else {
      Error("Must be: WITH LOCK / WITH CHECK OPTION");
    }
  }
}

void TIbExParser::ParseRows() {
  NextToken();
  ParseOperand();
  if (token_ == kwTO) {
    NextToken();
    ParseOperand();
  }
  if (token_ == kwBY) {
    NextToken();
    ParseOperand();
  }
  if (IsKey(kwPERCENT, "PERCENT")) NextToken();
  if (token_ == kwWITH && !IsWord("LOCK")) {
    // WITH may also begin WITH LOCK or WITH CHECK OPTION. Unless TIES follows, the lexer goes back
    // so that ParseSelectTail still finds the WITH.
    const LexerState state = SaveLexer();
    NextToken();
    if (IsKey(kwTIES, "TIES"))
      NextToken();
    else
      RestoreLexer(state);
  }
}

void TIbExParser::ParseWith() {
  NextToken();
  if (IsWord("RECURSIVE")) NextToken();
  for (;;) {
    NextToken();  // the name
    if (token_ == tkOpen) {
      NextToken();
      SkipToClose();
      ExpectAndNext(tkClose);
    }
    ExpectAndNext(kwAS);
    ExpectAndNext(tkOpen);
    if (token_ == kwSELECT) ParseSelect(); else Expect(kwSELECT);
    ExpectAndNext(tkClose);
    if (token_ != tkComma || Stopped()) break;
    NextToken();  // the comma; the loop reads past the next name
  }
  if (token_ == kwSELECT) ParseSelect(); else Expect(kwSELECT);
}

// Opens a context and leaves it open, so a caller has to end its statement with PopContext, as
// ParseInsert, ParseUpdate and ParseDelete do. Until then the columns of SET, WHERE and RETURNING
// can be matched to the target.
void TIbExParser::ParseTargetTable(std::string& table) {
  table = TokenNameText();
  if (objs_) {
    TDbObj* target = objs_->FindTable(table);
    if (!target) target = objs_->FindView(table);
    AddDependency(bodyObj_, target);
  }
  NextToken();
  PushContext(true);
  contexts_.back().Tables.push_back(table);
  std::string alias;
  if (token_ == kwAS) NextToken();
  // These words can follow the table directly, as in DELETE FROM T RETURNING ID, and must not be
  // taken for its alias.
  if (token_ == tkIdent && !IsWord("MATCHING") && !IsWord("RETURNING")) {
    alias = TokenNameText();
    NextToken();
  }
  contexts_.back().Aliases.push_back(alias);
}

void TIbExParser::ParseInsert() {
  NestingGuard guard(*this);
  if (Stopped()) return;
  NextToken();
  if (token_ == kwOR) {
    NextToken();
    NextToken();  // UPDATE or INSERT
  }
  ExpectAndNext(kwINTO);
  std::string table;
  ParseTargetTable(table);
  if (token_ == tkOpen) {
    NextToken();
    ParseExpressionList();
    ExpectAndNext(tkClose);
  }
  if (token_ == kwVALUES) {
    NextToken();
    ExpectAndNext(tkOpen);
    ParseExpressionList();
    ExpectAndNext(tkClose);
  } else if (token_ == kwSELECT) {
    ParseSelect();
  } else if (token_ == kwDEFAULT) {
    NextToken();
    NextToken();  // DEFAULT VALUES
  }
  if (IsWord("MATCHING")) {
    NextToken();
    ExpectAndNext(tkOpen);
    ParseExpressionList();
    ExpectAndNext(tkClose);
  }
  ParseReturning();
  PopContext();
}

void TIbExParser::ParseUpdate() {
  NestingGuard guard(*this);
  if (Stopped()) return;
  NextToken();
  std::string table;
  ParseTargetTable(table);
  ExpectAndNext(kwSET);
  for (;;) {
    // The column is read on its own, because ParseCondition would take the equals sign for a
    // comparison and swallow the new value with it.
    ParseContextColumn();
    ExpectAndNext(tkEqual);
    ParseCondition();
    if (token_ != tkComma || Stopped()) break;
    NextToken();
  }
  ParseChangeTail();
  PopContext();
}

void TIbExParser::ParseReturning() {
  if (!IsWord("RETURNING")) return;
  NextToken();
  ParseExpressionList();
  ParseInto();
}

// WHERE, PLAN, ORDER BY, ROWS and RETURNING of UPDATE and DELETE.
void TIbExParser::ParseChangeTail() {
  if (token_ == kwWHERE) {
    NextToken();
    // WHERE CURRENT OF is followed by a cursor's name, which is stepped over and not looked up as
    // a column.
    if (token_ == kwCURRENT) {
      NextToken();
      ExpectAndNext(kwOF);
      NextToken();
    } else {
      ParseCondition();
    }
  }
  if (token_ == kwPLAN) ParsePlan();
  if (token_ == kwORDER) {
    NextToken();
    ExpectAndNext(kwBY);
    ParseSelectList(true);
  }
  if (IsKey(kwROWS, "ROWS")) ParseRows();
  ParseReturning();
}

void TIbExParser::ParseDelete() {
  NestingGuard guard(*this);
  if (Stopped()) return;
  NextToken();
  ExpectAndNext(kwFROM);
  std::string table;
  ParseTargetTable(table);
  ParseChangeTail();
  PopContext();
}

void TIbExParser::ParseMerge() {
  NestingGuard guard(*this);
  if (Stopped()) return;
  NextToken();
  ExpectAndNext(kwINTO);
  const std::string table = TokenNameText();
  TDbObj* target = FindRelation(table);
  AddDependency(bodyObj_, target);
  NextToken();
  // The conditions and values name the columns of both sides.
  PushContext(true);
  // Records one side of the merge, with an empty alias if there is none. USING is excluded because
  // it comes right after a target without an alias.
  const auto alias = [&](const std::string& name) {
    if (token_ == kwAS) NextToken();
    contexts_.back().Tables.push_back(name);
    contexts_.back().Aliases.emplace_back(token_ == tkIdent && !IsKey(kwUSING, "USING") ? TokenNameText() : "");
    if (!contexts_.back().Aliases.back().empty()) NextToken();
  };
  alias(table);
  if (!IsKey(kwUSING, "USING")) Error("Must be: USING");
  NextToken();
  // Stays empty when the source is a subquery, which leaves only the alias to identify that side.
  std::string source;
  if (token_ == tkOpen) {
    NextToken();
    if (token_ == kwSELECT) ParseSelect(); else Expect(kwSELECT);
    ExpectAndNext(tkClose);
  } else {
    source = TokenNameText();
    LinkDepend(bodyObj_, source, Symbols({0, 1, 5}));
    NextToken();
  }
  alias(source);
  ExpectAndNext(kwON);
  ParseCondition();
  while (token_ == kwWHEN && !Stopped()) {
    NextToken();
    const bool notMatched = token_ == kwNOT;
    if (notMatched) NextToken();
    ExpectWord("MATCHED");
    NextToken();
    if (token_ == kwAND) {
      NextToken();
      ParseCondition();
    }
    ExpectAndNext(kwTHEN);
    if (token_ == kwINSERT) {
      NextToken();
      if (token_ == tkOpen) {
        NextToken();
        // The inserted columns belong to the target alone, so they are tied to it directly and not
        // looked up on both sides.
        while (!Stopped() && token_ != tkClose) {
          AddDependency(bodyObj_, target, TokenNameText());
          NextToken();
          if (token_ == tkComma) NextToken(); else break;
        }
        ExpectAndNext(tkClose);
      }
      if (token_ == kwVALUES) {
        NextToken();
        ExpectAndNext(tkOpen);
        ParseExpressionList();
        ExpectAndNext(tkClose);
      }
    } else if (token_ == kwUPDATE) {
      NextToken();
      ExpectAndNext(kwSET);
      for (;;) {
        AddDependency(bodyObj_, target, TokenNameText());
        NextToken();
        if (token_ == tkDot) {
          NextToken();
          AddDependency(bodyObj_, target, TokenNameText());
          NextToken();
        }
        ExpectAndNext(tkEqual);
        ParseCondition();
        if (token_ != tkComma || Stopped()) break;
        NextToken();
      }
    } else if (token_ == kwDELETE) {
      NextToken();
    }
  }
  PopContext();
}

void TIbExParser::ParsePlan() {
  NextToken();
  ParsePlanItem();
}

// Plans nest, so a bracket leads back here for each item inside it. For JOIN (A NATURAL, B INDEX
// (IX_B)) that happens twice, and IX_B is the only name recorded as a dependency.
void TIbExParser::ParsePlanItem() {
  NestingGuard guard(*this);
  if (Stopped()) return;
  if (token_ == kwJOIN || token_ == kwSORT || token_ == kwMERGE) NextToken();
  if (token_ == tkOpen) {
    NextToken();
    for (;;) {
      ParsePlanItem();
      if (token_ != tkComma || Stopped()) break;
      NextToken();
    }
    ExpectAndNext(tkClose);
    return;
  }
  if (token_ != tkIdent && token_ != tkString) {
    Error("Invalid symbol in PLAN-expression: " + tokenName_);
    NextToken();
    return;
  }
  NextToken();
  if (token_ == tkIdent || token_ == tkString) NextToken();  // alias
  auto indices = [&]() {
    ExpectAndNext(tkOpen);
    while (!Stopped() && token_ != tkClose) {
      if (objs_) AddDependency(bodyObj_, objs_->FindIndex(TokenNameText()));
      NextToken();
      if (token_ == tkComma) NextToken(); else break;
    }
    ExpectAndNext(tkClose);
  };
  if (token_ == kwNATURAL) {
    NextToken();
  } else if (token_ == kwINDEX) {
    NextToken();
    indices();
  } else if (token_ == kwORDER) {
    NextToken();
    if (objs_) AddDependency(bodyObj_, objs_->FindIndex(TokenNameText()));
    NextToken();
    if (token_ == kwINDEX) {
      NextToken();
      indices();
    }
  } else {
    Error("Invalid symbol in PLAN-expression: " + tokenName_);
  }
}

// Expressions.

void TIbExParser::ParseCondition() {
  // AND and OR are read in one flat loop without precedence. That is enough here, since the parser
  // gathers names and errors and computes no value.
  NestingGuard guard(*this);
  if (Stopped()) return;
  for (;;) {
    while (token_ == kwNOT) NextToken();
    ParseComparison();
    if ((token_ != kwAND && token_ != kwOR) || Stopped()) return;
    NextToken();
  }
}

// Operators are optional after the first operand, so ParseCondition can read a plain value through
// here too.
void TIbExParser::ParseComparison() {
  ParseOperand();
  for (;;) {
    if (Stopped()) return;
    switch (token_) {
      case tkEqual: case tkLess: case tkGreater: case tkLessEqual: case tkGreaterEqual: case tkNotEqual:
      case tkDoubleEqual:
        NextToken();
        if (token_ == kwALL || token_ == kwANY || token_ == kwSOME) {
          NextToken();
          ParseFactor();
        } else {
          ParseOperand();
        }
        continue;
      case kwIS:
        NextToken();
        if (token_ == kwNOT) NextToken();
        if (token_ == kwNULL || IsWord("TRUE") || IsWord("FALSE") || IsWord("UNKNOWN")) {
          NextToken();
        } else if (token_ == kwDISTINCT) {
          NextToken();
          ExpectAndNext(kwFROM);
          ParseOperand();
        } else {
          Error("Must be: NULL/TRUE/FALSE/UNKNOWN/DISTINCT FROM.");
        }
        continue;
      case kwNOT: {
        NextToken();
        if (token_ != kwBETWEEN && token_ != kwLIKE && token_ != kwSTARTING && token_ != kwCONTAINING &&
            token_ != kwIN && !IsWord("SIMILAR")) {
          Error("Must be: IS/IN/EXISTS/SINGULAR/LIKE/BETWEEN/STARTING/CONTAINING.");
          return;
        }
        // Only the NOT has been consumed; the word it negates is still current and is handled in
        // the next turn of the loop.
        continue;
      }
      case kwBETWEEN:
        NextToken();
        // The bounds are read as operands, because ParseCondition would take the AND of BETWEEN 1
        // AND 5 for a logical one and swallow the second bound.
        ParseOperand();
        ExpectAndNext(kwAND);
        ParseOperand();
        continue;
      case kwLIKE: case kwCONTAINING:
        NextToken();
        ParseOperand();
        if (token_ == kwESCAPE) {
          NextToken();
          ParseOperand();
        }
        continue;
      case kwSTARTING:
        NextToken();
        if (token_ == kwWITH) NextToken();
        ParseOperand();
        continue;
      case kwIN:
        NextToken();
        ParseFactor();
        continue;
      default:
        if (IsWord("SIMILAR")) {
          NextToken();
          ExpectAndNext(kwTO);
          ParseOperand();
          continue;
        }
        return;
    }
  }
}

void TIbExParser::ParseOperand() {
  if (token_ == tkMinus || token_ == tkPlus) NextToken();
  ParseTerm();
  while ((token_ == tkPlus || token_ == tkMinus || token_ == tkConcat) && !Stopped()) {
    NextToken();
    ParseTerm();
  }
}

void TIbExParser::ParseTerm() {
  ParseFactor();
  while ((token_ == tkStar || token_ == tkSlash) && !Stopped()) {
    NextToken();
    ParseFactor();
  }
}

// Empty brackets are allowed in a call, so the closing one is tested before an expression is
// demanded.
void TIbExParser::ParseArguments() {
  if (token_ == tkClose) return;
  ParseExpressionList();
}

// Reads the smallest unit of an expression. Brackets, CASE, CAST and calls lead from here back to
// whole conditions, which closes the recursion of the expression methods.
void TIbExParser::ParseFactor() {
  NestingGuard guard(*this);
  if (Stopped()) return;
  switch (token_) {
    case tkInteger: case tkFloat: case tkString: case kwNULL: case kwUSER: case kwCURRENT_DATE: case kwGDSCODE:
    case kwSQLCODE: case kwRDB_DB_KEY: case kwVALUE:
      NextToken();
      break;
    case kwDATE: case kwTIME: case kwTIMESTAMP:
      NextToken();
      if (token_ == tkString) NextToken();
      break;
    case tkColon:
      NextToken();
      NextToken();
      break;
    case tkOpen:
      // Plain grouping needs no case of its own: (A + B) is read as a list with one entry.
      NextToken();
      if (token_ == kwSELECT)
        ParseSubquery();
      else
        ParseExpressionList();
      ExpectAndNext(tkClose);
      break;
    case kwSELECT: ParseSelect(); break;
    case kwEXISTS: case kwSINGULAR: case kwALL: case kwANY: case kwSOME: case kwIN:
      NextToken();
      ParseFactor();
      break;
    case kwNOT:
      NextToken();
      ParseCondition();
      break;
    case kwCAST:
      NextToken();
      ExpectAndNext(tkOpen);
      ParseCondition();
      ExpectAndNext(kwAS);
      ParseCastType();
      ExpectAndNext(tkClose);
      break;
    case kwGEN_ID:
      NextToken();
      ExpectAndNext(tkOpen);
      // The generator is linked by name here, since reading it as an expression would look it up
      // as a column.
      LinkDepend(bodyObj_, TokenNameText(), Symbols({14}));
      NextToken();
      if (token_ == tkComma) {
        NextToken();
        ParseCondition();
      }
      ExpectAndNext(tkClose);
      break;
    case kwUPPER: case kwCOUNT: case kwSUM: case kwAVG: case kwMIN: case kwMAX:
      NextToken();
      ExpectAndNext(tkOpen);
      if (token_ == kwALL || token_ == kwDISTINCT) NextToken();
      // The star of COUNT(*) is stepped over here; ParseFactor would pass it to ResolveColumn as a
      // reference to columns.
      if (token_ == tkStar)
        NextToken();
      else
        ParseCondition();
      ExpectAndNext(tkClose);
      ParseWindow();
      break;
    case kwLEFT: case kwRIGHT: case kwPOSITION: case kwEXTRACT: case kwCURRENT_TIME: case kwCURRENT_TIMESTAMP:
      ParseFunction(tokenName_);
      break;
    case kwCASE:
      NextToken();
      // CASE X WHEN 1 has an operand in front, while CASE WHEN X = 1 goes straight to its
      // branches.
      if (token_ != kwWHEN) ParseOperand();
      while (token_ == kwWHEN && !Stopped()) {
        NextToken();
        ParseCondition();
        ExpectAndNext(kwTHEN);
        ParseCondition();
      }
      if (token_ == kwELSE) {
        NextToken();
        ParseCondition();
      }
      ExpectAndNext(kwEND);
      break;
    case kwIntroducer: case kwDISTINCT:
      NextToken();
      ParseOperand();
      break;
    case tkStar:
      NextToken();
      ResolveColumn("", "*");
      break;
    case tkIdent: ParseIdentifierFactor(); break;
    default:
      if (IsNameToken()) {
        ParseIdentifierFactor();
        break;
      }
      Error("Invalid factor in expression (" + tokenName_ + ")");
      // Moves past the bad token so that a caller's loop does not meet it again.
      NextToken();
      return;
  }
  if (token_ == kwCOLLATE) {
    NextToken();
    NextToken();
  }
}

void TIbExParser::ParseCastType() {
  TFldData target(objs_);  // its type is read and dropped
  ParseDataType(target);
}

// Tries a call first, then the words the server supplies a value for, then NEXT VALUE FOR, and a
// column last. The order matters, because the earlier forms would otherwise be looked up as
// columns.
void TIbExParser::ParseIdentifierFactor() {
  const std::string name = TokenNameText();
  // A name right before "(" calls a function.
  size_t at = pos_ - 1;
  while (at <= source_.size() && IsBlank(source_[at - 1])) ++at;
  if (at <= source_.size() && source_[at - 1] == '(' && !(ch_ == '.')) {
    ParseFunction(name);
    return;
  }
  if (name == "CURRENT_USER" || name == "TRANSACTION_ID" || name == "CONNECTION_ID" ||
      name == "CURRENT_ROLE" || name == "ROWS_AFFECTED" || name == "CURRENT_CONNECTION" ||
      name == "CURRENT_TRANSACTION" || name == "ROW_COUNT" || name == "TRUE" || name == "FALSE" ||
      name == "UNKNOWN" || name == "INSERTING" || name == "UPDATING" || name == "DELETING" ||
      name == "SQLSTATE" || name == "LOCALTIME" || name == "LOCALTIMESTAMP") {
    NextToken();
    return;
  }
  // NEXT can also be a column's name, so the lexer goes back when VALUE does not follow.
  if (name == "NEXT") {
    const LexerState state = SaveLexer();
    NextToken();
    if (IsWord("VALUE")  || token_ == kwVALUE) {
      NextToken();
      ExpectAndNext(kwFOR);
      LinkDepend(bodyObj_, TokenNameText(), Symbols({kcGenerator}));
      NextToken();
      return;
    }
    RestoreLexer(state);
  }
  ParseContextColumn();
  if (token_ == tkOpenBracket) {
    NextToken();
    ParseExpressionList();
    ExpectAndNext(tkCloseBracket);
  }
}

// Functions with keywords between their arguments have branches of their own, because a plain
// argument list would stop at FROM, FOR or PLACING. Other names reach the last branch. The closing
// bracket and a possible OVER are handled once, after the branches.
void TIbExParser::ParseFunction(const std::string& word) {
  const std::string name = UpperCase(word);
  NextToken();
  if (token_ != tkOpen) return;  // CURRENT_TIME without precision
  NextToken();
  // Compares the token's text as well, because a part may reach here as a keyword. A wrong word is
  // reported and passed over, so the rest of the call can still be read.
  auto parts = [&](std::initializer_list<const char*> list, const char* message) {
    for (const char* part : list)
      if (IsWord(part) || UpperCase(tokenText_) == part) {
        NextToken();
        return;
      }
    Error(message);
    NextToken();
  };
  if (name == "SUBSTRING") {
    ParseCondition();
    if (token_ == kwFROM) {
      NextToken();
      ParseCondition();
    }
    if (token_ == kwFOR) {
      NextToken();
      ParseCondition();
    }
  } else if (name == "EXTRACT") {
    parts({"MILLISECOND", "SECOND", "MINUTE", "HOUR", "DAY", "MONTH", "YEAR", "WEEKDAY", "YEARDAY", "WEEK"},
          "Invalid <part> in EXTRACT(part FROM value) function.");
    ExpectAndNext(kwFROM);
    ParseCondition();
  } else if (name == "TRIM") {
    if (IsWord("LEADING") || IsWord("TRAILING") || IsWord("BOTH")) NextToken();
    // FROM directly at this point means the text to trim was left out, as in TRIM(LEADING FROM X).
    if (token_ != kwFROM) ParseCondition();
    if (token_ == kwFROM) {
      NextToken();
      ParseCondition();
    }
  } else if (name == "OVERLAY") {
    ParseCondition();
    ExpectWord("PLACING");
    NextToken();
    ParseCondition();
    ExpectAndNext(kwFROM);
    ParseCondition();
    if (token_ == kwFOR) {
      NextToken();
      ParseCondition();
    }
  } else if (name == "DATEDIFF" || name == "DATEADD") {
    const bool partFirst = IsWord("MILLISECOND") || IsWord("SECOND") || IsWord("MINUTE") || IsWord("HOUR") ||
                           IsWord("DAY") || IsWord("MONTH") || IsWord("WEEK") || token_ == kwYEAR ||
                           IsWord("YEAR") || IsWord("WEEKDAY") || token_ == kwYEARDAY || IsWord("YEARDAY");
    // DATEADD may start with the amount, as in DATEADD(2 DAY TO D), so a missing part is reported
    // for DATEDIFF alone.
    if (name == "DATEDIFF" && !partFirst) Error("Invalid timestamp part in DATEDIFF function.");
    if (partFirst) NextToken();
    // Separators and part words are passed wherever they stand, so DATEDIFF(DAY, A, B) and
    // DATEDIFF(DAY FROM A TO B) take the same loop.
    while (!Stopped() && token_ != tkClose) {
      if (token_ == tkComma || token_ == kwFROM || token_ == kwTO)
        NextToken();
      else if (token_ == tkIdent && (IsWord("DAY") || IsWord("MONTH") || IsWord("HOUR") || IsWord("MINUTE") ||
                                     IsWord("SECOND") || IsWord("MILLISECOND") || IsWord("WEEK")))
        NextToken();
      else if (token_ == kwYEAR)
        NextToken();
      else
        ParseCondition();
    }
  } else if (name == "POSITION") {
    // Read as an operand, because ParseCondition would take the IN of POSITION('a' IN X) for a
    // membership test.
    ParseOperand();
    if (token_ == kwIN || token_ == tkComma) {
      NextToken();
      ParseExpressionList();
    }
  } else if (name == "CURRENT_TIME" || name == "CURRENT_TIMESTAMP") {
    NextToken();
  } else {
    const bool builtIn = name == "COALESCE" || name == "NULLIF" || name == "IIF" || name == "LEFT" ||
                         name == "RIGHT" || name == "PAD";
    // An unknown function draws no message, since it may be one that the server has built in.
    if (!builtIn && objs_) {
      if (TDbObj* function = objs_->FindFunction(name)) {
        AddDependency(bodyObj_, function);
        // When the body is a field, its table is made to depend on the function too, with the
        // field's name attached.
        if (auto* field = dynamic_cast<TFldData*>(bodyObj_))
          AddDependency(objs_->FindTable(field->RelationName), function, field->Name);
      }
    }
    ParseArguments();
  }
  ExpectAndNext(tkClose);
  ParseWindow();
}

// OVER ([PARTITION BY ...] [ORDER BY ...]) after a function call.
void TIbExParser::ParseWindow() {
  if (!IsWord("OVER")) return;
  // Without a bracket behind it OVER may be an alias, so the lexer goes back and leaves the word
  // to the caller.
  const LexerState state = SaveLexer();
  NextToken();
  if (token_ != tkOpen) return RestoreLexer(state);
  NextToken();
  // The terminator also ends the loop, so a window left unclosed does not run into the next
  // statement.
  while (!Stopped() && token_ != tkClose && token_ != tkTerminator) {
    if (IsWord("PARTITION")) {
      NextToken();
      ExpectAndNext(kwBY);
      ParseExpressionList();
    } else if (token_ == kwORDER) {
      NextToken();
      ExpectAndNext(kwBY);
      ParseSelectList(true);
    } else {
      Error("Invalid window (" + tokenName_ + ")");
      SkipToClose();
    }
  }
  ExpectAndNext(tkClose);
}

}  // namespace quaver
