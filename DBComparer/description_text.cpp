// The description statement of an object in each description mode.
#include "DBComparer/db_obj.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/options.h"
#include "DBComparer/stored_text.h"

namespace quaver {
namespace {

// The words one object kind needs in each mode: SystemTable and KeyColumn for the UPDATE,
// DescribeWord for DESCRIBE, CommentWord for COMMENT ON. A null DescribeWord sends the kind to
// COMMENT ON instead.
struct KindWords {
  int32_t KindCode;
  const char* SystemTable;
  const char* KeyColumn;
  const char* DescribeWord;
  const char* CommentWord;
};

const KindWords kKindWords[] = {
    {kcDomain, "RDB$FIELDS", "RDB$FIELD_NAME", "DOMAIN", "DOMAIN"},
    {kcTable, "RDB$RELATIONS", "RDB$RELATION_NAME", "TABLE", "TABLE"},
    {kcView, "RDB$RELATIONS", "RDB$RELATION_NAME", "VIEW", "VIEW"},
    {kcProcedure, "RDB$PROCEDURES", "RDB$PROCEDURE_NAME", "PROCEDURE", "PROCEDURE"},
    {kcTrigger, "RDB$TRIGGERS", "RDB$TRIGGER_NAME", "TRIGGER", "TRIGGER"},
    {kcException, "RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", "EXCEPTION", "EXCEPTION"},
    // The script engine has no DESCRIBE INDEX: an index takes COMMENT ON.
    {kcIndex, "RDB$INDICES", "RDB$INDEX_NAME", nullptr, "INDEX"},
    {kcFunction, "RDB$FUNCTIONS", "RDB$FUNCTION_NAME", "FUNCTION", "EXTERNAL FUNCTION"},
    {kcGenerator, "RDB$GENERATORS", "RDB$GENERATOR_NAME", "GENERATOR", "GENERATOR"},
    {kcRole, "RDB$ROLES", "RDB$ROLE_NAME", "ROLE", "ROLE"},
    // Only Firebird 3 has collations to compare, and no DESCRIBE for them.
    {kcCollation, "RDB$COLLATIONS", "RDB$COLLATION_NAME", nullptr, "COLLATION"},
};

// Null for a kind the table does not list; callers must test before using the words.
const KindWords* WordsOf(const TDbObj& obj) {
  for (const KindWords& words : kKindWords)
    if (words.KindCode == obj.KindCode) return &words;
  return nullptr;
}

// The owner of a column or parameter: what it is and its name.
enum class OwnerKind { None, Table, View, Procedure };

// Returns None for anything but a TFldData, leaving ownerName untouched. A linked Owner gives the
// name; without one, RelationName stands in.
OwnerKind OwnerOf(const TDbObj& obj, std::string& ownerName) {
  auto* field = dynamic_cast<const TFldData*>(&obj);
  if (!field) return OwnerKind::None;
  ownerName = field->Owner ? field->Owner->Name : field->RelationName;
  if (field->IsTableColumn()) return OwnerKind::Table;
  if (field->IsViewColumn()) return OwnerKind::View;
  if (field->IsProcedureParameter()) return OwnerKind::Procedure;
  return OwnerKind::None;
}

}  // namespace

// Equality is decided by SameStoredText, not by a plain string comparison.
bool TDbObj::DescriptionDiffers(const TDbObj& other) const {
  return !SameStoredText(Description, other.Description);
}

// Columns and parameters are tried before the kind table, since their statements must name the
// owner too. In comment mode, column C of table T gives COMMENT ON COLUMN T.C IS and the literal
// on the next line, with names as the quoting functions write them. The result is empty when
// descriptions are not among the compared objects.
std::string TDbObj::GetDescriptionText() {
  if (!GetCompareObjects().Contains(coDescription)) return "";
  const std::string d = QuoteStringLiteral(Description);
  // The name is needed in two forms: a string literal to match system table rows, and a quoted
  // identifier for DESCRIBE and COMMENT ON.
  const std::string n = QuoteStringLiteral(Name);
  const std::string q = GetQuotedName();
  std::string ownerName;
  const OwnerKind owner = OwnerOf(*this, ownerName);
  const KindWords* words = WordsOf(*this);
  TUpdateDescriptionType mode = GetDescriptionMode();
  // Firebird 3 forms replace the system table UPDATE by COMMENT ON; udDescribe is left as chosen.
  // An object without Objs keeps its mode.
  if (mode == udSysTables && Objs && Objs->UsesFirebird3Forms()) mode = udComment;
  switch (mode) {
    case udSysTables:
      if (owner == OwnerKind::Table || owner == OwnerKind::View)
        return std::string("UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = ") + CRLF + d + CRLF +
               "WHERE RDB$RELATION_NAME = " + QuoteStringLiteral(ownerName) + " AND RDB$FIELD_NAME = " + n;
      if (owner == OwnerKind::Procedure)
        return std::string("UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DESCRIPTION = ") + CRLF + d + CRLF +
               "WHERE RDB$PROCEDURE_NAME = " + QuoteStringLiteral(ownerName) + " AND RDB$PARAMETER_NAME = " + n;
      if (words)
        return std::string("UPDATE ") + words->SystemTable + " SET RDB$DESCRIPTION = " + CRLF + d + CRLF +
               "WHERE " + words->KeyColumn + " = " + n;
      // A kind with no system table listed gets its description through MakeComment instead of an
      // UPDATE.
      return MakeComment(Description);
    case udDescribe:
      if (owner == OwnerKind::Table || owner == OwnerKind::View)
        return "DESCRIBE FIELD " + q + (owner == OwnerKind::Table ? " TABLE " : " VIEW ") + QuoteName(ownerName) +
               CRLF + d;
      if (owner == OwnerKind::Procedure)
        return "DESCRIBE PARAMETER " + q + " PROCEDURE " + QuoteName(ownerName) + CRLF + d;
      // Indices and collations have no DescribeWord and fall through to COMMENT ON. Columns and
      // parameters have already returned, so the owner tests below do not match for them.
      if (words && words->DescribeWord) return std::string("DESCRIBE ") + words->DescribeWord + " " + q + CRLF + d;
      [[fallthrough]];
    case udComment:
      if (owner == OwnerKind::Table || owner == OwnerKind::View)
        return "COMMENT ON COLUMN " + QuoteName(ownerName) + "." + q + " IS" + CRLF + d;
      if (owner == OwnerKind::Procedure)
        return "COMMENT ON PARAMETER " + QuoteName(ownerName) + "." + q + " IS" + CRLF + d;
      if (words) return std::string("COMMENT ON ") + words->CommentWord + " " + q + " IS" + CRLF + d;
      // An unlisted kind yields no statement here, so callers must accept an empty text.
      return "";
  }
  return "";
}

}  // namespace quaver
