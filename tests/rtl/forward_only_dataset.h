// A small unidirectional dataset over fixed rows, standing in for a select
// that can only be read forward; it counts how often it was opened.
#pragma once

#include <utility>
#include <vector>

#include "platform/rtl/dataset.h"

namespace quaver::testing {

class ForwardOnlyDataSet : public TDataSet {
 public:
  ForwardOnlyDataSet(std::vector<TFieldDef> defs, std::vector<std::vector<Variant>> rows)
      : defs_(std::move(defs)), rows_(std::move(rows)) {}
  ~ForwardOnlyDataSet() override { Close(); }

  bool IsUniDirectional() const override { return true; }
  int OpenCount = 0;

 protected:
  void InternalOpen() override {
    ++OpenCount;
    FieldDefs().Clear();
    for (const auto& def : defs_) FieldDefs().Add(def);
    row_ = -1;
  }
  void InternalClose() override {}
  bool InternalFirst() override { return InternalNext(); }
  bool InternalNext() override {
    if (row_ + 1 >= static_cast<int>(rows_.size())) return false;
    ++row_;
    return true;
  }
  Variant GetFieldData(int index) const override { return rows_[row_][index]; }
  int GetRecNo() const override { return row_ + 1; }

 private:
  std::vector<TFieldDef> defs_;
  std::vector<std::vector<Variant>> rows_;
  int row_ = -1;
};

inline TFieldDef Def(const std::string& name, TFieldType type, int size = 0, int scale = 0) {
  TFieldDef def;
  def.Name = name;
  def.DataType = type;
  def.Size = size;
  def.Scale = scale;
  return def;
}

}  // namespace quaver::testing
