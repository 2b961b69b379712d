/*
 * Carries one statement from its text to its rows. Prepare gets a handle, has the statement
 * described and wraps the description slots in TFIBXSQLVAR objects; ExecQuery runs it, and Next
 * fetches rows into the output buffer those objects were bound to. The handle, open_ and eof_ tie
 * the methods together: Close ends the cursor but keeps the statement, while FreeHandle drops
 * both. The query registers with its transaction and databases, and the last three methods reset
 * its state without a server call when one of those ends or goes away.
 */
#include "platform/fib/query.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/info_buffer.h"
#include "platform/fib/stop_watch.h"
#include "platform/fib/transaction.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// isc_dsql_fetch returns this when no row is left. It isn't an error, so Next tests for it before
// calling Check.
constexpr ISC_STATUS kFetchEnd = 100;

// Whether the text holds only blanks and control characters, looked at in
// place: a statement may be large.
bool IsBlankSQL(const std::string& sql) {
  return std::ranges::all_of(sql, [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// One parameter of the text: its name and the slots of its occurrences.
struct TParamGroup {
  std::string Name;
  bool Quoted = false;
  std::vector<XSQLVAR*> Slots;
};

// Unnamed marks never match, so every "?" stays a parameter of its own. Quoted names compare
// exactly and others without regard to case: :ID and :id are one parameter, :"ID" and :"id" are
// two.
bool SameParamName(const TParamGroup& group, const TSQLParamMark& mark) {
  if (group.Name.empty() || mark.Name.empty() || group.Quoted != mark.Quoted) return false;
  return mark.Quoted ? group.Name == mark.Name : SameText(group.Name, mark.Name);
}

// Maps the server's parameter slots to the marks found in the text. For "a = :X or b = :x or c =
// ?" the three slots form two groups: X with slots 0 and 1, and an unnamed one with slot 2. If the
// counts of marks and slots differ, positions can't be matched, so each slot becomes an unnamed
// parameter reachable by index.
std::vector<TParamGroup> GroupParams(const std::vector<TSQLParamMark>& marks, XSQLDA* sqlda) {
  std::vector<TParamGroup> groups;
  bool named = static_cast<int>(marks.size()) == sqlda->sqld;
  for (int i = 0; i < sqlda->sqld; ++i) {
    XSQLVAR* slot = &sqlda->sqlvar[i];
    if (named) {
      const TSQLParamMark& mark = marks[static_cast<size_t>(i)];
      auto same = std::find_if(groups.begin(), groups.end(),
                               [&](const TParamGroup& g) { return SameParamName(g, mark); });
      if (same != groups.end()) {
        same->Slots.push_back(slot);
        continue;
      }
      groups.push_back({mark.Name, mark.Quoted, {slot}});
    } else {
      groups.push_back({"", false, {slot}});
    }
  }
  return groups;
}

// An exact match anywhere in the list wins over an earlier one that differs in case, so columns
// "Id" and "ID" can both be reached. Among equal names the first is returned.
TFIBXSQLVAR* FindByName(const std::vector<std::unique_ptr<TFIBXSQLVAR>>& items, const std::string& name) {
  for (const auto& item : items)
    if (item->Name() == name) return item.get();
  for (const auto& item : items)
    if (SameText(item->Name(), name)) return item.get();
  return nullptr;
}

TFIBXSQLVAR& NamedItem(const std::vector<std::unique_ptr<TFIBXSQLVAR>>& items, const std::string& name,
                       TFIBErrorCode code, const char* kind) {
  TFIBXSQLVAR* item = FindByName(items, name);
  if (!item) RaiseFIBError(code, std::string(kind) + " \"" + name + "\" not found");
  return *item;
}

TFIBXSQLVAR& ItemAt(const std::vector<std::unique_ptr<TFIBXSQLVAR>>& items, int index) {
  if (index < 0 || index >= static_cast<int>(items.size()))
    RaiseFIBError(fibeIndexOutOfRange, "Index " + IntToStr(index) + " out of range");
  return *items[static_cast<size_t>(index)];
}

}  // namespace

TFIBQuery::~TFIBQuery() {
  try {
    FreeHandle();
  } catch (const Exception&) {
    // Nothing to report to at destruction.
  }
  if (transaction_) transaction_->RemoveQuery(this);
  if (database_) database_->RemoveQuery(this);
}

TpFIBDatabase* TFIBQuery::Database() const {
  if (database_) return database_;
  return transaction_ ? transaction_->DefaultDatabase() : nullptr;
}

void TFIBQuery::SetDatabase(TpFIBDatabase* database) {
  if (database == database_) return;
  // Must run while database_ still holds the old value: FreeHandle compares it with the handle's
  // database to decide whether that registration is to be removed.
  FreeHandle();
  if (database_) database_->RemoveQuery(this);
  database_ = database;
  if (database_) database_->AddQuery(this);
}

void TFIBQuery::SetTransaction(TFIBTransaction* transaction) {
  if (transaction == transaction_) return;
  // Only the cursor goes, because it belongs to the old transaction; the prepared statement is
  // kept.
  Close();
  if (transaction_) transaction_->RemoveQuery(this);
  transaction_ = transaction;
  if (transaction_) transaction_->AddQuery(this);
}

void TFIBQuery::SetSQL(std::string sql) {
  FreeHandle();
  // Swapped: a short text moved in would leave the room of the last.
  sql_.swap(sql);
}

std::string TFIBQuery::TakeSQL() {
  FreeHandle();
  return std::exchange(sql_, {});
}

TpFIBDatabase& TFIBQuery::CheckedDatabase() const {
  TpFIBDatabase* database = Database();
  if (!database) RaiseFIBError(fibeNoDatabase, "Query has no database");
  database->CheckConnected();
  return *database;
}

TFIBTransaction& TFIBQuery::CheckedTransaction() const {
  if (!transaction_) RaiseFIBError(fibeNoTransaction, "Query has no transaction");
  transaction_->CheckActive();
  return *transaction_;
}

unsigned short TFIBQuery::Dialect() const {
  return static_cast<unsigned short>(CheckedDatabase().SQLDialect);
}

void TFIBQuery::ExecuteImmediate() {
  if (IsBlankSQL(sql_)) RaiseFIBError(fibeEmptySQL, "SQL text is empty");
  TpFIBDatabase& database = CheckedDatabase();
  TFIBTransaction& transaction = CheckedTransaction();
  TFIBClientLibrary& lib = database.Library();
  ISC_STATUS_ARRAY status{};
  {
    const TServerCallStopWatch stopWatch(database);
    lib.isc_dsql_execute_immediate(status, database.Handle(), transaction.Handle(), 0, sql_.c_str(),
                                   Dialect(), nullptr);
  }
  // Has to come before Check, which would raise the error that preparing the text gets round.
  if (RefusedByClientPreparse(status)) return ExecutePrepared();
  lib.Check(status);
}

// The client library looks at execute-immediate text itself before the
// server does (for CREATE DATABASE), with a tokenizer that knows nothing of
// q'...' literals: an odd count of quotes inside one never reaches the
// server. Prepared, the same text runs.
bool TFIBQuery::RefusedByClientPreparse(const ISC_STATUS* status) {
  // The vector holds the error code, then an argument type and its value, here a pointer to the
  // message text. The type and null tests come before that pointer is read, and other isc_random
  // errors don't match and go on to Check.
  return status[1] == isc_random && status[2] == isc_arg_string && status[3] != 0 &&
         std::string_view(reinterpret_cast<const char*>(status[3])) == "Parse to tokens error";
}

// Turning ParamCheck off sends the text unparsed, as execute-immediate would. The caller's setting
// is restored on both paths, and ExecQuery then finds the statement prepared and doesn't parse it
// again.
void TFIBQuery::ExecutePrepared() {
  const bool paramCheck = ParamCheck;
  ParamCheck = false;
  try {
    Prepare();
  } catch (...) {
    ParamCheck = paramCheck;
    throw;
  }
  ParamCheck = paramCheck;
  ExecQuery();
}

void TFIBQuery::AllocateHandle() {
  TpFIBDatabase& database = CheckedDatabase();
  // The database may come from the transaction's default, so it can change between calls, and a
  // handle is of no use on another connection.
  if (handle_ && handleDatabase_ != &database) FreeHandle();
  if (handle_) return;
  ISC_STATUS_ARRAY status{};
  database.Library().isc_dsql_allocate_statement(status, database.Handle(), &handle_);
  database.Library().Check(status);
  handleDatabase_ = &database;
  // Registers with the handle's database even when database_ is null, so that DatabaseDestroyed
  // can clear the handle.
  database.AddQuery(this);
}

void TFIBQuery::Prepare() {
  if (IsBlankSQL(sql_)) RaiseFIBError(fibeEmptySQL, "SQL text is empty");
  Close();
  // The old field and parameter objects hold pointers into the buffers resized below, so they go
  // first.
  ClearDescription();
  TFIBTransaction& transaction = CheckedTransaction();
  AllocateHandle();
  TParsedSQL parsed = ParamCheck ? ParseSQLParams(sql_) : TParsedSQL{sql_, {}};
  TFIBClientLibrary& lib = handleDatabase_->Library();
  ISC_STATUS_ARRAY status{};
  // One slot is only a start: the server reports the real column count in sqld, and DescribeOutput
  // enlarges the buffer if needed.
  output_.Resize(1);
  lib.isc_dsql_prepare(status, transaction.Handle(), &handle_, 0, parsed.SQL.c_str(), Dialect(),
                       output_.Get());
  lib.Check(status);
  sqlType_ = ReadStatementType();
  DescribeOutput();
  DescribeInput(parsed.Marks);
  // Set last, so a failure in any step above leaves Prepared() false and the next ExecQuery
  // prepares anew.
  prepared_ = true;
}

TFIBSQLTypes TFIBQuery::ReadStatementType() {
  char request[] = {isc_info_sql_stmt_type};
  char buffer[64] = {};
  ISC_STATUS_ARRAY status{};
  TFIBClientLibrary& lib = handleDatabase_->Library();
  lib.isc_dsql_sql_info(status, &handle_, sizeof request, request, sizeof buffer, buffer);
  lib.Check(status);
  std::string value;
  if (!FindInfoItem(std::string(buffer, sizeof buffer), isc_info_sql_stmt_type, value)) return SQLUnknown;
  return static_cast<TFIBSQLTypes>(PortableInteger(value.data(), static_cast<int>(value.size())));
}

void TFIBQuery::DescribeOutput() {
  TFIBClientLibrary& lib = handleDatabase_->Library();
  // With 5 columns and room for 1, sqld is 5 and sqln 1, so the buffer grows and is described
  // again. This must precede the loop, which keeps pointers to the slots.
  if (output_->sqld > output_->sqln) {
    output_.Resize(output_->sqld);
    ISC_STATUS_ARRAY status{};
    lib.isc_dsql_describe(status, &handle_, Dialect(), output_.Get());
    lib.Check(status);
  }
  for (int i = 0; i < output_->sqld; ++i) {
    XSQLVAR* slot = &output_->sqlvar[i];
    auto field = std::make_unique<TFIBXSQLVAR>(*this, std::vector<XSQLVAR*>{slot},
                                               std::string(slot->aliasname, slot->aliasname_length));
    field->BindOutputBuffer();
    fields_.push_back(std::move(field));
  }
}

void TFIBQuery::DescribeInput(const std::vector<TSQLParamMark>& marks) {
  TFIBClientLibrary& lib = handleDatabase_->Library();
  ISC_STATUS_ARRAY status{};
  // Sized by the marks, so one call usually does; the second covers a statement where the server
  // counts more parameters than the parser found.
  input_.Resize(std::max<int>(1, static_cast<int>(marks.size())));
  lib.isc_dsql_describe_bind(status, &handle_, Dialect(), input_.Get());
  lib.Check(status);
  if (input_->sqld > input_->sqln) {
    input_.Resize(input_->sqld);
    lib.isc_dsql_describe_bind(status, &handle_, Dialect(), input_.Get());
    lib.Check(status);
  }
  for (TParamGroup& group : GroupParams(marks, input_.Get())) {
    auto param = std::make_unique<TFIBXSQLVAR>(*this, std::move(group.Slots), group.Name);
    param->Clear();
    params_.push_back(std::move(param));
  }
}

void TFIBQuery::ClearDescription() {
  params_.clear();
  fields_.clear();
  prepared_ = false;
  sqlType_ = SQLUnknown;
}

void TFIBQuery::ExecQuery() {
  Close();
  if (!Prepared()) Prepare();
  // Checked again because a statement prepared earlier skips Prepare, and its transaction may have
  // ended since.
  TFIBTransaction& transaction = CheckedTransaction();
  TFIBClientLibrary& lib = handleDatabase_->Library();
  XSQLDA* input = params_.empty() ? nullptr : input_.Get();
  ISC_STATUS_ARRAY status{};
  recordCount_ = 0;
  cursorLost_ = false;
  const bool select = sqlType_ == SQLSelect || sqlType_ == SQLSelectForUpdate;
  // A procedure's single row of output comes with the execution.
  const bool singleRow = !select && !fields_.empty();
  {
    const TServerCallStopWatch stopWatch(*handleDatabase_);
    if (singleRow)
      lib.isc_dsql_execute2(status, transaction.Handle(), &handle_, Dialect(), input, output_.Get());
    else
      lib.isc_dsql_execute(status, transaction.Handle(), &handle_, Dialect(), input);
  }
  lib.Check(status);
  if (select) {
    // Set before Next, which refuses to fetch without an open cursor.
    open_ = true;
    eof_ = false;
    if (GoToFirstRecordOnExecute) Next();
  } else if (singleRow) {
    // The row is already in the output buffer. As open_ stays false, a following Next sets eof_
    // and returns false, so a read loop ends after this one row.
    eof_ = false;
    recordCount_ = 1;
  } else {
    eof_ = true;
  }
}

bool TFIBQuery::Next() {
  if (!open_) {
    eof_ = true;
    return false;
  }
  if (eof_) return false;
  ISC_STATUS_ARRAY status{};
  TFIBClientLibrary& lib = handleDatabase_->Library();
  ISC_STATUS result;
  {
    const TServerCallStopWatch stopWatch(*handleDatabase_);
    result = lib.isc_dsql_fetch(status, &handle_, Dialect(), output_.Get());
  }
  if (result == kFetchEnd) {
    // The cursor stays open here, but TransactionEnded sees eof_ and doesn't report it as lost.
    eof_ = true;
    return false;
  }
  lib.Check(status);
  ++recordCount_;
  return true;
}

void TFIBQuery::Close() {
  if (open_ && handle_ && handleDatabase_ && handleDatabase_->Connected()) {
    ISC_STATUS_ARRAY status{};
    // A cursor the server already closed with its transaction is no error.
    handleDatabase_->Library().isc_dsql_free_statement(status, &handle_, DSQL_close);
  }
  open_ = false;
  eof_ = true;
  cursorLost_ = false;
}

void TFIBQuery::FreeHandle() {
  Close();
  if (handle_ && handleDatabase_ && handleDatabase_->Connected()) {
    ISC_STATUS_ARRAY status{};
    handleDatabase_->Library().isc_dsql_free_statement(status, &handle_, DSQL_drop);
  }
  // Cleared whatever the server answered, or when the connection is gone and no call was made, so
  // the handle is not used again.
  handle_ = 0;
  ClearDescription();
  // Undoes the registration made by AllocateHandle; when both are the same database, the one from
  // SetDatabase has to remain.
  if (handleDatabase_ && handleDatabase_ != database_) handleDatabase_->RemoveQuery(this);
  handleDatabase_ = nullptr;
}

int64_t TFIBQuery::RowsAffected() {
  if (!handle_ || !handleDatabase_ || !handleDatabase_->Connected()) return 0;
  char request[] = {isc_info_sql_records};
  char buffer[128] = {};
  ISC_STATUS_ARRAY status{};
  TFIBClientLibrary& lib = handleDatabase_->Library();
  lib.isc_dsql_sql_info(status, &handle_, sizeof request, request, sizeof buffer, buffer);
  lib.Check(status);
  std::string records;
  // The value found is itself a list of items, one per kind of row count, so it is searched again
  // below. A statement that inserted 2 rows and updated 1 gives 3.
  if (!FindInfoItem(std::string(buffer, sizeof buffer), isc_info_sql_records, records)) return 0;
  int64_t total = 0;
  for (int item : {isc_info_req_insert_count, isc_info_req_update_count, isc_info_req_delete_count}) {
    std::string count;
    if (FindInfoItem(records, item, count)) total += PortableInteger(count.data(), static_cast<int>(count.size()));
  }
  return total;
}

TFIBXSQLVAR& TFIBQuery::Fields(int index) const { return ItemAt(fields_, index); }

TFIBXSQLVAR* TFIBQuery::FindField(const std::string& name) const { return FindByName(fields_, name); }

TFIBXSQLVAR& TFIBQuery::FieldByName(const std::string& name) const {
  return NamedItem(fields_, name, fibeFieldNotFound, "Field");
}

TFIBXSQLVAR& TFIBQuery::Params(int index) const { return ItemAt(params_, index); }

TFIBXSQLVAR* TFIBQuery::FindParam(const std::string& name) const { return FindByName(params_, name); }

TFIBXSQLVAR& TFIBQuery::ParamByName(const std::string& name) const {
  return NamedItem(params_, name, fibeUnknownParameter, "Parameter");
}

void TFIBQuery::TransactionEnded() {
  // Worked out before the two flags are reset. A cursor opened but not yet fetched from also
  // counts as lost, since eof_ is still false.
  cursorLost_ = open_ && !eof_;
  open_ = false;
  eof_ = true;
}

void TFIBQuery::TransactionDestroyed() {
  // With the pointer cleared, the destructor won't call back into the destroyed transaction.
  transaction_ = nullptr;
  TransactionEnded();
}

void TFIBQuery::DatabaseDestroyed(TpFIBDatabase* database) {
  if (handleDatabase_ == database) {
    // Zeroed without a server call, so a later Close or FreeHandle finds nothing to release.
    handle_ = 0;
    handleDatabase_ = nullptr;
    TransactionEnded();
    ClearDescription();
  }
  // Tested separately, because the handle may belong to the transaction's default database while
  // database_ is null.
  if (database_ == database) database_ = nullptr;
}

}  // namespace quaver
