// TFIBQuery: one SQL statement on a transaction: execute-immediate, or
// prepare with parameters by name, execute, and read the result rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fib/sql_params.h"
#include "platform/fib/xsqlvar.h"

namespace quaver {

class TpFIBDatabase;
class TFIBTransaction;

// The statement types the server reports.
enum TFIBSQLTypes {
  SQLUnknown = 0,
  SQLSelect = 1,
  SQLInsert = 2,
  SQLUpdate = 3,
  SQLDelete = 4,
  SQLDDL = 5,
  SQLGetSegment = 6,
  SQLPutSegment = 7,
  SQLExecProcedure = 8,
  SQLStartTransaction = 9,
  SQLCommit = 10,
  SQLRollback = 11,
  SQLSelectForUpdate = 12,
  SQLSetGenerator = 13,
  SQLSavePoint = 14,
};

class TFIBQuery {
 public:
  TFIBQuery() = default;
  ~TFIBQuery();
  TFIBQuery(const TFIBQuery&) = delete;
  TFIBQuery& operator=(const TFIBQuery&) = delete;

  // The database defaults to the transaction's default database.
  TpFIBDatabase* Database() const;
  void SetDatabase(TpFIBDatabase* database);
  TFIBTransaction* Transaction() const { return transaction_; }
  void SetTransaction(TFIBTransaction* transaction);

  const std::string& SQL() const { return sql_; }
  // A new text releases the prepared statement; an empty one frees the room
  // of the last.
  void SetSQL(std::string sql);
  // Gives the text back, releasing the prepared statement.
  std::string TakeSQL();
  // Named parameters are looked for in the text (":NAME", "?NAME", "?").
  bool ParamCheck = true;
  // ExecQuery of a select fetches the first row.
  bool GoToFirstRecordOnExecute = true;

  // Runs a text that has no parameters and returns no rows.
  void ExecuteImmediate();
  void Prepare();
  bool Prepared() const { return handle_ != 0 && prepared_; }
  // Executes (preparing first when needed); a select opens its cursor.
  void ExecQuery();
  // Fetches the next row; false at the end.
  bool Next();
  bool Eof() const { return eof_; }
  bool Open() const { return open_; }
  // The transaction ended (COMMIT, ROLLBACK) while the cursor had rows left
  // to read, or could not tell whether it had; cleared by the next execution.
  bool CursorLost() const { return cursorLost_; }
  int RecordCount() const { return recordCount_; }
  // Closes the cursor of a select.
  void Close();
  // Releases the statement handle.
  void FreeHandle();

  TFIBSQLTypes SQLType() const { return sqlType_; }
  // Rows inserted, updated and deleted by the last execution.
  int64_t RowsAffected();

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TFIBXSQLVAR& Fields(int index) const;
  TFIBXSQLVAR* FindField(const std::string& name) const;
  TFIBXSQLVAR& FieldByName(const std::string& name) const;

  int ParamCount() const { return static_cast<int>(params_.size()); }
  TFIBXSQLVAR& Params(int index) const;
  TFIBXSQLVAR* FindParam(const std::string& name) const;
  TFIBXSQLVAR& ParamByName(const std::string& name) const;

  // For the layer itself.
  TpFIBDatabase& CheckedDatabase() const;
  TFIBTransaction& CheckedTransaction() const;
  // The server ended the transaction and with it the open cursor.
  void TransactionEnded();
  // The database or transaction object is going away.
  void DatabaseDestroyed(TpFIBDatabase* database);
  void TransactionDestroyed();

 private:
  static bool RefusedByClientPreparse(const ISC_STATUS* status);
  // Runs the text prepared, its parameter marks left to the server.
  void ExecutePrepared();
  void AllocateHandle();
  void DescribeOutput();
  void DescribeInput(const std::vector<TSQLParamMark>& marks);
  TFIBSQLTypes ReadStatementType();
  void ClearDescription();
  unsigned short Dialect() const;

  TpFIBDatabase* database_ = nullptr;
  TFIBTransaction* transaction_ = nullptr;
  std::string sql_;
  uint32_t handle_ = 0;
  bool prepared_ = false;
  bool open_ = false;
  bool eof_ = true;
  bool cursorLost_ = false;
  int recordCount_ = 0;
  TFIBSQLTypes sqlType_ = SQLUnknown;
  TpFIBDatabase* handleDatabase_ = nullptr;  // the database the handle belongs to
  TXSQLDABuffer input_;
  TXSQLDABuffer output_;
  std::vector<std::unique_ptr<TFIBXSQLVAR>> params_;
  std::vector<std::unique_ptr<TFIBXSQLVAR>> fields_;
};

}  // namespace quaver
