// The catalogue questions a connection answers for the data-copy built-in,
// each on a transaction of its own that is committed and freed. A failing
// question answers as if there were nothing; none raises. Names travel as
// parameters, never inside the SQL text.
#include <functional>

#include "block/block_connections.h"
#include "engine/ib_types.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Runs work with a query on a fresh transaction of the database and
// commits; false when anything failed (the transaction then rolls back).
bool OnOwnTransaction(TpFIBDatabase* database, const std::function<void(TFIBQuery&)>& work) {
  if (!database || !database->Connected()) return false;
  try {
    TFIBTransaction transaction;
    transaction.SetDefaultDatabase(database);
    TFIBQuery query;
    query.SetTransaction(&transaction);
    transaction.StartTransaction();
    work(query);
    query.Close();
    transaction.Commit();
    return true;
  } catch (const Exception&) {
    return false;
  }
}

std::string QuotedIdentifier(const std::string& name) {
  return "\"" + StringReplace(name, "\"", "\"\"", {.ReplaceAll = true}) + "\"";
}

}  // namespace

void TVLMBlockConnection::DetectPrecisionColumn() {
  if (PrecisionColumn != pcUnknown || (ConnectionType != ctInterBase && ConnectionType != ctFirebird)) return;
  int32_t state = pcUnknown;
  const bool ran = OnOwnTransaction(Database, [&state](TFIBQuery& query) {
    query.SetSQL(
        "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS "
        "WHERE (RDB$RELATION_NAME = 'RDB$FIELDS') and (RDB$FIELD_NAME = 'RDB$FIELD_PRECISION')");
    query.ExecQuery();
    state = !query.Eof() && !query.Fields(0).IsNull() ? pcPresent : pcAbsent;
  });
  if (ran) PrecisionColumn = state;
}

bool TVLMBlockConnection::TableExists(const std::string& name) {
  if (ConnectionType != ctInterBase && ConnectionType != ctFirebird) return false;
  bool exists = false;
  OnOwnTransaction(Database, [&](TFIBQuery& query) {
    query.SetSQL("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME");
    query.Prepare();
    query.Params(0).SetString(name);
    query.ExecQuery();
    exists = !query.Eof() && Trim(query.Fields(0).AsString()) == name;
  });
  return exists;
}

void TVLMBlockConnection::GetTableColumns(const std::string& table, TStringList& list, bool skipComputed,
                                          bool quoteNames) {
  list.Clear();
  if (ConnectionType != ctInterBase && ConnectionType != ctFirebird) return;
  OnOwnTransaction(Database, [&](TFIBQuery& query) {
    query.SetSQL(std::string("SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RF, RDB$FIELDS F\n") +
                 "WHERE (RF.RDB$RELATION_NAME = :TABLE_NAME) AND (F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE)\n" +
                 (skipComputed ? "AND (F.RDB$COMPUTED_BLR IS NULL)\n" : "") + "ORDER BY RF.RDB$FIELD_POSITION");
    query.Prepare();
    query.Params(0).SetString(table);
    for (query.ExecQuery(); !query.Eof(); query.Next()) {
      const std::string name = Trim(query.Fields(0).AsString());
      const auto fieldType = static_cast<intptr_t>(query.Fields(1).AsInteger());
      list.AddObject(quoteNames ? QuotedIdentifier(name) : UpperCase(name), reinterpret_cast<void*>(fieldType));
    }
  });
}

bool TVLMBlockConnection::CreateTableFromQuery(const std::string& table, const TFIBQuery& query, bool upperNames) {
  if (ConnectionType != ctInterBase && ConnectionType != ctFirebird) return false;
  const int dialect = Database ? Database->SQLDialect : 3;
  const TpFIBDatabase* source = query.Database();
  const bool upper = upperNames || (source && source->SQLDialect == 1);
  std::string columns;
  for (int i = 0; i < query.FieldCount(); ++i) {
    const TFIBXSQLVAR& column = query.Fields(i);
    const std::string type = IBTypeToStr(SQLTypeToFieldType(column.SQLType()), column.SQLSubtype(), column.Size(),
                                         column.Scale(), 0, column.CharacterLength(), 0, dialect, true);
    if (i > 0) columns += ",\n";
    columns += "    " + (upper ? UpperCase(column.Name()) : QuotedIdentifier(column.Name())) + " " + type;
  }
  return OnOwnTransaction(Database, [&](TFIBQuery& ddl) {
    ddl.ParamCheck = false;
    ddl.SetSQL("CREATE TABLE " + table + " (\n" + columns + ")");
    ddl.ExecQuery();
  });
}

}  // namespace quaver
