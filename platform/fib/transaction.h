// TFIBTransaction: a transaction on its default database, started from its
// TRParams lines (read_committed, rec_version, nowait, ...).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/string_list.h"

namespace quaver {

class TpFIBDatabase;
class TFIBQuery;

class TFIBTransaction {
 public:
  TFIBTransaction() = default;
  // Rolls back a transaction still active.
  ~TFIBTransaction();
  TFIBTransaction(const TFIBTransaction&) = delete;
  TFIBTransaction& operator=(const TFIBTransaction&) = delete;

  TpFIBDatabase* DefaultDatabase() const { return database_; }
  void SetDefaultDatabase(TpFIBDatabase* database);
  TStringList TRParams;

  bool Active() const { return handle_ != 0; }
  void StartTransaction();
  // Commit and Rollback end the transaction; CommitRetaining keeps it open.
  void Commit();
  void CommitRetaining();
  void Rollback();

  // For the layer itself.
  uint32_t* Handle() { return &handle_; }
  void CheckActive() const;
  void AddQuery(TFIBQuery* query);
  void RemoveQuery(TFIBQuery* query);
  // The database object is going away: forget it and the handle.
  void DatabaseDestroyed();
  // The attachment is being released although the transaction could not be
  // ended (the server has ended the connection): forget the handle.
  void Abandon();

 private:
  // Commits or rolls back, ending the transaction.
  void End(bool commit);
  void EndCursors();

  TpFIBDatabase* database_ = nullptr;
  uint32_t handle_ = 0;
  std::vector<TFIBQuery*> queries_;
};

}  // namespace quaver
