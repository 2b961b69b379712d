/*
 * Keeps the statements in order, each in its own heap object, so a reference to one stays good
 * while others are added or removed.
 */
#include "engine/script_statement.h"

namespace quaver {

int TScriptStatements::Add(TScriptStatementKind kind, int64_t startPos, int line, const std::string& objectName,
                           int64_t endPos) {
  auto statement = std::make_unique<TScriptStatement>();
  statement->Kind = kind;
  statement->StartPos = startPos;
  statement->EndPos = endPos;
  statement->Line = line;
  statement->ObjectName = objectName;
  items_.push_back(std::move(statement));
  return Count() - 1;
}

void TScriptStatements::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // Statements behind it move down by one index.
  items_.erase(items_.begin() + index);
}

}  // namespace quaver
