// TVLMProcStatement: one parsed statement of a block, procedure or trigger
// body, with its kind, nesting level and links, the variables it reads and
// assigns, its SQL text and its compiled expression code.
// TVLMProcStatements: the statements of one parse result in source order;
// the tree they form is read from their order and levels (NextSibling,
// Parent, NextStatement).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "block/code_stream.h"
#include "block/late_owned.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TParseContext;
class TSQLCursor;
class TVar;
class TVLMBlock;
class TVLMBlockConnectionQuery;

enum TVLMStatementKind : int32_t {
  skNone = 0,
  skAssign = 1,
  skWhen = 2,
  skDelete = 3,
  skException = 4,
  skExecuteProcedure = 5,
  skExit = 6,
  skForSelect = 7,
  sk8 = 8,  // POST_EVENT
  skIf = 9,
  skInsert = 10,
  skSelect = 11,
  skSuspend = 12,
  skUpdate = 13,
  skWhile = 14,
  skBreak = 15,
  skExecuteStatement = 16,
  skForExecuteStatement = 17,
  skSavepoint = 18,
  skReleaseSavepoint = 19,
  skRollback = 20,
  skSetGenerator = 21,
  skSetStatistics = 22,
  skCreateConnection = 23,
  skUseConnection = 24,
  skCloseConnection = 25,
  skCreateDatabase = 26,
  skCommit = 27,
  skDropDatabase = 28,
  skFunctionCall = 29,
  skSkip = 30,
  skCreateDataset = 31,
  skCloseDataset = 32,
  skExecuteBlock = 33,
  skForTo = 34,
  skCase = 35,
  skOpenCursor = 36,
  skFetchCursor = 37,
  skCloseCursor = 38,
  skLabel = 39,
  skContinue = 40,
  skTryFinally = 41,
  skTryExcept = 42,
  skExport = 43,
  skTryMarker = 44,
  skRaise = 45,
  sk46 = 46,
  skWith = 47,
  skUpdateOrInsert = 48,
  skMerge = 49,
  skForEach = 50,
};

// FOR SELECT, WHILE, FOR EXECUTE STATEMENT, FOR ... TO and FOREACH.
inline bool IsLoopKind(int32_t kind) {
  return kind == skForSelect || kind == skWhile || kind == skForExecuteStatement || kind == skForTo ||
         kind == skForEach;
}

// TVLMProcStatement::Flags.
enum TStatementFlag : uint16_t {
  sfLocal = 4,  // expressions are evaluated by the client
  sfMatched = 16,
  sfNotMatched = 32,
  sfAppend = 64,  // assignment written with .=
  sfSkipNulls = 128,
  sfRecursive = 256,
  sfWhere = 512,
};

struct TSourceSpan {
  int32_t Start;
  int32_t End;
};

// A name with an integer: used tables with the position after them, WHEN
// conditions with their kind.
struct TNamedValue {
  std::string Name;
  int32_t Value;
};

// WHEN condition kinds.
enum TWhenKind : int32_t { wkException = 1, wkGdsCode = 2, wkSqlCode = 3 };

struct TSubSelect {
  std::string Text;
  int32_t Start;
  int32_t End;
};

struct TNestedBlock {
  std::string Name;
  TLateOwned<TVLMBlock> Block;
};

class TVLMProcStatement {
 public:
  explicit TVLMProcStatement(TParseContext* context);
  TVLMProcStatement(const TVLMProcStatement&) = delete;
  TVLMProcStatement& operator=(const TVLMProcStatement&) = delete;

  std::vector<TNestedBlock> NestedBlocks;
  std::string Name;
  int32_t LoopPosition = 0;
  uint16_t Flags = sfLocal;
  int32_t Ticks = 0;
  int32_t Kind = skNone;
  std::string SQLText;
  int32_t SourceStart = 0;
  int32_t SourceEnd = 0;
  TVLMProcStatement* NextAtLevel = nullptr;
  TVLMProcStatement* Enclosing = nullptr;
  TVLMProcStatement* FirstOfBody = nullptr;
  TVLMProcStatement* FirstOfElse = nullptr;
  TVLMProcStatement* FirstOfFinally = nullptr;
  std::vector<TVar*> AssignedVars;
  std::vector<TVar*> ReadVars;
  std::vector<TSourceSpan> ReadVarSpans;  // relative to SQLStart, one per ReadVars entry
  int32_t Level = 0;
  bool HasMessage = false;
  TCodeStream MainCode;
  TCodeStream ValueCode;
  std::string LoopLabel;
  TSQLCursor* Cursor = nullptr;
  int32_t SQLStart = 0;
  int32_t SQLEnd = 0;
  TLateOwned<TVLMBlockConnectionQuery> KeptQuery = NoLateOwned<TVLMBlockConnectionQuery>();
  bool Active = false;
  std::vector<TNamedValue> WhenConditions;
  bool WhenAny = false;
  std::vector<TNamedValue> UsedTables;  // name, position of the token after it
  std::vector<TSubSelect> SubSelects;
  TStringList ColumnNames;
  TStringList Parameters;
  std::string ConnectionQualifier;
  std::string TargetName;
  std::string DatasetName;
  int32_t InsertPrepared = 0;
  TParseContext* Context;
  TCodeStream* CurrentCode = &MainCode;  // where the parser appends code

  void SetName(const std::string& name);
  void SetTargetName(const std::string& name);
  bool CanEvaluateLocally() const { return (Flags & sfLocal) != 0; }
  void SetCanEvaluateLocally(bool value);
  // The kind's keyword, a blank, then SQLText (error messages).
  std::string KindText() const;

  // Records a read reference written from start to end (source positions).
  void AddReadVar(TVar* var, int32_t start, int32_t end);
  void AddUsedTable(const std::string& name, int32_t position);
  // The source text from start (inclusive) to end (exclusive).
  void AddSubSelect(const std::string& source, int32_t start, int32_t end);
  void AddWhenException(const std::string& name) { WhenConditions.push_back({name, wkException}); }
  void AddWhenGdsCode(const std::string& name) { WhenConditions.push_back({name, wkGdsCode}); }
  void AddWhenSqlCode(int32_t number) { WhenConditions.push_back({std::to_string(number), wkSqlCode}); }

 private:
  friend class TVLMProcStatements;
  size_t listIndex_ = 0;  // a hint: where the owning list last put it
};

// The keyword text of a statement kind ("" for kinds without one).
const char* StatementKindKeyword(int32_t kind);

class TVLMProcStatements {
 public:
  explicit TVLMProcStatements(TParseContext* context) : Context(context) {}

  TParseContext* Context;

  int Count() const { return static_cast<int>(items_.size()); }
  // None outside the list.
  TVLMProcStatement* Items(int index) const;
  TVLMProcStatement* Add(std::unique_ptr<TVLMProcStatement> stmt);
  // -1 when the statement is not in the list.
  int IndexOf(const TVLMProcStatement* stmt) const {
    if (stmt && stmt->listIndex_ < items_.size() && items_[stmt->listIndex_].get() == stmt)
      return static_cast<int>(stmt->listIndex_);
    return SearchIndex(stmt);
  }
  void Delete(int index);
  // Takes the statement out of the list without freeing it.
  std::unique_ptr<TVLMProcStatement> Remove(const TVLMProcStatement* stmt);
  void Clear() {
    items_.clear();
    links_.clear();
  }

  // The first later statement at the same or an outer level.
  TVLMProcStatement* NextSibling(const TVLMProcStatement* stmt) const;
  // The nearest earlier statement at an outer level.
  TVLMProcStatement* Parent(const TVLMProcStatement* stmt) const;
  // The structural successor the interpreter runs after stmt.
  TVLMProcStatement* NextStatement(const TVLMProcStatement* stmt) const;
  // NextStatement of every statement, by index.
  std::vector<TVLMProcStatement*> Successors() const;
  // Links NextAtLevel and builds every SQLText from source, with each read
  // reference replaced by " ? ".
  void ResolveTexts(const std::string& source);

 private:
  // The indexes of a statement's parent and next sibling, -1 for none.
  struct TLinks {
    int Parent = -1;
    int NextSibling = -1;
  };
  using TNextOf = std::function<TVLMProcStatement*(const TVLMProcStatement*)>;

  int SearchIndex(const TVLMProcStatement* stmt) const;
  TVLMProcStatement* EnclosingLoop(const TVLMProcStatement* stmt) const;
  void Renumber(size_t from);
  // Found for the whole list when first asked for after it changed.
  const std::vector<TLinks>& Links() const;
  // The structural successor, with nextOf giving that of an enclosing statement.
  TVLMProcStatement* Successor(const TVLMProcStatement* stmt, const TNextOf& nextOf) const;

  std::vector<std::unique_ptr<TVLMProcStatement>> items_;
  mutable std::vector<TLinks> links_;
};

}  // namespace quaver
