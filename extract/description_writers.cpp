// Descriptions of objects, table and view columns and procedure
// parameters, as COMMENT ON, UPDATE or DESCRIBE statements.
#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const std::string CRLF = "\r\n";

// Where the description of each kind of object is kept.
struct TDescribedKind {
  const char* SystemTable;
  const char* KeyColumn;
  const char* Word;
  const char* Prefix;
};

// Indexed by the ordinal of TExtractObject, so the rows must stay in the order eoDomains (0) to
// eoRoles (8): eoUDFs is 7 and picks the RDB$FUNCTIONS row. Kinds above eoRoles have no row here.
constexpr TDescribedKind DescribedKinds[] = {
    {"RDB$FIELDS", "RDB$FIELD_NAME", "DOMAIN", "dom"},
    {"RDB$RELATIONS", "RDB$RELATION_NAME", "TABLE", "tbl"},
    {"RDB$RELATIONS", "RDB$RELATION_NAME", "VIEW", "view"},
    {"RDB$PROCEDURES", "RDB$PROCEDURE_NAME", "PROCEDURE", "sp"},
    {"RDB$TRIGGERS", "RDB$TRIGGER_NAME", "TRIGGER", "trg"},
    {"RDB$GENERATORS", "RDB$GENERATOR_NAME", "GENERATOR", "gen"},
    {"RDB$EXCEPTIONS", "RDB$EXCEPTION_NAME", "EXCEPTION", "exc"},
    {"RDB$FUNCTIONS", "RDB$FUNCTION_NAME", "FUNCTION", "udf"},
    {"RDB$ROLES", "RDB$ROLE_NAME", "ROLE", "role"},
};

bool IsBlank(const std::string& text) { return Trim(text).empty(); }

}  // namespace

// Firebird 3 refuses DML on the system tables: the UPDATE form becomes the
// COMMENT form there.
bool TpFIBExtract::DescribesWithComment() const {
  // eopUseComment wins over eopDescAsUpdate. With neither option set the result is false on a
  // Firebird 3 server too, and the callers fall through to DESCRIBE.
  return HasOption(eopUseComment) || (HasOption(eopDescAsUpdate) && HasLegacyFlag);
}

// Tries the forms in the order COMMENT, UPDATE, DESCRIBE. The COMMENT test has to come first,
// since eopDescAsUpdate is still set when DescribesWithComment has ruled the UPDATE form out. The
// kind must be at most eoRoles, as it indexes DescribedKinds unchecked.
std::string TpFIBExtract::ObjectDescription(TExtractObject kind, const std::string& name,
                                            const std::string& description) const {
  const TDescribedKind& described = DescribedKinds[kind];
  const std::string word = described.Word;
  if (DescribesWithComment())
    return "COMMENT ON " + (kind == eoUDFs ? "EXTERNAL FUNCTION" : word) + " " + Quote(name) + " IS " + CRLF +
           QuotedStr(description) + ";" + CRLF + CRLF;
  // The name is compared as a string value here, so it takes QuotedStr; the other two forms use it
  // as an identifier and take Quote.
  if (HasOption(eopDescAsUpdate))
    return "UPDATE " + std::string(described.SystemTable) + CRLF + "SET RDB$DESCRIPTION = " + QuotedStr(description) +
           CRLF + "WHERE (" + described.KeyColumn + " = " + QuotedStr(name) + ");" + CRLF + CRLF;
  return "DESCRIBE " + word + " " + Quote(name) + CRLF + QuotedStr(description) + ";" + CRLF + CRLF;
}

// Only the DESCRIBE form tells a view's columns from a table's; the other two forms treat both as
// columns of a relation.
std::string TpFIBExtract::MemberDescription(TExtractObject kind, const std::string& owner, const std::string& member,
                                            const std::string& description) const {
  const bool parameter = kind == eoProcedureParameters;
  if (DescribesWithComment())
    return "COMMENT ON " + std::string(parameter ? "PARAMETER " : "COLUMN ") + Quote(owner) + "." + Quote(member) +
           " IS " + CRLF + QuotedStr(description) + ";" + CRLF + CRLF;
  if (HasOption(eopDescAsUpdate)) {
    // Left open after the last equals sign: the return below adds the quoted member name and the
    // closing bracket.
    const std::string where =
        parameter ? "WHERE (RDB$PROCEDURE_NAME = " + QuotedStr(owner) + ") AND (RDB$PARAMETER_NAME = "
                  : "WHERE (RDB$RELATION_NAME = " + QuotedStr(owner) + ") AND (RDB$FIELD_NAME = ";
    return "UPDATE " + std::string(parameter ? "RDB$PROCEDURE_PARAMETERS" : "RDB$RELATION_FIELDS") + CRLF +
           "SET RDB$DESCRIPTION = " + QuotedStr(description) + CRLF + where + QuotedStr(member) + ");" + CRLF + CRLF;
  }
  if (parameter)
    return "DESCRIBE PARAMETER " + Quote(member) + " PROCEDURE " + Quote(owner) + CRLF + QuotedStr(description) + ";" +
           CRLF + CRLF;
  return "DESCRIBE FIELD " + Quote(member) + (kind == eoViewFields ? " VIEW " : " TABLE ") + Quote(owner) + CRLF +
         QuotedStr(description) + ";" + CRLF + CRLF;
}

// Runs on the shared query_ and closes it, so it has to be called before a caller opens its own
// rows.
bool TpFIBExtract::HasColumn(const std::string& relation, const std::string& field) {
  const bool found = OpenQuery("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS\r\nWHERE (RDB$RELATION_NAME = " +
                               QuotedStr(relation) + ") and (RDB$FIELD_NAME = " + QuotedStr(field) + ")");
  query_.Close();
  return found;
}

// Member kinds have no name list of their own and go by the list of their owners: eoViewFields,
// for one, uses Views. An empty list ends the call before either event fires.
void TpFIBExtract::ExtractDescriptions(TExtractObject kind) {
  TStringList& list = kind == eoTableFields ? Tables
                      : kind == eoViewFields ? Views
                      : kind == eoProcedureParameters ? Procedures
                                                      : *ListOf(kind);
  if (list.Count() == 0) return;
  if (OnBeforeExtractObjects) OnBeforeExtractObjects(kind, "comment");
  if (kind <= eoRoles)
    ExtractObjectDescriptions(kind, list);
  else
    ExtractMemberDescriptions(kind, list);
  if (OnAfterExtractObjects) OnAfterExtractObjects(kind, "");
}

void TpFIBExtract::ExtractObjectDescriptions(TExtractObject kind, const TStringList& list) {
  const TDescribedKind& described = DescribedKinds[kind];
  // RDB$GENERATORS and RDB$ROLES do not have RDB$DESCRIPTION on every server version, and
  // selecting a column that is absent would fail the query.
  if ((kind == eoGenerators || kind == eoRoles) && !HasColumn(described.SystemTable, "RDB$DESCRIPTION")) return;
  std::string sql = "SELECT " + std::string(described.KeyColumn) + ", RDB$DESCRIPTION FROM " + described.SystemTable +
                    " WHERE (not (RDB$DESCRIPTION is null))";
  // A list of LargeListCount names or more is not put into the SQL; the IndexOf test in the loop
  // then does the filtering. With such a list that test also keeps views out of the table
  // descriptions, since both kinds come from RDB$RELATIONS.
  if (list.Count() < LargeListCount) sql += "\r\nand " + BuildNameFilter(list, described.KeyColumn);
  // Firebird 3: a packaged routine may share its name with a stand-alone one.
  if (HasLegacyFlag && (kind == eoProcedures || kind == eoUDFs)) sql += "\r\nand (RDB$PACKAGE_NAME is null)";
  sql += "\r\norder by " + std::string(described.KeyColumn);
  bool first = true;
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    // Written on the first row fetched, so a query without rows leaves no heading.
    if (first) WriteScript(SectionHeading("Descriptions"));
    first = false;
    const std::string name = Trim(FieldText(0));
    const std::string description = FieldText(1);
    if (list.IndexOf(name) < 0 || IsBlank(description)) continue;
    const std::string text = ObjectDescription(kind, name, description);
    if (VCSFiles)
      WriteObjectFile(CRLF + CRLF + text, name, true, described.Prefix);
    else
      WriteScript(text);
  }
  query_.Close();
}

void TpFIBExtract::ExtractMemberDescriptions(TExtractObject kind, const TStringList& list) {
  std::string heading, sql, prefix;
  if (kind == eoProcedureParameters) {
    heading = "\r\n\r\n/* Parameters descriptions */\r\n\r\n";
    prefix = "sp";
    // LongText gives column 2 and ShortText, where HasLegacyFlag is set, column 3; SourceText(2,
    // 3) below relies on these positions. The null test in WHERE drops the owners for which the
    // left join finds no described parameter.
    sql = "select p.rdb$procedure_name,pp.rdb$parameter_name, " + LongText("pp.rdb$description") + ShortText("pp.rdb$description") +
          "\r\nfrom rdb$procedures p\r\n"
          "left join rdb$procedure_parameters pp on pp.rdb$procedure_name = p.rdb$procedure_name" +
          std::string(HasLegacyFlag ? " and (pp.rdb$package_name is null)" : "") +
          "\r\nwhere (not (pp.rdb$description is null)) and " + ListFilter(list, "p.rdb$procedure_name") +
          (HasLegacyFlag ? "\r\nand (p.rdb$package_name is null)" : "") +
          "\r\norder by p.rdb$procedure_name, pp.rdb$parameter_name";
  } else {
    const bool views = kind == eoViewFields;
    heading = views ? "\r\n\r\n/* View fields descriptions */\r\n\r\n" : "\r\n\r\n/* Fields descriptions */\r\n\r\n";
    prefix = views ? "view" : "tbl";
    // Table columns follow their position in the table, view columns their name.
    sql = "select r.rdb$relation_name,f.rdb$field_name, " + LongText("f.rdb$description") + ShortText("f.rdb$description") +
          "\r\nfrom rdb$relations r\r\n"
          "left join rdb$relation_fields f on f.rdb$relation_name = r.rdb$relation_name\r\n"
          "where (not (f.rdb$description is null)) and " + ListFilter(list, "r.rdb$relation_name") +
          (views ? "\r\norder by r.rdb$relation_name, f.rdb$field_name"
                 : "\r\norder by r.rdb$relation_name, f.rdb$field_position");
  }
  if (!HasOption(eopIncludeComments)) heading.clear();
  const TNameIndex listed = ListedNames(list);
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string owner = Trim(FieldText(0));
    if (!listed.Keeps(owner)) continue;
    const std::string description = SourceText(2, 3);
    if (IsBlank(description)) continue;
    const std::string text = MemberDescription(kind, owner, Trim(FieldText(1)), description);
    if (VCSFiles) {
      WriteObjectFile(CRLF + Trim(text), owner, true, prefix);
    } else {
      // The heading goes in front of the first description written and is then emptied, so it
      // appears once; rows skipped as blank do not use it up.
      WriteScript(heading + text);
      heading.clear();
    }
  }
  query_.Close();
}

}  // namespace quaver
