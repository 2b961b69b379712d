// vlmc_CompareTables: the rows of a table on two Firebird connections of
// the block compared by the table-data comparer, which writes the INSERT,
// UPDATE and DELETE statements that bring the subscriber's table in line.
// The result says which kinds of statements were written.
#include "block/block_connections.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/callback_block.h"
#include "builtins/option_lookup.h"
#include "builtins/reserved_words.h"
#include "engine/my_string_list.h"
#include "extract/table_comparer.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The rows of the option table: a bare word, or a named item with the value.
struct TActionRow {
  const char* Bare;
  const char* Name;
  const char* Value;
  TVLMCompareAction Action;
};
constexpr TActionRow kRemovedActions[] = {
    {"OmitDeletes", "ProcessDELETEs", "0", caDelete},
    {"OmitUpdates", "ProcessUPDATEs", "0", caUpdate},
    {"OmitInserts", "ProcessINSERTs", "0", caInsert},
    {"UpdateAllColumns", "UpdateAllColumns", "1", caUpdateModifiedOnly},
};

void ApplyOptions(TVLMTableComparer& comparer, const std::string& text) {
  TMyStringList items;
  items.SetOptionText(text);
  for (const TActionRow& row : kRemovedActions)
    if (HasBareOption(items, row.Bare) || HasOptionValue(items, row.Name, row.Value))
      comparer.CompareActions &= ~CompareActionBit(row.Action);
  if (HasBareOption(items, "AppendMode") || HasOptionValue(items, "AppendMode", "1")) comparer.AppendMode = true;
  if (HasBareOption(items, "IncludeMilliseconds") || HasBareOption(items, "IncludeMsecs"))
    comparer.CompareActions |= CompareActionBit(caIncludeMilliseconds);
}

const TVLMBlockConnection& FirebirdConnection(TVLMBlock& block, const Variant& handle) {
  const TVLMBlockConnection* connection = FirebirdConnectionOf(block, handle);
  if (!connection) throw Exception("Invalid master or target database");
  return *connection;
}

// A table name of the block in the connection's set.
std::string TableName(const TVLMBlockConnection& connection, const std::string& name) {
  return connection.FromBlock().Convert(name, "the name of table " + name);
}

struct TTableComparison {
  Variant MasterDB, SubscriberDB;
  std::string MasterTable, SubscriberTable, ScriptFile, Options;
  Variant CallbackBlock;
};

// A run that the comparer refuses (no such table, no primary key) raises,
// so the block sees the reason and the result stays NULL.
void CompareTables(TVLMBlock& block, const TTableComparison& call, Variant& result) {
  result = Variant::Null();
  const TVLMBlockConnection& master = FirebirdConnection(block, call.MasterDB);
  const TVLMBlockConnection& target = FirebirdConnection(block, call.SubscriberDB);
  TVLMTableComparer comparer(true);
  comparer.SetMasterDB(master.Database);
  comparer.SetTargetDB(target.Database);
  comparer.MasterTable = TableName(master, call.MasterTable);
  comparer.TargetTable = TableName(target, call.SubscriberTable);
  comparer.SetFileName(call.ScriptFile);
  if (!Trim(call.Options).empty()) ApplyOptions(comparer, call.Options);
  comparer.KeyWords.SetSorted(true);
  comparer.KeyWords.Duplicates = TDuplicates::dupIgnore;
  comparer.KeyWords.AddStrings(BuiltinReservedWords());
  TCallbackBlock callback(&block, call.CallbackBlock);
  // A stop ends the comparison between two rows, callback block or none.
  comparer.OnRecordsComparedEx = [&block, &callback](TVLMTableComparer& sender, int, const std::string&) {
    block.RaiseIfStopped();
    callback.Fire(Variant(static_cast<int32_t>(sender.PairCount())));
  };
  comparer.CompareTableData();
  int32_t kinds = 0;
  if (comparer.InsertCount() > 0) kinds += 1;
  if (comparer.UpdateCount() > 0) kinds += 2;
  if (comparer.DeleteCount() > 0) kinds += 4;
  result = Variant(kinds);
}

void vlmc_CompareTables(TVarItemList& args, TVLMBlock* block, Variant& result) {
  TTableComparison call;
  call.CallbackBlock = PopValue(args);
  call.Options = VarToStr(PopValue(args));
  call.ScriptFile = VarToStr(PopValue(args));
  call.SubscriberTable = VarToStr(PopValue(args));
  call.MasterTable = VarToStr(PopValue(args));
  call.SubscriberDB = PopValue(args);
  call.MasterDB = PopValue(args);
  result = Variant::Null();
  if (block) CompareTables(*block, call, result);
}

}  // namespace

void RegisterTableComparisonBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_CompareTables", 7,
       "\"MasterDB : variant\", \"SubscriberDB : variant\", \"MasterTable : string\", "
       "\"SubscriberTable : string\",\"ScriptFile : string\", \"Options : string\", \"CallbackBlock : string\"",
       vlmc_CompareTables},
  });
}

}  // namespace quaver
