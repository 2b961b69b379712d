#include "block/sql_cursor.h"

#include "block/identifiers.h"
#include "block/parse_context.h"

namespace quaver {

void TSQLCursor::SetName(const std::string& name, int32_t dialect) { Name = NormalizeIdent(name, dialect); }

void TSQLCursor::AddName(const std::string& name, int32_t dialect) {
  if (TableNames.IndexOf(name) < 0) TableNames.Add(NormalizeIdent(name, dialect));
}

TSQLCursor* TSQLCursors::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

TSQLCursor* TSQLCursors::Add(std::unique_ptr<TSQLCursor> cursor) {
  items_.push_back(std::move(cursor));
  return items_.back().get();
}

int32_t TSQLCursors::Dialect() const { return context_ ? context_->Dialect : 3; }

TSQLCursor* TSQLCursors::FindByName(const std::string& name, bool exact) const {
  const std::string wanted = exact ? name : NormalizeIdent(name, Dialect());
  for (const auto& cursor : items_)
    if (cursor->Name == wanted) return cursor.get();
  return nullptr;
}

int TSQLCursors::IndexOf(const TSQLCursor* cursor) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == cursor) return i;
  return -1;
}

void TSQLCursors::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

}  // namespace quaver
