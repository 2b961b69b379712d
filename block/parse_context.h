// TParseContext: everything one parse of a block, procedure, trigger, view
// or EXECUTE BLOCK text produced: the statements with their code, the
// variables and cursors, the database objects the text names, and the
// errors, warnings and hints. While the parser runs it also keeps the parse
// state its actions build on (the current statement, the variable or cursor
// being declared, the open compound statements) and offers the operations
// those actions call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "block/code_stream.h"
#include "block/parser_error.h"
#include "block/sql_cursor.h"
#include "block/statement.h"
#include "block/var.h"

namespace quaver {

// Server version codes: which keywords and constructs a parse accepts.
enum TServerVersion : uint8_t {
  svUnknown = 0,
  svIB5x = 1,
  svIB61 = 2,
  svIB65 = 3,
  svFB10 = 4,
  svFB15 = 5,
  svYA10 = 6,
  svIB70 = 7,
  svIB71 = 8,
  svFB20 = 9,
  svIB75 = 10,
  svIB2007 = 11,
  svFB21 = 12,
};

// TParseContext::Options, from the OPTION clauses of a client block.
enum TBlockOption : uint8_t {
  boExplicit = 1,
  boStrict = 2,
  boMagic = 4,
  boProgressLog = 8,
  boNoProgress = 16,
  boDebug = 32,
};

// Kinds of UsedObjects entries.
enum TUsedObjectKind : int32_t { uoDomain = 1, uoRelation = 2, uoProcedure = 3, uoGenerator = 4 };

class TParseContext {
 public:
  TParseContext();
  ~TParseContext();
  TParseContext(const TParseContext&) = delete;
  TParseContext& operator=(const TParseContext&) = delete;

  std::string ObjectName;
  std::vector<TNamedValue> UsedObjects;  // name, TUsedObjectKind; duplicates kept
  std::string SourceText;
  bool IsRecursive = false;
  uint8_t Options = 0;
  bool IsClientBlock = false;
  bool IsExecuteBlock = false;
  int32_t Dialect = 1;
  uint8_t ServerVersion = svUnknown;
  std::string TriggerTable;
  bool TriggerActive = false;
  int32_t TriggerType = 0;
  int32_t TriggerPosition = 0;
  int32_t FirstStatementPos = 0;
  bool InCallArguments = false;
  std::string CallName;
  int32_t LastErrorPos = 0;
  int32_t LastErrorLength = 0;
  TParserErrors Errors;
  // The parse ended early on a stop of the work it was part of.
  bool Stopped = false;
  TVLMProcStatements Statements;
  std::vector<TVLMProcStatement*> OpenStatements;  // innermost last
  TVars Vars;
  TSQLCursors Cursors;
  std::vector<int32_t> ArgCounts;  // innermost last
  bool IsDatabaseTrigger = false;

  // Parse state.
  TVLMProcStatement* CurrentStatement = nullptr;
  TVar* CurrentVar = nullptr;  // the variable being declared
  TSQLCursor* CurrentCursor = nullptr;  // the cursor being declared
  int32_t NestingLevel = 0;

  // Frees the statements and variables and forgets the parse state.
  void Clear();
  TVar* FindVar(const std::string& name) const { return Vars.FindByName(name, false); }
  int OutputParamCount() const;
  void SetObjectName(const std::string& name);
  void SetTriggerTable(const std::string& name);
  void AddUsedObject(const std::string& name, int32_t kind);
  // Adds an entry and remembers its position and length as the last error.
  void AddParserError(uint8_t kind, const std::string& subject, int32_t position, int32_t length);
  void AddParserWarning(uint8_t kind, const std::string& subject, int32_t position, int32_t length);

  // Argument counters of the function calls being parsed.
  void PushArgCount() { ArgCounts.push_back(0); }
  int32_t PopArgCount();
  void IncArgCount();
  int32_t ArgCount() const { return ArgCounts.empty() ? 0 : ArgCounts.back(); }

  // Statements. NewStatement appends a statement at the current nesting
  // level, enclosed by the innermost open compound, and makes it current.
  TVLMProcStatement* NewStatement(int32_t sourceStart);
  // The end of the current statement's own text.
  void EndStatement(int32_t sourceEnd);
  // The current statement becomes an open compound: what follows is nested.
  void OpenCompound();
  // The innermost open compound becomes current again and gets its kind.
  TVLMProcStatement* CloseCompound(int32_t kind);
  TVLMProcStatement* InnermostOpen() const { return OpenStatements.empty() ? nullptr : OpenStatements.back(); }
  // Takes a statement out and frees it (BEGIN ... END is transparent).
  void DropStatement(TVLMProcStatement* stmt);
  // Marks where a part of a compound begins; FirstOfPart gives the part's
  // first statement, none when the part is empty or its first statement
  // has no kind.
  int StatementMark() const { return Statements.Count(); }
  TVLMProcStatement* FirstOfPart(const TVLMProcStatement* compound, int mark) const;

  // Variables. AddVar appends one (AS DATASET, implicit and context
  // variables); NewVar also makes it the variable being declared.
  TVar* AddVar(int32_t varKind);
  TVar* NewVar(int32_t varKind);
  // Ends a declaration: a second declaration of the name adds error 2 (both
  // variables stay); then the names and the name position are set.
  void DeclareVar(TVar* var, const std::string& name, int32_t namePos);
  // Removes and frees a variable (the type of a CAST).
  void DiscardVar(TVar* var);
  TSQLCursor* NewCursor();
  void DeclareCursor(TSQLCursor* cursor, const std::string& name, int32_t namePos);

  // Code emission goes to the current statement's code or, with no
  // statement yet, to the default of the variable being declared; with
  // neither nothing is written.
  TCodeStream* Code() const;
  void EmitOpcode(TVLMOpcode op);
  void EmitOperator(TVLMOperator op);
  void EmitNumber(long double value);
  void EmitLiteral(const std::string& text, int32_t token);
  void EmitNegation(int32_t token);
  void EmitString(const std::string& text);
  void EmitPointer(const void* ref);
  void EmitVariable(TVar* var);
  // name[index, ...]: replaces the push of var just written by the item
  // form; the index code and an ocEnd follow.
  void EmitIndexedItem(TVar* var);
  // x IN (a, b, ...): BeginInList after x, each item followed by ocEnd,
  // then EndInList. Lists may nest.
  void BeginInList();
  void EndInList();

 private:
  std::vector<std::pair<TCodeStream*, size_t>> inLists_;  // open IN lists and their end-offset slots
};

}  // namespace quaver
