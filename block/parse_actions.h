// The builders the block grammar's actions call: each records one step of
// a construct in the parse context (statements, declarations, variable
// references, SQL text spans, expression code, errors). Token arguments
// are token ordinals of the parse state.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "block/code_stream.h"
#include "block/parse_context.h"
#include "block/parse_state.h"

namespace quaver {

using TVersionList = std::initializer_list<int>;

// The driver.
int RunBlockParser(TParseState& state);
// Unlike the builders below, which point at source through token ordinals, this takes its message
// as ready C text and a plain int as state, so no token ordinal reaches it through the arguments.
void ParserDriverError(TParseState& ps, const char* message, int state);

// Variable references.
TVar* UseVar(TParseState& ps, const std::string& name, int32_t start, int32_t end);
// Takes the name as text and no start or end, in contrast to UseVar, so a caller that has a token
// ordinal must first turn it into the name.
TVar* AssignVar(TParseState& ps, const std::string& name);

// Text forms and headers.
void ClientBlockHeader(TParseState& ps);
void ExecuteBlockHeader(TParseState& ps);
void AddBlockOption(TParseState& ps, int32_t word);
void SetObjectName(TParseState& ps, int32_t name);
void TableTrigger(TParseState& ps, int32_t name, int32_t table);
void DatabaseTrigger(TParseState& ps, int32_t name);
void SetTriggerActive(TParseState& ps, bool active);
// Mind the argument order: bool and int32_t convert to each other silently, so SetTriggerType(ps,
// 6, true) would compile and arrive as after = true, events = 1.
void SetTriggerType(TParseState& ps, bool after, int32_t events);
void SetDatabaseEvent(TParseState& ps, int32_t type);
void SetTriggerPosition(TParseState& ps, int32_t number);
void ViewStart(TParseState& ps);
// The span is passed by reference and is sure to be valid only during the call, so whatever is
// needed later has to be copied out of it. The same holds for the other TTokenSpan parameters
// here.
void ViewEnd(TParseState& ps, const TTokenSpan& select, int32_t orderBy);
void CheckOption(TParseState& ps, int32_t word);

// Declarations and types.
void BeginVarDeclaration(TParseState& ps);
// The name is handed over at the end, not to BeginVarDeclaration. The type setters take no target
// either, so what they record between the two calls has to be held in ps until this call ties it
// to a name.
void EndVarDeclaration(TParseState& ps, int32_t name);
void DefaultValue(TParseState& ps, const TTokenSpan& value);
void DeclarationComment(TParseState& ps, int32_t word, int32_t text);
void BeginCursor(TParseState& ps, int32_t paren);
// As with variables, the cursor's name is passed at the end, while BeginCursor gets just the
// parenthesis.
void EndCursor(TParseState& ps, int32_t name, int32_t paren);
void SetType(TParseState& ps, int32_t typeCode);
void SetBigintType(TParseState& ps, int32_t word);
// Both numbers have the same type, so position alone tells them apart: for NUMERIC(15, 2) the
// argument for 15 comes first and the one for 2 second.
void SetPrecision(TParseState& ps, int32_t precision, int32_t scale);
void SetExactType(TParseState& ps, int32_t subType);
void SetMoneyType(TParseState& ps, int32_t subType, int32_t word);
void SetScale(TParseState& ps, int32_t scale);
void SetFloatType(TParseState& ps, int32_t precision);
void SetDateType(TParseState& ps, int32_t typeCode);
void SetTimeType(TParseState& ps, int32_t word);
void SetCharType(TParseState& ps, int32_t typeCode, int32_t length);
void SetNational(TParseState& ps);
void SetCharacterSet(TParseState& ps, int32_t name);
void SetBlobType(TParseState& ps);
void SetLength(TParseState& ps, int32_t number);
// Sign and number are separate arguments because a negative sub type such as -5 is written as two
// tokens, a minus and a 5.
void SetSubType(TParseState& ps, int32_t sign, int32_t number);
void SetSubTypeName(TParseState& ps, int32_t name);
void SetBooleanType(TParseState& ps, int32_t word);
void SetVariantType(TParseState& ps, int32_t word);
void SetDomainType(TParseState& ps, int32_t name, bool typeOf);
void SetEnumType(TParseState& ps, int32_t word);
void AddEnumName(TParseState& ps, int32_t text);
// The type setters have no parameter that says whether they describe a declaration or a cast, so a
// cast's type has to be bracketed by this call and EndCastType.
void BeginCastType(TParseState& ps);
void EndCastType(TParseState& ps);

// Statements and compounds.
int32_t StartStatement(TParseState& ps);
// Returns its result to the action instead of leaving it in ps alone, so the action can keep it
// and pass it on to a closing builder such as CloseIf or CloseLoop.
int32_t StatementMark(TParseState& ps);
void DropBeginStatement(TParseState& ps);
void EmptyStatement(TParseState& ps);
void SemicolonAfterEnd(TParseState& ps, int32_t semicolon);
void OpenCompound(TParseState& ps);
void EndHeader(TParseState& ps, int32_t lastToken);
// The marks are plain int32_t values like token ordinals, so the compiler catches neither swapped
// marks nor an ordinal passed in place of one.
void CloseIf(TParseState& ps, int32_t thenMark, int32_t elseMark);
void CloseLoop(TParseState& ps, int32_t kind, int32_t bodyMark);
void CloseWhen(TParseState& ps, int32_t bodyMark);
void CloseTry(TParseState& ps, int32_t kind, int32_t bodyMark, int32_t partMark);
void TryMarker(TParseState& ps);
void CloseCase(TParseState& ps);
void SuppressCode(TParseState& ps, bool suppress);
void SetLoopLabel(TParseState& ps, int32_t label);
void ForSelectHeader(TParseState& ps, const TTokenSpan& select, int32_t doWord);
// forWord is the FOR of the loop.
void ForToStart(TParseState& ps, int32_t forWord, int32_t name);
// Takes no token of its own, so whatever it needs from the loop's start must already be in ps from
// ForToStart.
void ForToLimit(TParseState& ps);
void ForEachHeader(TParseState& ps, int32_t word, int32_t array, int32_t item, int32_t index, int32_t doWord);
// The sign is separate from the number, as in SetSubType: -803 reaches the parser as a minus and
// 803.
void WhenSqlCode(TParseState& ps, int32_t sign, int32_t number);
void WhenGdsCode(TParseState& ps, int32_t name);
void WhenException(TParseState& ps, int32_t name);
void WhenAny(TParseState& ps);
void FinishStatement(TParseState& ps, int32_t kind, int32_t lastToken);
void SetStatementName(TParseState& ps, int32_t name);
// The flag is 16 bits wide, so higher bits are lost on the way in: 0x10000 would arrive as 0.
void SetStatementFlag(TParseState& ps, uint16_t flag);
void WordStatement(TParseState& ps, int32_t word, int32_t semicolon);
void Suspend(TParseState& ps, int32_t word, int32_t semicolon);
void ExceptionWithMessage(TParseState& ps, int32_t word, int32_t name, const TTokenSpan& message,
                          int32_t semicolon);
void ReRaise(TParseState& ps, int32_t word, int32_t semicolon);
void AssignTarget(TParseState& ps, int32_t name);
void AssignQualifiedTarget(TParseState& ps, int32_t qualifier, int32_t field);
void BeginTargetIndex(TParseState& ps, int32_t name);
void BeginAssignmentValue(TParseState& ps);
// Last step of an assignment, after a target builder and BeginAssignmentValue. The target is not
// passed again, so it has to survive in ps while the value is parsed.
void EndAssignment(TParseState& ps, const TTokenSpan& value, int32_t semicolon, bool append);
void BeginCallStatement(TParseState& ps, int32_t name);
// Gets the semicolon but not the name, which was given to BeginCallStatement; EndCall, by
// contrast, is given the name a second time.
void EndCallStatement(TParseState& ps, int32_t semicolon);
void ExportStart(TParseState& ps, const TTokenSpan& select, int32_t format);
void ExportOptions(TParseState& ps, int32_t word);
void EndExport(TParseState& ps, int32_t semicolon);
void ExecuteStatementGuard(TParseState& ps, int32_t word);
void ExecuteProcedure(TParseState& ps, int32_t name, int32_t semicolon);
void ExecuteVLMBlock(TParseState& ps, int32_t word, int32_t name, int32_t semicolon, bool mustExist);
void SavepointStatement(TParseState& ps, int32_t kind, int32_t word, int32_t name, int32_t semicolon);
void ClientStatement(TParseState& ps, int32_t kind, int32_t word, int32_t semicolon);
void YaffilStatement(TParseState& ps, int32_t kind, int32_t word, int32_t name, int32_t semicolon);
void CursorStatement(TParseState& ps, int32_t kind, int32_t word, int32_t name, int32_t semicolon);
void CloseDataset(TParseState& ps, int32_t close, int32_t word, int32_t name, int32_t semicolon);
void ConnectionStatement(TParseState& ps, int32_t kind, int32_t name, int32_t semicolon);
void UseDefault(TParseState& ps, int32_t semicolon);
// The key is C text chosen by the calling action, not a token from the source.
void AddParameter(TParseState& ps, const char* key, int32_t value);
void DatabaseStatement(TParseState& ps, int32_t kind, int32_t file, int32_t semicolon);
void CreateConnection(TParseState& ps, int32_t name, int32_t semicolon);
void SetTargetName(TParseState& ps, int32_t name);
void AsDataset(TParseState& ps, int32_t as, int32_t word, int32_t name);
void AssignVariable(TParseState& ps, int32_t name);
void AssignQualified(TParseState& ps, int32_t qualifier, int32_t field);
void CountArgument(TParseState& ps);

// SQL text spans, tables and columns.
void ExpressionStart(TParseState& ps);
void ExpressionEnd(TParseState& ps, const TTokenSpan& expression);
void SqlStatementStart(TParseState& ps, int32_t word, int32_t dmlKind);
void SqlEnd(TParseState& ps, const TTokenSpan& select);
// The kind given to SqlStatementStart as dmlKind is not repeated here, so this step can learn it
// just from what ps holds.
void DmlEnd(TParseState& ps, const TTokenSpan& statement, int32_t returningInto);
void SelectStart(TParseState& ps);
void SubSelectStart(TParseState& ps);
// Subselects can nest and no argument says which one ends, so starts and ends have to balance on
// every grammar path.
void SubSelectEnd(TParseState& ps);
void OrderByStart(TParseState& ps);
void OrderByGuard(TParseState& ps, int32_t orderWord);
void MissingWhere(TParseState& ps);
void AddTable(TParseState& ps, int32_t name);
void QualifiedTable(TParseState& ps, int32_t qualifier, int32_t table);
void TableBeforeDataset(TParseState& ps, int32_t table, int32_t as, int32_t word, int32_t name);
void SelectWithoutTarget(TParseState& ps, const TTokenSpan& select, int32_t kind, int32_t semicolon);
void AddColumnName(TParseState& ps, int32_t name);
void InsertRecord(TParseState& ps, int32_t name);
void InsertSelect(TParseState& ps, const TTokenSpan& select, int32_t orderWord);
void ReturningGuard(TParseState& ps, int32_t word);
void WithStart(TParseState& ps, int32_t word);
void AddCommonTable(TParseState& ps, int32_t name);
void RecursiveCommonTable(TParseState& ps, int32_t word, int32_t name);
void DerivedTable(TParseState& ps, int32_t paren, bool isWith, int32_t orderWord);
void GroupItem(TParseState& ps, int32_t plainColumn);
void SelectAsterisk(TParseState& ps, int32_t star);
void QualifiedAsterisk(TParseState& ps, int32_t qualifier);
void BeginExists(TParseState& ps);
void EndExists(TParseState& ps, int32_t paren, int32_t closing);
// The list is a std::initializer_list, whose copy does not copy the elements. With a braced
// argument such as {1, 2} the array lives until the end of the calling expression, so it may be
// read here but not stored.
void GuardVersions(TParseState& ps, int32_t word, TVersionList versions);

// Values and code.
void EmitOperator(TParseState& ps, TVLMOperator op);
void Negate(TParseState& ps, int32_t minus);
void EmitOpcode(TParseState& ps, TVLMOpcode op);
void ClearLocal(TParseState& ps);
// The version list has the same short lifetime as in GuardVersions.
void SqlFunction(TParseState& ps, int32_t word, TVersionList versions);
void IntegerLiteral(TParseState& ps, int32_t token);
void NumberLiteral(TParseState& ps, int32_t token);
void StringLiteral(TParseState& ps, int32_t token);
// The opcode is supplied by the action next to the word, so the two must be kept in step in the
// grammar.
void BooleanLiteral(TParseState& ps, int32_t word, TVLMOpcode op);
void IdentifierValue(TParseState& ps, int32_t name);
void QualifiedValue(TParseState& ps, int32_t qualifier, int32_t field);
void UseColonVariable(TParseState& ps, int32_t colon, int32_t name);
// Colon, qualifier and field are three separate tokens: in :NEW.ID they are the colon, NEW and ID,
// in that order.
void UseColonQualified(TParseState& ps, int32_t colon, int32_t qualifier, int32_t field);
void BeginIndex(TParseState& ps, int32_t name);
void EndIndex(TParseState& ps);
void BeginCall(TParseState& ps, int32_t name);
void EndCall(TParseState& ps, int32_t name, int32_t closing);
void Overlay(TParseState& ps, int32_t name, int32_t word);
void BeginInList(TParseState& ps);
// The negation arrives as an int32_t, not as a bool like the switches in SetTriggerType or
// SetDomainType.
void EndInList(TParseState& ps, int32_t negated);
// PAD(...): a LEADING, TRAILING or BOTH side is refused by some servers.
void Pad(TParseState& ps, int32_t side);
void DoubleEqual(TParseState& ps, int32_t token);
void ContextCondition(TParseState& ps, int32_t word);
void NextValueFor(TParseState& ps, int32_t first, int32_t generator);
void Generator(TParseState& ps, int32_t name);

}  // namespace quaver
