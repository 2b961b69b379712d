#include "block/sql_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "block/block_connections.h"
#include "block/connection_query.h"
#include "block/parse_context.h"
#include "block/server_text.h"
#include "block/statement.h"
#include "block/var.h"
#include "engine/float_literal.h"
#include "engine/output_values.h"
#include "engine/sql_quoting.h"
#include "platform/fib/fib_dataset.h"
#include "platform/fib/query.h"
#include "platform/fib/xsqlvar.h"
#include "platform/rtl/date_time.h"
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

// The most characters of a text type the connection's set casts to: bytes
// where they go raw.
int64_t LongestText(bool octets, const TLiteralSet& set) {
  return octets ? kLongestText : kLongestText / CharacterSetBytes(set.Outgoing.TargetSet());
}

// The type of an untyped value as a Firebird cast names it, as its literal
// would be: text as long as the connection's set casts to, a currency with
// its scale (a product's finer one at the most a column has); none for NULL.
std::string ValueType(const Variant& value, const TLiteralSet& set) {
  if (value.IsInteger()) return "bigint";
  if (value.IsCurrency()) return "numeric(18," + std::to_string(std::min(value.Scale(), MaxCurrencyScale)) + ")";
  if (value.IsFloat()) return "double precision";
  if (value.IsBoolean()) return "boolean";
  if (value.IsDate()) return "timestamp";
  if (!value.IsString()) return "";
  const int64_t longest = LongestText(false, set);
  if (static_cast<int64_t>(ConnectionLength(value.AsString(), false, set)) > longest) return "blob sub_type text";
  return "varchar(" + std::to_string(longest) + ")";
}

// The variable's declared type as a Firebird cast names it: text in the
// connection's set (longer where the variable holds more), bytes as OCTETS;
// an untyped variable's by its value; empty for text longer than the
// connection's set casts to.
std::string DeclaredType(const TVar& var, const TLiteralSet& set) {
  const bool octets = IsBinaryBytes(ParamKindOf(var) == ptBlob, set);
  switch (var.TypeCode) {
    case tcSmallint: return var.Scale != 0 ? NumericType(var) : "smallint";
    case tcInteger: return var.Scale != 0 ? NumericType(var) : "integer";
    case tcBigint: return var.Scale != 0 ? NumericType(var) : "bigint";
    case tcFloat: return "float";
    case tcDouble: return var.Scale != 0 ? NumericType(var) : "double precision";
    case tcDate: return "date";
    case tcTime: return "time";
    case tcTimestamp: return "timestamp";
    case tcBoolean: return "boolean";
    case tcBlob: return octets ? "blob sub_type binary" : "blob sub_type text";
    case tcChar:
    case tcVarchar: {
      const bool bytes = ParamKindOf(var) == ptBlob;
      const bool empty = var.Value().IsNull() || var.Value().IsEmpty();
      const int64_t held = empty ? 0 : static_cast<int64_t>(ConnectionLength(var.Value().AsString(), bytes, set));
      const int64_t length = std::max<int64_t>(var.Length, held);
      if (var.Length < 1 || length > LongestText(octets, set)) return "";
      return std::string(var.TypeCode == tcChar ? "char(" : "varchar(") + std::to_string(length) + ")" +
             (octets ? " character set octets" : "");
    }
    case tcDataset: return "";
    default: return ValueType(var.Value(), set);
  }
}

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
  const int64_t length = std::clamp<int64_t>(var.Length, 1, LongestText(octets, set));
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
  if (value.IsDate()) return Cast(Quoted(ServerDateTimeText(ftDateTime, value.AsDateTime())), "timestamp");
  if (value.IsString()) return TextLiteral(value.AsString(), false, set);
  if (!quote) return NumberText(value);
  // Quoted text holds digits only: the server reads it as a number itself.
  return Quoted(value.IsFloat() ? FloatToStrExact(value.AsDouble()) : NumberText(value));
}

// A parameter the server sees as the variable's declared type, so that
// COALESCE, CASE, LIKE and comparisons meet it as PSQL meets the variable;
// untyped ones as their literals; ODBC ones as the server describes them.
std::string ParamMark(const TVLMProcStatement& stmt, int index, const TLiteralSet& set) {
  const bool typed = set.BinaryLiterals && stmt.TargetName != "*";
  const std::string type = typed ? DeclaredType(*stmt.ReadVars[static_cast<size_t>(index)], set) : "";
  return type.empty() ? ParamPlaceholder(index) : "(" + Cast(ParamPlaceholder(index), type) + ")";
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
      return ParamMark(stmt, index, set);
    case skForExecuteStatement: return ValueLiteral(*stmt.ReadVars[static_cast<size_t>(index)], false, true, set);
    default: return ValueLiteral(*stmt.ReadVars[static_cast<size_t>(index)], false, false, set);
  }
}

// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
const std::string kParamPrefix = ":PARAM_";

// The parameter index of a name "Param_<n>_" at i of the text, or -1.
int ParamIndexAt(const std::string& text, size_t i, size_t& end) {
  const std::string& prefix = kParamPrefix;
  if (i + prefix.size() > text.size() || !SameText(text.substr(i, prefix.size()), prefix)) return -1;
  size_t j = i + prefix.size();
  const size_t digits = j;
  while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
  if (j == digits || j - digits > 6 || j >= text.size() || text[j] != '_') return -1;
  end = j + 1;
  return std::stoi(text.substr(digits, j - digits));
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

// Whether the value is of its variable's declared kind: a number (or its
// text) for a numeric type, text for a text type, a date for a date-time type, a
// Boolean for a BOOLEAN. Any value is of an untyped variable's kind.
bool OfDeclaredKind(const TVar& var, const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) return true;
  switch (var.TypeCode) {
    case tcSmallint:
    case tcInteger:
    case tcBigint:
    case tcFloat:
    case tcDouble: return value.IsInteger() || value.IsCurrency() || value.IsFloat() || value.IsString();
    case tcChar:
    case tcVarchar:
    case tcBlob: return value.IsString();
    case tcDate:
    case tcTime:
    case tcTimestamp: return value.IsDate();
    case tcBoolean: return value.IsBoolean();
    default: return true;
  }
}

// Raises EConvertError for a value not of its variable's kind, so that the
// statement goes with its values written in, cast as declared, for the
// server to convert as PSQL would.
void CheckParamKind(const TVar* var, const Variant& value) {
  if (var && !OfDeclaredKind(*var, value))
    throw EConvertError("The value of variable " + var->Name + " is not of its type");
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
  if (var.TypeCode != tcChar && var.TypeCode != tcVarchar && set.BinaryLiterals) {
    const std::string type = DeclaredType(var, set);
    if (!type.empty()) return Cast("null", type);
  }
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
    case tcDate: return Cast(Quoted(ServerDateTimeText(ftDate, value.AsDateTime())), "date");
    case tcTime: return Cast(Quoted(ServerDateTimeText(ftTime, value.AsDateTime())), "time");
    case tcTimestamp: return Cast(Quoted(ServerDateTimeText(ftDateTime, value.AsDateTime())), "timestamp");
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
    if (checked) CheckParamKind(var, value);
    query.SetParamValue(i, value, kind);
  });
}

void SetStatementParamsFIB(const TVLMProcStatement& stmt, TpFIBDataSet& dataset, const TTextConversion& outgoing) {
  TFIBQuery& select = dataset.QSelect();
  const TLiteralSet literals{outgoing, true};
  BindStatementParams(stmt, select.ParamCount(), literals,
                      [&](int i, const TVar* var, const Variant& value, TODBCParamKind) {
    CheckParamKind(var, value);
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
          std::string text = !value.IsString()       ? ServerText(value, query.FieldServerType(i), var.Length)
                             : query.FieldIsBlob(i) ? value.AsString()
                                                    : query.FieldAsString(i);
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
