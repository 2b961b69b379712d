/*
 * Supplies the row storage behind TDataSet: records_ holds the rows, and current_ is the index of
 * the current one, or -1 when there is none. An edit or insert works on buffer_, which
 * InternalEdit or InternalInsert fills and SetFieldData changes; InternalPost moves it into
 * records_ and InternalCancel drops it. Bookmarks hold a record's number from nextId_, not its
 * position.
 */
#include "platform/rtl/memory_dataset.h"

#include <cstring>

namespace quaver {

// Closes here because virtual calls no longer reach this class's overrides once the base
// destructor runs.
TMemoryDataSet::~TMemoryDataSet() { Close(); }

void TMemoryDataSet::CopyStructure(const TDataSet& source) {
  if (Active()) DatabaseError(SDataSetOpen, this);
  FieldDefs().Clear();
  // The copy is a free table of its own: no column is required or fixed.
  for (const auto& field : source.Fields()) {
    TFieldDef& def = FieldDefs().Add(*field);
    def.Required = false;
    def.ReadOnly = false;
  }
}

void TMemoryDataSet::LoadFromDataSet(TDataSet& source) {
  source.Open();
  if (!Active()) {
    if (FieldDefs().Count() == 0) CopyStructure(source);
    Open();
  }
  CheckBrowseMode();
  std::vector<const TField*> sourceFields;
  // One entry for each column of this table, in column order; it is null where the source has no
  // such field, and that column stays Null in the new rows.
  for (const auto& field : Fields()) sourceFields.push_back(source.FindField(field->FieldName()));
  for (source.First(); !source.Eof(); source.Next()) {
    Record record{nextId_++, std::vector<Variant>(FieldCount(), Variant::Null())};
    for (int i = 0; i < FieldCount(); ++i) {
      if (sourceFields[i] != nullptr) record.Values[i] = Fields()[i].DataFrom(*sourceFields[i]);
    }
    records_.push_back(std::move(record));
  }
  First();
}

void TMemoryDataSet::EmptyTable() {
  CheckActive();
  Cancel();
  records_.clear();
  First();
}

void TMemoryDataSet::InternalClose() {
  records_.clear();
  buffer_.clear();
  current_ = -1;
}

bool TMemoryDataSet::InternalFirst() {
  current_ = records_.empty() ? -1 : 0;
  return current_ >= 0;
}

bool TMemoryDataSet::InternalNext() {
  if (current_ + 1 >= static_cast<int>(records_.size())) return false;
  ++current_;
  return true;
}

bool TMemoryDataSet::InternalPrior() {
  if (current_ <= 0) return false;
  --current_;
  return true;
}

bool TMemoryDataSet::InternalLast() {
  current_ = static_cast<int>(records_.size()) - 1;
  return current_ >= 0;
}

Variant TMemoryDataSet::GetFieldData(int index) const {
  if (Editing()) return buffer_[index];
  return records_[current_].Values[index];
}

int TMemoryDataSet::GetRecNo() const {
  // Counted from 1; a row being inserted reports the place it will take.
  return State() == dsInsert ? insertAt_ + 1 : current_ + 1;
}

TBookmark TMemoryDataSet::InternalGetBookmark() const {
  const uint64_t id = records_[current_].Id;
  return TBookmark(reinterpret_cast<const char*>(&id), sizeof id);
}

int TMemoryDataSet::IndexOfBookmark(const TBookmark& bookmark) const {
  uint64_t id = 0;
  if (bookmark.size() != sizeof id) return -1;
  std::memcpy(&id, bookmark.data(), sizeof id);
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].Id == id) return static_cast<int>(i);
  }
  return -1;
}

bool TMemoryDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  const int index = IndexOfBookmark(bookmark);
  if (index < 0) return false;
  current_ = index;
  return true;
}

bool TMemoryDataSet::InternalBookmarkValid(const TBookmark& bookmark) const {
  return IndexOfBookmark(bookmark) >= 0;
}

void TMemoryDataSet::SetFieldData(int index, const Variant& data) { buffer_[index] = data; }

void TMemoryDataSet::InternalEdit() { buffer_ = records_[current_].Values; }

void TMemoryDataSet::InternalInsert(bool append) {
  buffer_.assign(FieldCount(), Variant::Null());
  // With three rows and current_ at 1, an insert goes to 1 and pushes the old row to 2, while an
  // append goes to 3. current_ is left alone until the post, so a cancel returns to the same row.
  insertAt_ = append || current_ < 0 ? static_cast<int>(records_.size()) : current_;
}

void TMemoryDataSet::InternalPost() {
  if (State() == dsInsert) {
    records_.insert(static_cast<size_t>(insertAt_), Record{nextId_++, std::move(buffer_)});
    current_ = insertAt_;
  } else {
    records_[current_].Values = std::move(buffer_);
  }
  buffer_.clear();
}

bool TMemoryDataSet::InternalCancel() {
  buffer_.clear();
  return current_ >= 0;
}

bool TMemoryDataSet::InternalDelete() {
  records_.erase(static_cast<size_t>(current_));
  // The next row slides into the freed index and becomes current. Deleting the last of three rows
  // leaves current_ at 2, past the end, so it steps back to 1; deleting the only row gives -1.
  if (current_ >= static_cast<int>(records_.size())) --current_;
  return current_ >= 0;
}

}  // namespace quaver
