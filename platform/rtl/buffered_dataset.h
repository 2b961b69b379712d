// TBufferedDataSet: a read-only view of another dataset that keeps every row
// it has read, so a forward-only source can be walked again from the first
// record (or backwards, or by bookmark). Rows are fetched from the source
// only as far as the reader goes, and kept in a temporary file (TRowFile):
// memory holds the current row, whatever the number of rows.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/dataset.h"
#include "platform/rtl/row_file.h"

namespace quaver {

class TBufferedDataSet : public TDataSet {
 public:
  // The source is used, not owned, and must outlive this dataset.
  explicit TBufferedDataSet(TDataSet& source) : source_(&source) {}
  ~TBufferedDataSet() override;

  TDataSet& Source() const { return *source_; }

 protected:
  // Opens the source when closed and starts it from its first record.
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  bool InternalPrior() override;
  bool InternalLast() override;
  Variant GetFieldData(int index) const override;
  int GetRecNo() const override { return current_ + 1; }
  // Reads the rest of the source to count it.
  int GetRecordCount() const override;
  TBookmark InternalGetBookmark() const override;
  bool InternalGotoBookmark(const TBookmark& bookmark) override;
  bool InternalBookmarkValid(const TBookmark& bookmark) const override;

 private:
  // Buffers the next source row; false once the source is exhausted.
  bool FetchRow() const;
  int RowOfBookmark(const TBookmark& bookmark) const;

  int Count() const { return rows_ ? rows_->Count() : 0; }

  TDataSet* source_;
  // The buffer grows as rows are read, also from const members.
  mutable std::unique_ptr<TRowFile> rows_;
  mutable bool sourceDone_ = false;
  int current_ = -1;
  // The current row's values once read back, and its number.
  mutable std::vector<Variant> row_;
  mutable int rowRead_ = -1;
};

}  // namespace quaver
