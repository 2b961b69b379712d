// The identifier rule, the type texts and the DDL texts of the model's
// database objects.
#include <cstdlib>

#include "CASE/db_objects.h"
#include "DBComparer/ib_keywords.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Matches whatever the case, so "Index" and "INDEX" both count. NeedsQuotes asks this besides the
// Firebird 3 list.
bool IsModelReservedWord(const std::string& name) {
  for (const char* word : {"INDEX", "TYPE", "VALUE"})
    if (SameText(name, word)) return true;
  return false;
}

// Lower case letters pass only with upperCaseNames, because the unquoted name is then written in
// upper case. Price becomes PRICE with the option but needs quotes without it, to keep its
// spelling. A byte outside ASCII always asks for quotes.
bool NeedsQuotes(const std::string& name, bool upperCaseNames) {
  for (unsigned char c : name) {
    const bool plain = c == '$' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                       (upperCaseNames && c >= 'a' && c <= 'z');
    if (!plain) return true;
  }
  // Firebird 3 refuses its reserved words unquoted, whatever the option.
  return IsModelReservedWord(name) || IsFirebird3ReservedWord(name);
}

// Doubles each quote inside the text, as SQL requires: it's in single quotes becomes 'it''s'. It
// serves both identifiers and string literals.
std::string Quoted(const std::string& text, char quote) {
  std::string result(1, quote);
  for (char c : text) {
    result += c;
    if (c == quote) result += quote;
  }
  return result + quote;
}

std::string ColumnList(const TStringList& columns, bool upperCaseNames) {
  std::string text;
  for (const std::string& column : columns) {
    if (!text.empty()) text += ", ";
    text += FormatModelIdentifier(column, upperCaseNames);
  }
  return text;
}

std::string NumericText(const char* name, int32_t size, int32_t scale, int32_t precision) {
  // Without a stated precision the storage size supplies one, 9 digits for 4 bytes and 15 for 8.
  // Any other size leaves p at 0 and the type text empty.
  const int32_t p = precision != 0 ? precision : size == 4 ? 9 : size == 8 ? 15 : 0;
  if (p == 0) return {};
  // The sign of the scale is dropped, so size 8, precision 0 and scale -2 give NUMERIC(15,2).
  // Widening to 64 bits first keeps std::abs defined for the smallest int32_t.
  return std::string(name) + "(" + std::to_string(p) + "," + std::to_string(std::abs(static_cast<int64_t>(scale))) +
         ")";
}

// Answers null for a code without a rule, upon which GetConstraintText leaves the clause out.
const char* RuleText(uint8_t rule) {
  switch (rule) {
    case 1: return "CASCADE";
    case 2: return "SET NULL";
    case 3: return "SET DEFAULT";
    default: return nullptr;
  }
}

}  // namespace

std::string FormatModelIdentifier(const std::string& name, bool upperCaseNames) {
  if (name.empty()) return name;
  // Without upperCaseNames a name holding lower case letters has already been sent to Quoted, so
  // UpperCase changes nothing there.
  return NeedsQuotes(name, upperCaseNames) ? Quoted(name, '"') : UpperCase(name);
}

std::string ModelTypeText(int32_t fieldType, int32_t size, int32_t subType, int32_t scale, int32_t precision) {
  switch (fieldType) {
    case 1: return "SMALLINT";
    case 2: return "INTEGER";
    case 3: return "FLOAT";
    case 4: return "DATE";
    case 5: return "TIME";
    case 6: return "CHAR(" + std::to_string(size) + ")";
    case 7: return "DOUBLE PRECISION";
    case 8: return "TIMESTAMP";
    case 9: return "VARCHAR(" + std::to_string(size) + ")";
    case 10:
      // The segment size is written only when positive: subtype 1 and size 80 give BLOB SUB_TYPE 1
      // SEGMENT SIZE 80.
      return "BLOB SUB_TYPE " + std::to_string(subType) + (size > 0 ? " SEGMENT SIZE " + std::to_string(size) : "");
    case 11: return NumericText("NUMERIC", size, scale, precision);
    case 12: return NumericText("DECIMAL", size, scale, precision);
    case 14: return "BIGINT";
    case 15: return "BOOLEAN";
    case 16: return "__MONEY(" + std::to_string(scale) + ")";
    case 17: return "__NMONEY(" + std::to_string(scale) + ")";
    default: return "UNKNOWN";
  }
}

// Each code is one less than the number Firebird keeps in RDB$TRIGGER_TYPE, where BEFORE INSERT is
// 1 and BEFORE INSERT OR UPDATE is 17. Even codes are therefore BEFORE and odd ones AFTER. An
// unlisted code gives an empty text.
std::string ModelTriggerTypeText(int32_t code) {
  switch (code) {
    case 0: return "BEFORE INSERT";
    case 1: return "AFTER INSERT";
    case 2: return "BEFORE UPDATE";
    case 3: return "AFTER UPDATE";
    case 4: return "BEFORE DELETE";
    case 5: return "AFTER DELETE";
    case 16: return "BEFORE INSERT OR UPDATE";
    case 17: return "AFTER INSERT OR UPDATE";
    case 24: return "BEFORE INSERT OR DELETE";
    case 25: return "AFTER INSERT OR DELETE";
    case 26: return "BEFORE UPDATE OR DELETE";
    case 27: return "AFTER UPDATE OR DELETE";
    case 112: return "BEFORE INSERT OR UPDATE OR DELETE";
    case 113: return "AFTER INSERT OR UPDATE OR DELETE";
    default: return {};
  }
}

std::string TCField::GetDDLText() const {
  std::string text = GetFormattedName();
  // A computed column ends here: its type, default, check and the rest are not written.
  if (!ComputedBy.empty()) return text + " COMPUTED BY (" + ComputedBy + ")";
  // The domain by the name its CREATE DOMAIN gave it.
  text += " " + (!Domain.empty() ? FormatModelIdentifier(Domain, UpperCaseNames)
                                 : ModelTypeText(FieldType, Size, SubType, Scale, Precision));
  // Written only beside a type of the field's own, since a domain brings its character set with
  // it. The clauses from here on follow the order of Firebird's column syntax, with COLLATE last,
  // so they should not be rearranged.
  if (Domain.empty() && !CharacterSet.empty()) text += " CHARACTER SET " + CharacterSet;
  if (!DefaultValue.empty()) text += " DEFAULT " + DefaultValue;
  if (NotNull) text += " NOT NULL";
  if (!Check.empty()) text += " CHECK (" + Check + ")";
  if (!Collate.empty()) text += " COLLATE " + Collate;
  return text;
}

std::string TCDomain::GetDDLText() const {
  std::string text = "CREATE DOMAIN " + GetFormattedName() + " AS " + CRLF +
                     ModelTypeText(FieldType, Size, SubType, Scale, Precision);
  if (!CharacterSet.empty()) text += " CHARACTER SET " + CharacterSet;
  if (!DefaultValue.empty()) text += CRLF + std::string("DEFAULT ") + DefaultValue;
  if (NotNull) text += CRLF + std::string("NOT NULL");
  if (!Trim(Check).empty()) text += CRLF + std::string("CHECK (") + Trim(Check) + ")";
  // Type 10 is the blob of ModelTypeText, which gets no COLLATE clause here. The name NONE counts
  // as no collation.
  if (FieldType != 10 && !Collate.empty() && Collate != "NONE") text += CRLF + std::string("COLLATE ") + Collate;
  return text;
}

std::string TCKey::GetConstraintText() const {
  std::string rules;
  // Only a foreign key has rules. The update clause starts with a blank to stand after the delete
  // clause; Trim removes that blank when it stands alone, and one is put back in front of the
  // whole.
  if (KeyType == ktForeign) {
    if (const char* rule = RuleText(DeleteRule)) rules += std::string("ON DELETE ") + rule;
    if (const char* rule = RuleText(UpdateRule)) rules += std::string(" ON UPDATE ") + rule;
    if (!rules.empty()) rules = " " + Trim(rules);
  }
  std::string text;
  // Names starting with INTEG_ are those Firebird makes up for unnamed constraints. Leaving them
  // out lets the server choose its own again; a blank name is left out likewise.
  if (!Trim(Name).empty() && Name.compare(0, 6, "INTEG_") != 0) text = "CONSTRAINT " + GetFormattedName() + " ";
  switch (KeyType) {
    case ktPrimary: return text + "PRIMARY KEY (" + ColumnList(Columns, UpperCaseNames) + ")";
    case ktForeign:
      return text + "FOREIGN KEY (" + ColumnList(Columns, UpperCaseNames) + ") REFERENCES " + FormatModelIdentifier(RefTable, UpperCaseNames) +
             " (" + ColumnList(RefColumns, UpperCaseNames) + ")" + rules;
    case ktUnique: return text + "UNIQUE (" + ColumnList(Columns, UpperCaseNames) + ")";
    default: return text;
  }
}

std::string TCCheck::GetConstraintText() const {
  return "CONSTRAINT " + GetFormattedName() + " CHECK (" + Condition + ")";
}

std::string TCTrigger::GetDDLText() const {
  std::string text = "CREATE TRIGGER " + GetFormattedName() + " FOR " + FormatModelIdentifier(TableName, UpperCaseNames) +
                     CRLF + (Active ? "ACTIVE " : "INACTIVE ") + ModelTriggerTypeText(TriggerType) + " POSITION " +
                     std::to_string(Position) + CRLF;
  // The body may come with or without its leading AS. The test ignores case and leading blanks, so
  // "as begin" stays as it is while "begin" gets AS on a line before it.
  if (UpperCase(Trim(Body).substr(0, 2)) != "AS") text += "AS" + std::string(CRLF);
  return text + Body;
}

std::string TCIndex::GetColumnsText() const { return ColumnList(Columns, UpperCaseNames); }

std::string TCException::GetDDLText() const {
  return "CREATE EXCEPTION " + GetFormattedName() + " " + Quoted(Message, '\'');
}

// Lists the fields marked Generate, one to a line, each with a comma behind it. The line break
// goes in front of every line but the first, so the text ends in a comma.
std::string TCFields::GetColumnsText() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    if (!Items(i)->Generate) continue;
    if (!text.empty()) text += CRLF;
    text += "    " + Items(i)->GetDDLText() + ",";
  }
  // Drops the comma after the last field. With no field to list there is nothing to drop, and the
  // text stays empty.
  if (!text.empty()) text.pop_back();
  return text;
}

}  // namespace quaver
