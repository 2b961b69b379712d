#include "block/connection_query.h"

#include "platform/fib/transaction.h"

namespace quaver {

TVLMBlockConnectionQuery::TVLMBlockConnectionQuery(TpFIBDatabase* database, TFIBTransaction* transaction) {
  SetDatabase(database);
  SetTransaction(transaction);
}

void TVLMBlockConnectionQuery::StartTransaction() {
  if (Transaction() && !Transaction()->Active()) Transaction()->StartTransaction();
}

Variant TVLMBlockConnectionQuery::FieldValue(int index) const { return ColumnValue(Fields(index)); }

Variant ColumnValue(const TFIBXSQLVAR& column) {
  if (column.IsNull()) return Variant::Null();
  // Beyond four decimals a currency cannot hold the value: its exact text can.
  if (column.Scale() < -4) return Variant(column.AsString());
  return column.Value();
}

}  // namespace quaver
