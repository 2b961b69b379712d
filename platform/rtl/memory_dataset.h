// TMemoryDataSet: an editable in-memory table. Its columns are the field
// definitions given before Open (or copied from another dataset); its rows
// live until Close, EmptyTable or Delete.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/dataset.h"
#include "platform/rtl/gap_buffer.h"

namespace quaver {

class TMemoryDataSet : public TDataSet {
 public:
  TMemoryDataSet() = default;
  ~TMemoryDataSet() override;

  // Replaces the field definitions with the columns of an open dataset
  // (names, types, sizes, scales, labels). Only while closed.
  void CopyStructure(const TDataSet& source);
  // Appends every record of source, from its first one, matching fields by
  // name. A closed table opens first, taking source's structure when it has
  // no field definitions. Source is opened when closed and is left after
  // its last record.
  void LoadFromDataSet(TDataSet& source);
  // Removes every record; the table stays open.
  void EmptyTable();

  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

 protected:
  void InternalOpen() override {}
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  bool InternalPrior() override;
  bool InternalLast() override;
  Variant GetFieldData(int index) const override;
  int GetRecNo() const override;
  int GetRecordCount() const override { return static_cast<int>(records_.size()); }
  TBookmark InternalGetBookmark() const override;
  bool InternalGotoBookmark(const TBookmark& bookmark) override;
  bool InternalBookmarkValid(const TBookmark& bookmark) const override;

  bool GetCanModify() const override { return !readOnly_; }
  void SetFieldData(int index, const Variant& data) override;
  void InternalEdit() override;
  void InternalInsert(bool append) override;
  void InternalPost() override;
  bool InternalCancel() override;
  bool InternalDelete() override;

 private:
  struct Record {
    uint64_t Id;  // what a bookmark holds: stays valid while rows come and go
    std::vector<Variant> Values;
  };

  int IndexOfBookmark(const TBookmark& bookmark) const;
  bool Editing() const { return State() == dsEdit || State() == dsInsert; }

  // Deleting from a row, or walking and deleting, moves no later rows.
  TGapBuffer<Record> records_;
  int current_ = -1;
  // The record being edited or inserted, and where an insert goes.
  std::vector<Variant> buffer_;
  int insertAt_ = 0;
  uint64_t nextId_ = 1;
  bool readOnly_ = false;
};

}  // namespace quaver
