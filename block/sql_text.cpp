#include "block/sql_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

#include <ibase.h>

#include "block/block_connections.h"
#include "block/connection_query.h"
#include "block/parse_context.h"
#include "block/statement.h"
#include "block/var.h"
#include "engine/float_literal.h"
#include "engine/output_values.h"
#include "engine/sql_quoting.h"
#include "platform/fib/fib_dataset.h"
#include "platform/fib/isc_date_time.h"
#include "platform/fib/query.h"
#include "platform/fib/xsqlvar.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/decimal_number.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/scaled_value.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

enum class TSQLPart { Code, Literal, Identifier, LineComment, BlockComment };

// Cuts SQL text into runs of code, string literals, quoted identifiers and
// comments; visit gets each run's kind and its [from, to) range.
void SplitSQL(const std::string& text, const std::function<void(TSQLPart, size_t, size_t)>& visit) {
  size_t i = 0;
  size_t code = 0;
  const size_t n = text.size();
  auto flush = [&](size_t to) {
    if (to > code) visit(TSQLPart::Code, code, to);
  };
  while (i < n) {
    const char c = text[i];
    const char next = i + 1 < n ? text[i + 1] : '\0';
    TSQLPart kind;
    size_t end;
    if (c == '\'' || c == '"') {
      kind = c == '\'' ? TSQLPart::Literal : TSQLPart::Identifier;
      end = i + 1;
      // A doubled quote stays inside.
      while (end < n && !(text[end] == c && (end + 1 >= n || text[end + 1] != c))) end += text[end] == c ? 2 : 1;
      end = std::min(end + 1, n);
    } else if (c == '-' && next == '-') {
      kind = TSQLPart::LineComment;
      end = text.find_first_of("\r\n", i);
      if (end == std::string::npos) end = n;
    } else if (c == '/' && next == '*') {
      kind = TSQLPart::BlockComment;
      end = text.find("*/", i + 2);
      end = end == std::string::npos ? n : end + 2;
    } else {
      ++i;
      continue;
    }
    flush(i);
    visit(kind, i, end);
    i = code = end;
  }
  flush(n);
}

// The text with everything but code masked, for matching words in code only.
std::string CodeMask(const std::string& text) {
  std::string mask(text.size(), '#');
  SplitSQL(text, [&](TSQLPart kind, size_t from, size_t to) {
    if (kind == TSQLPart::Code) mask.replace(from, to - from, text, from, to - from);
  });
  return mask;
}

std::string Quoted(const std::string& text) { return "'" + StringReplace(text, "'", "''", {.ReplaceAll = true}) + "'"; }

bool IsWordChar(char c) { return IsAsciiLetterOrDigit(c) || c == '_' || c == '$'; }

bool IsBlank(char c) { return c >= 1 && c <= ' '; }

size_t SkipBlanks(const std::string& s, size_t i) {
  while (i < s.size() && IsBlank(s[i])) ++i;
  return i;
}

// The word at i, whole, in any case.
bool WordAt(const std::string& s, size_t i, const std::string& word) {
  if (i + word.size() > s.size() || (i > 0 && IsWordChar(s[i - 1]))) return false;
  if (i + word.size() < s.size() && IsWordChar(s[i + word.size()])) return false;
  return SameText(s.substr(i, word.size()), word);
}

// Whether position at of the masked text lies in the assignments of a SET
// clause, where "= NULL" stores NULL rather than comparing.
bool InSetClause(const std::string& mask, size_t at) {
  bool inSet = false;
  for (size_t i = 0; i < at; ++i) {
    if (!IsWordChar(mask[i]) || (i > 0 && IsWordChar(mask[i - 1]))) continue;
    if (WordAt(mask, i, "SET")) inSet = true;
    for (const char* ends : {"WHERE", "RETURNING", "WHEN", "MATCHING", "SELECT", "VALUES", "ON"})
      if (WordAt(mask, i, ends)) inSet = false;
  }
  return inSet;
}

// "= NULL" in code becomes "IS NULL" outside SET clauses, where the NULL
// is one written in for a value (at one of the offsets given); the
// author's own "= NULL" stays, never true as in PSQL.
std::string RewriteEqualsNull(const std::string& text, const std::vector<size_t>& nulls) {
  const std::string mask = CodeMask(text);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const bool plainEquals = mask[i] == '=' && (i == 0 || std::string("<>!:=").find(mask[i - 1]) == std::string::npos);
    const size_t word = plainEquals ? SkipBlanks(mask, i + 1) : i;
    if (plainEquals && std::ranges::find(nulls, word) != nulls.end() && WordAt(mask, word, "NULL") &&
        !InSetClause(mask, i)) {
      out += " IS NULL";
      i = word + 4;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// "NULL IS NULL" becomes "0 = 0", "NULL IS NOT NULL" "0 <> 0".
std::string RewriteNullTests(const std::string& text) {
  const std::string mask = CodeMask(text);
  std::string out;
  size_t i = 0;
  auto blanksThen = [&](size_t from, const char* word, size_t& at) {
    at = SkipBlanks(mask, from);
    return at > from && WordAt(mask, at, word);
  };
  while (i < text.size()) {
    size_t is = 0;
    size_t last = 0;
    size_t negated = 0;
    if (WordAt(mask, i, "NULL") && blanksThen(i + 4, "IS", is)) {
      if (blanksThen(is + 2, "NULL", last)) {
        out += "0 = 0";
        i = last + 4;
        continue;
      }
      if (blanksThen(is + 2, "NOT", negated) && blanksThen(negated + 3, "NULL", last)) {
        out += "0 <> 0";
        i = last + 4;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// A number's text with "." as its decimal point; a double as the server
// reads it back to the same bits, single for a FLOAT's value.
std::string NumberText(const Variant& value, bool single = false) {
  if (value.IsFloat()) return FloatToSQLLiteral(value.AsDouble(), single);
  return StringReplace(VarToStr(value), ",", ".", {.ReplaceAll = true});
}

std::string NumericType(const TVar& var) {
  return "numeric(" + std::to_string(var.Precision > 0 ? var.Precision : 18) + "," + std::to_string(-var.Scale) + ")";
}

std::string MoneyOrNumeric(const TVar& var) {
  const std::string scale = std::to_string(std::abs(var.Scale));
  if (var.SubType == 4) return "__nmoney(" + scale + ")";
  if (var.SubType == 5) return "__money(" + scale + ")";
  return NumericType(var);
}

// Binary blobs and OCTETS strings are bytes: to ODBC, and in SQL text.
TODBCParamKind ParamKindOf(const TVar& var) {
  switch (var.TypeCode) {
    case tcDate: return ptDate;
    case tcTime: return ptTime;
    case tcTimestamp: return ptDateTime;
    case tcBlob: return var.SubType == 1 || SameText(var.SubTypeName, "TEXT") ? ptValue : ptBlob;
    case tcChar:
    case tcVarchar: return SameText(var.CharacterSet, "OCTETS") ? ptBlob : ptValue;
    default: return ptValue;
  }
}

std::string Cast(const std::string& text, const std::string& type) { return "cast(" + text + " as " + type + ")"; }

// Firebird's own forms of a date, a time (to 1/10000 s) and a timestamp.
std::string DateText(TDateTime value) {
  int year = 0, month = 0, day = 0;
  DecodeDate(IscDateToDateTime(DateTimeToIscTimestamp(value).timestamp_date), year, month, day);
  return Format("%.4d-%.2d-%.2d", {year, month, day});
}

std::string TimeText(TDateTime value) { return TimeLiteral(DateTimeToIscTimestamp(value).timestamp_time); }

std::string TimestampText(TDateTime value) { return DateText(value) + " " + TimeText(value); }

// Characters of a block value as the server counts them: bytes (OCTETS, a
// binary blob) one by one on a Firebird server; text converted into the
// connection's set keeps its characters; text that goes as it is (either
// set NONE) is read by the connection's set.
size_t ConnectionLength(const std::string& text, bool bytes, const TLiteralSet& set) {
  if (bytes && set.BinaryLiterals) return text.size();
  const TTextConversion& outgoing = set.Outgoing;
  return SetTextLength(text, outgoing.Converts() ? outgoing.SourceSet() : outgoing.TargetSet());
}

// Whether a value that is bytes (OCTETS, a binary blob) goes raw in a
// binary literal, which the server types OCTETS: a quoted one would be text
// of the connection's set, with letters UPPER changes.
bool IsBinaryBytes(bool bytes, const TLiteralSet& set) { return bytes && set.BinaryLiterals; }

// A text the server reads as the same bytes, written as the script writers
// write stored text: bytes in a binary literal; text holding a NUL in a
// binary literal of the connection's set with its introducer (converted
// here: the statement's conversion leaves hex digits as they are), _NONE
// too, as a bare one would be bytes. Text the set cannot hold stays quoted
// for the statement's conversion to refuse.
std::string TextLiteral(const std::string& text, bool bytes, const TLiteralSet& set) {
  if (IsBinaryBytes(bytes, set)) return StoredTextLiteral(text, "OCTETS", "");
  if (bytes || !set.BinaryLiterals || text.find('\0') == std::string::npos) return Quoted(text);
  std::string converted;
  if (!set.Outgoing.TryConvert(text, converted)) return Quoted(text);
  const std::string& target = set.Outgoing.TargetSet();
  if (SameText(target, "NONE")) return "_NONE " + HexLiteral(converted);
  return StoredTextLiteral(converted, target, target);
}

// The longest VARCHAR the server casts to in every connection set (four
// bytes a character in UTF8).
constexpr size_t kLongestVarcharCast = 8191;
// The bytes of the longest VARCHAR.
constexpr int64_t kLongestText = 32765;

// A bare literal is a CHAR, which COALESCE, IIF and CASE pad with blanks:
// a VARCHAR keeps its own length, in the connection's characters, or in
// bytes where they go raw. Longer text stays bare.
std::string VarcharLiteral(const std::string& value, bool bytes, const TLiteralSet& set) {
  const std::string literal = TextLiteral(value, bytes, set);
  const bool raw = IsBinaryBytes(bytes, set);
  const size_t length = std::max<size_t>(ConnectionLength(value, bytes, set), 1);
  if (length > kLongestVarcharCast) return literal;
  return Cast(literal, "varchar(" + std::to_string(length) + ")" + (raw ? " character set octets" : ""));
}

// NULL of a text type as declared: a bare CHAR would pad COALESCE and its
// kin. The longest the connection's set casts to bounds the length.
std::string TextNullLiteral(const TVar& var, const TLiteralSet& set) {
  const bool octets = IsBinaryBytes(ParamKindOf(var) == ptBlob, set);
  if (var.TypeCode == tcBlob) return octets ? "cast(null as blob sub_type binary)" : "cast(null as blob sub_type text)";
  const int64_t longest = octets ? kLongestText : kLongestText / CharacterSetBytes(set.Outgoing.TargetSet());
  const int64_t length = std::clamp<int64_t>(var.Length, 1, longest);
  return Cast("null", std::string(var.TypeCode == tcChar ? "char(" : "varchar(") + std::to_string(length) + ")" +
                          (octets ? " character set octets" : ""));
}

// A CHAR's value padded to its length, as the server holds it; OCTETS pads
// with NUL bytes, as the server does.
std::string PaddedChar(const TVar& var, std::string text, const TLiteralSet& set) {
  const bool bytes = ParamKindOf(var) == ptBlob;
  const auto length = static_cast<int64_t>(ConnectionLength(text, bytes, set));
  const char pad = IsBinaryBytes(bytes, set) ? '\0' : ' ';
  if (length < var.Length) text.append(static_cast<size_t>(var.Length - length), pad);
  return text;
}

std::string UntypedLiteral(const Variant& value, bool quote, const TLiteralSet& set) {
  if (value.IsBoolean()) return value.AsBoolean() ? "TRUE" : "FALSE";
  if (value.IsDate()) return Cast(Quoted(TimestampText(value.AsDateTime())), "timestamp");
  if (value.IsString()) return TextLiteral(value.AsString(), false, set);
  if (!quote) return NumberText(value);
  // Quoted text holds digits only: the server reads it as a number itself.
  return Quoted(value.IsFloat() ? FloatToStrExact(value.AsDouble()) : NumberText(value));
}

// What a statement kind puts in place of variable i.
std::string MarkReplacement(const TVLMProcStatement& stmt, int index, const TLiteralSet& set) {
  switch (stmt.Kind) {
    case skDelete:
    case skExecuteProcedure:
    case skForSelect:
    case skInsert:
    case skSelect:
    case skUpdate:
    case skExport:
    case skWith:
    case skUpdateOrInsert:
    case skMerge:
      return ParamPlaceholder(index);
    case skForExecuteStatement: return ValueLiteral(*stmt.ReadVars[static_cast<size_t>(index)], false, true, set);
    default: return ValueLiteral(*stmt.ReadVars[static_cast<size_t>(index)], false, false, set);
  }
}

// The parameter index of a name "Param_<n>_" at i of the text, or -1.
int ParamIndexAt(const std::string& text, size_t i, size_t& end) {
  static const std::string prefix = ":PARAM_";
  if (i + prefix.size() > text.size() || !SameText(text.substr(i, prefix.size()), prefix)) return -1;
  size_t j = i + prefix.size();
  const size_t digits = j;
  while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
  if (j == digits || j - digits > 6 || j >= text.size() || text[j] != '_') return -1;
  end = j + 1;
  return std::stoi(text.substr(digits, j - digits));
}

// A number as an exact parameter sees it: its value, and how many digits
// after the point it needs to be exact (none for an integer).
struct TParamNumber {
  long double Value = 0;
  int Decimals = 0;
};

// The number a text spells as the server reads one: blanks around a sign,
// digits with at most one point, and an exponent; nothing for other text.
std::optional<TParamNumber> TextNumber(const std::string& text) {
  const std::string digits = Trim(text);
  if (digits.empty()) return std::nullopt;
  size_t i = digits[0] == '+' || digits[0] == '-' ? 1 : 0;
  int decimals = 0;
  int trailingZeros = 0;
  bool any = false;
  bool point = false;
  for (; i < digits.size() && (std::isdigit(static_cast<unsigned char>(digits[i])) || (digits[i] == '.' && !point)); ++i) {
    if (digits[i] == '.') {
      point = true;
      continue;
    }
    any = true;
    trailingZeros = digits[i] == '0' ? trailingZeros + 1 : 0;
    if (point) ++decimals;
  }
  if (!any) return std::nullopt;
  // Zeros at the end count only where they stand after the point.
  decimals -= std::min(decimals, trailingZeros);
  if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
    size_t j = i + 1;
    if (j < digits.size() && (digits[j] == '+' || digits[j] == '-')) ++j;
    const size_t exponent = j;
    while (j < digits.size() && std::isdigit(static_cast<unsigned char>(digits[j]))) ++j;
    if (j == exponent || j - exponent > 4) return std::nullopt;
    decimals = std::max(0, decimals - std::stoi(digits.substr(i + 1, j - i - 1)));
    i = j;
  }
  if (i != digits.size()) return std::nullopt;
  return TParamNumber{std::strtold(digits.c_str(), nullptr), decimals};
}

// The decimals of the shortest text that reads back as the double: one
// with more than an exact parameter's scale meets the parameter's column as
// a double on the server, never rounded to the scale.
int FloatDecimals(double value) {
  if (!std::isfinite(value)) return std::numeric_limits<int>::max();
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
  DecimalNumber number;
  ParseDecimal(std::string_view(text, static_cast<size_t>(written.ptr - text)), '.', number);
  return std::max(0, number.Length() - number.Exponent);
}

// The number of a value bound to a numeric parameter; nothing for text that
// is no number, and for values of other kinds.
std::optional<TParamNumber> ValueNumber(const Variant& value) {
  if (value.IsString()) return TextNumber(value.AsString());
  if (value.IsCurrency()) {
    int decimals = value.Scale();
    for (int64_t unscaled = value.Unscaled(); decimals > 0 && unscaled % 10 == 0; unscaled /= 10) --decimals;
    return TParamNumber{static_cast<long double>(value.Unscaled()) / std::pow(10.0L, value.Scale()), decimals};
  }
  if (value.IsInteger()) return TParamNumber{static_cast<long double>(value.AsInt64()), 0};
  if (value.IsFloat()) return TParamNumber{value.AsDouble(), FloatDecimals(value.AsDouble())};
  return std::nullopt;
}

// Whether a number fits an exact parameter of the type at its scale: within
// its range, and without a digit rounded away (a comparison would see
// another value than PSQL's). Integers and currencies are scaled exactly.
bool FitsExact(const Variant& value, const TParamNumber& number, int type, int scale) {
  if (number.Decimals > -scale) return false;
  int64_t scaled = 0;
  if (value.IsInteger() || value.IsCurrency()) {
    if (!Rescale(value.Unscaled(), value.Scale(), -scale, scaled)) return false;
  } else {
    const long double rounded = std::round(number.Value * std::pow(10.0L, -scale));
    if (!(rounded >= -0x1p63L && rounded < 0x1p63L)) return false;
    scaled = static_cast<int64_t>(rounded);
  }
  switch (type) {
    case SQL_SHORT: return scaled >= INT16_MIN && scaled <= INT16_MAX;
    case SQL_LONG: return scaled >= INT32_MIN && scaled <= INT32_MAX;
    default: return true;
  }
}

// Whether text fits a text parameter: no more characters (trailing blanks
// aside) in the parameter's set. Bytes go only to OCTETS.
bool FitsText(const TFIBXSQLVAR& param, const std::string& value, bool bytes, const TTextConversion& outgoing) {
  const std::string set = CharacterSetName(param.CharacterSetId());
  if (bytes && !SameText(set, "OCTETS")) return false;
  std::string text = value;
  std::string converted;
  if (outgoing.Converts() && IsConnectionText(param)) {
    if (!outgoing.TryConvert(text, converted)) return true;
    text = std::move(converted);
  }
  if (!SameText(set, "OCTETS")) text.erase(text.find_last_not_of(' ') + 1);
  return SetTextLength(text, set) <= static_cast<size_t>(param.CharacterLength());
}

// Whether a number fits a numeric parameter: any number for a floating
// type, within range and scale for an exact one; text that reads as one.
bool FitsNumber(const TFIBXSQLVAR& param, const Variant& value) {
  if (!value.IsString() && !value.IsCurrency() && !value.IsInteger() && !value.IsFloat()) return false;
  const int type = param.SQLType();
  const bool exact = type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
  const std::optional<TParamNumber> number = ValueNumber(value);
  return number && (!exact || FitsExact(value, *number, type, param.Scale()));
}

// Whether a NULL of the variable's type is a NULL of the parameter's: a
// numeric parameter takes one of its own kind and scale only, else the
// NULL goes typed as declared (COALESCE and its kin take their type).
bool NullFits(const TFIBXSQLVAR& param, const TVar& var) {
  switch (param.SQLType()) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
      return var.TypeCode == tcVariant ||
             ((var.TypeCode == tcSmallint || var.TypeCode == tcInteger || var.TypeCode == tcBigint) &&
              var.Scale == param.Scale());
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return var.TypeCode == tcVariant || var.TypeCode == tcFloat || var.TypeCode == tcDouble;
    default: return true;
  }
}

// Whether the server takes the value into the type it described for the
// parameter as the value it is, so that the statement meets it as PSQL
// meets the variable: text as text, numbers as numbers, each date-time
// kind as itself (a DATE widens to a TIMESTAMP), a BOOLEAN as a BOOLEAN.
// Any other pair goes written in, typed as declared. Blobs and arrays are
// left to the server.
bool FitsParam(const TFIBXSQLVAR& param, const TVar& var, const Variant& value, TODBCParamKind kind,
               const TTextConversion& outgoing) {
  if (value.IsNull() || value.IsEmpty()) return NullFits(param, var);
  switch (param.SQLType()) {
    case SQL_TEXT:
    case SQL_VARYING: return value.IsString() && FitsText(param, value.AsString(), kind == ptBlob, outgoing);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return kind == ptValue && FitsNumber(param, value);
    case SQL_BOOLEAN: return value.IsBoolean();
    case SQL_TYPE_DATE: return kind == ptDate;
    case SQL_TYPE_TIME: return kind == ptTime;
    case SQL_TIMESTAMP: return kind == ptDateTime || kind == ptDate;
    default: return true;
  }
}

// Sets parameter index to the value of a variable (none for an item of a
// value list).
using TParamSetter = std::function<void(int index, const TVar* var, const Variant& value, TODBCParamKind kind)>;

// Date variables may hold their value as a number of days; a CHAR's value
// goes with its padding.
Variant ParamValueOf(const TVar& var, TODBCParamKind kind, const TLiteralSet& set) {
  const Variant& value = var.Value();
  if (value.IsNull() || value.IsEmpty()) return value;
  if (kind == ptDate || kind == ptTime || kind == ptDateTime) return Variant::FromDateTime(value.AsDateTime());
  if (var.TypeCode == tcChar) return Variant(PaddedChar(var, value.AsString(), set));
  return value;
}

// Raises EConvertError for a value the parameter cannot hold, so that the
// statement goes with its values written in, as PSQL would take them.
void CheckParamFits(const TFIBXSQLVAR& param, const TVar* var, const Variant& value, TODBCParamKind kind,
                    const TTextConversion& outgoing) {
  if (var && !FitsParam(param, *var, value, kind, outgoing))
    throw EConvertError("The value of parameter " + param.Name() + " does not fit its type");
}

// The statement's variables to parameters 0 .. count-1 through set.
void BindStatementParams(const TVLMProcStatement& stmt, int paramCount, const TLiteralSet& literals,
                         const TParamSetter& set) {
  if (stmt.TargetName == "*" && !stmt.ReadVars.empty()) {
    const TVar& items = *stmt.ReadVars.front();
    for (int i = 0; i < paramCount; ++i) set(i, nullptr, items.GetItemByIndex(i), ptValue);
    return;
  }
  const int count = std::min(static_cast<int>(stmt.ReadVars.size()), paramCount);
  for (int i = 0; i < count; ++i) {
    const TVar& var = *stmt.ReadVars[static_cast<size_t>(i)];
    const TODBCParamKind kind = ParamKindOf(var);
    set(i, &var, ParamValueOf(var, kind, literals), kind);
  }
}

}  // namespace

std::string ParamPlaceholder(int index) { return ":Param_" + std::to_string(index) + "_"; }

std::string StripControlChars(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return out;
}

TLiteralSet LiteralSetOf(const TVLMBlockConnection& connection) {
  return {connection.FromBlock(), !connection.IsODBC()};
}

TLiteralSet LiteralSetOf(const TVLMBlockConnectionQuery& query) { return {query.Outgoing(), !query.IsODBC()}; }

std::string BuildStatementSQL(const TVLMProcStatement& stmt, const TLiteralSet& set) {
  const std::string& text = stmt.SQLText;
  std::string out;
  int next = 0;
  SplitSQL(text, [&](TSQLPart kind, size_t from, size_t to) {
    if (kind == TSQLPart::LineComment || kind == TSQLPart::BlockComment) {
      out += ' ';
      return;
    }
    if (kind != TSQLPart::Code) {
      out.append(text, from, to - from);
      return;
    }
    for (size_t i = from; i < to; ++i) {
      if (text[i] == '?' && next < static_cast<int>(stmt.ReadVars.size()))
        out += MarkReplacement(stmt, next++, set);
      else
        out += text[i];
    }
  });
  return out;
}

std::string TypedNullLiteral(const TVar& var, const TLiteralSet& set) {
  switch (var.TypeCode) {
    case tcSmallint:
    case tcInteger: return var.Scale != 0 ? Cast("null", NumericType(var)) : "cast(null as integer)";
    case tcFloat:
    case tcDouble: return var.Scale != 0 ? Cast("null", NumericType(var)) : "cast(null as double precision)";
    case tcDate: return "cast(null as date)";
    case tcTime: return "cast(null as time)";
    case tcChar:
    case tcVarchar:
    // ODBC sources keep the CHAR every server they reach casts to.
    case tcBlob: return set.BinaryLiterals ? TextNullLiteral(var, set) : "cast(null as char)";
    case tcBigint: return var.Scale == 0 ? "cast(null as bigint)" : Cast("null", MoneyOrNumeric(var));
    case tcBoolean: return "cast(null as boolean)";
    case tcTimestamp: return "cast(null as timestamp)";
    default: return "null";
  }
}

std::string ValueLiteral(const TVar& var, bool stripControl, bool quoteUntyped, const TLiteralSet& set) {
  const Variant& value = var.Value();
  if (value.IsNull() || value.IsEmpty()) return TypedNullLiteral(var, set);
  const bool bytes = ParamKindOf(var) == ptBlob;
  auto shown = [&](const std::string& s) { return stripControl ? StripControlChars(s) : s; };
  switch (var.TypeCode) {
    case tcSmallint:
    case tcInteger:
      return Cast(NumberText(value), var.Scale != 0 ? NumericType(var) : var.TypeCode == tcSmallint ? "smallint" : "integer");
    case tcFloat: return Cast(NumberText(value, true), "float");
    case tcDouble: return Cast(NumberText(value), var.Scale != 0 ? NumericType(var) : "double precision");
    case tcBigint: return Cast(NumberText(value), var.Scale == 0 ? "bigint" : MoneyOrNumeric(var));
    case tcChar: return TextLiteral(shown(PaddedChar(var, value.AsString(), set)), bytes, set);
    case tcVarchar: return VarcharLiteral(shown(value.AsString()), bytes, set);
    case tcBlob: return TextLiteral(shown(value.AsString()), bytes, set);
    case tcDate: return Cast(Quoted(DateText(value.AsDateTime())), "date");
    case tcTime: return Cast(Quoted(TimeText(value.AsDateTime())), "time");
    case tcTimestamp: return Cast(Quoted(TimestampText(value.AsDateTime())), "timestamp");
    case tcBoolean: return value.AsBoolean() ? "TRUE" : "FALSE";
    default: return UntypedLiteral(value, quoteUntyped, set);
  }
}

std::string InlineParamValues(const TVLMProcStatement& stmt, const std::string& sql, const TLiteralSet& set) {
  std::string out;
  std::vector<size_t> nulls;  // where an untyped NULL was written in
  SplitSQL(sql, [&](TSQLPart kind, size_t from, size_t to) {
    if (kind != TSQLPart::Code) {
      out.append(sql, from, to - from);
      return;
    }
    for (size_t i = from; i < to;) {
      size_t end = 0;
      const int index = ParamIndexAt(sql, i, end);
      if (index >= 0 && index < static_cast<int>(stmt.ReadVars.size()) && end <= to) {
        const std::string literal = ValueLiteral(*stmt.ReadVars[static_cast<size_t>(index)], false, false, set);
        if (literal == "null") nulls.push_back(out.size());
        out += literal;
        i = end;
      } else {
        out += sql[i++];
      }
    }
  });
  return RewriteNullTests(RewriteEqualsNull(out, nulls));
}

void SetVarParam(TVLMBlockConnectionQuery& query, int index, const TVar& var) {
  const TODBCParamKind kind = ParamKindOf(var);
  query.SetParamValue(index, ParamValueOf(var, kind, LiteralSetOf(query)), kind);
}

void SetStatementParams(const TVLMProcStatement& stmt, TVLMBlockConnectionQuery& query) {
  const bool checked = !query.IsODBC();
  BindStatementParams(stmt, query.ParamCount(), LiteralSetOf(query),
                      [&](int i, const TVar* var, const Variant& value, TODBCParamKind kind) {
    if (checked) CheckParamFits(query.FIB()->Params(i), var, value, kind, query.Outgoing());
    query.SetParamValue(i, value, kind);
  });
}

void SetStatementParamsFIB(const TVLMProcStatement& stmt, TpFIBDataSet& dataset, const TTextConversion& outgoing) {
  TFIBQuery& select = dataset.QSelect();
  const TLiteralSet literals{outgoing, true};
  BindStatementParams(stmt, select.ParamCount(), literals,
                      [&](int i, const TVar* var, const Variant& value, TODBCParamKind kind) {
    CheckParamFits(select.Params(i), var, value, kind, outgoing);
    SetFIBParam(select.Params(i), value, outgoing);
  });
}

void SetExecuteStatementParams(const TVLMProcStatement& stmt, TVLMBlockConnectionQuery& query) {
  if (query.ParamCount() == 0) return;
  const TVars& vars = stmt.Context->Vars;
  if (stmt.TargetName.empty()) {
    for (int i = 0; i < query.ParamCount(); ++i)
      if (const TVar* var = vars.FindByName(query.ParamName(i))) SetVarParam(query, i, *var);
    return;
  }
  if (const TVar* items = vars.FindByName(stmt.TargetName))
    for (int i = 0; i < query.ParamCount(); ++i) query.SetParamValue(i, items->GetItemByIndex(i));
}

void FetchIntoVars(const TVLMProcStatement& stmt, const TVLMBlockConnectionQuery& query, bool stripLast) {
  const int count = std::min(static_cast<int>(stmt.AssignedVars.size()), query.FieldCount());
  for (int i = 0; i < count; ++i) {
    TVar& var = *stmt.AssignedVars[static_cast<size_t>(i)];
    Variant value = query.FieldValue(i);
    if (!value.IsNull() && var.IsScaledNumeric()) {
      value = var.ExactValue(value);
    } else if (!value.IsNull()) {
      switch (var.TypeCode) {
        case tcSmallint:
        case tcInteger: value = var.ExactValue(value); break;
        case tcBigint:
          if (var.SubType != 4 && var.SubType != 5) value = var.ExactValue(value);
          break;
        case tcFloat:
        case tcDouble: value = Variant(value.AsDouble()); break;
        // Before 1899-12-30 a TDateTime counts its day down and its time up.
        case tcDate: value = Variant::FromDateTime(std::trunc(value.AsDateTime())); break;
        case tcTime: {
          const double at = value.AsDateTime();
          value = Variant::FromDateTime(std::fabs(at - std::trunc(at)));
          break;
        }
        case tcTimestamp: value = Variant::FromDateTime(value.AsDateTime()); break;
        case tcChar:
        case tcBlob:
        case tcVarchar: {
          std::string text = query.FieldIsBlob(i) ? value.AsString() : query.FieldAsString(i);
          if (stripLast && var.TypeCode == tcVarchar && !text.empty()) text.pop_back();
          value = Variant(std::move(text));
          break;
        }
        default: break;
      }
    }
    var.SetValue(value);
  }
}

void FetchIntoRecord(TVar& var, const TVLMBlockConnectionQuery& query) {
  var.Clear(false);
  for (int i = 0; i < query.FieldCount(); ++i) {
    var.SetItemByIndex(i, query.FieldValue(i));
    var.AddKey(query.FieldName(i), i);
  }
}

}  // namespace quaver
