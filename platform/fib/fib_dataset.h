// TpFIBDataSet: the rows of a select as a unidirectional TDataSet, over a
// TFIBQuery on a transaction.
#pragma once

#include <string>
#include <vector>

#include "platform/fib/query.h"
#include "platform/rtl/dataset.h"

namespace quaver {

class TpFIBDataSet : public TDataSet {
 public:
  TpFIBDataSet();
  ~TpFIBDataSet() override;

  // The database defaults to the transaction's default database.
  TpFIBDatabase* Database() const { return query_.Database(); }
  void SetDatabase(TpFIBDatabase* database) { query_.SetDatabase(database); }
  TFIBTransaction* Transaction() const { return query_.Transaction(); }
  void SetTransaction(TFIBTransaction* transaction) { query_.SetTransaction(transaction); }

  const std::string& SelectSQL() const { return query_.SQL(); }
  // A new text closes the dataset and releases the prepared statement.
  void SetSelectSQL(const std::string& sql);

  void Prepare() { query_.Prepare(); }
  bool Prepared() const { return query_.Prepared(); }
  int ParamCount() const { return query_.ParamCount(); }
  TFIBXSQLVAR& Params(int index) const { return query_.Params(index); }
  TFIBXSQLVAR& ParamByName(const std::string& name) const { return query_.ParamByName(name); }
  // The statement behind the dataset, for its column descriptions.
  TFIBQuery& QSelect() { return query_; }

  bool IsUniDirectional() const override { return true; }

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override { return query_.Next(); }
  bool InternalNext() override { return query_.Next(); }
  Variant GetFieldData(int index) const override;
  int GetRecNo() const override;

 private:
  void DefineFields();

  TFIBQuery query_;
};

// The dataset type of a described column.
TFieldDef FieldDefOf(const TFIBXSQLVAR& column);
// The field definitions of a query's result columns; columns of one name
// (a join's two IDs) stay apart as ID, ID_1, ...
std::vector<TFieldDef> QueryFieldDefs(const TFIBQuery& query);

}  // namespace quaver
