/*
 * Cuts names and description out of a DESCRIBE statement with regular expressions and builds the
 * SQL that stores the description. The target chosen by DescribeTarget drives both SQL builders,
 * and its OwnerColumn decides whether an owner takes part. Text about a whole object goes through
 * DescriptionAfterName; for a column or parameter, ParseDescribeField first takes off the owner
 * and its rest goes to DescriptionFromText. Both builders expect names in their stored form, as
 * DescribedName and ParseDescribeField return them.
 */
#include "engine/describe_commands.h"

#include "engine/script_text.h"
#include "engine/sql_quoting.h"
#include "platform/regex/regexpr.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::optional<TDescribeTarget> DescribeTarget(TScriptStatementKind kind) {
  switch (kind) {
    case ssDescribeDomain: return TDescribeTarget{"RDB$FIELDS", "RDB$FIELD_NAME", nullptr, "DOMAIN"};
    case ssDescribeTable: return TDescribeTarget{"RDB$RELATIONS", "RDB$RELATION_NAME", nullptr, "TABLE"};
    // Tables and views share RDB$RELATIONS, so their updates are identical and only the word in
    // COMMENT ON differs.
    case ssDescribeView: return TDescribeTarget{"RDB$RELATIONS", "RDB$RELATION_NAME", nullptr, "VIEW"};
    case ssDescribeProcedure: return TDescribeTarget{"RDB$PROCEDURES", "RDB$PROCEDURE_NAME", nullptr, "PROCEDURE"};
    case ssDescribeTrigger: return TDescribeTarget{"RDB$TRIGGERS", "RDB$TRIGGER_NAME", nullptr, "TRIGGER"};
    case ssDescribeFunction: return TDescribeTarget{"RDB$FUNCTIONS", "RDB$FUNCTION_NAME", nullptr, "FUNCTION"};
    case ssDescribeException: return TDescribeTarget{"RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", nullptr, "EXCEPTION"};
    case ssDescribeGenerator: return TDescribeTarget{"RDB$GENERATORS", "RDB$GENERATOR_NAME", nullptr, "GENERATOR"};
    case ssDescribeRole: return TDescribeTarget{"RDB$ROLES", "RDB$ROLE_NAME", nullptr, "ROLE"};
    case ssDescribeField:
      return TDescribeTarget{"RDB$RELATION_FIELDS", "RDB$FIELD_NAME", "RDB$RELATION_NAME", "COLUMN"};
    case ssDescribeParameter:
      return TDescribeTarget{"RDB$PROCEDURE_PARAMETERS", "RDB$PARAMETER_NAME", "RDB$PROCEDURE_NAME", "PARAMETER"};
    default: return std::nullopt;
  }
}

std::string DescribeUpdateSQL(const TDescribeTarget& target) {
  std::string sql = std::string("update ") + target.Table + " set RDB$DESCRIPTION = ?DESC where (" +
                    target.NameColumn + " = ?FIELD)";
  // Column and parameter names repeat between owners. Without this condition, describing ID of one
  // table would overwrite the description of ID in the others.
  if (target.OwnerColumn) sql += std::string(" and (") + target.OwnerColumn + " = ?TABLE)";
  return sql;
}

std::string CommentOnSQL(const TDescribeTarget& target, const std::string& name, const std::string& owner,
                         const std::string& description, bool quoteNames) {
  auto written = [quoteNames](const std::string& n) { return quoteNames ? QuoteIdentifier(n) : n; };
  std::string object = written(name);
  if (target.OwnerColumn) object = written(owner) + "." + object;
  // COMMENT ON takes no parameters, so the description has to be part of the statement: It's is
  // written as 'It''s'.
  return std::string("COMMENT ON ") + target.CommentObject + " " + object + " IS " + QuotedStr(description);
}

std::string DescriptionFromText(const std::string& text) {
  const std::string trimmed = Trim(text);
  const size_t quote = trimmed.find('\'');
  return quote == std::string::npos ? "" : DequoteString(trimmed.substr(quote), '\'');
}

std::string DescriptionAfterName(const std::string& text) {
  // The name is matched whole so that an apostrophe inside it is not taken for the start of the
  // description: DESCRIBE TABLE "It's" 'Stock' gives Stock.
  TRegExpr head("^[\\x01-\\x20]*(?i)DESCRIBE[\\x01-\\x20]+[A-Z]+[\\x01-\\x20]*(\\\"([^\"]|\\\"\\\")*\\\"|[\\$0-9A-Z_]*)");
  if (!head.Exec(text)) return DescriptionFromText(text);
  // MatchPos counts from 1 and substr from 0, hence the -1.
  return DescriptionFromText(text.substr(static_cast<size_t>(head.MatchPos(0) - 1 + head.MatchLen(0))));
}

std::string DescribedName(const std::string& objectName) {
  std::string name = Trim(objectName);
  if (name.find('"') == std::string::npos) return UpperCase(name);
  if (!name.empty() && name.front() == '"') name.erase(0, 1);
  if (!name.empty() && name.back() == '"') name.pop_back();
  // Inner quotes are halved after the outer pair is gone: "a""b" in its quotes becomes a"b.
  return StringReplace(name, "\"\"", "\"", {true, false});
}

// COLUMN is read like FIELD.
bool ParseDescribeField(const std::string& text, std::string& owner, std::string& rest) {
  // The match ends with the owner's kind, so the rest starts at the owner's name: DESCRIBE FIELD
  // PRICE TABLE GOODS 'Net price' leaves GOODS 'Net price', from which owner becomes GOODS and
  // rest 'Net price'.
  TRegExpr head(
      "^[\\x01-\\x20]*(?i)DESCRIBE[\\x01-\\x20]+"
      "(DOMAIN|TABLE|VIEW|PROCEDURE|TRIGGER|UDF|EXCEPTION|FIELD|COLUMN|PARAMETER)[\\x01-\\x20]+"
      "((\\\"([^\"]|\\\"\\\")*\\\")?|([\\$0-9A-Z_]+))[\\x01-\\x20]+(TABLE|VIEW|PROCEDURE)");
  if (!head.Exec(text)) return false;
  rest = Trim(text.substr(static_cast<size_t>(head.MatchPos(0) - 1 + head.MatchLen(0))));
  // An unquoted owner must be followed by white space. As rest is trimmed, a statement that ends
  // right after such an owner is refused.
  TRegExpr ownerName("(\\\"([^\"]|\\\"\\\")*\\\")|([\\x01-\\x20]*[\\$0-9A-Za-z_]+[\\x01-\\x20]+)");
  if (!ownerName.Exec(rest)) return false;
  owner = Trim(ownerName.Match(0));
  owner = owner[0] == '"' ? DequoteString(owner, '"') : AnsiUpperCase(owner);
  rest = Trim(rest.substr(static_cast<size_t>(ownerName.MatchPos(0) - 1 + ownerName.MatchLen(0))));
  return true;
}

bool IsPlainName(const std::string& name) {
  // Matched with case, on the stored name: PRICE passes, while Price, "NET PRICE" and an empty
  // name do not.
  TRegExpr plain("^[A-Z][\\$0-9A-Z_]*$");
  return plain.Exec(name);
}

}  // namespace quaver
