#include "platform/rtl/buffered_dataset.h"

#include <string>

namespace quaver {

TBufferedDataSet::~TBufferedDataSet() { Close(); }

void TBufferedDataSet::InternalOpen() {
  source_->Open();
  source_->First();
  FieldDefs().Clear();
  for (const auto& field : source_->Fields()) FieldDefs().Add(*field);
  rows_.clear();
  sourceDone_ = false;
  current_ = -1;
}

void TBufferedDataSet::InternalClose() {
  rows_.clear();
  current_ = -1;
}

// The source stands on the row after the last buffered one (on its first
// row before anything is buffered).
bool TBufferedDataSet::FetchRow() const {
  if (sourceDone_) return false;
  if (!rows_.empty()) source_->Next();
  if (source_->Eof()) {
    sourceDone_ = true;
    return false;
  }
  std::vector<Variant> row;
  row.reserve(source_->FieldCount());
  for (const auto& field : source_->Fields()) row.push_back(field->GetData());
  rows_.push_back(std::move(row));
  return true;
}

bool TBufferedDataSet::InternalFirst() {
  if (rows_.empty()) FetchRow();
  current_ = rows_.empty() ? -1 : 0;
  return current_ >= 0;
}

bool TBufferedDataSet::InternalNext() {
  if (current_ + 1 >= static_cast<int>(rows_.size()) && !FetchRow()) return false;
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
  current_ = static_cast<int>(rows_.size()) - 1;
  return current_ >= 0;
}

Variant TBufferedDataSet::GetFieldData(int index) const { return rows_[current_][index]; }

int TBufferedDataSet::GetRecordCount() const {
  while (FetchRow()) {
  }
  return static_cast<int>(rows_.size());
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
  const bool valid = used == bookmark.size() && row >= 0 && row < static_cast<int>(rows_.size());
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
