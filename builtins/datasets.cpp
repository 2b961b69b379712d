// Datasets: the rows a block keeps with SELECT ... AS DATASET, reached
// through the variable the statement bound. A variable without a live
// dataset (never bound, or its dataset closed) answers the fixed "no
// dataset" value of each built-in; a closed dataset is never touched.
#include <array>

#include "block/block_connections.h"
#include "block/block_datasets.h"
#include "block/connection_query.h"
#include "block/export_dataset.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

const char* const kDatasetParam = "\"Dataset : variant\"";

// The dataset bound to the variable written as the first argument.
TVLMBlockDataset* PopDataset(TVarItemList& args, TVLMBlock* block) {
  TVar& var = PopVariable(args, "Dataset");
  return block ? block->BoundDataset(var) : nullptr;
}

// A text names the field (any case); anything else is its 0-based position.
TField* FindDatasetField(TVLMBlockDataset& dataset, const Variant& field) {
  if (field.IsString()) return dataset.MemTable().FindField(field.AsString());
  return &dataset.MemTable().Fields()[field.AsInteger()];
}

// One of the built-ins that take only the dataset: what it does to the
// table and what it answers without a dataset.
template <Variant (*Operation)(TMemoryDataSet&), int NoDataset>
void DatasetBuiltin(TVarItemList& args, TVLMBlock* block, Variant& result) {
  TVLMBlockDataset* dataset = PopDataset(args, block);
  result = dataset ? Operation(dataset->MemTable()) : (NoDataset == 0 ? Variant::Null() : Variant(NoDataset));
}

// The record number after a move; -1 without a current record.
template <void (TDataSet::*Move)()>
Variant MoveTo(TMemoryDataSet& table) {
  (table.*Move)();
  return Variant(table.RecNo());
}

// The state code after an operation: 0 inactive, 1 browsing, 2 editing,
// 3 inserting.
template <void (TDataSet::*Change)()>
Variant ChangeState(TMemoryDataSet& table) {
  (table.*Change)();
  return Variant(static_cast<int32_t>(table.State()));
}

Variant EofOf(TMemoryDataSet& table) { return Variant(table.Eof()); }
Variant BofOf(TMemoryDataSet& table) { return Variant(table.Bof()); }
Variant FieldCountOf(TMemoryDataSet& table) { return Variant(table.FieldCount()); }

// One of the field built-ins: an unknown field name leaves the result as the
// call's evaluation left it.
template <Variant (*Read)(TVLMBlockDataset&, TField&)>
void FieldBuiltin(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant field = PopValue(args);
  TVLMBlockDataset* dataset = PopDataset(args, block);
  if (!dataset) {
    result = Variant::Null();
    return;
  }
  if (TField* found = FindDatasetField(*dataset, field)) result = Read(*dataset, *found);
}

// NUMERIC and DECIMAL as a SELECT into a variable gives them: every digit.
Variant FieldValueOf(TVLMBlockDataset&, TField& field) { return quaver::FieldValueOf(field); }
Variant FieldNameOf(TVLMBlockDataset&, TField& field) { return Variant(field.DisplayName()); }
Variant FieldTypeOf(TVLMBlockDataset&, TField& field) { return Variant(static_cast<int32_t>(field.DataType())); }
// Rows of an ODBC query have no type texts: any position is out of bounds.
Variant FieldTypeTextOf(TVLMBlockDataset& dataset, TField& field) {
  return Variant(dataset.ColumnTypes()[field.Index()]);
}

// The value comes back as the field stores it.
void vlmc_ds_SetField(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant value = PopValue(args);
  const Variant field = PopValue(args);
  TVLMBlockDataset* dataset = PopDataset(args, block);
  if (!dataset) {
    result = Variant::Null();
    return;
  }
  TField* found = FindDatasetField(*dataset, field);
  if (!found) return;
  found->SetValue(value);
  result = found->Value();
}

void vlmc_ds_Close(TVarItemList& args, TVLMBlock* block, Variant&) {
  if (TVLMBlockDataset* dataset = PopDataset(args, block)) block->CloseDataset(dataset->Name());
}

// Any type outside the table writes an Excel workbook.
std::string ExportFormatWord(int32_t exportType) {
  static const std::array<const char*, 8> words = {"XLS", "TXT", "CSV", "DIF", "SYLK", "HTML", "XML", "DBF"};
  return exportType >= 0 && exportType < static_cast<int32_t>(words.size()) ? words[static_cast<size_t>(exportType)]
                                                                             : "XLS";
}

// Nothing to write is an error, not a silent success.
void vlmc_ds_Export(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const std::string options = VarToStr(PopValue(args));
  const std::string fileName = VarToStr(PopValue(args));
  const int32_t exportType = PopValue(args).AsInteger();
  TVLMBlockDataset* dataset = PopDataset(args, block);
  if (!dataset) throw Exception("There is no dataset to export");
  const auto stopIfAsked = [block] {
    if (block) block->RaiseIfStopped();
  };
  ExportDataset(dataset->MemTable(), fileName, ExportFormatWord(exportType), options, BlockCharacterSet(block),
                stopIfAsked);
  result = 0;
}

}  // namespace

void RegisterDatasetBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_ds_Prior", 1, kDatasetParam, DatasetBuiltin<MoveTo<&TDataSet::Prior>, -1>},
      {"vlmc_ds_Next", 1, kDatasetParam, DatasetBuiltin<MoveTo<&TDataSet::Next>, -1>},
      {"vlmc_ds_First", 1, kDatasetParam, DatasetBuiltin<MoveTo<&TDataSet::First>, 0>},
      {"vlmc_ds_Last", 1, kDatasetParam, DatasetBuiltin<MoveTo<&TDataSet::Last>, 0>},
      {"vlmc_ds_Bof", 1, kDatasetParam, DatasetBuiltin<BofOf, -1>},
      {"vlmc_ds_Eof", 1, kDatasetParam, DatasetBuiltin<EofOf, -1>},
      {"vlmc_ds_GetField", 2, "", FieldBuiltin<FieldValueOf>},
      {"vlmc_ds_SetField", 3, "", vlmc_ds_SetField},
      {"vlmc_ds_FieldName", 2, "", FieldBuiltin<FieldNameOf>},
      {"vlmc_ds_FieldCount", 1, kDatasetParam, DatasetBuiltin<FieldCountOf, 0>},
      {"vlmc_ds_FieldType", 2, "", FieldBuiltin<FieldTypeOf>},
      {"vlmc_ds_FieldTypeN", 2, "", FieldBuiltin<FieldTypeTextOf>},
      {"vlmc_ds_Insert", 1, kDatasetParam, DatasetBuiltin<ChangeState<&TDataSet::Insert>, 0>},
      {"vlmc_ds_Append", 1, kDatasetParam, DatasetBuiltin<ChangeState<&TDataSet::Append>, 0>},
      {"vlmc_ds_Edit", 1, kDatasetParam, DatasetBuiltin<ChangeState<&TDataSet::Edit>, 0>},
      {"vlmc_ds_Post", 1, kDatasetParam, DatasetBuiltin<ChangeState<&TDataSet::Post>, 0>},
      {"vlmc_ds_Cancel", 1, kDatasetParam, DatasetBuiltin<ChangeState<&TDataSet::Cancel>, 0>},
      {"vlmc_ds_Delete", 1, kDatasetParam, DatasetBuiltin<ChangeState<&TDataSet::Delete>, 0>},
      {"vlmc_ds_Close", 1, kDatasetParam, vlmc_ds_Close},
      {"vlmc_ds_Export", 4, "\"Dataset : variant\", \"ExportType : integer\", \"FileName : string\", \"Options : string\"",
       vlmc_ds_Export},
  });
}

}  // namespace quaver
