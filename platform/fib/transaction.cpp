/*
 * Starts and ends one transaction on one database through the client library, and tells the
 * queries registered with it when their cursors are over. The state turns on handle_: it is
 * non-zero while the transaction is active, filled by the client library at the start and cleared
 * by it when a commit or rollback succeeds. The database and the queries hold plain pointers to
 * each other's side, so a change of database, a lost attachment and destruction each have to undo
 * their part of these links.
 */
#include "platform/fib/transaction.h"

#include <algorithm>

#include "platform/fib/client_library.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/param_block.h"
#include "platform/fib/query.h"
#include "platform/fib/stop_watch.h"

namespace quaver {
namespace {

// The transaction existence block of isc_start_multiple, one per database.
struct TTransactionExistenceBlock {
  // The client library reads these fields by position, so their order and types must stay as they
  // are.
  isc_db_handle* Database;
  int TPBLength;
  const char* TPB;
};

}  // namespace

TFIBTransaction::~TFIBTransaction() {
  try {
    if (Active()) Rollback();
  } catch (const Exception&) {
    // A failed rollback at destruction has nobody to report to.
  }
  // The loop runs over a copy of the list, so a query that takes itself out of queries_ while
  // being told does not invalidate the iteration.
  for (TFIBQuery* query : std::vector<TFIBQuery*>(queries_)) query->TransactionDestroyed();
  if (database_) database_->RemoveTransaction(this);
}

void TFIBTransaction::DatabaseDestroyed() {
  database_ = nullptr;
  Abandon();
}

// Makes no server call. The handle is cleared first, so the queries already find the transaction
// inactive when they are told.
void TFIBTransaction::Abandon() {
  handle_ = 0;
  EndCursors();
}

void TFIBTransaction::SetDefaultDatabase(TpFIBDatabase* database) {
  // Setting the same database again is accepted even while the transaction is active; only a real
  // change needs it ended.
  if (database == database_) return;
  if (Active()) RaiseFIBError(fibeTransactionActive, "Transaction is active");
  if (database_) database_->RemoveTransaction(this);
  database_ = database;
  if (database_) database_->AddTransaction(this);
}

void TFIBTransaction::CheckActive() const {
  if (!Active()) RaiseFIBError(fibeTransactionNotActive, "Transaction is not active");
}

void TFIBTransaction::StartTransaction() {
  if (Active()) RaiseFIBError(fibeTransactionActive, "Transaction is already active");
  if (!database_) RaiseFIBError(fibeNoDatabase, "Transaction has no database");
  database_->CheckConnected();
  std::string tpb = BuildTPB(TRParams);
  // The block only points into tpb, so tpb has to live until isc_start_multiple returns. Without
  // parameters it passes null and length 0.
  TTransactionExistenceBlock teb{database_->Handle(), static_cast<int>(tpb.size()),
                                 tpb.empty() ? nullptr : tpb.data()};
  ISC_STATUS_ARRAY status{};
  TFIBClientLibrary& lib = database_->Library();
  lib.isc_start_multiple(status, &handle_, 1, &teb);
  lib.Check(status);
}

void TFIBTransaction::EndCursors() {
  for (TFIBQuery* query : queries_) query->TransactionEnded();
}

void TFIBTransaction::Commit() { End(true); }

void TFIBTransaction::CommitRetaining() {
  CheckActive();
  ISC_STATUS_ARRAY status{};
  TFIBClientLibrary& lib = database_->Library();
  // A stop raises here, before the commit is sent, and leaves the transaction active. Cursors are
  // not ended in this method, as the transaction goes on under its handle.
  RaiseIfCurrentWorkStops(lib);
  lib.isc_commit_retaining(status, &handle_);
  lib.Check(status);
}

void TFIBTransaction::Rollback() { End(false); }

void TFIBTransaction::End(bool commit) {
  CheckActive();
  TFIBClientLibrary& lib = database_->Library();
  // Only a commit is refused once the current work is to stop; a rollback still goes out, so
  // stopped work can be undone.
  if (commit) RaiseIfCurrentWorkStops(lib);
  ISC_STATUS_ARRAY status{};
  (commit ? lib.isc_commit_transaction : lib.isc_rollback_transaction)(status, &handle_);
  // A failure raises before the queries are told: the handle is then still set, and the caller can
  // roll back after a failed commit.
  lib.Check(status);
  EndCursors();
}

void TFIBTransaction::AddQuery(TFIBQuery* query) {
  if (std::find(queries_.begin(), queries_.end(), query) == queries_.end()) queries_.push_back(query);
}

// A query is listed once; queries mostly go in the reverse order of their
// coming, so the search starts at the back.
void TFIBTransaction::RemoveQuery(TFIBQuery* query) {
  auto found = std::find(queries_.rbegin(), queries_.rend(), query);
  // The base of a reverse iterator lies one past its element, hence the step: for the last of
  // three queries, next(found).base() points at index 2.
  if (found != queries_.rend()) queries_.erase(std::next(found).base());
}

}  // namespace quaver
