// vlmc_CopyData: the rows of a SELECT on any connection of the block copied
// into a table of a Firebird connection through one prepared INSERT, with
// a commit every so many rows. The table may be emptied first or created
// from the shape of the result; a callback block hears each row's number.
#include <ibase.h>

#include <deque>
#include <exception>

#include "block/block_connections.h"
#include "block/connection_query.h"
#include "block/parse_context.h"
#include "block/sql_text.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/callback_block.h"
#include "builtins/option_lookup.h"
#include "engine/my_string_list.h"
#include "engine/script_text.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr int kDefaultCommitAfter = 500;

struct TCopyOptions {
  int CommitAfter = kDefaultCommitAfter;
  bool EmptyTable = false;
  bool CreateTable = false;
  bool DontQuoteIdents = false;
};

TVLMBlockConnection& CheckedConnection(TVLMBlock& block, const Variant& handle, const char* message) {
  TVLMBlockConnection* connection =
      handle.IsNull() || handle.IsEmpty() ? nullptr : block.Connections().FindByHandle(handle);
  if (!connection) throw Exception(message);
  return *connection;
}

bool IsSelect(const std::string& sql) {
  const std::string text = Trim(StripComments(sql, true));
  return text.size() > 6 && SameText(text.substr(0, 6), "SELECT") && text[6] >= 1 && text[6] <= ' ';
}

TCopyOptions ReadOptions(const std::string& text, const TVLMBlockConnection& destination) {
  TMyStringList items;
  items.SetOptionText(text);
  TCopyOptions options;
  std::string value;
  IsExtractOptionOn(items, "CommitAfter", value);
  const int interval = StrToIntDef(Trim(value), 0);
  if (interval >= 1) options.CommitAfter = interval;
  options.EmptyTable = IsExtractOptionOn(items, "EmptyTable", value);
  options.CreateTable = IsExtractOptionOn(items, "CreateTable", value);
  options.DontQuoteIdents = IsExtractOptionOn(items, "DontQuoteIdents", value) ||
                            (destination.Database && destination.Database->SQLDialect == 1);
  return options;
}

std::string QuotedName(const std::string& name) {
  return "\"" + StringReplace(name, "\"", "\"\"", {.ReplaceAll = true}) + "\"";
}

// The SELECT runs on a fresh query of the source, its parameters taken
// from the block's variables of the same names.
std::unique_ptr<TVLMBlockConnectionQuery> OpenSource(TVLMBlock& block, TVLMBlockConnection& source,
                                                     const std::string& sql) {
  auto query = source.NewQuery(true);
  query->SetSQL(sql);
  query->StartTransaction();
  query->Prepare();
  const TVars& vars = block.ParseResult()->Vars;
  for (int i = 0; i < query->ParamCount(); ++i)
    if (const TVar* var = vars.FindByName(query->ParamName(i))) SetVarParam(*query, i, *var);
  query->ExecQuery();
  return query;
}

std::string InsertText(const std::string& table, const TStringList& columns) {
  std::string names;
  std::string params;
  for (int i = 0; i < columns.Count(); ++i) {
    names += (i > 0 ? ", " : "") + columns[i];
    params += (i > 0 ? ", :" : ":") + columns[i];
  }
  return "INSERT INTO " + table + " (" + names + ")\r\nVALUES (" + params + ")";
}

void EmptyTable(TpFIBDatabase* database, const std::string& table) {
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(database);
  TFIBQuery query;
  query.SetTransaction(&transaction);
  query.ParamCheck = false;
  query.SetSQL("DELETE FROM " + table);
  transaction.StartTransaction();
  query.ExecQuery();
  transaction.Commit();
}

// Where a copied value goes, for the message about a value that cannot.
struct TCopyTarget {
  TVLMBlockConnection* Connection = nullptr;
  std::string Table;
  TStringList Columns;
  bool QuoteNames = true;
  std::string SourceSet;
};

// The set a source column's text comes in: the connection's, or over a
// NONE connection the column's own; "" for values that are bytes.
std::string ArrivingSet(const TVLMBlockConnectionQuery& source, const std::string& connectionSet, int index) {
  if (source.IsODBC()) {
    const TFieldType type = source.ODBC()->Fields()[index].DataType();
    const bool text = type == ftString || type == ftMemo || type == ftFixedChar || type == ftWideString;
    return text ? connectionSet : "";
  }
  const TFIBXSQLVAR& column = source.FIB()->Fields(index);
  if (!IsConnectionText(column)) return "";
  return connectionSet == "NONE" ? CharacterSetName(column.CharacterSetId()) : connectionSet;
}

// A name of the destination's in UTF-8, as messages carry it.
std::string NameInUtf8(const TCopyTarget& target, const std::string& name) {
  return SetTextToUtf8(name, target.Connection->CharacterSet());
}

// "the row with ID = 4", or "row 4 of the result" where the destination's
// primary key does not tell; the key's text in UTF-8.
std::string RowText(const TVLMBlockConnectionQuery& source, const TCopyTarget& target, int row) {
  TStringList keyColumns;
  target.Connection->GetPrimaryKeyColumns(target.Table, keyColumns, target.QuoteNames);
  std::string key;
  for (int k = 0; k < keyColumns.Count(); ++k) {
    const int index = target.Columns.IndexOf(keyColumns[k]);
    if (index < 0 || index >= source.FieldCount()) return "row " + IntToStr(row) + " of the result";
    const std::string set = ArrivingSet(source, target.SourceSet, index);
    const std::string value = source.IsODBC() ? source.ODBC()->Fields()[index].AsString()
                                              : source.FIB()->Fields(index).AsString();
    key += (k > 0 ? ", " : "") + NameInUtf8(target, keyColumns[k]) + " = " +
           SetTextToUtf8(value, set.empty() ? "NONE" : set);
  }
  return key.empty() ? "row " + IntToStr(row) + " of the result" : "the row with " + key;
}

std::string ValueWhere(const TVLMBlockConnectionQuery& source, const TCopyTarget& target, int index, int row) {
  return "the value of column " + NameInUtf8(target, target.Columns[index]) + " of table " +
         NameInUtf8(target, target.Table) + " in " + RowText(source, target, row);
}

// The source's value, its text in the destination's set.
Variant CopiedValue(const TVLMBlockConnectionQuery& source, const TCopyTarget& target, int index, int row) {
  try {
    return source.FieldValue(index);
  } catch (const EConvertError&) {
    if (!source.FieldIsConvertedText(index)) throw;
    throw Exception(CannotHoldMessage(target.Connection->CharacterSet(), ValueWhere(source, target, index, row)));
  }
}

// Text of a declared set into a column's set where a NONE connection
// leaves it in its column's own (between connections of two other sets
// the source's query converts it); one per parameter.
std::deque<TTextConversion> CrossingsOverNone(const TVLMBlockConnectionQuery& source, const std::string& sourceSet,
                                              const std::string& destinationSet, TFIBQuery& insert) {
  std::deque<TTextConversion> crossings;
  const bool overNone = sourceSet == "NONE" || destinationSet == "NONE";
  for (int i = 0; i < insert.ParamCount() && i < source.FieldCount(); ++i) {
    const TFIBXSQLVAR& param = insert.Params(i);
    std::string from = overNone ? ArrivingSet(source, sourceSet, i) : "";
    std::string to = destinationSet == "NONE" ? CharacterSetName(param.CharacterSetId()) : destinationSet;
    if (from.empty() || !IsConnectionText(param)) from = to;
    crossings.emplace_back(from, to);
  }
  return crossings;
}

// One source row into the INSERT's parameters. An ODBC Boolean goes into a
// BOOLEAN column as a Boolean, into any other column as 1 or 0.
void BindRow(const TVLMBlockConnectionQuery& source, const TCopyTarget& target, int row,
             const std::deque<TTextConversion>& crossings, TFIBQuery& insert) {
  for (int i = 0; i < insert.ParamCount() && i < source.FieldCount(); ++i) {
    Variant value = CopiedValue(source, target, i, row);
    TFIBXSQLVAR& param = insert.Params(i);
    const TTextConversion& crossing = crossings[static_cast<size_t>(i)];
    if (value.IsString() && crossing.Converts()) {
      std::string text;
      if (!crossing.TryConvert(value.AsString(), text))
        throw Exception(CannotHoldMessage(crossing.TargetSet(), ValueWhere(source, target, i, row)));
      value = Variant(text);
    }
    if (!value.IsNull() && source.IsODBC() && source.ODBC()->Fields()[i].DataType() == ftBoolean &&
        param.SQLType() != SQL_BOOLEAN && param.SQLType() != SQL_BLOB)
      value = Variant(value.AsBoolean() ? 1 : 0);
    SetFIBParam(param, value);
  }
}

// The transaction is committed however the copy ends, rows written since
// the last periodic commit included, but for a stop: what a copy that a
// stop ended left open is rolled back, as the script's own work is.
struct TCommitAtEnd {
  ~TCommitAtEnd() {
    try {
      Insert.Close();
      if (!Transaction.Active()) return;
      if (std::uncaught_exceptions() > 0 && Block.StopCame())
        Transaction.Rollback();
      else
        Transaction.Commit();
    } catch (const Exception&) {
    }
  }
  const TVLMBlock& Block;
  TFIBTransaction& Transaction;
  TFIBQuery& Insert;
};

// A stop ends the copy before its next row, callback block or none.
void CopyRows(const TVLMBlock& block, TVLMBlockConnectionQuery& source, TpFIBDatabase* database,
              const TCopyTarget& target, const std::string& insertText, const TCopyOptions& options,
              TCallbackBlock& callback, Variant& result) {
  TFIBTransaction transaction;
  transaction.SetDefaultDatabase(database);
  TFIBQuery insert;
  insert.SetTransaction(&transaction);
  TCommitAtEnd commit{block, transaction, insert};
  insert.SetSQL(insertText);
  transaction.StartTransaction();
  insert.Prepare();
  const std::deque<TTextConversion> crossings =
      CrossingsOverNone(source, target.SourceSet, target.Connection->CharacterSet(), insert);
  int32_t count = 0;
  for (; !source.Eof(); source.Next()) {
    block.RaiseIfStopped();
    BindRow(source, target, count + 1, crossings, insert);
    insert.ExecQuery();
    ++count;
    callback.Fire(Variant(count));
    if (const std::string error = callback.LastRunError(); !error.empty()) throw Exception(error);
    if (count % options.CommitAfter == 0) {
      if (transaction.Active()) transaction.Commit();
      result = Variant(count);
      transaction.StartTransaction();
    }
  }
  result = Variant(count);
}

void CopyData(TVLMBlock& block, const Variant& sourceHandle, const Variant& destinationHandle,
              const std::string& destinationTable, const std::string& selectSQL, const std::string& optionText,
              const Variant& callbackText, Variant& result) {
  TVLMBlockConnection& source = CheckedConnection(block, sourceHandle, "Invalid source connection.");
  TVLMBlockConnection& destination = CheckedConnection(block, destinationHandle, "Invalid destination connection.");
  if (destination.ConnectionType != ctInterBase && destination.ConnectionType != ctFirebird)
    throw Exception("Destination connection must be InterBase/Firebird connection.");
  if (!IsSelect(selectSQL)) throw Exception("Invalid SELECT statement.");
  const TCopyOptions options = ReadOptions(optionText, destination);
  // Values travel from the source's set straight into the destination's.
  const auto query = OpenSource(block, source, selectSQL);
  query->SetIncomingConversion(TTextConversion(source.CharacterSet(), destination.CharacterSet()));
  // A name in double quotes is taken exactly and written quoted.
  const std::string tableArgument =
      destination.FromBlock().Convert(destinationTable, "the name of table " + destinationTable);
  const bool quoted = StartsStr("\"", tableArgument);
  TCopyTarget target{&destination, quoted ? DequoteString(tableArgument, '"') : UpperCase(tableArgument), {},
                     !options.DontQuoteIdents, source.CharacterSet()};
  const std::string tableText = quoted ? QuotedName(target.Table) : target.Table;
  if (!destination.TableExists(target.Table)) {
    if (!options.CreateTable)
      throw Exception(Format("There is no %s table in the destination database.",
                             {quoted ? DequoteString(destinationTable, '"') : UpperCase(destinationTable)}));
    if (!destination.CreateTableFromQuery(tableArgument, *query, options.DontQuoteIdents)) return;
  }
  destination.GetTableColumns(target.Table, target.Columns, true, target.QuoteNames);
  while (target.Columns.Count() > query->FieldCount()) target.Columns.Delete(target.Columns.Count() - 1);
  TCallbackBlock callback(&block, callbackText);
  if (options.EmptyTable) EmptyTable(destination.Database, tableText);
  CopyRows(block, *query, destination.Database, target, InsertText(tableText, target.Columns), options, callback,
           result);
}

void vlmc_CopyData(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant callbackText = PopValue(args);
  const Variant options = PopValue(args);
  const Variant selectSQL = PopValue(args);
  const Variant table = PopValue(args);
  const Variant destination = PopValue(args);
  const Variant source = PopValue(args);
  result = Variant::Null();
  if (!block) return;
  CopyData(*block, source, destination, VarToStr(table), VarToStr(selectSQL), VarToStr(options), callbackText, result);
}

}  // namespace

void RegisterDataCopyBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_CopyData", 6,
       "\"SourceConnection : variant\", \"DestinationConnection : variant\", \"DestinationTable : string\", "
       "\"SelectSQL : string\", \"Options : string\", \"CallbackBlock : string\"",
       vlmc_CopyData},
  });
}

}  // namespace quaver
