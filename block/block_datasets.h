// TVLMBlockDataset and TVLMBlockDatasets: the named in-memory datasets of a
// block, filled by SELECT ... AS DATASET and EXECUTE STATEMENT ... AS
// DATASET, read and changed by the dataset built-ins, dropped by CLOSE
// DATASET. A block sees one through the variable of the same name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "block/block_object.h"
#include "platform/rtl/memory_dataset.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TVLMBlockConnectionQuery;

class TVLMBlockDataset : public TVLMBlockObject {
 public:
  explicit TVLMBlockDataset(const std::string& name);
  ~TVLMBlockDataset() override;

  const std::string& Name() const { return name_; }
  TMemoryDataSet& MemTable() { return memTable_; }
  // One SQL type text per column ("NUMERIC(18,4)", "VARCHAR(30)"); none
  // for the columns of an ODBC query.
  const TStringList& ColumnTypes() const { return columnTypes_; }

  // Replaces the columns with the query's result columns and opens the
  // table empty. BIGINT columns become 64-bit integer fields and scaled
  // ones exact BCD fields; an ODBC query's fields are copied as they are.
  void LoadFromQuery(const TVLMBlockConnectionQuery& query);
  // Appends the query's current row: blobs as text, NUMERIC exactly.
  void AppendRow(const TVLMBlockConnectionQuery& query);

 private:
  std::string name_;  // upper-cased
  TMemoryDataSet memTable_;
  TStringList columnTypes_;
};

class TVLMBlockDatasets {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // None outside the list.
  TVLMBlockDataset* Items(int index) const;
  // -1 when the dataset is not in the list.
  int IndexOf(const TVLMBlockDataset* dataset) const;
  // Compared exactly with the upper-cased name; none when absent.
  TVLMBlockDataset* FindByName(const std::string& name) const;
  // The dataset of that name emptied, or a new one, with the query's columns.
  TVLMBlockDataset* AddFromQuery(const std::string& name, const TVLMBlockConnectionQuery& query);
  // Removes and frees the dataset; false when there is none.
  bool CloseDataset(const std::string& name);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TVLMBlockDataset>> items_;
};

}  // namespace quaver
