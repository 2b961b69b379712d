// The catalogue questions a connection answers for the data-copy built-in,
// each on a transaction of its own that is committed and freed. A failing
// question answers as if there were nothing; none raises. Names travel as
// parameters, never inside the SQL text.
#include <algorithm>
#include <functional>

#include "block/block_connections.h"
#include "block/connection_query.h"
#include "engine/ib_types.h"
#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The most digits of an exact number in Firebird.
constexpr int MaxNumericPrecision = 18;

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

std::string ColumnText(const std::string& name, bool quoted) {
  return quoted ? QuotedIdentifier(name) : UpperCase(name);
}

// An exact decimal column holding every value of the field: its own
// precision and scale, 18 digits when the driver gave no precision.
std::string DecimalColumnType(const TField& field) {
  const int scale = field.DataType() == ftCurrency ? 4 : field.Scale();
  const int precision = field.Precision() > 0 ? std::max(field.Precision(), scale) : MaxNumericPrecision;
  return "NUMERIC(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
}

// The column type an ODBC field becomes; empty for types without one.
// Dialect 1 has no 64-bit integer: a value past 32 bits fails the copy.
std::string ODBCColumnType(const TField& field, int dialect) {
  switch (field.DataType()) {
    case ftString: return "VARCHAR(" + std::to_string(field.Size()) + ")";
    case ftSmallint:
    case ftWord:
    case ftBoolean: return "SMALLINT";
    case ftInteger: return "INTEGER";
    case ftLargeint: return dialect == 1 ? "INTEGER" : "BIGINT";
    case ftFloat: return "DOUBLE PRECISION";
    case ftCurrency:
    case ftBCD: return DecimalColumnType(field);
    case ftDate: return "DATE";
    case ftTime: return "TIME";
    case ftDateTime: return "TIMESTAMP";
    case ftBlob: return "BLOB SUB_TYPE 0";
    case ftMemo: return "BLOB SUB_TYPE 1";
    default: return "";
  }
}

// Name and type of each result column, as the CREATE TABLE lists them; the
// names in the set the query's values come in.
std::vector<std::pair<std::string, std::string>> ResultColumns(const TVLMBlockConnectionQuery& query, int dialect) {
  std::vector<std::pair<std::string, std::string>> columns;
  for (int i = 0; i < query.FieldCount(); ++i) {
    if (const TODBCQuery* odbc = query.ODBC()) {
      columns.emplace_back(query.FieldName(i), ODBCColumnType(odbc->Fields()[i], dialect));
      continue;
    }
    const TFIBXSQLVAR& column = query.FIB()->Fields(i);
    columns.emplace_back(query.FieldName(i), IBTypeToStr(SQLTypeToFieldType(column.SQLType()), column.SQLSubtype(),
                                                    column.Size(), column.Scale(), 0, column.CharacterLength(), 0,
                                                    dialect, true));
  }
  return columns;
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
      list.AddObject(ColumnText(name, quoteNames), reinterpret_cast<void*>(fieldType));
    }
  });
}

void TVLMBlockConnection::GetPrimaryKeyColumns(const std::string& table, TStringList& list, bool quoteNames) {
  list.Clear();
  if (ConnectionType != ctInterBase && ConnectionType != ctFirebird) return;
  OnOwnTransaction(Database, [&](TFIBQuery& query) {
    query.SetSQL(
        "SELECT S.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS C\n"
        "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = C.RDB$INDEX_NAME\n"
        "WHERE (C.RDB$RELATION_NAME = :TABLE_NAME) AND (C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY')\n"
        "ORDER BY S.RDB$FIELD_POSITION");
    query.Prepare();
    query.Params(0).SetString(table);
    for (query.ExecQuery(); !query.Eof(); query.Next())
      list.Add(ColumnText(Trim(query.Fields(0).AsString()), quoteNames));
  });
}

bool TVLMBlockConnection::CreateTableFromQuery(const std::string& table, const TVLMBlockConnectionQuery& query,
                                               bool upperNames) {
  if (ConnectionType != ctInterBase && ConnectionType != ctFirebird) return false;
  const int dialect = Database ? Database->SQLDialect : 3;
  const TpFIBDatabase* source = query.FIB() ? query.FIB()->Database() : nullptr;
  const bool upper = upperNames || (source && source->SQLDialect == 1);
  std::string columns;
  for (const auto& [name, type] : ResultColumns(query, dialect)) {
    if (!columns.empty()) columns += ",\n";
    columns += "    " + (upper ? UpperCase(name) : QuotedIdentifier(name)) + " " + type;
  }
  return OnOwnTransaction(Database, [&](TFIBQuery& ddl) {
    ddl.ParamCheck = false;
    ddl.SetSQL("CREATE TABLE " + table + " (\n" + columns + ")");
    ddl.ExecQuery();
  });
}

}  // namespace quaver
