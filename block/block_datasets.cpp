/*
 * Holds query results as named in-memory tables. AddFromQuery finds or creates a dataset and has
 * LoadFromQuery rebuild its columns and open it empty; AppendRow then copies the query's current
 * row, one call per row. Both take one path for an ODBC query and another for a FIB one, and match
 * query columns to table columns by position, so the rows must come from a query with the columns
 * last loaded.
 */
#include "block/block_datasets.h"

#include "block/connection_query.h"
#include "engine/ib_types.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_dataset.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

std::string ColumnTypeText(const TFIBXSQLVAR& column, const TFieldDef& def, int dialect) {
  return IBTypeToStr(SQLTypeToFieldType(column.SQLType()), column.SQLSubtype(), column.Size(), column.Scale(), 0,
                     column.CharacterLength(), def.Precision, dialect, true);
}

}  // namespace

// Upper-casing here lets FindByName compare exactly after upper-casing only the name it is given.
TVLMBlockDataset::TVLMBlockDataset(const std::string& name) : name_(UpperCase(name)) { RegisterHandle(this); }

TVLMBlockDataset::~TVLMBlockDataset() = default;

void TVLMBlockDataset::LoadFromQuery(const TVLMBlockConnectionQuery& query) {
  memTable_.Close();
  columnTypes_.Clear();
  TFieldDefs& defs = memTable_.FieldDefs();
  defs.Clear();
  if (const TODBCQuery* odbc = query.ODBC()) {
    for (const auto& field : odbc->Fields()) {
      TFieldDef& column = defs.Add(*field);
      column.Name = query.IncomingName(field->DisplayName());
      // Block code may store NULL in any column.
      column.Required = false;
    }
    return memTable_.Open();
  }
  const TFIBQuery& fib = *query.FIB();
  // Without a database the type texts are written as for dialect 3.
  const int dialect = fib.Database() ? fib.Database()->SQLDialect : 3;
  for (const TFieldDef& def : QueryFieldDefs(fib)) {
    TFieldDef column = def;
    column.Name = query.IncomingName(def.Name);
    // Block code may store NULL in any column.
    column.Required = false;
    defs.Add(column);
    // Must follow defs.Add: Count() - 1 is then the index of the column just added, so the third
    // column reads fib.Fields(2).
    columnTypes_.Add(ColumnTypeText(fib.Fields(defs.Count() - 1), def, dialect));
  }
  memTable_.Open();
}

void TVLMBlockDataset::AppendRow(const TVLMBlockConnectionQuery& query) {
  memTable_.Append();
  if (const TODBCQuery* odbc = query.ODBC()) {
    for (int i = 0; i < odbc->FieldCount() && i < memTable_.FieldCount(); ++i) {
      if (query.FieldIsConvertedText(i))
        memTable_.Fields()[i].SetValue(query.FieldValue(i));
      else
        memTable_.Fields()[i].AssignValue(odbc->Fields()[i]);
    }
    return memTable_.Post();
  }
  // Stopping at the shorter of the two column lists keeps both indexes in range.
  for (int i = 0; i < query.FieldCount() && i < memTable_.FieldCount(); ++i) {
    const TFIBXSQLVAR& column = query.FIB()->Fields(i);
    TField& field = memTable_.Fields()[i];
    // The null test comes first, so no value is read from a NULL column. A NUMERIC(18,4) value of
    // 1.5 reaches its BCD field as the integer 15000.
    if (column.IsNull()) field.Clear();
    // BCD data is the unscaled integer: no double on the way.
    else if (field.DataType() == ftBCD) field.SetData(Variant(static_cast<long long>(column.AsScaledInt())));
    else field.SetValue(query.FieldIsConvertedText(i) ? query.FieldValue(i) : column.Value());
  }
  memTable_.Post();
}

TVLMBlockDataset* TVLMBlockDatasets::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int TVLMBlockDatasets::IndexOf(const TVLMBlockDataset* dataset) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].get() == dataset) return i;
  return -1;
}

TVLMBlockDataset* TVLMBlockDatasets::FindByName(const std::string& name) const {
  const std::string wanted = UpperCase(name);
  for (const auto& item : items_)
    if (item->Name() == wanted) return item.get();
  return nullptr;
}

TVLMBlockDataset* TVLMBlockDatasets::AddFromQuery(const std::string& name, const TVLMBlockConnectionQuery& query) {
  // Reusing the object under an existing name keeps pointers to it valid; its columns and rows are
  // replaced.
  TVLMBlockDataset* dataset = FindByName(name);
  if (dataset) {
    dataset->MemTable().Close();
  } else {
    items_.push_back(std::make_unique<TVLMBlockDataset>(name));
    dataset = items_.back().get();
  }
  dataset->LoadFromQuery(query);
  return dataset;
}

bool TVLMBlockDatasets::CloseDataset(const std::string& name) {
  const TVLMBlockDataset* dataset = FindByName(name);
  if (!dataset) return false;
  // Erasing frees the dataset, so pointers to it dangle afterwards, and the datasets behind it
  // move down one index.
  std::erase_if(items_, [dataset](const auto& item) { return item.get() == dataset; });
  return true;
}

}  // namespace quaver
