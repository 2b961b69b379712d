/*
 * Attaches to, creates and drops a Firebird database through the client library, and keeps
 * non-owning lists of the transactions, queries and watchers that depend on the attachment. Open
 * and CreateDatabase fill a local handle and hand it to Attached once the call has succeeded; a
 * non-zero handle_ is what Connected tests. Close and DropDatabase run ReleaseDependents first, so
 * statements and transactions end before the attachment does. Server information comes through
 * InfoResponse, and the DatabaseInfo methods decode its bytes.
 */
#include "platform/fib/database.h"

#include <algorithm>
#include <limits>

#include "platform/fib/character_sets.h"
#include "platform/fib/client_library.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/file_names.h"
#include "platform/fib/info_buffer.h"
#include "platform/fib/param_block.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/os/utf8_names.h"
#include "platform/rtl/strings.h"

namespace quaver {

// The header stores the handle as uint32_t, yet its address goes to the library as an
// isc_db_handle pointer, so the two must have one size.
static_assert(sizeof(isc_db_handle) == sizeof(uint32_t));

TpFIBDatabase::~TpFIBDatabase() {
  try {
    Close();
  } catch (const Exception&) {
    // A failed detach at destruction has nobody to report to.
  }
  // These two loops walk the live lists, so DatabaseDestroyed must not call back into
  // RemoveTransaction or RemoveQuery. The watchers are walked in a copy, which leaves
  // DatabaseFreed free to call RemoveWatcher.
  for (TFIBTransaction* transaction : transactions_) transaction->DatabaseDestroyed();
  for (TFIBQuery* query : queries_) query->DatabaseDestroyed(this);
  for (TFIBDatabaseWatcher* watcher : std::vector<TFIBDatabaseWatcher*>(watchers_)) watcher->DatabaseFreed(this);
}

// Adding a watcher again changes nothing, which is what keeps the notice at destruction to one
// call.
void TpFIBDatabase::AddWatcher(TFIBDatabaseWatcher* watcher) {
  if (std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end()) watchers_.push_back(watcher);
}

void TpFIBDatabase::RemoveWatcher(TFIBDatabaseWatcher* watcher) { std::erase(watchers_, watcher); }

// ClientLib is read only while detached: a handle belongs to the library that issued it, so a
// changed name takes effect after the next detach.
TFIBClientLibrary& TpFIBDatabase::Library() {
  if (!Connected()) library_ = &TFIBClientLibrary::Load(ClientLib);
  return *library_;
}

void TpFIBDatabase::CallBeforeClientShutdown(void (*hook)()) { Library().CallBeforeShutdown(hook); }

void TpFIBDatabase::CheckConnected() const {
  if (!Connected()) RaiseFIBError(fibeNotConnected, "Database is not connected");
}

void TpFIBDatabase::SetConnected(bool value) {
  if (value)
    Open();
  else
    Close();
}

void TpFIBDatabase::Open() {
  if (Connected()) return;
  TFIBClientLibrary& lib = Library();
  std::string dpb = BuildDPB(DBParams);
  // A client that names no dialect is taken for one that knows no quoted
  // names: the server would upper-case a quoted role, quotes and all.
  if (!HasDPBParam(DBParams, "sql_dialect")) AppendIntClumplet(dpb, isc_dpb_sql_dialect, SQLDialect);
  // Marks the strings of the parameter block as UTF-8, matching the name converted below.
  AppendClumplet(dpb, isc_dpb_utf8_filename, "");
  const std::string name = Utf8FileName(DBName, ConnectionCharacterSet(*this));
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = 0;
  const TUtf8NamesScope utf8Names;
  lib.isc_attach_database(status, 0, name.c_str(), &handle, static_cast<short>(dpb.size()), dpb.data());
  lib.Check(status);
  // Must precede LowerDialectToDatabase, whose query to the server passes through CheckConnected
  // and needs handle_ set.
  Attached(handle);
  LowerDialectToDatabase();
}

void TpFIBDatabase::Attached(uint32_t handle) {
  handle_ = handle;
  // The next attachment may be to a database of another dialect, so the cached answer is dropped.
  dbSQLDialect_.reset();
}

// A client dialect above the database's own would read its double-quoted
// strings as names and refuse its NUMERIC(15,2) columns; the client speaks
// the database's dialect instead, as interactive tools do.
void TpFIBDatabase::LowerDialectToDatabase() {
  try {
    // A client at 3 on a dialect 1 database goes down to 1; a client at 1 on a dialect 3 database
    // stays at 1.
    SQLDialect = std::min(SQLDialect, DBSQLDialect());
  } catch (const EFIBError&) {
    // An attachment that cannot answer is no attachment to work on.
    ISC_STATUS_ARRAY status{};
    // The status of this detach is ignored so that the caller gets the error that caused it.
    library_->isc_detach_database(status, &handle_);
    handle_ = 0;
    throw;
  }
}

std::exception_ptr TpFIBDatabase::ReleaseDependents() {
  std::exception_ptr failure;
  // Statements go before the transactions they ran in. The loop walks a copy, so a query leaving
  // queries_ meanwhile does not disturb it.
  for (TFIBQuery* query : std::vector<TFIBQuery*>(queries_)) query->FreeHandle();
  for (TFIBTransaction* transaction : transactions_) {
    if (!transaction->Active()) continue;
    try {
      transaction->Rollback();
    } catch (const EFIBError&) {
      if (!failure) failure = std::current_exception();
      // Abandoning lets the loop go on to the remaining transactions instead of stopping at the
      // first failed rollback.
      transaction->Abandon();
    }
  }
  return failure;
}

void TpFIBDatabase::Close() {
  if (!Connected()) return;
  // The client has closed every attachment itself and takes no more calls.
  if (library_->ShutDown()) {
    handle_ = 0;
    return;
  }
  std::exception_ptr rollbackFailure = ReleaseDependents();
  ISC_STATUS_ARRAY status{};
  library_->isc_detach_database(status, &handle_);
  // The attachment is gone either way once the server has answered.
  handle_ = 0;
  // When both steps fail, the detach error is the one raised and the rollback failure is dropped.
  // In either case handle_ is already 0, so the object counts as detached when the exception
  // leaves.
  library_->Check(status);
  if (rollbackFailure) std::rethrow_exception(rollbackFailure);
}

void TpFIBDatabase::CreateDatabase() {
  if (Connected()) RaiseFIBError(fibeAlreadyConnected, "Database is already connected");
  TFIBClientLibrary& lib = Library();
  const std::string name = Utf8FileName(DBName, ConnectionCharacterSet(*this));
  // Quotes in the name are doubled to keep it one SQL literal: /data/o'neil.fdb is sent as
  // '/data/o''neil.fdb'.
  std::string sql = "CREATE DATABASE '" + StringReplace(name, "'", "''", {true, false}) + "' ";
  // The lines are appended as SQL clauses just as written, unlike in Open, where BuildDPB turns
  // them into parameter block entries.
  for (const std::string& line : DBParams) sql += line + "\n";
  ISC_STATUS_ARRAY status{};
  isc_db_handle handle = 0;
  // CREATE DATABASE runs outside any transaction, so both handles start at 0 and the call fills in
  // the database's.
  isc_tr_handle transaction = 0;
  // The client takes the statement's file name in the system's set.
  const TUtf8NamesScope utf8Names;
  lib.isc_dsql_execute_immediate(status, &handle, &transaction, 0, sql.c_str(),
                                 static_cast<unsigned short>(SQLDialect), nullptr);
  lib.Check(status);
  Attached(handle);
}

void TpFIBDatabase::DropDatabase() {
  CheckConnected();
  // Unlike Close, a failed rollback stops here and the database stays attached and undropped.
  if (std::exception_ptr failure = ReleaseDependents()) std::rethrow_exception(failure);
  ISC_STATUS_ARRAY status{};
  library_->isc_drop_database(status, &handle_);
  library_->Check(status);
  // Cleared only after the check: a refused drop leaves the attachment usable, though its
  // statements and transactions have already been released.
  handle_ = 0;
}

// Returns the whole 32767-byte buffer, not cut to the answer's length; callers pick their item out
// with FindInfoItem.
std::string TpFIBDatabase::InfoResponse(int item) {
  CheckConnected();
  char request[] = {static_cast<char>(item), static_cast<char>(isc_info_end)};
  // The length travels as a signed 16-bit number.
  std::string buffer(std::numeric_limits<short>::max(), '\0');
  ISC_STATUS_ARRAY status{};
  library_->isc_database_info(status, &handle_, sizeof request, request,
                              static_cast<short>(buffer.size()), buffer.data());
  library_->Check(status);
  return buffer;
}

// A missing item gives 0, so a caller for whom 0 is a real value must pass found.
int64_t TpFIBDatabase::DatabaseInfoInt(int item, bool* found) {
  std::string value;
  bool present = FindInfoItem(InfoResponse(item), item, value);
  if (found) *found = present;
  return present ? PortableInteger(value.data(), static_cast<int>(value.size())) : 0;
}

std::string TpFIBDatabase::DatabaseInfoBytes(int item) {
  std::string value;
  FindInfoItem(InfoResponse(item), item, value);
  return value;
}

// Byte 0 is the number of texts, then each has a length byte. For the bytes 2, 3, "abc", 2, "de"
// and index 1, the walk steps from offset 1 to 5 and returns "de". A text cut short by the end of
// the data is returned as far as it goes.
std::string TpFIBDatabase::DatabaseInfoText(int item, size_t index) {
  const std::string bytes = DatabaseInfoBytes(item);
  const size_t count = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
  size_t at = 1;
  for (size_t i = 0; i < count && at < bytes.size(); ++i) {
    const size_t length = static_cast<unsigned char>(bytes[at]);
    if (i == index) return bytes.substr(at + 1, length);
    at += 1 + length;
  }
  return "";
}

int TpFIBDatabase::DBSQLDialect() {
  if (!dbSQLDialect_) {
    bool found = false;
    int64_t dialect = DatabaseInfoInt(isc_info_db_sql_dialect, &found);
    // The fallback of 1 is cached too, so a server that reports no dialect is not asked again.
    dbSQLDialect_ = found ? static_cast<int>(dialect) : 1;
  }
  return *dbSQLDialect_;
}

std::optional<int> ServerDialect(TpFIBDatabase* database) {
  if (!database || !database->Connected()) return std::nullopt;
  return database->DBSQLDialect();
}

bool TpFIBDatabase::BatchSupported() { return Library().isc_dsql_batch_execute_immed != nullptr; }

void TpFIBDatabase::BatchExecuteImmediate(TFIBTransaction& transaction,
                                          const std::vector<std::string>& statements) {
  CheckConnected();
  if (!library_->isc_dsql_batch_execute_immed)
    RaiseFIBError(fibeEntryPointUnavailable, "Entry point \"isc_dsql_batch_execute_immed\" not found in client library \"" +
                                                 library_->FileName() + "\"");
  transaction.CheckActive();
  std::vector<char*> texts;
  // The pointers refer to the caller's strings, which must stay unchanged until the call returns.
  for (const std::string& statement : statements) texts.push_back(const_cast<char*>(statement.c_str()));
  // One element more than there are statements keeps the pointer non-null even for an empty list.
  std::vector<ISC_ULONG> rows(statements.size() + 1);
  ISC_STATUS_ARRAY status{};
  library_->isc_dsql_batch_execute_immed(status, &handle_, transaction.Handle(),
                                         static_cast<unsigned short>(SQLDialect),
                                         static_cast<long>(texts.size()), texts.data(), rows.data());
  library_->Check(status);
}

// There is no test for duplicates here: a transaction added twice would also be told twice of the
// destruction.
void TpFIBDatabase::AddTransaction(TFIBTransaction* transaction) { transactions_.push_back(transaction); }

void TpFIBDatabase::RemoveTransaction(TFIBTransaction* transaction) {
  std::erase(transactions_, transaction);
}

void TpFIBDatabase::AddQuery(TFIBQuery* query) {
  if (std::find(queries_.begin(), queries_.end(), query) == queries_.end()) queries_.push_back(query);
}

// A query is listed once; queries mostly go in the reverse order of their
// coming, so the search starts at the back.
void TpFIBDatabase::RemoveQuery(TFIBQuery* query) {
  auto found = std::find(queries_.rbegin(), queries_.rend(), query);
  // A reverse iterator's base() lies one element further on, hence the step first. In {A, B, C}
  // with B found, base() would be C, while next(found).base() is B.
  if (found != queries_.rend()) queries_.erase(std::next(found).base());
}

}  // namespace quaver
