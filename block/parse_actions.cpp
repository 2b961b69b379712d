/*
 * Carries out the steps of the parser as it recognises a block: the actions change the TParseState
 * and its context, which hold the current statement, the variable being typed and the open SQL
 * span. Tokens are passed as ordinals into the list NextToken fills. A statement typically begins
 * in StartStatement, collects names, variables, code and SQL bounds, and ends in Finish, which
 * gives it its kind. Begin and End actions belong in pairs, since they save and restore modes,
 * call names and the typed variable. A construct that is not allowed is reported and parsing goes
 * on.
 */
#include "block/parse_actions.h"


#include "block/block_functions.h"
#include "block/identifiers.h"
#include "block/parser_keywords.h"
#include "block/parser_messages.h"
#include "platform/fib/stop_watch.h"
#include "platform/rtl/strings.h"

namespace quaver {

// ---------------------------------------------------------------------------
// Parse state

TParseState::TParseState(TParseContext& context, const std::string& source, const TKeywordList& keywords)
    : Ctx(context), Source(source), Lexer(source, context.Dialect, context.ServerVersion, &keywords) {}

// A stop of the work the parse is part of ends it, as if the text ended,
// within this many tokens.
constexpr size_t kTokensBetweenStopChecks = 1024;

int TParseState::NextToken(int32_t& ordinal) {
  // The check falls before tokens 0, 1024, 2048 and so on; once Stopped is set, it is not asked
  // again.
  if (AsksStop && !Stopped && Tokens.size() % kTokensBetweenStopChecks == 0) Stopped = CurrentWorkStopCame();
  Tokens.push_back(Lexer.NextToken());
  ordinal = LastToken();
  // A negative code and a stop both become 0, the end of input for the parser, while the token
  // read stays in the list.
  return Tokens.back().Code < 0 || Stopped ? 0 : Tokens.back().Code;
}

namespace {
// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
const TBlockToken kNoToken;
}  // namespace

// An ordinal outside the list yields a blank token instead of failing, so actions can ask about an
// absent or unread token without testing first.
const TBlockToken& TParseState::Tok(int32_t ordinal) const {
  const TBlockToken& none = kNoToken;
  if (ordinal < 0 || ordinal >= static_cast<int32_t>(Tokens.size())) return none;
  return Tokens[static_cast<size_t>(ordinal)];
}

int32_t TParseState::End(int32_t ordinal) const { return Tok(ordinal).End; }

namespace {

// Token starts beyond the tokens read lie at the end of the text.
int32_t StartOf(const TParseState& ps, int32_t ordinal) {
  if (ordinal >= 0 && ordinal <= ps.LastToken()) return ps.Start(ordinal);
  // Token starts count from one more than the lexer's position, hence the added one here and the
  // minus one wherever a start is turned into an error position.
  return ps.Lexer.Position() + 1;
}

int32_t NextStart(const TParseState& ps) { return StartOf(ps, ps.LastToken()); }

bool Client(const TParseState& ps) { return ps.Ctx.IsClientBlock; }
bool CodeOn(const TParseState& ps) { return ps.Ctx.IsClientBlock && !ps.CodeSuppressed; }
TVLMProcStatement* Cur(const TParseState& ps) { return ps.Ctx.CurrentStatement; }
int32_t Length(const TParseState& ps, int32_t ordinal) { return static_cast<int32_t>(ps.Text(ordinal).size()); }

// The lists written out in this code all contain 0, so a ServerVersion of 0 passes each of them.
// Checks for svYA10 compare directly instead.
bool VersionIn(const TParseState& ps, TVersionList versions) {
  for (int v : versions)
    if (v == ps.Ctx.ServerVersion) return true;
  return false;
}

// Errors sit at the start of the token read last, minus one.
void Error(TParseState& ps, uint8_t kind, const std::string& subject, int32_t length) {
  ps.Ctx.AddParserError(kind, subject, NextStart(ps) - 1, length);
}

void Warning(TParseState& ps, uint8_t kind, const std::string& subject, int32_t length) {
  ps.Ctx.AddParserWarning(kind, subject, NextStart(ps) - 1, length);
}

// Reports the error but does not end the action: callers go on to record the construct, so later
// actions still find it in the model.
void Guard(TParseState& ps, bool accepted, uint8_t kind, int32_t word) {
  if (!accepted) Error(ps, kind, "", Length(ps, word));
}

void ClientOnly(TParseState& ps, int32_t word) { Guard(ps, Client(ps), pekNotSupported, word); }

// A quoted literal without its quotes, doubled quotes undoubled.
std::string Unquote(const std::string& text) {
  if (text.size() < 2 || (text[0] != '\'' && text[0] != '"')) return text;
  char quote = text[0];
  std::string out;
  // The first and last characters are left out, and after a doubled quote is copied its twin is
  // stepped over: 'it''s' gives it's.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    out += text[i];
    if (text[i] == quote && text[i + 1] == quote) ++i;
  }
  return out;
}

bool HasContextPrefix(const std::string& name) {
  std::string prefix = UpperCase(name.substr(0, 4));
  return prefix == "NEW." || prefix == "OLD.";
}

// A quoted field loses its quotes; any other is upper-cased (ASCII).
std::string FieldName(const std::string& field) {
  return field.starts_with('"') ? UnquoteOrUpper(field) : UpperCase(field);
}

// NEW.x / OLD.x and other qualified names: looked up exactly, created as
// input parameters when missing; they count as assigned and read.
TVar* ContextVar(TParseState& ps, const std::string& qualifier, const std::string& field) {
  std::string name = qualifier + FieldName(field);
  TVar* var = ps.Ctx.Vars.FindByName(name, true);
  if (!var) {
    var = ps.Ctx.AddVar(vkInput);
    var->SetListedName(name);
    var->DeclaredName = name;
  }
  var->Flags |= vfAssigned | vfRead;
  var->Referenced = true;
  return var;
}

TVar* PlainVar(TParseState& ps, const std::string& name) {
  TVar* var = ps.Ctx.FindVar(name);
  // Only a client block without the EXPLICIT option creates a missing variable, as a variant.
  // Otherwise null goes back and the caller decides whether to report it.
  if (!var && Client(ps) && !(ps.Ctx.Options & boExplicit)) {
    var = ps.Ctx.AddVar(vkVariable);
    var->TypeCode = tcVariant;
    // FindByName normalises the name it is given and then compares exactly, so the stored name has
    // to be in normalised form as well.
    var->SetListedName(NormalizeIdent(name, ps.Ctx.Dialect));
  }
  return var;
}

void UnknownVariable(TParseState& ps, const std::string& name, int32_t first) {
  ps.Ctx.AddParserError(pekUnknownVariable, name, StartOf(ps, first) - 1, static_cast<int32_t>(name.size()));
}

void EmitVariable(TParseState& ps, TVar* var) {
  if (CodeOn(ps)) ps.Ctx.EmitVariable(var);
}

// Closes the span even without a current statement, because an open one would keep SelectStart and
// SqlStatementStart from setting the next SQLStart.
void SetSqlEnd(TParseState& ps, int32_t position) {
  ps.SpanOpen = false;
  if (Cur(ps)) Cur(ps)->SQLEnd = position;
}

// The kind is set before the context ends the statement. EndExport still works on Cur after this
// call.
void Finish(TParseState& ps, int32_t kind, int32_t lastToken) {
  if (Cur(ps)) Cur(ps)->Kind = kind;
  ps.Ctx.EndStatement(ps.End(lastToken));
}

// A type read where nothing is declared goes nowhere; made as the library
// loads (see platform/fib/stop_watch.cpp).
TVar typedScratch;

// Gives the type actions a variable to write to in every case, so none of them has to test for
// null.
TVar* TypedVar(TParseState& ps) {
  return ps.TypedVar ? ps.TypedVar : &typedScratch;
}

// Plain variable, implicitly created where allowed, for a reference written
// as a bare name or :name.
TVar* ReadReference(TParseState& ps, const std::string& name, int32_t first, int32_t start, int32_t end) {
  TVar* var = UseVar(ps, name, start, end);
  if (!var) UnknownVariable(ps, name, first);
  return var;
}

TVar* DeclareImplicit(TParseState& ps, int32_t name) {
  TVar* var = ps.Ctx.AddVar(vkVariable);
  var->TypeCode = tcVariant;
  var->SetName(ps.Text(name), ps.Ctx.Dialect);
  var->DeclaredName = ps.Text(name);
  var->NameLength = Length(ps, name);
  var->NamePos = ps.NamePos;
  return var;
}

TVLMProcStatement* FirstOf(TParseState& ps, TVLMProcStatement* compound, int32_t mark, int32_t end) {
  // A mark is the statement count from before a part was read. A negative mark, or one that has
  // reached end because the part added no statements, gives null.
  if (mark < 0 || mark >= end) return nullptr;
  return ps.Ctx.FirstOfPart(compound, mark);
}

}  // namespace

// ---------------------------------------------------------------------------
// Driver

void ParserDriverError(TParseState& ps, const char* message, int state) {
  // The parser reports its exhausted stack through this same message channel. That is kept apart
  // as StackOverflow with the state reached, and is not counted as a syntax error.
  if (std::string(message) == "memory exhausted") {
    ps.StackOverflow = true;
    ps.OverflowState = state;
    return;
  }
  // Every syntax error is counted, but only the first is reported.
  if (ps.SyntaxErrors++ == 0) ps.Ctx.AddParserError(pekParsing, "", ps.Lexer.Position(), 0);
}

// ---------------------------------------------------------------------------
// Variable references

TVar* UseVar(TParseState& ps, const std::string& name, int32_t start, int32_t end) {
  if (Trim(name).empty()) return nullptr;
  TVar* var;
  if (HasContextPrefix(name)) {
    // The prefix is four characters, point included: new.id is looked up as NEW.ID. ContextVar
    // creates what is missing, so an unknown name is no failure here.
    var = ContextVar(ps, UpperCase(name.substr(0, 4)), name.substr(4));
  } else {
    var = PlainVar(ps, name);
    if (!var) return nullptr;
    var->Flags |= vfRead;
  }
  var->Referenced = true;
  // Spans are added in reading order, which EndExport depends on when it cuts the list.
  if (Cur(ps)) Cur(ps)->AddReadVar(var, start, end);
  return var;
}

TVar* AssignVar(TParseState& ps, const std::string& name) {
  if (Trim(name).empty()) return nullptr;
  TVar* var;
  size_t point = name.find('.');
  if (HasContextPrefix(name)) {
    var = ContextVar(ps, UpperCase(name.substr(0, 4)), name.substr(4));
  } else if (point != std::string::npos) {
    // Any other qualifier is kept as written and only the field is normalised, so r.x is looked up
    // as r.X.
    var = ContextVar(ps, name.substr(0, point + 1), name.substr(point + 1));
  } else {
    var = PlainVar(ps, name);
    if (!var) return nullptr;
    var->Flags |= vfAssigned;
    var->Referenced = true;
  }
  // One entry for each assignment in the order written, repeats included; TVLMBlock::TakeResults
  // pairs the entries with a nested block's outputs by position.
  if (Cur(ps)) Cur(ps)->AssignedVars.push_back(var);
  return var;
}

// ---------------------------------------------------------------------------
// Text forms and headers

void ClientBlockHeader(TParseState& ps) {
  ps.Ctx.IsClientBlock = true;
  ps.DeclKind = 0;
}

void ExecuteBlockHeader(TParseState& ps) { ps.Ctx.IsExecuteBlock = true; }

void AddBlockOption(TParseState& ps, int32_t word) {
  static const std::pair<const char*, uint8_t> options[] = {{"EXPLICIT", boExplicit},
                                                            {"STRICT", boStrict},
                                                            {"MAGIC", boMagic},
                                                            {"PROGRESSLOG", boProgressLog},
                                                            {"NOPROGRESS", boNoProgress},
                                                            {"DEBUG", boDebug}};
  std::string upper = UpperCase(ps.Text(word));
  for (const auto& [name, bit] : options) {
    if (upper == name) {
      // Bits accumulate, so the order of options does not matter and a repeated one changes
      // nothing.
      ps.Ctx.Options |= bit;
      return;
    }
  }
  ps.Ctx.AddParserError(pekUnknownOption, upper, ps.Start(word) - 1, Length(ps, word));
}

void SetObjectName(TParseState& ps, int32_t name) { ps.Ctx.SetObjectName(ps.Text(name)); }

void TableTrigger(TParseState& ps, int32_t name, int32_t table) {
  SetObjectName(ps, name);
  ps.Ctx.SetTriggerTable(ps.Text(table));
}

void DatabaseTrigger(TParseState& ps, int32_t name) { SetObjectName(ps, name); }

void SetTriggerActive(TParseState& ps, bool active) { ps.Ctx.TriggerActive = active; }

void SetTriggerType(TParseState& ps, bool after, int32_t events) {
  // events: 1 INSERT, 2 UPDATE, 4 DELETE
  static const int32_t before[8] = {0, 1, 3, 17, 5, 25, 27, 113};
  // The events form the table index and AFTER adds one: INSERT with UPDATE is 1 + 2 = 3, so
  // before[3] gives 17, and AFTER makes it 18.
  ps.Ctx.TriggerType = before[events & 7] + (after ? 1 : 0);
}

void SetDatabaseEvent(TParseState& ps, int32_t type) {
  ps.Ctx.TriggerType = type;
  ps.Ctx.IsDatabaseTrigger = true;
}

void SetTriggerPosition(TParseState& ps, int32_t number) { ps.Ctx.TriggerPosition = StrToIntDef(ps.Text(number), 0); }

void ViewStart(TParseState& ps) { StartStatement(ps); }

// WITH CHECK OPTION belongs to the view, not to its select's SQL text.
void ViewEnd(TParseState& ps, const TTokenSpan& select, int32_t orderBy) {
  // SqlEnd sets the end behind the select; with a check option the next step pulls it back to
  // WITH, so it has to come second.
  SqlEnd(ps, select);
  if (ps.CheckOptionWith > 0) SetSqlEnd(ps, ps.Start(ps.CheckOptionWith));
  if (TVLMProcStatement* stmt = Cur(ps)) {
    stmt->Kind = skSelect;
    stmt->SourceEnd = ps.End(select.Last) - (ps.CheckOptionWith > 0 ? 4 : 0);
  }
  OrderByGuard(ps, orderBy);
}

// Only notes the ordinal; ViewEnd reads it, so this has to run before.
void CheckOption(TParseState& ps, int32_t with) { ps.CheckOptionWith = with; }

// ---------------------------------------------------------------------------
// Declarations and types

void BeginVarDeclaration(TParseState& ps) {
  // Until EndVarDeclaration enters it under its name, the variable is reached through ps.TypedVar,
  // which the type and default actions fill.
  ps.TypedVar = ps.Ctx.NewVar(ps.DeclKind);
  ps.ExpressionMode = true;  // a default value is a block expression
}

void EndVarDeclaration(TParseState& ps, int32_t name) {
  TVar* var = ps.TypedVar;
  if (!var) return;
  ps.Ctx.DeclareVar(var, ps.Text(name), ps.Start(name));
  ps.TypedVar = nullptr;
}

void DefaultValue(TParseState& ps, const TTokenSpan& value) {
  TVar* var = TypedVar(ps);
  // A default that begins with ? gets no text span, yet the variable still counts as assigned.
  if (ps.Tok(value.First).Code != '?') {
    var->DefaultStart = ps.Start(value.First);
    var->DefaultEnd = StartOf(ps, value.Last + 1);
  }
  var->Flags |= vfAssigned;
  if (Client(ps)) return;
  // Outside client blocks an output parameter takes no default at all. Inputs and other variables
  // share a version list except for 5, which is accepted only for the latter.
  bool accepted = var->VarKind == vkOutput ? false
                  : var->VarKind == vkInput ? VersionIn(ps, {0, 6, 9, 12})
                                            : VersionIn(ps, {0, 5, 6, 9, 12});
  if (!accepted) Error(ps, pekDefaultValues, "", Length(ps, value.First - 1));  // DEFAULT or =
}

void DeclarationComment(TParseState& ps, int32_t word, int32_t text) {
  // The word is compared by its text in any letter case; a wrong word, or any use outside a client
  // block, is reported and the text is dropped.
  if (!Client(ps) || UpperCase(ps.Text(word)) != "COMMENT") {
    Error(ps, pekNotSupported, "", Length(ps, word));
    return;
  }
  TypedVar(ps)->Comment = Unquote(ps.Text(text));
}

void BeginCursor(TParseState& ps, int32_t paren) {
  TSQLCursor* cursor = ps.Ctx.NewCursor();
  // The text begins with the token behind the parenthesis; EndCursor sets its end and then
  // declares the cursor by name.
  cursor->TextStart = StartOf(ps, paren + 1);
}

void EndCursor(TParseState& ps, int32_t name, int32_t paren) {
  TSQLCursor* cursor = ps.Ctx.CurrentCursor;
  // The cursor's select may have opened a span through SelectStart. Left open, it would keep the
  // next statement's SQL from setting its own start.
  ps.SpanOpen = false;
  if (!cursor) return;
  cursor->TextEnd = ps.End(paren);
  ps.Ctx.DeclareCursor(cursor, ps.Text(name), ps.Start(name));
}

void SetType(TParseState& ps, int32_t typeCode) { TypedVar(ps)->TypeCode = typeCode; }

void SetBigintType(TParseState& ps, int32_t word) {
  SetType(ps, tcBigint);
  Guard(ps, Client(ps) || VersionIn(ps, {0, 5, 6, 9, 12}), pekBigint, word);
}

void SetPrecision(TParseState& ps, int32_t precision, int32_t scale) {
  TVar* var = TypedVar(ps);
  // No precision was written, so the type is a plain integer and Precision and Scale stay as they
  // are.
  if (precision < 0) {
    var->TypeCode = tcInteger;
    return;
  }
  int32_t p = StrToIntDef(ps.Text(precision), 0);
  var->Precision = p;
  // With (15,2) the precision is above 9, so dialect 3 gives tcBigint and other dialects tcDouble.
  // The scale is stored negated, as -2.
  if (p <= 4) var->TypeCode = tcSmallint;
  else if (p <= 9) var->TypeCode = tcInteger;
  else var->TypeCode = ps.Ctx.Dialect == 3 ? tcBigint : tcDouble;
  if (scale > 0) var->Scale = -StrToIntDef(ps.Text(scale), 0);
}

void SetExactType(TParseState& ps, int32_t subType) { TypedVar(ps)->SubType = subType; }

void SetMoneyType(TParseState& ps, int32_t subType, int32_t word) {
  SetType(ps, tcBigint);
  TypedVar(ps)->SubType = subType;
  Guard(ps, VersionIn(ps, {0, 6}), pekMoney, word);
}

void SetScale(TParseState& ps, int32_t scale) { TypedVar(ps)->Scale = -StrToIntDef(ps.Text(scale), 0); }

void SetFloatType(TParseState& ps, int32_t precision) {
  // A precision of 7 still gives tcFloat, 8 gives tcDouble.
  SetType(ps, StrToIntDef(ps.Text(precision), 0) > 7 ? tcDouble : tcFloat);
}

// In dialect 1 the requested type code is ignored and the variable becomes a timestamp.
void SetDateType(TParseState& ps, int32_t typeCode) { SetType(ps, ps.Ctx.Dialect == 1 ? tcTimestamp : typeCode); }

void SetTimeType(TParseState& ps, int32_t word) {
  SetType(ps, tcTime);
  Guard(ps, ps.Ctx.Dialect == 3, pekTimeDialect, word);
}

void SetCharType(TParseState& ps, int32_t typeCode, int32_t length) {
  SetType(ps, typeCode);
  // Without a written length it is 1; a length that cannot be read as a number becomes 0.
  TypedVar(ps)->Length = length > 0 ? StrToIntDef(ps.Text(length), 0) : 1;
}

void SetNational(TParseState& ps) { TypedVar(ps)->CharacterSet = "+"; }

void SetCharacterSet(TParseState& ps, int32_t name) { TypedVar(ps)->CharacterSet = ps.Text(name); }

void SetBlobType(TParseState& ps) {
  TVar* var = TypedVar(ps);
  var->TypeCode = tcBlob;
  // 80 is only the fallback: a length already set on the variable stays.
  if (var->Length == 0) var->Length = 80;
}

void SetLength(TParseState& ps, int32_t number) { TypedVar(ps)->Length = StrToIntDef(ps.Text(number), 0); }

void SetSubType(TParseState& ps, int32_t sign, int32_t number) {
  TypedVar(ps)->SubType = sign * StrToIntDef(ps.Text(number), 0);
}

void SetSubTypeName(TParseState& ps, int32_t name) { TypedVar(ps)->SubTypeName = ps.Text(name); }

void SetBooleanType(TParseState& ps, int32_t word) {
  SetType(ps, tcBoolean);
  Guard(ps, Client(ps) || VersionIn(ps, {0, 7, 8, 10, 11}), pekBoolean, word);
}

void SetVariantType(TParseState& ps, int32_t word) {
  SetType(ps, tcVariant);
  ClientOnly(ps, word);
}

void SetDomainType(TParseState& ps, int32_t name, bool typeOf) {
  TVar* var = TypedVar(ps);
  var->SetTypeName(ps.Text(name));
  var->Flags |= vfTyped | (typeOf ? vfTypeOf : 0);
  // The domain is listed among the objects the block uses, whether it was named directly or
  // through TYPE OF.
  ps.Ctx.AddUsedObject(ps.Text(name), uoDomain);
}

void SetEnumType(TParseState& ps, int32_t word) {
  SetType(ps, tcEnum);
  Guard(ps, Client(ps) && UpperCase(ps.Text(word)) == "ENUM", pekNotSupported, word);
}

void AddEnumName(TParseState& ps, int32_t text) { TypedVar(ps)->AddEnumName(Unquote(ps.Text(text))); }

void BeginCastType(TParseState& ps) {
  // A temporary variable catches the cast's type so that the variable being declared around it is
  // not altered. SavedVar is a single slot, so EndCastType has to run before another cast type
  // begins.
  ps.SavedVar = ps.TypedVar;
  ps.CastVar = ps.Ctx.AddVar(vkVariable);
  ps.TypedVar = ps.CastVar;
}

void EndCastType(TParseState& ps) {
  if (ps.CastVar) ps.Ctx.DiscardVar(ps.CastVar);
  ps.CastVar = nullptr;
  ps.TypedVar = ps.SavedVar;
  // A cast takes the statement out of local evaluation.
  ClearLocal(ps);
}

// ---------------------------------------------------------------------------
// Statements and compounds

int32_t StartStatement(TParseState& ps) {
  // The mark is taken before the new statement is added, so it points at that statement and can
  // serve as the start of a compound's part.
  int32_t mark = ps.Ctx.StatementMark();
  ps.Ctx.NewStatement(NextStart(ps));
  return mark;
}

int32_t StatementMark(TParseState& ps) { return ps.Ctx.StatementMark(); }

void DropBeginStatement(TParseState& ps) {
  if (Cur(ps)) ps.Ctx.DropStatement(Cur(ps));
}

void EmptyStatement(TParseState& ps) {
  ps.Ctx.NewStatement(NextStart(ps));
  if (!Client(ps)) Warning(ps, pekEmptyBeginEnd, "", 0);
}

void SemicolonAfterEnd(TParseState& ps, int32_t semicolon) {
  if (!Client(ps)) Error(ps, pekSemicolonAfterEnd, "", Length(ps, semicolon));
}

void OpenCompound(TParseState& ps) { ps.Ctx.OpenCompound(); }

// Ends only the header's source text at the given token; the kind is set later, when the compound
// is closed.
void EndHeader(TParseState& ps, int32_t lastToken) { ps.Ctx.EndStatement(ps.End(lastToken)); }

void CloseIf(TParseState& ps, int32_t thenMark, int32_t elseMark) {
  TVLMProcStatement* stmt = ps.Ctx.CloseCompound(skIf);
  if (!stmt) return;
  // Both parts are bounded by the count as it stands now. An ELSE that was not written or holds no
  // statements leaves FirstOfElse null.
  int32_t count = ps.Ctx.StatementMark();
  stmt->FirstOfBody = FirstOf(ps, stmt, thenMark, count);
  stmt->FirstOfElse = FirstOf(ps, stmt, elseMark, count);
}

void CloseLoop(TParseState& ps, int32_t kind, int32_t bodyMark) {
  TVLMProcStatement* stmt = ps.Ctx.CloseCompound(kind);
  // The compound can be missing, in which case there is nothing to link. A loop with an empty body
  // keeps a null FirstOfBody.
  if (stmt) stmt->FirstOfBody = FirstOf(ps, stmt, bodyMark, ps.Ctx.StatementMark());
}

void CloseWhen(TParseState& ps, int32_t bodyMark) { CloseLoop(ps, skWhen, bodyMark); }

void CloseTry(TParseState& ps, int32_t kind, int32_t bodyMark, int32_t partMark) {
  TVLMProcStatement* stmt = ps.Ctx.CloseCompound(kind);
  if (!stmt) return;
  int32_t count = ps.Ctx.StatementMark();
  // The body ends where the second part begins, so an empty body gives null instead of the first
  // handler statement.
  stmt->FirstOfBody = FirstOf(ps, stmt, bodyMark, partMark);
  // With partMark 5 and count 6 the FINALLY part holds just its marker: the end is 5, the mark has
  // reached it, and FirstOfFinally is null.
  if (kind == skTryExcept) stmt->FirstOfElse = FirstOf(ps, stmt, partMark, count);
  else stmt->FirstOfFinally = FirstOf(ps, stmt, partMark, count - 1);  // the marker ends the part
}

void TryMarker(TParseState& ps) { ps.Ctx.NewStatement(NextStart(ps))->Kind = skTryMarker; }

void CloseCase(TParseState& ps) { ps.Ctx.CloseCompound(skCase); }

// While set, CodeOn is false even in a client block: names and variables are still recorded, but
// no code is emitted.
void SuppressCode(TParseState& ps, bool suppress) { ps.CodeSuppressed = suppress; }

void SetLoopLabel(TParseState& ps, int32_t label) {
  Guard(ps, VersionIn(ps, {0, 9, 12}), pekNotSupported, label);
  if (Cur(ps)) Cur(ps)->LoopLabel = ps.Text(label);
}

void ForSelectHeader(TParseState& ps, const TTokenSpan& select, int32_t doWord) {
  SqlEnd(ps, select);
  TVLMProcStatement* stmt = ps.Ctx.InnermostOpen();
  // With a label the source is made to start at the token just before the select, leaving the
  // label out.
  if (stmt && !stmt->LoopLabel.empty()) stmt->SourceStart = ps.Start(select.First - 1);
  EndHeader(ps, doWord);
}

void ForToStart(TParseState& ps, int32_t forWord, int32_t name) {
  ClientOnly(ps, forWord);
  if (!AssignVar(ps, ps.Text(name))) UnknownVariable(ps, ps.Text(name), name);
  // The bounds are block expressions whatever the previous statement left.
  ps.ExpressionMode = true;
}

void ForToLimit(TParseState& ps) {
  // The code of the first bound stays where it was emitted; from here on the second bound goes to
  // ValueCode.
  if (Cur(ps)) Cur(ps)->CurrentCode = &Cur(ps)->ValueCode;
}

void ForEachHeader(TParseState& ps, int32_t word, int32_t array, int32_t item, int32_t index, int32_t doWord) {
  ClientOnly(ps, word);
  // The order fixes the places in AssignedVars: array, item, then index. A name that was not
  // written has no positive ordinal and is skipped.
  for (int32_t name : {array, item, index}) {
    if (name > 0 && !AssignVar(ps, ps.Text(name))) UnknownVariable(ps, ps.Text(name), name);
  }
  EndHeader(ps, doWord);
}

void WhenSqlCode(TParseState& ps, int32_t sign, int32_t number) {
  // The sign arrives apart from the digits: sign -1 with 803 is stored as -803.
  if (Cur(ps)) Cur(ps)->AddWhenSqlCode(sign * StrToIntDef(ps.Text(number), 0));
}

void WhenGdsCode(TParseState& ps, int32_t name) {
  if (Cur(ps)) Cur(ps)->AddWhenGdsCode(ps.Text(name));
}

void WhenException(TParseState& ps, int32_t name) {
  if (Cur(ps)) Cur(ps)->AddWhenException(ps.Text(name));
}

void WhenAny(TParseState& ps) {
  if (Cur(ps)) Cur(ps)->WhenAny = true;
}

void FinishStatement(TParseState& ps, int32_t kind, int32_t lastToken) { Finish(ps, kind, lastToken); }

void SetStatementName(TParseState& ps, int32_t name) {
  if (Cur(ps)) Cur(ps)->SetName(ps.Text(name));
}

void SetStatementFlag(TParseState& ps, uint16_t flag) {
  if (Cur(ps)) Cur(ps)->Flags |= flag;
}

void WordStatement(TParseState& ps, int32_t word, int32_t semicolon) {
  // CONTINUE is recognised by its text, and only in client blocks; any other lone word is an
  // error.
  if (Client(ps) && UpperCase(ps.Text(word)) == "CONTINUE") {
    Finish(ps, skContinue, semicolon);
    return;
  }
  Error(ps, pekNotSupported, "", Length(ps, word));
  // The statement still has to be ended, though it gets no kind.
  ps.Ctx.EndStatement(ps.End(semicolon));
}

void Suspend(TParseState& ps, int32_t word, int32_t semicolon) {
  // Without output parameters there is no row to hand over, so this is only a warning and the
  // statement keeps its kind.
  if (ps.Ctx.OutputParamCount() == 0) Warning(ps, pekPointlessSuspend, "", Length(ps, word));
  Finish(ps, skSuspend, semicolon);
}

void ExceptionWithMessage(TParseState& ps, int32_t word, int32_t name, const TTokenSpan& message,
                          int32_t semicolon) {
  ExpressionEnd(ps, message);
  SetStatementName(ps, name);
  if (Cur(ps)) Cur(ps)->HasMessage = true;
  Guard(ps, Client(ps) || VersionIn(ps, {0, 5, 6, 9, 12}), pekDynamicMessage, word);
  const TBlockToken& literal = ps.Tok(message.First);
  // Only a message that is one single literal can be measured while parsing. The length is taken
  // without the outer quotes and with doubled quotes counted once.
  if (message.First == message.Last && literal.Code == tkString &&
      static_cast<int32_t>(Unquote(literal.Text).size()) > ExceptionMessageLimit)
    Warning(ps, pekMessageTooLong, "", Length(ps, word));
  Finish(ps, skException, semicolon);
}

void ReRaise(TParseState& ps, int32_t word, int32_t semicolon) {
  // Unlike an exception with a message, this is checked against the server version in client
  // blocks too.
  Guard(ps, VersionIn(ps, {0, 5, 6, 9, 12}), pekNotSupported, word);
  if (Cur(ps)) Cur(ps)->HasMessage = true;
  Finish(ps, skException, semicolon);
}

void AssignTarget(TParseState& ps, int32_t name) {
  if (!AssignVar(ps, ps.Text(name))) UnknownVariable(ps, ps.Text(name), name);
}

// OLD.x and NEW.x keep their qualifier; any other qualifier means NEW.
void AssignQualifiedTarget(TParseState& ps, int32_t qualifier, int32_t field) {
  // Only the first three characters count, in any letter case: t.x becomes NEW.X. ContextVar
  // creates a missing variable, so no unknown name is reported.
  std::string prefix = UpperCase(ps.Text(qualifier).substr(0, 3));
  if (prefix != "OLD") prefix = "NEW";
  AssignVar(ps, prefix + "." + ps.Text(field));
}

void BeginTargetIndex(TParseState& ps, int32_t name) {
  TVar* var = AssignVar(ps, ps.Text(name));
  if (!var) UnknownVariable(ps, ps.Text(name), name);
  if (CodeOn(ps)) {
    // The variable comes first and the item access on it second; the index expression's code
    // follows, closed by EndIndex.
    ps.Ctx.EmitVariable(var);
    ps.Ctx.EmitIndexedItem(var);
  }
}

// The target's index is evaluated by the block; only the value's variables
// are parameters of the value's SQL text.
void BeginAssignmentValue(TParseState& ps) {
  if (TVLMProcStatement* stmt = Cur(ps)) {
    // Code for the target's index was emitted before this point; switching here keeps the value's
    // code apart from it.
    stmt->CurrentCode = &stmt->ValueCode;
    stmt->ReadVars.clear();
    stmt->ReadVarSpans.clear();
  }
  ExpressionStart(ps);
}

void EndAssignment(TParseState& ps, const TTokenSpan& value, int32_t semicolon, bool append) {
  ExpressionEnd(ps, value);
  if (append) SetStatementFlag(ps, sfAppend);
  Finish(ps, skAssign, semicolon);
}

void BeginCallStatement(TParseState& ps, int32_t name) {
  SqlStatementStart(ps, name, skFunctionCall);
  BeginCall(ps, name);
}

// Outside client blocks a call statement gets no kind and is dropped.
void EndCallStatement(TParseState& ps, int32_t semicolon) {
  // Set directly to the semicolon's start, so the SQL text covers the arguments but not the
  // terminator.
  SetSqlEnd(ps, ps.Start(semicolon));
  Finish(ps, Client(ps) ? skFunctionCall : skNone, semicolon);
}

void ExportStart(TParseState& ps, const TTokenSpan& select, int32_t format) {
  ClientOnly(ps, format);
  SqlEnd(ps, select);
  ps.ExpressionMode = true;
  if (TVLMProcStatement* stmt = Cur(ps)) {
    // The format word travels in DatasetName, as an export has no dataset of its own to name.
    stmt->DatasetName = ps.Text(format);
    stmt->MainCode.Clear();  // the select's names are columns, not code
    stmt->CurrentCode = &stmt->MainCode;
  }
}

void ExportOptions(TParseState& ps, int32_t word) {
  Guard(ps, UpperCase(ps.Text(word)) == "OPTIONS", pekNotSupported, word);
  // The file expression was emitted to MainCode; the options expression now goes to ValueCode.
  if (Cur(ps)) Cur(ps)->CurrentCode = &Cur(ps)->ValueCode;
}

// The file and the options are block expressions of their own: the
// variables they read are no parameters of the select.
void EndExport(TParseState& ps, int32_t semicolon) {
  Finish(ps, skExport, semicolon);
  TVLMProcStatement* stmt = Cur(ps);
  if (!stmt) return;
  // Sub-selects, casts or functions inside the select may have cleared this, but it is the file
  // and options expressions that the block evaluates.
  stmt->SetCanEvaluateLocally(true);
  size_t selectReads = 0;
  // Span starts are relative to SQLStart. With SQLStart 10 and SQLEnd 50 the limit is 40: a read
  // at 12 is kept, and one at 45 is cut together with all that follow.
  while (selectReads < stmt->ReadVarSpans.size() &&
         stmt->ReadVarSpans[selectReads].Start < stmt->SQLEnd - stmt->SQLStart)
    ++selectReads;
  stmt->ReadVars.resize(selectReads);
  stmt->ReadVarSpans.resize(selectReads);
}

void ExecuteStatementGuard(TParseState& ps, int32_t word) {
  Guard(ps, Client(ps) || VersionIn(ps, {0, 5, 9, 12}), pekExecuteStatement, word);
}

void ExecuteProcedure(TParseState& ps, int32_t name, int32_t semicolon) {
  SetStatementName(ps, name);
  ps.Ctx.AddUsedObject(ps.Text(name), uoProcedure);
  // Compared after SetStatementName has stored the name. A block without an object name can never
  // count as recursive.
  if (Cur(ps) && !ps.Ctx.ObjectName.empty() && Cur(ps)->Name == ps.Ctx.ObjectName) ps.Ctx.IsRecursive = true;
  Finish(ps, skExecuteProcedure, semicolon);
}

void ExecuteVLMBlock(TParseState& ps, int32_t word, int32_t name, int32_t semicolon, bool mustExist) {
  ClientOnly(ps, word);
  SetStatementName(ps, name);
  // The block's text lives in a variable, so the name is looked up among the variables. If it is
  // missing, the statement is ended without a kind.
  if (mustExist && !ps.Ctx.FindVar(ps.Text(name))) {
    Error(ps, pekUnknownBlock, ps.Text(name), Length(ps, name));
    ps.Ctx.EndStatement(ps.End(semicolon));
    return;
  }
  Finish(ps, skExecuteBlock, semicolon);
}

void SavepointStatement(TParseState& ps, int32_t kind, int32_t word, int32_t name, int32_t semicolon) {
  Guard(ps, VersionIn(ps, {0, 8, 10, 11}), pekSavepoints, word);
  SetStatementName(ps, name);
  Finish(ps, kind, semicolon);
}

void ClientStatement(TParseState& ps, int32_t kind, int32_t word, int32_t semicolon) {
  ClientOnly(ps, word);
  Finish(ps, kind, semicolon);
}

void YaffilStatement(TParseState& ps, int32_t kind, int32_t word, int32_t name, int32_t semicolon) {
  // Accepted for one server version only, with no exception for client blocks.
  Guard(ps, ps.Ctx.ServerVersion == svYA10, pekNotSupported, word);
  SetStatementName(ps, name);
  Finish(ps, kind, semicolon);
}

void CursorStatement(TParseState& ps, int32_t kind, int32_t word, int32_t name, int32_t semicolon) {
  Guard(ps, VersionIn(ps, {0, 9, 12}), pekNotSupported, word);
  SetStatementName(ps, name);
  // The lookup normalises the name and sees only cursors declared so far. When none is found, the
  // statement keeps a null Cursor beside the reported error.
  TSQLCursor* cursor = ps.Ctx.Cursors.FindByName(ps.Text(name));
  if (!cursor) Error(ps, pekUnknownCursor, ps.Text(name), Length(ps, name));
  if (Cur(ps)) Cur(ps)->Cursor = cursor;
  Finish(ps, kind, semicolon);
}

void CloseDataset(TParseState& ps, int32_t close, int32_t word, int32_t name, int32_t semicolon) {
  if (!Client(ps) || UpperCase(ps.Text(word)) != "DATASET") {
    Error(ps, pekNotSupported, "", Length(ps, close));
    ps.Ctx.EndStatement(ps.End(semicolon));
    return;
  }
  if (Cur(ps)) Cur(ps)->DatasetName = ps.Text(name);
  Finish(ps, skCloseDataset, semicolon);
}

void ConnectionStatement(TParseState& ps, int32_t kind, int32_t name, int32_t semicolon) {
  // The connection's name counts as an assigned variable; a name that cannot be resolved is not
  // reported here.
  AssignVar(ps, ps.Text(name));
  if (Cur(ps)) Cur(ps)->Parameters.SetText(ps.Text(name));
  Finish(ps, kind, semicolon);
}

void UseDefault(TParseState& ps, int32_t semicolon) {
  if (Cur(ps)) Cur(ps)->Parameters.SetText("DEFAULT");
  Finish(ps, skUseConnection, semicolon);
}

void AddParameter(TParseState& ps, const char* key, int32_t value) {
  // Entries are key=value lines with the value unquoted: dbname with 'a.fdb' is stored as
  // dbname=a.fdb.
  if (Cur(ps)) Cur(ps)->Parameters.Add(std::string(key) + "=" + Unquote(ps.Text(value)));
}

void DatabaseStatement(TParseState& ps, int32_t kind, int32_t file, int32_t semicolon) {
  AddParameter(ps, "dbname", file);
  Finish(ps, kind, semicolon);
}

void CreateConnection(TParseState& ps, int32_t name, int32_t semicolon) {
  AssignVar(ps, ps.Text(name));
  // As written: a quoted alias keeps its case.
  if (Cur(ps)) Cur(ps)->Parameters.Add("alias=" + ps.Text(name));
  Finish(ps, skCreateConnection, semicolon);
}

void SetTargetName(TParseState& ps, int32_t name) {
  if (Cur(ps)) Cur(ps)->TargetName = ps.Text(name);
}

void AsDataset(TParseState& ps, int32_t as, int32_t word, int32_t name) {
  if (!Client(ps) || UpperCase(ps.Text(word)) != "DATASET") {
    Error(ps, pekNotSupported, "", Length(ps, as));
    return;
  }
  // The dataset becomes a variable of the block, so later statements can find it by name.
  TVar* var = ps.Ctx.AddVar(vkVariable);
  var->TypeCode = tcDataset;
  var->SetName(ps.Text(name), ps.Ctx.Dialect);
  var->DeclaredName = ps.Text(name);
  var->NameLength = Length(ps, name);
  var->NamePos = ps.Start(name);
  if (Cur(ps)) Cur(ps)->DatasetName = ps.Text(name);
}

void AssignVariable(TParseState& ps, int32_t name) {
  if (!AssignVar(ps, ps.Text(name))) UnknownVariable(ps, ps.Text(name), name);
}

void AssignQualified(TParseState& ps, int32_t qualifier, int32_t field) {
  AssignVar(ps, ps.Text(qualifier) + "." + ps.Text(field));
}

void CountArgument(TParseState& ps) { ps.Ctx.IncArgCount(); }

// ---------------------------------------------------------------------------
// SQL text spans, tables and columns

void ExpressionStart(TParseState& ps) {
  // With the span marked open, a select inside the expression cannot move SQLStart, because
  // SelectStart returns early.
  ps.SpanOpen = true;
  ps.ExpressionMode = true;
  if (Cur(ps)) Cur(ps)->SQLStart = NextStart(ps);
  // Argument counts left from an earlier expression must not mix with this one's calls.
  ps.Ctx.ArgCounts.clear();
}

void ExpressionEnd(TParseState& ps, const TTokenSpan& expression) {
  // The end is the start of the following token, so blanks between the two belong to the text.
  SetSqlEnd(ps, StartOf(ps, expression.Last + 1));
}

void SqlStatementStart(TParseState& ps, int32_t word, int32_t dmlKind) {
  // Set before the early return, so ReturningGuard sees the kind of this statement even when an
  // outer one already opened the span.
  ps.DmlKind = dmlKind;
  if (ps.SpanOpen) return;
  ps.SpanOpen = true;
  ps.ExpressionMode = false;
  if (Cur(ps)) Cur(ps)->SQLStart = StartOf(ps, word + 1);
  ps.Ctx.ArgCounts.clear();
}

void SqlEnd(TParseState& ps, const TTokenSpan& select) {
  // A dataset clause is cut off at its AS. The ordinal is then reset, or the next select would be
  // cut at the same token.
  SetSqlEnd(ps, StartOf(ps, ps.DatasetAs > 0 ? ps.DatasetAs : select.Last + 1));
  ps.DatasetAs = 0;
}

void DmlEnd(TParseState& ps, const TTokenSpan& statement, int32_t returningInto) {
  // The SQL text stops before the INTO of a RETURNING clause, whose targets belong to the block.
  SetSqlEnd(ps, returningInto > 0 ? ps.Start(returningInto) : StartOf(ps, statement.Last + 1));
}

void SelectStart(TParseState& ps) {
  // Changed even inside an open span: bare names in any select are columns. SubSelectEnd brings
  // the outer mode back.
  ps.ExpressionMode = false;
  if (ps.SpanOpen) return;
  ps.SpanOpen = true;
  if (Cur(ps)) Cur(ps)->SQLStart = NextStart(ps);
}

// Has to run before SelectStart, which switches the mode off and would leave nothing useful to
// save.
void SubSelectStart(TParseState& ps) { ps.SavedModes.push_back(ps.ExpressionMode); }

// A sub-select leaves the surrounding expression in the mode it had.
void SubSelectEnd(TParseState& ps) {
  if (ps.SavedModes.empty()) return;
  ps.ExpressionMode = ps.SavedModes.back();
  ps.SavedModes.pop_back();
}

// Bare names in the sort list are columns, not block variables.
void OrderByStart(TParseState& ps) { ps.ExpressionMode = false; }

void OrderByGuard(TParseState& ps, int32_t orderWord) {
  if (orderWord > 0 && !VersionIn(ps, {0, 5, 6, 9, 12})) Error(ps, pekOrderByInView, "", Length(ps, orderWord));
}

void MissingWhere(TParseState& ps) { Warning(ps, pekMissingWhere, "", 6); }

void AddTable(TParseState& ps, int32_t name) {
  const std::string& text = ps.Text(name);
  // The table goes to the current statement if there is one, otherwise to the cursor being
  // declared; the block's list of used objects gets it either way.
  if (Cur(ps)) Cur(ps)->AddUsedTable(text, StartOf(ps, name + 1));
  else if (ps.Ctx.CurrentCursor) ps.Ctx.CurrentCursor->AddName(text, ps.Ctx.Dialect);
  ps.Ctx.AddUsedObject(text, uoRelation);
}

void QualifiedTable(TParseState& ps, int32_t qualifier, int32_t table) {
  ClientOnly(ps, qualifier);
  if (Cur(ps)) Cur(ps)->ConnectionQualifier = ps.Text(qualifier);
  AddTable(ps, table);
}

void TableBeforeDataset(TParseState& ps, int32_t table, int32_t as, int32_t word, int32_t name) {
  AddTable(ps, table);
  AsDataset(ps, as, word, name);
  // Remembered so that SqlEnd ends the SQL text before the AS.
  ps.DatasetAs = as;
}

void SelectWithoutTarget(TParseState& ps, const TTokenSpan& select, int32_t kind, int32_t semicolon) {
  // Tested before SqlEnd, which resets DatasetAs. Without INTO a select is accepted only when it
  // fills a dataset.
  if (ps.DatasetAs == 0) Error(ps, pekNotSupported, "", 6);
  SqlEnd(ps, select);
  Finish(ps, kind, semicolon);
}

void AddColumnName(TParseState& ps, int32_t name) {
  if (Cur(ps)) Cur(ps)->ColumnNames.Add(ps.Text(name));
}

void InsertRecord(TParseState& ps, int32_t name) {
  // The recorded span and any error begin at the token before the name, so that the mark in front
  // of it is covered.
  ReadReference(ps, ps.Text(name), name - 1, ps.Start(name - 1), ps.End(name));
  if (Cur(ps)) Cur(ps)->TargetName = "*";
}

void InsertSelect(TParseState& ps, const TTokenSpan& select, int32_t orderWord) {
  // The select's own text range is handed on separately from the SQL text of the INSERT around it.
  if (Cur(ps)) Cur(ps)->AddSubSelect(ps.Source, ps.Start(select.First), StartOf(ps, select.Last + 1));
  OrderByGuard(ps, orderWord);
}

void ReturningGuard(TParseState& ps, int32_t word) {
  // For DELETE and UPDATE OR INSERT the server version counts even in client blocks; for the other
  // kinds a client block is enough.
  bool accepted = ps.DmlKind == skDelete || ps.DmlKind == skUpdateOrInsert
                      ? VersionIn(ps, {0, 12})
                      : Client(ps) || VersionIn(ps, {0, 9, 12});
  Guard(ps, accepted, pekNotSupported, word);
}

void WithStart(TParseState& ps, int32_t word) {
  SqlStatementStart(ps, word, skWith);
  // Reset for each WITH, as RECURSIVE is accepted once in each of them.
  ps.RecursiveSeen = false;
  if (Cur(ps)) Cur(ps)->TargetName = "WITH_STMT";
}

void AddCommonTable(TParseState& ps, int32_t name) {
  if (Cur(ps)) Cur(ps)->Parameters.Add(NormalizeIdent(ps.Text(name), ps.Ctx.Dialect));
}

void RecursiveCommonTable(TParseState& ps, int32_t word, int32_t name) {
  if (UpperCase(ps.Text(word)) == "RECURSIVE" && !ps.RecursiveSeen) {
    ps.RecursiveSeen = true;
    SetStatementFlag(ps, sfRecursive);
  } else {
    Error(ps, pekNotSupported, "", Length(ps, word));
  }
  // The table is added even after an error.
  AddCommonTable(ps, name);
}

void DerivedTable(TParseState& ps, int32_t paren, bool isWith, int32_t orderWord) {
  // A table in WITH has the narrower list: version 9 accepts a derived table but not this. Client
  // blocks are not exempt.
  bool accepted = isWith ? VersionIn(ps, {0, 12}) : VersionIn(ps, {0, 9, 12});
  Guard(ps, accepted, pekDerivedTable, paren);
  OrderByGuard(ps, orderWord);
}

void GroupItem(TParseState& ps, int32_t plainColumn) {
  // A plainColumn of 0 means the item is an expression, which only some versions can group by.
  if (!plainColumn && !VersionIn(ps, {0, 5, 6, 9, 12})) Error(ps, pekGroupByExpression, "", 5);
}

void SelectAsterisk(TParseState& ps, int32_t) {
  // Inside EXISTS the columns are never fetched, so an asterisk there draws no warning. The depth
  // is a counter because EXISTS can be nested.
  if (!Client(ps) && ps.ExistsDepth == 0) Warning(ps, pekAsterisk, "*", 1);
}

void QualifiedAsterisk(TParseState& ps, int32_t) {
  if (!Client(ps)) Warning(ps, pekAsterisk, "*", 1);
}

void BeginExists(TParseState& ps) { ++ps.ExistsDepth; }

void EndExists(TParseState& ps, int32_t paren, int32_t closing) {
  --ps.ExistsDepth;
  // The text runs from the token after the opening parenthesis up to the start of the closing one,
  // so neither parenthesis is included.
  if (Cur(ps)) Cur(ps)->AddSubSelect(ps.Source, StartOf(ps, paren + 1), ps.Start(closing));
  ClearLocal(ps);
}

void GuardVersions(TParseState& ps, int32_t word, TVersionList versions) {
  Guard(ps, VersionIn(ps, versions), pekNotSupported, word);
}

// ---------------------------------------------------------------------------
// Values and code

void EmitOperator(TParseState& ps, TVLMOperator op) {
  if (CodeOn(ps)) ps.Ctx.EmitOperator(op);
}

// A minus sign right before a number literal and the literal are one
// value wherever they stand, as the server reads them.
void Negate(TParseState& ps, int32_t minus) {
  // Literals are emitted with their token ordinal, so the ordinal after the minus tells whether
  // one follows directly: with the minus at 7, a literal emitted for token 8 is its operand.
  if (CodeOn(ps)) ps.Ctx.EmitNegation(minus + 1);
}

void EmitOpcode(TParseState& ps, TVLMOpcode op) {
  if (CodeOn(ps)) ps.Ctx.EmitOpcode(op);
}

// Marks the current statement as one whose value the block cannot work out by itself.
void ClearLocal(TParseState& ps) {
  if (Cur(ps)) Cur(ps)->SetCanEvaluateLocally(false);
}

void SqlFunction(TParseState& ps, int32_t word, TVersionList versions) {
  GuardVersions(ps, word, versions);
  ClearLocal(ps);
}

void IntegerLiteral(TParseState& ps, int32_t token) {
  if (!CodeOn(ps)) return;
  // The opcode comes first and its operand second, as in the number and string actions below.
  ps.Ctx.EmitOpcode(ocInteger);
  ps.Ctx.EmitLiteral(ps.Text(token), token);
}

void NumberLiteral(TParseState& ps, int32_t token) {
  if (!CodeOn(ps)) return;
  ps.Ctx.EmitOpcode(ocNumber);
  ps.Ctx.EmitLiteral(ps.Text(token), token);
}

void StringLiteral(TParseState& ps, int32_t token) {
  if (!CodeOn(ps)) return;
  ps.Ctx.EmitOpcode(ocString);
  ps.Ctx.EmitString(Unquote(ps.Text(token)));
}

void BooleanLiteral(TParseState& ps, int32_t word, TVLMOpcode op) {
  Guard(ps, Client(ps) || VersionIn(ps, {0, 7, 8, 10, 11}), pekNotSupported, word);
  EmitOpcode(ps, op);
}

void IdentifierValue(TParseState& ps, int32_t name) {
  const std::string& text = ps.Text(name);
  // Outside client blocks no code is made: a bare name is a variable in a block expression and a
  // column in SQL text, where it is left alone.
  if (!Client(ps)) {
    if (ps.ExpressionMode) ReadReference(ps, text, name, ps.Start(name), StartOf(ps, name + 1));
    return;
  }
  // A builtin function written without parentheses is compiled as a call with no arguments. This
  // comes first, so a variable of the same name is not reached.
  if (IsBuiltinFunction(LowerCase(text))) {
    if (CodeOn(ps)) CompileFunctionCall(ps.Ctx, LowerCase(text), 0, NextStart(ps));
    return;
  }
  // With code on, EmitConstant both recognises the constant and emits it. With code off, only
  // names beginning with __ are tried, looked up without that prefix, and nothing is emitted.
  if (CodeOn(ps) ? EmitConstant(ps.Ctx, text) : text.starts_with("__") && BlockConstants().Find(text.substr(2))) return;
  if (ps.ExpressionMode) ReadReference(ps, text, name, ps.Start(name), StartOf(ps, name + 1));
  // In SQL text ReadReference was not called, and in an EXPLICIT block it creates nothing. Among
  // call arguments the name is declared here, and the FindVar below picks it up.
  if (!ps.Ctx.FindVar(text) && ps.Ctx.InCallArguments) DeclareImplicit(ps, name);
  EmitVariable(ps, ps.Ctx.FindVar(text));
}

void QualifiedValue(TParseState& ps, int32_t qualifier, int32_t field) {
  // Only the first three characters are compared, in any letter case.
  std::string prefix = UpperCase(ps.Text(qualifier).substr(0, 3));
  if (prefix != "OLD" && prefix != "NEW") return;  // a column
  TVar* var = UseVar(ps, ps.Text(qualifier) + "." + ps.Text(field), ps.Start(qualifier), StartOf(ps, field + 1));
  EmitVariable(ps, var);
}

void UseColonVariable(TParseState& ps, int32_t colon, int32_t name) {
  // The span includes the colon, so it covers the whole reference as written in the SQL text.
  TVar* var = ReadReference(ps, ps.Text(name), colon, ps.Start(colon), ps.End(name));
  if (var) EmitVariable(ps, var);
}

void UseColonQualified(TParseState& ps, int32_t colon, int32_t qualifier, int32_t field) {
  TVar* var = UseVar(ps, ps.Text(qualifier) + "." + ps.Text(field), ps.Start(colon), ps.End(field));
  if (var) EmitVariable(ps, var);
}

void BeginIndex(TParseState& ps, int32_t name) {
  const std::string& text = ps.Text(name);
  // In SQL text the variable is only looked up: it is neither created, reported, nor recorded as
  // read.
  TVar* var = ps.ExpressionMode ? ReadReference(ps, text, name, ps.Start(name), ps.End(name)) : ps.Ctx.FindVar(text);
  if (!CodeOn(ps)) return;
  ps.Ctx.EmitVariable(var);
  ps.Ctx.EmitIndexedItem(var);
}

void EndIndex(TParseState& ps) { EmitOpcode(ps, ocEnd); }

void BeginCall(TParseState& ps, int32_t name) {
  // Each call gets its own argument count and name, so calls can nest: in F(G(x)) the names stand
  // as F, G, and when G ends CallName is F again.
  ps.Ctx.PushArgCount();
  ps.Ctx.InCallArguments = true;
  ps.CallNames.push_back(UpperCase(ps.Text(name)));
  ps.Ctx.CallName = ps.CallNames.back();
}

namespace {

void EndCallName(TParseState& ps) {
  if (!ps.CallNames.empty()) ps.CallNames.pop_back();
  ps.Ctx.CallName = ps.CallNames.empty() ? std::string() : ps.CallNames.back();
}

}  // namespace

void EndCall(TParseState& ps, int32_t name, int32_t) {
  int32_t count = ps.Ctx.PopArgCount();
  EndCallName(ps);
  // A client call becomes code. In other blocks the call is left in the SQL text, so the statement
  // cannot be evaluated locally.
  if (CodeOn(ps)) CompileFunctionCall(ps.Ctx, LowerCase(ps.Text(name)), count, NextStart(ps));
  else if (!Client(ps)) ClearLocal(ps);
}

void Overlay(TParseState& ps, int32_t name, int32_t word) {
  ps.Ctx.PopArgCount();
  // CallName is read before EndCallName takes it off the stack. The count is popped as well, since
  // BeginCall opened this as an ordinary call.
  bool overlay = ps.Ctx.CallName == "OVERLAY" && UpperCase(ps.Text(word)) == "PLACING";
  EndCallName(ps);
  Guard(ps, overlay, pekNotSupported, word);
  SqlFunction(ps, name, {0, 6, 12});
}

void BeginInList(TParseState& ps) {
  if (CodeOn(ps)) ps.Ctx.BeginInList();
}

void EndInList(TParseState& ps, int32_t negated) {
  if (CodeOn(ps)) ps.Ctx.EndInList();
  // NOT is emitted after the list is closed, so it applies to the result of the whole test.
  if (negated) EmitOperator(ps, opNot);
}

void Pad(TParseState& ps, int32_t side) {
  // The side is optional; only a written one is refused, and only for svYA10.
  if (side > 0) Guard(ps, ps.Ctx.ServerVersion != svYA10, pekTrimSide, side);
  ClearLocal(ps);
}

void DoubleEqual(TParseState& ps, int32_t token) {
  Guard(ps, ps.Ctx.ServerVersion == svYA10, pekNotSupported, token);
}

void ContextCondition(TParseState& ps, int32_t word) {
  GuardVersions(ps, word, {0, 5, 6, 9, 12});
  // Created at the first use as a boolean input holding false; later uses find the same variable.
  if (!ps.Ctx.FindVar(ps.Text(word))) {
    TVar* var = ps.Ctx.AddVar(vkInput);
    var->TypeCode = tcBoolean;
    var->SetValue(Variant(false));
    var->SetName(ps.Text(word), ps.Ctx.Dialect);
    var->DeclaredName = ps.Text(word);
    var->NamePos = ps.Start(word);
    var->NameLength = Length(ps, word);
  }
  // The old mode is put back afterwards, so the names that follow in SQL text are still taken as
  // columns.
  bool mode = ps.ExpressionMode;
  ps.ExpressionMode = true;  // the word is always the context variable
  IdentifierValue(ps, word);
  ps.ExpressionMode = mode;
  ClearLocal(ps);
}

// The generator is a used object, as with GEN_ID.
void NextValueFor(TParseState& ps, int32_t first, int32_t generator) {
  // A wrong first word is reported, yet the generator is still recorded.
  if (UpperCase(ps.Text(first)) != "NEXT")
    ps.Ctx.AddParserError(pekParsing, " Expected NEXT", ps.Start(first) - 1, Length(ps, first));
  GuardVersions(ps, first, {0, 9, 12});
  Generator(ps, generator);
}

void Generator(TParseState& ps, int32_t name) {
  ps.Ctx.AddUsedObject(ps.Text(name), uoGenerator);
  ClearLocal(ps);
}

}  // namespace quaver
