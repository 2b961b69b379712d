// TVLMBlockConnectionQuery: a query a block runs on one of its connections,
// hiding which layer serves it: the Firebird query, or the ODBC query of an
// ODBC connection. Result columns read as block values: NULL as NULL, blobs
// as text, BOOLEAN as a Boolean, NUMERIC and DECIMAL exactly. Both stand on
// their first row once executed.
//
// Text crosses the connection's edge here: the SQL text and the parameters
// go from the block's character set into the connection's, column names and
// text values come back into the block's. Without conversions (on DEFAULT,
// or where either side is NONE) the bytes pass unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "block/server_text.h"
#include "platform/fib/character_sets.h"
#include "platform/odbc/odbc_query.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TFIBQuery;
class TFIBXSQLVAR;
class TODBCDatabase;
class TpFIBDatabase;
class TFIBTransaction;

class TVLMBlockConnectionQuery {
 public:
  // A Firebird query on the database and transaction.
  TVLMBlockConnectionQuery(TpFIBDatabase* database, TFIBTransaction* transaction);
  // An ODBC query on the database, with the connection's cursor choices.
  TVLMBlockConnectionQuery(TODBCDatabase* database, bool uniDirectional, TODBCCursorType cursorType);
  ~TVLMBlockConnectionQuery();
  TVLMBlockConnectionQuery(const TVLMBlockConnectionQuery&) = delete;
  TVLMBlockConnectionQuery& operator=(const TVLMBlockConnectionQuery&) = delete;

  // The connection the query was made for, as messages name it.
  std::string ConnectionName;

  void SetTextConversions(TTextConversion outgoing, TTextConversion incoming);
  // The block's text into the connection's set.
  const TTextConversion& Outgoing() const { return outgoing_; }
  // Names and values come in this set instead (a copy's destination's).
  void SetIncomingConversion(TTextConversion incoming) { incoming_ = std::move(incoming); }

  bool IsODBC() const { return odbc_ != nullptr; }
  // The layer's query: exactly one of them is there.
  TFIBQuery* FIB() const { return fib_.get(); }
  TODBCQuery* ODBC() const { return odbc_.get(); }
  // False once its database was closed or freed under the query.
  bool Connected() const;
  // True when a COMMIT or ROLLBACK ended the transaction under an open
  // result whose rows were not all read.
  bool CursorLost() const;
  // Whether the query runs on this database (and transaction).
  bool RunsOn(const void* database, const void* transaction) const;

  // The text as the block gave it.
  const std::string& SQL() const { return sql_; }
  // Raises EConvertError when the connection's set cannot hold the text.
  void SetSQL(const std::string& sql);
  bool ParamCheck() const;
  void SetParamCheck(bool paramCheck);

  // Starts the Firebird transaction when it is not running.
  void StartTransaction();
  // ODBC texts need no preparing: they are always prepared.
  bool Prepared() const;
  void Prepare();
  // Runs the statement; a result stands on its first row.
  void ExecQuery();
  void Next();
  bool Eof() const;
  void Close();
  int64_t RowsAffected();
  int RecordCount() const;

  int FieldCount() const;
  std::string FieldName(int index) const;
  bool FieldIsBlob(int index) const;
  std::string FieldAsString(int index) const;
  // The column's type as its value's text tells it.
  TServerType FieldServerType(int index) const;
  Variant FieldValue(int index) const;
  // Raises the layer's error when no column has the name.
  Variant FieldValueByName(const std::string& name) const;
  // Whether the column's values come in converted: text, where the sets differ.
  bool FieldIsConvertedText(int index) const;
  // A name the connection gave (a column's) in the set values come in.
  std::string IncomingName(const std::string& name) const;

  int ParamCount() const;
  std::string ParamName(int index) const;
  // NULL clears; a Firebird blob parameter takes the value as text; an ODBC
  // one is sent as the kind says.
  void SetParamValue(int index, const Variant& value, TODBCParamKind kind = ptValue);

 private:
  // A text value of the column in the incoming set; other values as given.
  Variant Incoming(const TFIBXSQLVAR& column, Variant value) const;
  Variant Incoming(const TField& field, Variant value) const;
  std::string IncomingText(const std::string& text, const std::string& column) const;

  std::unique_ptr<TFIBQuery> fib_;
  std::unique_ptr<TODBCQuery> odbc_;
  std::string sql_;
  TTextConversion outgoing_, incoming_;
};

// A statement's text in the set outgoing converts into; raises
// EConvertError when that set cannot hold it.
std::string StatementInSet(const TTextConversion& outgoing, const std::string& sql);
// Sets a Firebird parameter: NULL clears, a blob parameter takes the text;
// text for the connection's text comes converted by outgoing.
void SetFIBParam(TFIBXSQLVAR& param, const Variant& value, const TTextConversion& outgoing = {});
// A Firebird column's value for a block variable (see above).
Variant ColumnValue(const TFIBXSQLVAR& column);
// A dataset field's value for a block variable: an ODBC query's field or a
// block dataset's.
Variant FieldValueOf(const TField& field);

}  // namespace quaver
