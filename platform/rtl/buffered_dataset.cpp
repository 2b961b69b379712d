/*
 * Serves cursor moves from rows copied out of a source dataset, and pulls another row only when a
 * move runs past the buffer. The navigation methods change only current_, an index into the
 * buffer; after opening, FetchRow alone advances the source. Nothing else may move the source
 * meanwhile, because FetchRow relies on where it stands.
 */
#include "platform/rtl/buffered_dataset.h"

#include <string>

namespace quaver {

TBufferedDataSet::~TBufferedDataSet() { Close(); }

void TBufferedDataSet::InternalOpen() {
  // Open does nothing on a source that is already open, so First is what rewinds one left part
  // way.
  source_->Open();
  source_->First();
  FieldDefs().Clear();
  for (const auto& field : source_->Fields()) FieldDefs().Add(*field);
  if (!rows_) rows_ = std::make_unique<TRowFile>();
  rows_->Clear();
  rowRead_ = -1;
  sourceDone_ = false;
  current_ = -1;
}

void TBufferedDataSet::InternalClose() {
  rows_.reset();
  row_.clear();
  rowRead_ = -1;
  current_ = -1;
}

// The source stands on the row after the last buffered one (on its first
// row before anything is buffered).
bool TBufferedDataSet::FetchRow() const {
  if (sourceDone_) return false;
  if (Count() > 0) source_->Next();
  if (source_->Eof()) {
    // Remembers the end, so later calls leave the source alone.
    sourceDone_ = true;
    return false;
  }
  std::vector<Variant> row;
  row.reserve(source_->FieldCount());
  for (const auto& field : source_->Fields()) row.push_back(field->GetData());
  rows_->Append(row);
  return true;
}

bool TBufferedDataSet::InternalFirst() {
  if (Count() == 0) FetchRow();
  current_ = Count() == 0 ? -1 : 0;
  return current_ >= 0;
}

bool TBufferedDataSet::InternalNext() {
  // With 3 rows buffered, current_ 1 steps inside the buffer, while current_ 2 needs a fetch.
  if (current_ + 1 >= Count() && !FetchRow()) return false;
  ++current_;
  return true;
}

bool TBufferedDataSet::InternalPrior() {
  if (current_ <= 0) return false;
  --current_;
  return true;
}

bool TBufferedDataSet::InternalLast() {
  while (FetchRow()) {
  }
  current_ = Count() - 1;
  return current_ >= 0;
}

Variant TBufferedDataSet::GetFieldData(int index) const {
  // Reading several fields of one row costs a single read from the file.
  if (rowRead_ != current_) {
    rows_->Read(current_, row_);
    rowRead_ = current_;
  }
  return row_[index];
}

int TBufferedDataSet::GetRecordCount() const {
  while (FetchRow()) {
  }
  return Count();
}

TBookmark TBufferedDataSet::InternalGetBookmark() const { return std::to_string(current_); }

int TBufferedDataSet::RowOfBookmark(const TBookmark& bookmark) const {
  size_t used = 0;
  int row = -1;
  try {
    row = std::stoi(bookmark, &used);
  } catch (const std::exception&) {
    return -1;
  }
  // Comparing used with the length rejects trailing text such as "12x". Count() covers only
  // buffered rows.
  const bool valid = used == bookmark.size() && row >= 0 && row < Count();
  return valid ? row : -1;
}

bool TBufferedDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  const int row = RowOfBookmark(bookmark);
  if (row < 0) return false;
  current_ = row;
  return true;
}

bool TBufferedDataSet::InternalBookmarkValid(const TBookmark& bookmark) const {
  return RowOfBookmark(bookmark) >= 0;
}

}  // namespace quaver
