// TVLMBlockConnectionQuery: a query a block runs on one of its connections,
// over the database layer's query. Result columns read as block values:
// NULL as NULL, blobs as text, BOOLEAN as a Boolean, NUMERIC and DECIMAL
// exactly.
#pragma once

#include "platform/fib/query.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TVLMBlockConnectionQuery : public TFIBQuery {
 public:
  TVLMBlockConnectionQuery(TpFIBDatabase* database, TFIBTransaction* transaction);

  // Starts the transaction when it is not running.
  void StartTransaction();
  // The column's value for a block variable.
  Variant FieldValue(int index) const;
};

// A column's value for a block variable (see above).
Variant ColumnValue(const TFIBXSQLVAR& column);

}  // namespace quaver
