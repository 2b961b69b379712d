#include "block/parse_context.h"

#include <algorithm>

#include "block/identifiers.h"

namespace quaver {
namespace {

constexpr uint8_t ErrorVariableRedeclared = 2;

}  // namespace

TParseContext::TParseContext() : Statements(this), Vars(&Dialect), Cursors(&Dialect) {}

TParseContext::~TParseContext() { Clear(); }

void TParseContext::Clear() {
  LastErrorPos = 0;
  LastErrorLength = 0;
  CurrentStatement = nullptr;
  CurrentVar = nullptr;
  CurrentCursor = nullptr;
  NestingLevel = 0;
  inLists_.clear();
  OpenStatements.clear();
  Statements.Clear();
  Vars.Clear();
}

int TParseContext::OutputParamCount() const {
  int count = 0;
  for (int i = 0; i < Vars.Count(); ++i)
    if (Vars.Items(i)->VarKind == vkOutput) ++count;
  return count;
}

void TParseContext::SetObjectName(const std::string& name) { ObjectName = NormalizeIdent(name, Dialect); }

void TParseContext::SetTriggerTable(const std::string& name) { TriggerTable = NormalizeIdent(name, Dialect); }

void TParseContext::AddUsedObject(const std::string& name, int32_t kind) {
  UsedObjects.push_back({NormalizeIdent(name, Dialect), kind});
}

void TParseContext::AddParserError(uint8_t kind, const std::string& subject, int32_t position, int32_t length) {
  Errors.Add(kind, subject, position, length, false);
  LastErrorPos = position;
  LastErrorLength = length;
}

void TParseContext::AddParserWarning(uint8_t kind, const std::string& subject, int32_t position, int32_t length) {
  Errors.Add(kind, subject, position, length, true);
  LastErrorPos = position;
  LastErrorLength = length;
}

int32_t TParseContext::PopArgCount() {
  const int32_t count = ArgCount();
  if (!ArgCounts.empty()) ArgCounts.pop_back();
  return count;
}

void TParseContext::IncArgCount() {
  if (ArgCounts.empty())
    ArgCounts.push_back(1);
  else
    ++ArgCounts.back();
}

TVLMProcStatement* TParseContext::NewStatement(int32_t sourceStart) {
  auto stmt = std::make_unique<TVLMProcStatement>(this);
  stmt->Enclosing = InnermostOpen();
  stmt->Level = NestingLevel;
  stmt->SourceStart = sourceStart;
  if (FirstStatementPos == 0) FirstStatementPos = sourceStart;
  CurrentStatement = Statements.Add(std::move(stmt));
  return CurrentStatement;
}

void TParseContext::EndStatement(int32_t sourceEnd) {
  if (CurrentStatement) CurrentStatement->SourceEnd = sourceEnd;
  InCallArguments = false;
}

void TParseContext::OpenCompound() {
  if (!CurrentStatement) return;
  OpenStatements.push_back(CurrentStatement);
  ++NestingLevel;
}

TVLMProcStatement* TParseContext::CloseCompound(int32_t kind) {
  if (OpenStatements.empty()) return nullptr;
  TVLMProcStatement* stmt = OpenStatements.back();
  OpenStatements.pop_back();
  --NestingLevel;
  stmt->Kind = kind;
  CurrentStatement = stmt;
  return stmt;
}

void TParseContext::DropStatement(TVLMProcStatement* stmt) {
  std::erase(OpenStatements, stmt);
  Statements.Remove(stmt);
  if (CurrentStatement == stmt) CurrentStatement = Statements.Items(Statements.Count() - 1);
}

TVLMProcStatement* TParseContext::FirstOfPart(const TVLMProcStatement* compound, int mark) const {
  TVLMProcStatement* first = Statements.Items(mark);
  if (!first || first->Kind == skNone || !compound || first->Level != compound->Level + 1) return nullptr;
  return first;
}

TVar* TParseContext::AddVar(int32_t varKind) {
  auto var = std::make_unique<TVar>();
  var->VarKind = varKind;
  return Vars.Add(std::move(var));
}

TVar* TParseContext::NewVar(int32_t varKind) {
  CurrentVar = AddVar(varKind);
  return CurrentVar;
}

void TParseContext::DeclareVar(TVar* var, const std::string& name, int32_t namePos) {
  const auto length = static_cast<int32_t>(name.size());
  if (FindVar(name)) AddParserError(ErrorVariableRedeclared, name, namePos - 1, length);
  var->SetName(name, Dialect);
  var->DeclaredName = name;
  var->NameLength = length;
  var->NamePos = namePos;
  if (CurrentVar == var) CurrentVar = nullptr;
}

void TParseContext::DiscardVar(TVar* var) {
  if (CurrentVar == var) CurrentVar = nullptr;
  Vars.Delete(Vars.IndexOf(var));
}

TSQLCursor* TParseContext::NewCursor() {
  CurrentCursor = Cursors.Add(std::make_unique<TSQLCursor>());
  return CurrentCursor;
}

void TParseContext::DeclareCursor(TSQLCursor* cursor, const std::string& name, int32_t namePos) {
  if (Cursors.FindByName(name))
    AddParserError(ErrorVariableRedeclared, name, namePos - 1, static_cast<int32_t>(name.size()));
  cursor->SetName(name, Dialect);
  cursor->DeclaredName = name;
  if (CurrentCursor == cursor) CurrentCursor = nullptr;
}

TCodeStream* TParseContext::Code() const {
  if (CurrentStatement) return CurrentStatement->CurrentCode;
  return CurrentVar ? &CurrentVar->DefaultCode : nullptr;
}

void TParseContext::EmitOpcode(TVLMOpcode op) {
  if (TCodeStream* code = Code()) code->EmitOpcode(op);
}

void TParseContext::EmitOperator(TVLMOperator op) {
  if (TCodeStream* code = Code()) code->EmitOperator(op);
}

void TParseContext::EmitNumber(long double value) {
  if (TCodeStream* code = Code()) code->EmitNumber(value);
}

void TParseContext::EmitLiteral(const std::string& text, int32_t token) {
  if (TCodeStream* code = Code()) code->EmitLiteral(text, token);
}

void TParseContext::EmitNegation(int32_t token) {
  if (TCodeStream* code = Code()) code->EmitNegation(token);
}

void TParseContext::EmitString(const std::string& text) {
  if (TCodeStream* code = Code()) code->EmitString(text);
}

void TParseContext::EmitPointer(const void* ref) {
  if (TCodeStream* code = Code()) code->EmitPointer(ref);
}

void TParseContext::EmitVariable(TVar* var) {
  if (TCodeStream* code = Code()) {
    code->EmitOpcode(ocVariable);
    code->EmitPointer(var);
  }
}

void TParseContext::EmitIndexedItem(TVar* var) {
  if (TCodeStream* code = Code()) {
    code->TakeBackVariable(var);
    code->EmitOpcode(ocIndexedItem);
    code->EmitPointer(var);
  }
}

void TParseContext::BeginInList() {
  TCodeStream* code = Code();
  size_t slot = 0;
  if (code) {
    code->EmitOperator(opIn);
    slot = code->Size();
    code->EmitInt32(0);
  }
  inLists_.emplace_back(code, slot);
}

void TParseContext::EndInList() {
  if (inLists_.empty()) return;
  auto [code, slot] = inLists_.back();
  inLists_.pop_back();
  if (!code) return;
  code->EmitOpcode(ocEnd);
  code->PatchInt32(slot, static_cast<int32_t>(code->Size()));
}

}  // namespace quaver
