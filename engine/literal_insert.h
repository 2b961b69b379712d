// An INSERT whose VALUES list holds nothing but plain literals, taken apart
// into its shape and its literals, each typed as the server types it. Runs
// of such statements that differ in their literals only can share one
// prepared statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quaver {

enum class TLiteralKind {
  Null,
  Integer,  // INTEGER
  BigInt,   // BIGINT
  Scaled,   // a decimal: BIGINT with a scale
  String,   // CHAR in the connection's character set
  Double,   // DOUBLE PRECISION
  Float,    // FLOAT
  Blob,     // a blob reference: a parameter of the column's own type
};

struct TInsertLiteral {
  TLiteralKind Kind = TLiteralKind::Null;
  int64_t Value = 0;   // numbers, without their decimal point
  int Scale = 0;       // digits after the decimal point
  double Number = 0;   // a DOUBLE PRECISION's or FLOAT's value
  std::string Text;    // a string's bytes, a doubled quote made single; a blob reference's name
};

struct TLiteralInsert {
  // The text with every literal replaced by a NUL byte (which no such text
  // holds otherwise).
  std::string Shape;
  std::vector<TInsertLiteral> Literals;
};

// "INSERT INTO <table> [(<columns>)] VALUES (<literal>, ...)" with nothing
// after it but blanks and comments, in the statement's SQL dialect (1 or 3).
// Literals are NULL, integers and (dialect 3) decimals with an optional
// sign, single-quoted strings, blob references (":h0_A"), and in dialect 3
// the values FloatToSQLLiteral writes: exponents the server reads exactly,
// "[-][m*]POWER(2,e)" and "CAST(<number> AS FLOAT)". None when the text is anything else, including
// literals the server would type otherwise or might read differently
// (other exponents, numbers past 18 digits, introducers, date and time
// keywords).
std::optional<TLiteralInsert> ParseLiteralInsert(const std::string& text, int dialect);

}  // namespace quaver
