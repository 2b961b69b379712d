// The connection and query of the structure readers over platform/fib: a
// database object somebody else owns, a transaction of the adapter's own,
// a dataset for selects and a command for every other text.
#pragma once

#include <memory>
#include <string>

#include "DBComparer/dbc_engine.h"
#include "platform/fib/character_sets.h"
#include "platform/fib/database.h"
#include "platform/fib/fib_dataset.h"
#include "platform/fib/query.h"
#include "platform/fib/set_attachment.h"
#include "platform/fib/transaction.h"

namespace quaver {

class TDBCConnectionFIB : public TDBCCustomConnection, private TFIBDatabaseWatcher {
 public:
  TDBCConnectionFIB();
  ~TDBCConnectionFIB() override;
  const char* ClassName() const override { return "TDBCConnectionFIB"; }

  TpFIBDatabase* Database() const { return database_; }
  // Not owned: the adapter forgets the object when it is destroyed.
  void SetDatabase(TpFIBDatabase* value);
  TFIBTransaction& Transaction() { return transaction_; }
  // The database object's attachment is read as its owner keeps it: never
  // detached, attached again or given other parameters; connected means the
  // adapter's transaction on it is running.
  bool KeepAttachment = false;
  // Selects read the texts the database keeps (sources, defaults,
  // descriptions) as it keeps them, in UTF-8, whatever the connection's
  // set: over an attachment of the adapter's own where the set is another
  // (see StoredTextSet). Statements that change the database must not go
  // over such an attachment.
  bool ReadStoredTexts = false;

  bool GetConnected() override {
    return database_ && database_->Connected() && (!KeepAttachment || transaction_.Active());
  }
  // Connect failures are reported, never raised; see the .cpp.
  void SetConnected(bool value) override;
  // Reads the database object's settings back into the options.
  void DoBeforeConnect() override;
  std::unique_ptr<TDBCQuery> CreateQuery() override;
  void StartTransaction() override { transaction_.StartTransaction(); }
  void Commit() override { transaction_.Commit(); }
  void Rollback() override { transaction_.Rollback(); }
  bool InTransaction() override { return transaction_.Active(); }
  bool CreateDatabase() override;
  void Reconnect(const std::string& charSet) override;

 private:
  void DatabaseFreed(TpFIBDatabase* database) override;
  // Ends the own transaction, committing it; a failed commit (a lost
  // attachment) rolls it back or lets it go.
  void EndTransaction();
  bool Attach();
  // Moves the transaction to an attachment that reads the texts as stored,
  // where one is needed and can be made.
  void AttachStoredTexts();
  void DetachStoredTexts();
  void SetAttachParams(const std::string& charSet);
  void ReadDatabaseHeader();
  std::string ReadDatabaseCharSet();

  TpFIBDatabase* database_ = nullptr;
  std::unique_ptr<TSetAttachment> storedTexts_;
  TFIBTransaction transaction_;
};

class TDBCFIBQuery : public TDBCQuery {
 public:
  TDBCFIBQuery(TpFIBDatabase* database, TFIBTransaction& transaction);
  const char* ClassName() const override { return "TDBCFIBQuery"; }

  TStringList* SQL() override { return &sql_; }
  bool Eof() override { return dataset_.Eof(); }
  void SetParamCheck(bool value) override { command_.ParamCheck = value; }
  bool GetParamCheck() const override { return command_.ParamCheck; }
  TDBCParams* Params() override;
  TFields* Fields() override { return &dataset_.Fields(); }
  void First() override { dataset_.First(); }
  void Last() override { dataset_.Last(); }
  void Next() override { dataset_.Next(); }
  // Raises "Field 'X' not found" for a column the select does not have.
  TField* FieldByName(const std::string& name) override { return &dataset_.FieldByName(name); }
  // Text that arrives in the connection's set is handed on in UTF-8.
  std::string FieldText(const std::string& name) override;
  void Open() override;
  void Close() override;
  void ExecSQL() override;
  TDBCParam* ParamByName(const std::string& name) override;
  void Prepare() override;

  // Where the text went: the dataset's select text and the command's text.
  const std::string& SelectText() {
    Sync();
    return dataset_.SelectSQL();
  }
  const std::string& CommandText() {
    Sync();
    return command_.SQL();
  }

 private:
  // A change of the list is seen by the next operation, as a change event
  // would see it: parameters scanned again and the text handed to the
  // dataset or the command.
  void Sync();
  void ScanParams();
  void Route(const std::string& text);
  // Text parameters, given in UTF-8, go in the connection's set.
  template <class Target>
  void CopyParams(Target& target);
  // The conversions to and from the set the connection has now.
  void SyncCharacterSet();

  TpFIBDataSet dataset_;
  TFIBQuery command_;
  TStringList sql_;
  std::string routed_;
  TDBCParams params_;
  std::string characterSet_;
  TTextConversion incoming_, outgoing_;
};

}  // namespace quaver
