#include "block/connection_query.h"

#include <ibase.h>

#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/odbc/odbc_database.h"

namespace quaver {

TVLMBlockConnectionQuery::TVLMBlockConnectionQuery(TpFIBDatabase* database, TFIBTransaction* transaction)
    : fib_(std::make_unique<TFIBQuery>()) {
  fib_->SetDatabase(database);
  fib_->SetTransaction(transaction);
}

TVLMBlockConnectionQuery::TVLMBlockConnectionQuery(TODBCDatabase* database, bool uniDirectional,
                                                   TODBCCursorType cursorType)
    : odbc_(std::make_unique<TODBCQuery>()) {
  odbc_->SetDatabase(database);
  odbc_->UniDirectional = uniDirectional;
  odbc_->CursorType = cursorType;
}

TVLMBlockConnectionQuery::~TVLMBlockConnectionQuery() = default;

bool TVLMBlockConnectionQuery::Connected() const {
  if (odbc_) return odbc_->Database() && odbc_->Database()->Connected();
  return fib_->Database() && fib_->Database()->Connected();
}

bool TVLMBlockConnectionQuery::CursorLost() const { return fib_ && fib_->CursorLost(); }

bool TVLMBlockConnectionQuery::RunsOn(const void* database, const void* transaction) const {
  if (odbc_) return odbc_->Database() == database;
  return fib_->Database() == database && fib_->Transaction() == transaction;
}

const std::string& TVLMBlockConnectionQuery::SQL() const { return odbc_ ? odbc_->SQL() : fib_->SQL(); }

void TVLMBlockConnectionQuery::SetSQL(const std::string& sql) {
  if (odbc_) return odbc_->SetSQL(sql);
  fib_->SetSQL(sql);
}

bool TVLMBlockConnectionQuery::ParamCheck() const { return odbc_ ? odbc_->ParamCheck() : fib_->ParamCheck; }

void TVLMBlockConnectionQuery::SetParamCheck(bool paramCheck) {
  if (odbc_) return odbc_->SetParamCheck(paramCheck);
  fib_->ParamCheck = paramCheck;
}

void TVLMBlockConnectionQuery::StartTransaction() {
  if (fib_ && fib_->Transaction() && !fib_->Transaction()->Active()) fib_->Transaction()->StartTransaction();
}

bool TVLMBlockConnectionQuery::Prepared() const { return odbc_ || fib_->Prepared(); }

void TVLMBlockConnectionQuery::Prepare() {
  if (fib_) fib_->Prepare();
}

void TVLMBlockConnectionQuery::ExecQuery() {
  if (!odbc_) return fib_->ExecQuery();
  odbc_->Close();
  odbc_->Open();
}

void TVLMBlockConnectionQuery::Next() {
  if (odbc_) return odbc_->Next();
  fib_->Next();
}

bool TVLMBlockConnectionQuery::Eof() const {
  if (odbc_) return !odbc_->Active() || odbc_->Eof();
  return fib_->Eof();
}

void TVLMBlockConnectionQuery::Close() {
  if (odbc_) return odbc_->Close();
  fib_->Close();
}

int64_t TVLMBlockConnectionQuery::RowsAffected() { return odbc_ ? odbc_->RowsAffected() : fib_->RowsAffected(); }

int TVLMBlockConnectionQuery::RecordCount() const { return odbc_ ? odbc_->RecordCount() : fib_->RecordCount(); }

int TVLMBlockConnectionQuery::FieldCount() const { return odbc_ ? odbc_->FieldCount() : fib_->FieldCount(); }

std::string TVLMBlockConnectionQuery::FieldName(int index) const {
  return odbc_ ? odbc_->Fields()[index].DisplayName() : fib_->Fields(index).Name();
}

bool TVLMBlockConnectionQuery::FieldIsBlob(int index) const {
  return odbc_ ? odbc_->Fields()[index].IsBlob() : fib_->Fields(index).SQLType() == SQL_BLOB;
}

std::string TVLMBlockConnectionQuery::FieldAsString(int index) const {
  return odbc_ ? odbc_->Fields()[index].AsString() : fib_->Fields(index).AsString();
}

Variant TVLMBlockConnectionQuery::FieldValue(int index) const {
  return odbc_ ? FieldValueOf(odbc_->Fields()[index]) : ColumnValue(fib_->Fields(index));
}

Variant TVLMBlockConnectionQuery::FieldValueByName(const std::string& name) const {
  return odbc_ ? FieldValueOf(odbc_->FieldByName(name)) : ColumnValue(fib_->FieldByName(name));
}

int TVLMBlockConnectionQuery::ParamCount() const { return odbc_ ? odbc_->ParamCount() : fib_->ParamCount(); }

std::string TVLMBlockConnectionQuery::ParamName(int index) const {
  return odbc_ ? odbc_->ParamName(index) : fib_->Params(index).Name();
}

void TVLMBlockConnectionQuery::SetParamValue(int index, const Variant& value, TODBCParamKind kind) {
  if (odbc_) return odbc_->SetParamValue(index, value, kind);
  SetFIBParam(fib_->Params(index), value);
}

void SetFIBParam(TFIBXSQLVAR& param, const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return param.Clear();
  if (param.SQLType() == SQL_BLOB) return param.SetString(value.AsString());
  param.SetValue(value);
}

Variant ColumnValue(const TFIBXSQLVAR& column) {
  if (column.IsNull()) return Variant::Null();
  // Beyond four decimals a currency cannot hold the value: its exact text can.
  if (column.Scale() < -4) return Variant(column.AsString());
  return column.Value();
}

Variant FieldValueOf(const TField& field) {
  if (field.IsNull()) return Variant::Null();
  if (field.DataType() == ftBCD && field.Scale() > 4) return Variant(field.AsString());
  return field.Value();
}

}  // namespace quaver
