// The rows a client block hands out with SUSPEND, written to the OUTPUT
// file: its output parameters as text columns or as INSERT statements.
// Values are written so that the server reads them back unchanged.
#include <algorithm>
#include <cmath>

#include "engine/client_block.h"
#include "engine/float_literal.h"
#include "engine/output_rows.h"
#include "engine/output_values.h"
#include "engine/sql_quoting.h"
#include "platform/rtl/decimal_number.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr int kBlockCommitEvery = 500;

// The values TBlockColumn::TypeCode is compared with; a code not listed here takes the default
// branches below.
enum TBlockTypeCode : int32_t {
  btSmallint = 7,
  btInteger = 8,
  btFloat = 10,
  btDate = 12,
  btTime = 13,
  btChar = 14,
  btBigint = 16,
  btBoolean = 17,
  btDouble = 27,
  btTimestamp = 35,
  btVarchar = 37,
  btBlob = 261,
};

bool IsText(int32_t type) { return type == btChar || type == btVarchar; }

// Column width in text output. Types without a width of their own, blobs among them, take over the
// width of the column before: after a VARCHAR(10) written with a quote character, which is 12
// wide, a BLOB column gets 12 too.
int BlockWidth(const TBlockColumn& column, char quoteChar, int previous) {
  switch (column.TypeCode) {
    case btSmallint:
    case btBoolean: return 6;
    case btInteger: return column.Scale != 0 ? 20 : 11;
    case btFloat:
    case btDouble:
    case btDate:
    case btBigint: return 20;
    case btTime: return 16;
    case btTimestamp: return 36;
    case btChar:
    case btVarchar: return column.Length + (quoteChar ? 2 : 0);
    default: return previous;
  }
}

// The exact decimal text of a number, or of a text that reads as one;
// decimals >= 0 fixes the digits after the point. Empty when the value is
// no number.
std::string NumberText(const Variant& value, int decimals) {
  DecimalNumber number;
  if (value.IsCurrency()) {
    // With no fixed number of decimals a currency value keeps its own scale and needs no rounding.
    if (decimals < 0) return ScaledToStr(value.Unscaled(), value.Scale());
    number = DecimalFromScaled(value.Unscaled(), value.Scale());
  } else if (value.IsInteger() || value.IsBoolean()) {
    number = DecimalFromScaled(value.AsInt64(), 0);
  } else if (value.IsFloat() || value.IsDate()) {
    if (!std::isfinite(value.AsDouble())) return {};
    // Floats and dates go through their exact decimal text, so the rounding below works on decimal
    // digits and not on the binary value.
    if (!ParseDecimal(FloatToStrExact(value.AsDouble()), FormatSettings.DecimalSeparator, number)) return {};
  } else if (!value.IsString() || !ParseDecimal(Trim(value.AsString()), FormatSettings.DecimalSeparator, number)) {
    return {};
  }
  int64_t scaled = 0;
  if (decimals < 0) {
    // A number counts as whole only if the integer, turned back into a decimal, has the same
    // digits and exponent. So 42 is written as an integer, while 1.5 fails the comparison and is
    // written as a double.
    if (DecimalToScaled(number, 0, scaled)) {
      DecimalNumber whole = DecimalFromScaled(scaled, 0);
      if (whole.Digits == number.Digits && whole.Exponent == number.Exponent) return IntToStr(scaled);
    }
    double approximate = 0;
    return DecimalToDouble(number, approximate) ? FloatToStrExact(approximate) : std::string();
  }
  // With decimals 2, the number 1.5 becomes the scaled integer 150, which is written with two
  // digits after the point. A number that cannot be scaled gives the empty text.
  return DecimalToScaled(number, decimals, scaled) ? ScaledIntToStr(scaled, decimals) : std::string();
}

bool IsFiniteFloat(const Variant& value) { return value.IsFloat() && std::isfinite(value.AsDouble()); }

TFieldType DateFieldType(int32_t type) {
  if (type == btDate) return ftDate;
  return type == btTime ? ftTime : ftDateTime;
}

}  // namespace

// Runs at a block's first row: fixes the column widths and the INSERT head, which the block's
// later rows reuse, and in text mode writes the header line unless field names are omitted.
void TOutputWriter::StartBlockOutput(const std::vector<TBlockColumn>& columns, const TIdentifierRules& rules) {
  blockInfo_.emplace();
  const std::string table = Options.Target.empty() ? "<vlm_block>" : Options.Target;
  std::vector<std::string> names;
  std::string quotedNames;
  int previous = 0;
  for (const TBlockColumn& column : columns) {
    // A column is at least as wide as its name, and this widened value is what the next column may
    // inherit. A blob in first place inherits 0 and so gets the length of its name.
    previous = std::max(BlockWidth(column, Options.QuoteChar, previous), static_cast<int>(column.Name.size()));
    blockInfo_->Columns.push_back({0, previous, !IsText(column.TypeCode)});
    names.push_back(column.Name);
    quotedNames += (quotedNames.empty() ? "" : ", ") + FormatIdentifier(column.Name, rules.ServerDialect, rules.KeyWords);
  }
  blockInfo_->Head = "INSERT INTO " + table + " (" + quotedNames + ") VALUES (";
  if (Options.Mode == omText && !Options.OmitFieldNames)
    Append(HeaderLine(names, blockInfo_->Columns, Options.Delimiter) + "\r\n");
}

void TOutputWriter::WriteBlockRow(const std::vector<TBlockColumn>& columns, const TIdentifierRules& rules) {
  if (!IsOpen()) return;
  if (!blockInfo_) StartBlockOutput(columns, rules);
  // Set up before either mode changes the separators in the global FormatSettings, which
  // NumberText reads.
  FormatSettingsGuard settings;
  std::vector<std::string> values;
  if (Options.Mode == omText) {
    if (Options.DecimalSeparator) FormatSettings.DecimalSeparator = Options.DecimalSeparator;
    for (const TBlockColumn& column : columns)
      values.push_back(column.Value.IsNull() ? (Options.Nulls ? "<null>" : "") : BlockValue(column, false));
    Append(OutputLine(values, blockInfo_->Columns, Options.Delimiter) + "\r\n");
    return;
  }
  // SQL needs the decimal point whatever separator the options ask for; that option applies to
  // text output only.
  FormatSettings.DecimalSeparator = '.';
  FormatSettings.DateSeparator = '/';
  std::string line;
  for (const TBlockColumn& column : columns)
    line += (line.empty() ? "" : ", ") + (column.Value.IsNull() ? std::string("NULL") : BlockValue(column, true));
  Append(blockInfo_->Head + line + ");\r\n");
  // Counts the INSERT statements of this block alone, since EndBlock drops blockInfo_; rowCount_
  // is not reset there. Text rows have returned by now and reach neither counter.
  ++blockInfo_->RowCount;
  ++rowCount_;
  // Commit lines follow rows 500, 1000 and so on of the block.
  if (blockInfo_->RowCount % kBlockCommitEvery == 0) Append(OutputCommitLines);
}

// ExecuteClientBlock sets ran just before Execute, so a block that fails midway still gets the
// closing commit lines after the rows it wrote. Dropping blockInfo_ makes the next block's first
// row work out its own columns and head.
void TOutputWriter::EndBlock(bool ran) {
  if (ran && IsOpen() && Options.Mode != omText) Append(OutputCommitLines);
  blockInfo_.reset();
}

// By the parameter's declared type; a parameter without one by its value.
// A text where a number belongs is written as a string literal, so that
// nothing a value holds can become part of the statement.
std::string TOutputWriter::BlockValue(const TBlockColumn& column, bool quote) {
  // NULL never gets here, as WriteBlockRow writes it itself. quote is true for INSERT statements
  // and false for text columns.
  const Variant& value = column.Value;
  const auto literal = [quote](const std::string& text) { return quote ? QuotedStr(text) : text; };
  switch (column.TypeCode) {
    case btSmallint:
    case btInteger:
    case btBigint:
    case btFloat:
    case btDouble: {
      if (quote && IsFiniteFloat(value)) return FloatToSQLLiteral(value.AsDouble(), column.TypeCode == btFloat);
      // Scale is zero or negative, so -2 asks NumberText for two decimals and 1.5 held as currency
      // comes out with the digits 1.50. Scale 0 and the floating types pass -1, which leaves the
      // decimals to the value.
      const bool scaled = column.Scale < 0 && column.TypeCode != btFloat && column.TypeCode != btDouble;
      const std::string text = NumberText(value, scaled ? -column.Scale : -1);
      return text.empty() ? literal(VarToStr(value)) : text;
    }
    case btDate:
    case btTime:
    case btTimestamp: {
      const TFieldType type = DateFieldType(column.TypeCode);
      // INSERT statements take the fixed literal form; only text output follows the date options.
      return quote ? QuotedStr(DateTimeLiteral(type, value.AsDateTime()))
                   : DateTimeText(type, value.AsDateTime(), Options);
    }
    case btChar:
    case btVarchar:
      if (quote) return QuotedStr(VarToStr(value));
      return Options.QuoteChar ? AnsiQuotedStr(VarToStr(value), Options.QuoteChar) : VarToStr(value);
    case btBoolean:
      return value.AsBoolean() ? "TRUE" : "FALSE";
    case btBlob:
      // The bytes go to the blob file and the row holds just the reference, unquoted in both
      // modes, because a quoted one would be a string and not a parameter.
      return ":" + WriteBlobReference(VarToStr(value));
    default:
      break;
  }
  if (value.IsBoolean()) return value.AsBoolean() ? "TRUE" : "FALSE";
  // Without a declared type a date is written as a full timestamp, and in text output too it keeps
  // the literal form instead of following the options.
  if (value.IsDate()) return literal(DateTimeLiteral(ftDateTime, value.AsDateTime()));
  if (value.IsArray() || value.IsEmpty()) return quote ? "NULL" : "";
  if (value.IsString()) return literal(value.AsString());
  if (quote && IsFiniteFloat(value)) return FloatToSQLLiteral(value.AsDouble());
  const std::string text = NumberText(value, -1);
  return text.empty() ? literal(VarToStr(value)) : text;
}

}  // namespace quaver
