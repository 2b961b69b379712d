/*
 * Holds the parsed statements of a block as a flat list in source order, where nesting is carried
 * by Level alone. While parsing, the Add methods record variables, tables and subselects on a
 * statement. ResolveTexts then cuts each statement's SQL out of the source and puts a mark where a
 * variable is read. Parents and siblings are derived from the levels on first need and cached
 * until the list changes, and the questions about control flow (enclosing loop, next statement to
 * run) are answered from that cache.
 */
#include "block/statement.h"

#include <algorithm>

#include "block/identifiers.h"
#include "block/parse_context.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Characters from..to (1-based, inclusive) of text, clipped to the text.
std::string Chars(const std::string& text, int64_t from, int64_t to) {
  from = std::max<int64_t>(from, 1);
  to = std::min<int64_t>(to, static_cast<int64_t>(text.size()));
  // An empty or reversed range ends here, which also keeps substr from throwing when from lies
  // past the end of the text.
  if (to < from) return {};
  return text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1));
}

bool RunsOnConnection(int32_t kind) { return kind == skDelete || kind == skInsert || kind == skUpdate; }

}  // namespace

// Several kinds share a keyword, so the text does not lead back to the kind. An unlisted kind
// gives an empty string, not null.
const char* StatementKindKeyword(int32_t kind) {
  switch (kind) {
    case skWhen: return "WHEN";
    case skDelete: return "DELETE";
    case skException: return "EXCEPTION";
    case skExecuteProcedure: return "EXECUTE";
    case skExit: return "EXIT";
    case skForSelect:
    case skForTo: return "FOR";
    case skIf: return "IF";
    case skInsert: return "INSERT";
    case skSelect:
    case skExport: return "SELECT";
    case skSuspend: return "SUSPEND";
    case skUpdate: return "UPDATE";
    case skWhile: return "WHILE";
    case skBreak: return "BREAK";
    case skExecuteStatement: return "EXECUTE STATEMENT";
    case skForExecuteStatement: return "FOR EXECUTE STATEMENT";
    case skSavepoint: return "SAVEPOINT";
    case skReleaseSavepoint: return "RELEASE";
    case skRollback: return "ROLLBACK";
    case skSetGenerator: return "SET GENERATOR";
    case skSetStatistics: return "SET STATISTICS";
    case skCreateConnection: return "CREATE CONNECTION";
    case skUseConnection: return "USE";
    case skCloseConnection: return "CLOSE CONNECTION";
    case skCreateDatabase: return "CREATE DATABASE";
    case skCommit: return "COMMIT";
    case skDropDatabase: return "DROP DATABASE";
    case skCreateDataset: return "CREATE DATASET";
    case skCloseDataset: return "CLOSE DATASET";
    case skExecuteBlock: return "EXECUTE VLMBLOCK";
    case skCase: return "CASE";
    case skOpenCursor: return "OPEN CURSOR";
    case skFetchCursor: return "FETCH CURSOR";
    case skCloseCursor: return "CLOSE CURSOR";
    case skLabel: return "LABEL";
    case skContinue: return "CONTINUE";
    case skTryFinally:
    case skTryExcept: return "TRY";
    case skWith: return "WITH";
    case skUpdateOrInsert: return "UPDATE OR INSERT";
    case skMerge: return "MERGE";
    default: return "";
  }
}

TVLMProcStatement::TVLMProcStatement(TParseContext* context) : Context(context) {}

void TVLMProcStatement::SetName(const std::string& name) { Name = NormalizeIdent(name, Context->Dialect); }

void TVLMProcStatement::SetTargetName(const std::string& name) { TargetName = UnquoteOrUpper(name); }

void TVLMProcStatement::SetCanEvaluateLocally(bool value) {
  if (value)
    Flags |= sfLocal;
  else
    Flags &= static_cast<uint16_t>(~sfLocal);
}

std::string TVLMProcStatement::KindText() const { return std::string(StatementKindKeyword(Kind)) + " " + SQLText; }

// The positions count from 1 in the source, end being the first character after the variable, and
// are stored relative to SQLStart, which must therefore be set before. With SQLStart 10, a
// variable at 15 to 18 is stored as 5 and 8.
void TVLMProcStatement::AddReadVar(TVar* var, int32_t start, int32_t end) {
  ReadVars.push_back(var);
  ReadVarSpans.push_back({start - SQLStart, end - SQLStart});
}

void TVLMProcStatement::AddUsedTable(const std::string& name, int32_t position) {
  const std::string normalized = NormalizeIdent(name, Context->Dialect);
  UsedTables.push_back({normalized, position});
  // Both names are compared in normalized form; an object that uses its own name as a table is
  // marked recursive.
  if (!Context->ObjectName.empty() && normalized == Context->ObjectName) Context->IsRecursive = true;
}

// Unlike the spans of read variables, start and end stay positions in the whole source; end is
// exclusive.
void TVLMProcStatement::AddSubSelect(const std::string& source, int32_t start, int32_t end) {
  SubSelects.push_back({Chars(source, start, static_cast<int64_t>(end) - 1), start, end});
}

TVLMProcStatement* TVLMProcStatements::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

TVLMProcStatement* TVLMProcStatements::Add(std::unique_ptr<TVLMProcStatement> stmt) {
  stmt->listIndex_ = items_.size();
  items_.push_back(std::move(stmt));
  links_.clear();
  return items_.back().get();
}

// When the statement's hint is out of date.
int TVLMProcStatements::SearchIndex(const TVLMProcStatement* stmt) const {
  if (!stmt) return -1;
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == stmt) return static_cast<int>(i);
  return -1;
}

// Statements before from keep their index. The links must be cleared as well: a removal followed
// by an Add restores the old count, and Links judges its cache by the count alone.
void TVLMProcStatements::Renumber(size_t from) {
  for (size_t i = from; i < items_.size(); ++i) items_[i]->listIndex_ = i;
  links_.clear();
}

void TVLMProcStatements::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  Renumber(static_cast<size_t>(index));
}

// Ownership passes to the caller; null when the statement is not in the list.
std::unique_ptr<TVLMProcStatement> TVLMProcStatements::Remove(const TVLMProcStatement* stmt) {
  const int index = IndexOf(stmt);
  if (index < 0) return nullptr;
  std::unique_ptr<TVLMProcStatement> taken = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  Renumber(static_cast<size_t>(index));
  return taken;
}

// One pass over a stack of the statements still open: a statement closes
// those at its own level or deeper (it is their next sibling), and the one
// left below it is its parent.
const std::vector<TVLMProcStatements::TLinks>& TVLMProcStatements::Links() const {
  // A change of Level does not renew the cache, so levels must be final before the first question
  // about parents or siblings.
  if (links_.size() == items_.size()) return links_;
  links_.assign(items_.size(), TLinks{});
  std::vector<int> open;
  for (int i = 0; i < Count(); ++i) {
    const int32_t level = Items(i)->Level;
    // For levels 0, 1, 2, 1, 0 the fourth statement closes the third and the second, becoming the
    // NextSibling of both, and finds the first as its parent. A NextSibling can thus be shallower
    // than its statement, which Successor relies on to see the end of a nested level.
    while (!open.empty() && Items(open.back())->Level >= level) {
      links_[static_cast<size_t>(open.back())].NextSibling = i;
      open.pop_back();
    }
    if (!open.empty() && level > 0) links_[static_cast<size_t>(i)].Parent = open.back();
    open.push_back(i);
  }
  return links_;
}

TVLMProcStatement* TVLMProcStatements::NextSibling(const TVLMProcStatement* stmt) const {
  const int index = IndexOf(stmt);
  return index < 0 ? nullptr : Items(Links()[static_cast<size_t>(index)].NextSibling);
}

TVLMProcStatement* TVLMProcStatements::Parent(const TVLMProcStatement* stmt) const {
  const int index = IndexOf(stmt);
  return index < 0 ? nullptr : Items(Links()[static_cast<size_t>(index)].Parent);
}

TVLMProcStatement* TVLMProcStatements::EnclosingLoop(const TVLMProcStatement* stmt) const {
  TVLMProcStatement* p = Parent(stmt);
  while (p && !IsLoopKind(p->Kind)) p = Parent(p);
  return p;
}

TVLMProcStatement* TVLMProcStatements::NextStatement(const TVLMProcStatement* stmt) const {
  if (IndexOf(stmt) < 0) return nullptr;
  // Asks recursively for the successor of an enclosing statement, whereas Successors looks it up
  // in the part of its table already filled.
  return Successor(stmt, [this](const TVLMProcStatement* outer) { return NextStatement(outer); });
}

// The successor of a statement rests only on those of statements that
// enclose it, and those come first in the list.
std::vector<TVLMProcStatement*> TVLMProcStatements::Successors() const {
  std::vector<TVLMProcStatement*> next(items_.size(), nullptr);
  const auto known = [&](const TVLMProcStatement* outer) { return next[static_cast<size_t>(IndexOf(outer))]; };
  for (size_t i = 0; i < items_.size(); ++i) next[i] = Successor(items_[i].get(), known);
  return next;
}

TVLMProcStatement* TVLMProcStatements::Successor(const TVLMProcStatement* stmt, const TNextOf& nextOf) const {
  // BREAK goes on with whatever follows its loop, CONTINUE with the loop statement itself; outside
  // a loop both give null.
  if (stmt->Kind == skBreak) {
    TVLMProcStatement* loop = EnclosingLoop(stmt);
    return loop ? nextOf(loop) : nullptr;
  }
  if (stmt->Kind == skContinue) return EnclosingLoop(stmt);
  TVLMProcStatement* next = NextSibling(stmt);
  if (next && next->Level == stmt->Level && stmt->Level > 0) {
    // The end of a THEN or protected part skips the ELSE or EXCEPT part.
    TVLMProcStatement* parent = Parent(stmt);
    if (parent && parent->FirstOfElse == next) return nextOf(parent);
    return next;
  }
  // A shallower next sibling, or none at all below level 0, means that the nested level ends here.
  // The last statement in the body of an IF inside a WHILE asks for the IF's successor, and if the
  // IF is itself last in the loop, that is the WHILE.
  if ((next && next->Level < stmt->Level) || (!next && stmt->Level > 0)) {
    // stmt ends a nested level: a loop runs again, anything else goes on.
    TVLMProcStatement* parent = Parent(stmt);
    if (!parent) return next;
    if (IsLoopKind(parent->Kind)) return parent;
    return nextOf(parent);
  }
  return next;
}

void TVLMProcStatements::ResolveTexts(const std::string& source) {
  // Only direct neighbours in the list are linked, so a statement followed by its own nested ones
  // gets no NextAtLevel here.
  for (int i = 0; i + 1 < Count(); ++i)
    if (Items(i + 1)->Level == Items(i)->Level) Items(i)->NextAtLevel = Items(i + 1);
  for (const auto& stmt : items_) {
    stmt->LoopPosition = 0;
    const std::string text = Chars(source, stmt->SQLStart, static_cast<int64_t>(stmt->SQLEnd) - 1);
    std::string resolved;
    int64_t from = 1;
    for (const TSourceSpan& span : stmt->ReadVarSpans) {
      // Spans must be in ascending order without overlap. For the span 5 and 8, characters up to 5
      // are kept, the mark stands for 6 to 8, and copying resumes at 9.
      resolved += Chars(text, from, span.Start);
      resolved += " ? ";
      from = static_cast<int64_t>(span.End) + 1;
    }
    resolved += Chars(text, from, static_cast<int64_t>(text.size()));
    // The qualifier is replaced only after the marks are in, since a change of length before that
    // would shift the spans.
    if (RunsOnConnection(stmt->Kind) && !stmt->ConnectionQualifier.empty())
      resolved = StringReplace(resolved, stmt->ConnectionQualifier + ".", " ", {.IgnoreCase = true});
    stmt->SQLText = std::move(resolved);
  }
}

}  // namespace quaver
