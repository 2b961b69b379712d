// The SQL a block statement sends: its text with parameter names or literal
// values in place of the variables it reads, the binding of variable values
// to the parameters, and the copy of a result row back into its variables.
#pragma once

#include <string>

#include "platform/fib/character_sets.h"

namespace quaver {

class TpFIBDataSet;
class TVar;
class TVLMBlockConnection;
class TVLMBlockConnectionQuery;
class TVLMProcStatement;

// What the values written into a statement's text meet: the block's text
// goes into the connection's set through Outgoing (both sets named even
// where nothing converts), and only a Firebird server reads a binary
// literal with an introducer (_UTF8 X'00').
struct TLiteralSet {
  TTextConversion Outgoing;
  bool BinaryLiterals = true;
};

// The literal set of statements on the connection, or of the query's.
TLiteralSet LiteralSetOf(const TVLMBlockConnection& connection);
TLiteralSet LiteralSetOf(const TVLMBlockConnectionQuery& query);

// ":Param_" + index + "_".
std::string ParamPlaceholder(int index);
// The statement's text without comments, each variable mark replaced by a
// parameter name or a literal as the statement's kind wants; on a Firebird
// server a parameter is cast to its variable's declared type (an untyped
// one's to its value's), so that the server meets it as PSQL meets the
// variable.
std::string BuildStatementSQL(const TVLMProcStatement& stmt, const TLiteralSet& set);
// The value of the variable as an SQL literal the server takes as the same
// value: text counted in the connection's characters, a NUL in it carried
// by a binary literal.
std::string ValueLiteral(const TVar& var, bool stripControl, bool quoteUntyped, const TLiteralSet& set);
// NULL cast to the variable's type as declared: a text type with its
// length, in the connection's set or OCTETS.
std::string TypedNullLiteral(const TVar& var, const TLiteralSet& set);
// Every character below 32 becomes a blank.
std::string StripControlChars(const std::string& text);
// The text with the statement's parameter names replaced by literals, and
// comparisons with NULL written as tests the server reads.
std::string InlineParamValues(const TVLMProcStatement& stmt, const std::string& sql, const TLiteralSet& set);
// Binds the variable to the query's parameter as its type asks.
void SetVarParam(TVLMBlockConnectionQuery& query, int index, const TVar& var);
// Binds the variables the statement reads to the query's parameters, on a
// Firebird server each of its variable's declared type (BuildStatementSQL
// casts them); raises EConvertError for a value not of its variable's kind,
// for the caller to write the values in instead, cast as declared.
void SetStatementParams(const TVLMProcStatement& stmt, TVLMBlockConnectionQuery& query);
// The same for the select query of a dataset, prepared before, text
// converted into the connection's set by outgoing.
void SetStatementParamsFIB(const TVLMProcStatement& stmt, TpFIBDataSet& dataset, const TTextConversion& outgoing);
// Binds the parameters of a dynamic text: by the names of block variables,
// or by position from the items of the variable named in TargetName.
void SetExecuteStatementParams(const TVLMProcStatement& stmt, TVLMBlockConnectionQuery& query);
// Copies the current row into the statement's INTO variables.
void FetchIntoVars(const TVLMProcStatement& stmt, const TVLMBlockConnectionQuery& query, bool stripLast);
// The variable becomes a record of the current row: one item per column,
// keyed by the column's name.
void FetchIntoRecord(TVar& var, const TVLMBlockConnectionQuery& query);

}  // namespace quaver
