// The block's SQL cursors: those the cursor built-ins open, handed out as
// handles, and the cursors declared in the block text, opened by OPEN.
// A handle is checked twice: it must name a live cursor, and one of this
// block; anything else is refused before any cursor is touched.
#include <algorithm>

#include "block/block_error.h"
#include "block/block_object.h"
#include "block/connection_query.h"
#include "block/parse_context.h"
#include "block/sql_text.h"
#include "block/sql_cursor.h"
#include "block/var.h"
#include "block/vlm_block.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

constexpr const char* kWrongCursor = "Wrong value specified as SQL cursor";

// Arguments that are NULL or negative take the default.
int64_t CountOrDefault(const Variant& value, int64_t byDefault) {
  if (value.IsNull()) return byDefault;
  const int64_t n = value.AsInteger();
  return n < 0 ? byDefault : n;
}

}  // namespace

TSQLCursor& TVLMBlock::CursorOf(const Variant& value) {
  TSQLCursor* cursor = nullptr;
  try {
    cursor = BlockObjectOf<TSQLCursor>(value);
  } catch (const EVariantError&) {
  }
  if (!cursor || cursors_.IndexOf(cursor) < 0 || !cursor->Query)
    throw EVLMBlockError(current_, kWrongCursor, StatementText(current_));
  return *cursor;
}

// A cursor whose connection was closed, or whose transaction ended, has lost
// its rows: reading it fails with the connection's name (closing it still
// works).
TVLMBlockConnectionQuery& TVLMBlock::CursorQuery(const Variant& value) {
  TVLMBlockConnectionQuery& query = *CursorOf(value).Query;
  CheckQueryOpen(current_, query);
  return query;
}

void TVLMBlock::FreeCursors() {
  while (cursors_.Count() > 0) {
    HandleTable::Instance().ReleaseObject(cursors_.Items(cursors_.Count() - 1));
    cursors_.Delete(cursors_.Count() - 1);
  }
}

// The cursor's query goes on the connection's database and transaction and
// stands on the first row once opened.
Variant TVLMBlock::OpenCursor(const Variant& connection, const std::string& sql) {
  TVLMBlockConnection& on =
      ActiveConnection(current_, connection.IsNull() ? DefaultConnection() : &ConnectionByHandle(connection));
  TSQLCursor* cursor = cursors_.Add(std::make_unique<TSQLCursor>());
  cursor->SelectText = sql;
  cursor->Query = LateOwned(on.NewQuery(true).release());
  cursor->Query->SetSQL(sql);
  cursor->Query->StartTransaction();
  cursor->Query->Prepare();
  cursor->Query->ExecQuery();
  return HandleTable::Instance().RegisterReference(cursor);
}

int32_t TVLMBlock::CloseCursor(const Variant& value) {
  TSQLCursor& cursor = CursorOf(value);
  HandleTable::Instance().ReleaseObject(&cursor);
  cursors_.Delete(cursors_.IndexOf(&cursor));
  return 0;
}

int32_t TVLMBlock::CursorNext(const Variant& cursor) {
  TVLMBlockConnectionQuery& query = CursorQuery(cursor);
  query.Next();
  return query.RecordCount();
}

bool TVLMBlock::CursorEof(const Variant& cursor) { return CursorQuery(cursor).Eof(); }

int32_t TVLMBlock::CursorFieldCount(const Variant& cursor) { return CursorQuery(cursor).FieldCount(); }

Variant TVLMBlock::CursorFieldName(const Variant& cursor, const Variant& index) {
  const TVLMBlockConnectionQuery& query = CursorQuery(cursor);
  const int32_t i = index.AsInteger();
  if (i < 0 || i >= query.FieldCount()) return Variant::Null();
  return Variant(query.FieldName(i));
}

// A text names the column, anything else is its index.
Variant TVLMBlock::CursorFieldValue(const Variant& cursor, const Variant& column) {
  const TVLMBlockConnectionQuery& query = CursorQuery(cursor);
  if (column.IsString()) return query.FieldValueByName(column.AsString());
  return query.FieldValue(column.AsInteger());
}

// From and Count add in 64 bits, so a huge Count cannot wrap below From.
int32_t TVLMBlock::CursorFetch(const Variant& cursor, TVar* values, const Variant& from, const Variant& count) {
  const TVLMBlockConnectionQuery& query = CursorQuery(cursor);
  if (!values) throw EVLMBlockError(current_, "Values must be written as a variable", StatementText(current_));
  const int64_t columns = query.FieldCount();
  const int64_t first = CountOrDefault(from, 0);
  const int64_t last = std::min(first + CountOrDefault(count, columns) - 1, columns - 1);
  values->Clear(false);
  int32_t copied = 0;
  for (int64_t column = first; column <= last; ++column, ++copied) {
    values->SetItemByIndex(copied, query.FieldValue(static_cast<int>(column)));
    values->AddKey(query.FieldName(static_cast<int>(column)), copied);
  }
  return copied;
}

// A declared cursor gets its query on the current connection; parameters
// take the values of the block variables of their names.
void TVLMBlock::ExecOpenCursor(TVLMProcStatement* stmt) {
  TSQLCursor* cursor = stmt->Cursor;
  if (!cursor) throw EVLMBlockError(stmt, kWrongCursor, StatementText(stmt));
  TVLMBlockConnection& connection = ActiveConnection(stmt, CurrentConnection());
  cursor->Query = LateOwned(connection.NewQuery(true).release());
  TVLMBlockConnectionQuery& query = *cursor->Query;
  query.SetSQL(cursor->SelectText);
  query.StartTransaction();
  query.Prepare();
  SetExecuteStatementParams(*stmt, query);
  query.ExecQuery();
  pc_ = NextStatement(stmt);
}

}  // namespace quaver
