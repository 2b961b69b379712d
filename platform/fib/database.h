// TpFIBDatabase: one attachment to a Firebird database through the client
// library named by ClientLib, with its DBParams lines, the client SQL
// dialect, create and drop, and the information the server reports.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/fib/stop_watch.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TFIBClientLibrary;
class TFIBTransaction;
class TFIBQuery;
class TpFIBDatabase;

// What a user of a database object it does not own registers, so that it
// forgets the object when it goes away.
class TFIBDatabaseWatcher {
 public:
  virtual void DatabaseFreed(TpFIBDatabase* database) = 0;

 protected:
  ~TFIBDatabaseWatcher() = default;
};

class TpFIBDatabase {
 public:
  TpFIBDatabase() = default;
  ~TpFIBDatabase();
  TpFIBDatabase(const TpFIBDatabase&) = delete;
  TpFIBDatabase& operator=(const TpFIBDatabase&) = delete;

  std::string DBName;
  // One parameter a line: a name, "=" and a value, or a bare name
  // (user_name=SYSDBA, lc_ctype=UTF8, isc_dpb_no_garbage_collect).
  TStringList DBParams;
  // The client library as written ("fbclient.dll", a path, ...); empty
  // loads the system's client library.
  std::string ClientLib;
  // The dialect the client speaks in statements and CREATE DATABASE;
  // lowered on attach to the database's own dialect when that is lower.
  int SQLDialect = 3;

  bool Connected() const { return handle_ != 0; }
  // Attaches (true) or detaches (false); nothing when already in that state.
  void SetConnected(bool value);
  void Open();
  // Detaches; every active transaction on the database is rolled back first.
  void Close();

  // Creates DBName with "CREATE DATABASE '<name>' " and the DBParams lines
  // (USER, PASSWORD, PAGE_SIZE, DEFAULT CHARACTER SET, ...) in SQLDialect;
  // the new database stays attached.
  void CreateDatabase();
  // Drops the attached database.
  void DropDatabase();

  // The SQL dialect the server reports for the attached database (1 when it
  // reports none); not the client's SQLDialect. Asked once per attachment.
  int DBSQLDialect();
  // An integer item of the attachment information (isc_info_*); Found is
  // false when the server returned no value for it.
  int64_t DatabaseInfoInt(int item, bool* found = nullptr);
  // The raw value bytes of an information item (e.g. version texts).
  std::string DatabaseInfoBytes(int item);
  // The index-th of the counted, length-prefixed texts of an item
  // (isc_info_firebird_version, isc_info_db_id); "" when there is none.
  std::string DatabaseInfoText(int item, size_t index = 0);
  // True when the loaded client library offers the batch execute-immediate
  // call (loads the library when needed).
  bool BatchSupported();
  // Runs the statements in one batch call; EFIBError when the library lacks it.
  void BatchExecuteImmediate(TFIBTransaction& transaction, const std::vector<std::string>& statements);

  // Told once, after the detach, when this object is destroyed.
  void AddWatcher(TFIBDatabaseWatcher* watcher);
  void RemoveWatcher(TFIBDatabaseWatcher* watcher);
  // Has hook called once when this connection's client library shuts down
  // (the process exiting, or a signal the host does not hold), while
  // connections can still be closed.
  void CallBeforeClientShutdown(void (*hook)());

  // For the layer itself.
  TFIBClientLibrary& Library();
  uint32_t* Handle() { return &handle_; }
  TServerCallSlot& CallSlot() { return callSlot_; }
  void CheckConnected() const;
  void AddTransaction(TFIBTransaction* transaction);
  void RemoveTransaction(TFIBTransaction* transaction);
  void AddQuery(TFIBQuery* query);
  void RemoveQuery(TFIBQuery* query);

 private:
  void Attached(uint32_t handle);
  std::string InfoResponse(int item);
  void LowerDialectToDatabase();
  // Frees statements and rolls back transactions; a rollback that fails
  // abandons its transaction and the first such failure is returned.
  std::exception_ptr ReleaseDependents();

  uint32_t handle_ = 0;
  std::optional<int> dbSQLDialect_;
  TFIBClientLibrary* library_ = nullptr;
  std::vector<TFIBTransaction*> transactions_;
  std::vector<TFIBQuery*> queries_;
  std::vector<TFIBDatabaseWatcher*> watchers_;
  TServerCallSlot callSlot_;
};

// The dialect the server reports for a given, connected database; none for
// no database or one not connected (the test of FormatIdentifier).
std::optional<int> ServerDialect(TpFIBDatabase* database);

// True in a process forked from one that had loaded a client library (an
// attachment made or tried, the embedded engine perhaps started): the child
// holds the library's memory but none of its engine's threads, and its
// attachments are the parent's, so nothing may reach the library there.
// A child forked before that uses it as a fresh process does.
bool ClientLibraryForkedAway();

// The pack's base class name, as the Parts that take any database write it.
using TFIBDatabase = TpFIBDatabase;

}  // namespace quaver
