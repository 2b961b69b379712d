/*
 * Passes a block's query calls on to whichever layer object the constructor made, a Firebird query
 * or an ODBC one, and evens out the differences between the two. Methods pick the layer by testing
 * odbc_ or fib_. Text is converted as it passes through: statements and parameters by outgoing_,
 * names and values by incoming_, so the conversions have to be set before SetSQL and before
 * parameters are given. A caller then executes, reads fields while Eof is false and calls Next.
 * The free functions at the end do the value conversion and need no query object.
 */
#include "block/connection_query.h"

#include <ibase.h>

#include "platform/fib/database.h"
#include "platform/fib/query.h"
#include "platform/fib/transaction.h"
#include "platform/odbc/odbc_database.h"
#include "platform/rtl/scaled_value.h"

namespace quaver {
namespace {

// Decides by the declared type of the field, not its value. Fields of other types, binary blobs
// among them, are left out so that their bytes are not run through a character set conversion.
bool IsText(const TField& field) {
  const TFieldType type = field.DataType();
  return type == ftString || type == ftMemo || type == ftFixedChar || type == ftWideString;
}

}  // namespace

// Leaves odbc_ null, which is what the other methods test to choose the Firebird side.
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

// Defined here because the header merely declares TFIBQuery, and unique_ptr needs the complete
// type to delete it.
TVLMBlockConnectionQuery::~TVLMBlockConnectionQuery() = default;

bool TVLMBlockConnectionQuery::Connected() const {
  if (odbc_) return odbc_->Database() && odbc_->Database()->Connected();
  return fib_->Database() && fib_->Database()->Connected();
}

bool TVLMBlockConnectionQuery::CursorLost() const { return fib_ && fib_->CursorLost(); }

// An ODBC query is matched by its database alone and the transaction argument is ignored; a
// Firebird query has to match on both.
bool TVLMBlockConnectionQuery::RunsOn(const void* database, const void* transaction) const {
  if (odbc_) return odbc_->Database() == database;
  return fib_->Database() == database && fib_->Transaction() == transaction;
}

void TVLMBlockConnectionQuery::SetTextConversions(TTextConversion outgoing, TTextConversion incoming) {
  outgoing_ = std::move(outgoing);
  incoming_ = std::move(incoming);
}

void TVLMBlockConnectionQuery::SetSQL(const std::string& sql) {
  // Converted before anything is stored: when the conversion raises, sql_ and the layer's query
  // both keep their former text.
  const std::string sent = StatementInSet(outgoing_, sql);
  sql_ = sql;
  if (odbc_) return odbc_->SetSQL(sent);
  fib_->SetSQL(sent);
}

bool TVLMBlockConnectionQuery::ParamCheck() const { return odbc_ ? odbc_->ParamCheck() : fib_->ParamCheck; }

void TVLMBlockConnectionQuery::SetParamCheck(bool paramCheck) {
  if (odbc_) return odbc_->SetParamCheck(paramCheck);
  fib_->ParamCheck = paramCheck;
}

void TVLMBlockConnectionQuery::StartTransaction() {
  // Does nothing for ODBC, without a transaction, or when one is already running, so it can be
  // called before any statement.
  if (fib_ && fib_->Transaction() && !fib_->Transaction()->Active()) fib_->Transaction()->StartTransaction();
}

// The test of odbc_ comes first and ends the expression, as fib_ is null for an ODBC query.
bool TVLMBlockConnectionQuery::Prepared() const { return odbc_ || fib_->Prepared(); }

void TVLMBlockConnectionQuery::Prepare() {
  if (fib_) fib_->Prepare();
}

void TVLMBlockConnectionQuery::ExecQuery() {
  if (!odbc_) return fib_->ExecQuery();
  // Closes the former result first, so that running the same query again opens a new result
  // instead of meeting one still open.
  odbc_->Close();
  odbc_->Open();
}

void TVLMBlockConnectionQuery::Next() {
  if (odbc_) return odbc_->Next();
  fib_->Next();
}

bool TVLMBlockConnectionQuery::Eof() const {
  // An ODBC query with no open result counts as at its end, so a loop over the rows stops before
  // reading a field.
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
  return IncomingName(odbc_ ? odbc_->Fields()[index].DisplayName() : fib_->Fields(index).Name());
}

std::string TVLMBlockConnectionQuery::IncomingName(const std::string& name) const {
  return incoming_.Converts() ? incoming_.Convert(name, "the name of column " + name) : name;
}

bool TVLMBlockConnectionQuery::FieldIsBlob(int index) const {
  return odbc_ ? odbc_->Fields()[index].IsBlob() : fib_->Fields(index).SQLType() == SQL_BLOB;
}

std::string TVLMBlockConnectionQuery::FieldAsString(int index) const {
  // Text that needs converting takes the way through FieldValue, where the conversion happens;
  // anything else is read straight as the layer's own string.
  if (!FieldIsConvertedText(index))
    return odbc_ ? odbc_->Fields()[index].AsString() : fib_->Fields(index).AsString();
  return FieldValue(index).AsString();
}

TServerType TVLMBlockConnectionQuery::FieldServerType(int index) const {
  if (odbc_) return {.Dates = odbc_->Fields()[index].DataType()};
  // SQL_TYPE_DATE is the date without a time. Timestamps, doubles and the remaining types get the
  // default, which marks nothing special.
  switch (fib_->Fields(index).SQLType()) {
    case SQL_TYPE_DATE: return {.Dates = ftDate};
    case SQL_TYPE_TIME: return {.Dates = ftTime};
    case SQL_FLOAT: return {.Single = true};
    default: return {};
  }
}

Variant TVLMBlockConnectionQuery::FieldValue(int index) const {
  if (odbc_) return Incoming(odbc_->Fields()[index], FieldValueOf(odbc_->Fields()[index]));
  return Incoming(fib_->Fields(index), ColumnValue(fib_->Fields(index)));
}

Variant TVLMBlockConnectionQuery::FieldValueByName(const std::string& name) const {
  if (odbc_) return Incoming(odbc_->FieldByName(name), FieldValueOf(odbc_->FieldByName(name)));
  return Incoming(fib_->FieldByName(name), ColumnValue(fib_->FieldByName(name)));
}

bool TVLMBlockConnectionQuery::FieldIsConvertedText(int index) const {
  // Looks at the column alone, so the answer is the same for each row, also where the value is
  // NULL.
  if (!incoming_.Converts()) return false;
  return odbc_ ? IsText(odbc_->Fields()[index]) : IsConnectionText(fib_->Fields(index));
}

Variant TVLMBlockConnectionQuery::Incoming(const TFIBXSQLVAR& column, Variant value) const {
  // All three conditions are needed: a column that is not connection text may still yield a
  // string, and its bytes must stay as they are. NULL is no string and passes through.
  if (!incoming_.Converts() || !value.IsString() || !IsConnectionText(column)) return value;
  return Variant(IncomingText(value.AsString(), column.Name()));
}

Variant TVLMBlockConnectionQuery::Incoming(const TField& field, Variant value) const {
  if (!incoming_.Converts() || !value.IsString() || !IsText(field)) return value;
  return Variant(IncomingText(value.AsString(), field.DisplayName()));
}

std::string TVLMBlockConnectionQuery::IncomingText(const std::string& text, const std::string& column) const {
  return incoming_.Convert(text, "the value of column " + column);
}

int TVLMBlockConnectionQuery::ParamCount() const { return odbc_ ? odbc_->ParamCount() : fib_->ParamCount(); }

std::string TVLMBlockConnectionQuery::ParamName(int index) const {
  return odbc_ ? odbc_->ParamName(index) : fib_->Params(index).Name();
}

void TVLMBlockConnectionQuery::SetParamValue(int index, const Variant& value, TODBCParamKind kind) {
  // The kind matters to ODBC alone; the Firebird side drops it.
  if (!odbc_) return SetFIBParam(fib_->Params(index), value, outgoing_);
  // Text is converted just for ptValue. With another kind the value goes on exactly as given.
  if (!outgoing_.Converts() || !value.IsString() || kind != ptValue) return odbc_->SetParamValue(index, value, kind);
  const std::string text = outgoing_.Convert(value.AsString(), "the value of parameter " + odbc_->ParamName(index));
  odbc_->SetParamValue(index, Variant(text), kind);
}

std::string StatementInSet(const TTextConversion& outgoing, const std::string& sql) {
  return outgoing.Converts() ? outgoing.Convert(sql, "every character of the statement") : sql;
}

void SetFIBParam(TFIBXSQLVAR& param, const Variant& value, const TTextConversion& outgoing) {
  // NULL has to be handled before the blob case below, which would otherwise send it as a text.
  if (value.IsNull() || value.IsEmpty()) return param.Clear();
  if (outgoing.Converts() && value.IsString() && IsConnectionText(param))
    return param.SetString(outgoing.Convert(value.AsString(), "the value of parameter " + param.Name()));
  // Reached by blobs that need no conversion. A number goes in as its text here, while other
  // parameters take the typed value through SetValue.
  if (param.SQLType() == SQL_BLOB) return param.SetString(value.AsString());
  param.SetValue(value);
}

// NUMERIC and DECIMAL columns keep their digits and their scale.
Variant ColumnValue(const TFIBXSQLVAR& column) {
  if (column.IsNull()) return Variant::Null();
  const int type = column.SQLType();
  // Firebird gives decimal places as a negative scale on an integer column. A NUMERIC(9,2) holding
  // 12.50 is stored as 1250 with scale -2, and becomes ExactScaledValue(1250, 2). A floating-point
  // column falls through to Value() even when it has a scale.
  if (column.Scale() < 0 && (type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64))
    return ExactScaledValue(column.AsScaledInt(), -column.Scale());
  return column.Value();
}

Variant FieldValueOf(const TField& field) {
  if (field.IsNull()) return Variant::Null();
  // The scale is passed on with its sign unchanged, unlike in ColumnValue: 12.50 arrives as 1250
  // with scale 2.
  if (field.DataType() == ftBCD) return ExactScaledValue(field.AsScaledInt(), field.Scale());
  return field.Value();
}

}  // namespace quaver
