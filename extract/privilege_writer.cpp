// The GRANT statements that rebuild the privileges, grouped by grantee and
// filed under users, roles, views, triggers and procedures.
#include <array>
#include <map>

#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// Folds the rows of the privilege table into GRANT statements. ExtractPrivileges runs two queries
// in turn on the shared query_: the first maps view, trigger and procedure names to a kind, the
// second delivers the privileges sorted so that the rows of one statement are adjacent.
// AcceptsPrivilege refuses unwanted rows and TPrivilegeRows gathers the others until a key
// changes; then PrivilegeGroup picks the section and GrantStatement makes the text. Sections are
// held in memory and written at the end, because the rows do not arrive in section order.
const std::string CRLF = "\r\n";

// The columns of the privilege query.
enum PrivilegeColumn { rcUser, rcGrantor, rcPrivilege, rcGrantOption, rcObject, rcField, rcUserType, rcObjectType };

// The grantee and object types of the system table.
constexpr int32_t TypeRelation = 0, TypeView = 1, TypeTrigger = 2, TypeProcedure = 5, TypeUser = 8, TypeRole = 13,
                  TypeFunction = 15, TypePackage = 18, TypePackageBody = 19;

// The statements by kind of grantee, in the order they are written.
enum TPrivilegeGroup { pgUsers, pgRoles, pgViews, pgTriggers, pgProcedures, pgCount };
// Indexed by TPrivilegeGroup, so the entries must follow that enum. A group added there without a
// heading here would leave a null pointer that ExtractPrivileges adds to a string.
constexpr const char* GroupLines[pgCount] = {
    "\r\n/* Privileges of users */\r\n", "\r\n/* Privileges of roles */\r\n", "\r\n/* Privileges of views */\r\n",
    "\r\n/* Privileges of triggers */\r\n", "\r\n/* Privileges of procedures */\r\n"};

// An empty list gives an empty string rather than "()", so callers can append the result in both
// cases. The names arrive quoted: "A" and "B" become ("A","B").
std::string ColumnList(const TStringList& columns) {
  if (columns.Count() == 0) return "";
  std::string text;
  for (const std::string& column : columns) text += (text.empty() ? "" : ",") + column;
  return "(" + text + ")";
}

}  // namespace

// One group of rows that share grantee, object, grant option and type.
struct TPrivilegeRows {
  std::string Grantee, Object;
  int32_t GrantOption = 0, UserType = 0, ObjectType = 0;
  bool Select = false, Insert = false, Update = false, Delete = false, References = false, Execute = false,
       Membership = false;
  // An UPDATE row that names a column fills UpdateColumns and does not set Update, while a
  // REFERENCES row sets its flag with or without a column. Any and GrantStatement therefore also
  // look at the update columns.
  TStringList UpdateColumns, ReferenceColumns;

  // GrantStatement removes a trailing comma without checking for one, so a group with no privilege
  // has to be stopped by this test first.
  bool Any() const {
    return Select || Insert || Update || UpdateColumns.Count() || Delete || References || Execute || Membership;
  }
};

bool TpFIBExtract::PrivilegeGranteeListed(int32_t userType, const std::string& grantee) const {
  if (HasOption(eopDontCheckPrivilegeUser)) return true;
  switch (userType) {
    case TypeRelation: return IndexOfExact(Tables, grantee) >= 0;
    case TypeView: return IndexOfExact(Views, grantee) >= 0;
    case TypeTrigger: return IndexOfExact(Triggers, grantee) >= 0;
    case TypeProcedure: return IndexOfExact(Procedures, grantee) >= 0;
    case TypeUser:
    case TypeRole: return true;
    default: return false;
  }
}

bool TpFIBExtract::PrivilegeObjectListed(int32_t objectType, const std::string& object) const {
  switch (objectType) {
    case TypeRelation: return IndexOfExact(Tables, object) >= 0 || IndexOfExact(Views, object) >= 0;
    case TypeView: return IndexOfExact(Views, object) >= 0;
    case TypeTrigger: return IndexOfExact(Triggers, object) >= 0;
    case TypeProcedure: return IndexOfExact(Procedures, object) >= 0;
    case TypeUser: return true;
    case TypeRole: return IndexOfExact(Roles, object) >= 0;
    default: return false;
  }
}

// Stored functions and packages are not extracted, nor the grants on or to
// them; a legacy external function's grants are written with it.
bool TpFIBExtract::PrivilegeLeftOut(int32_t userType, int32_t objectType, const std::string& object) const {
  if (userType == TypeFunction || userType == TypePackage || userType == TypePackageBody) return true;
  if (objectType == TypePackage || objectType == TypePackageBody) return true;
  return objectType == TypeFunction && IndexOfExact(UDFs, object) < 0;
}

// Left-out types are refused whatever the options, and VLM$ names whenever ExcludeVLM is set.
// Without eopCheckPrivilegesObjects all other rows pass, and the extraction lists are not
// consulted.
bool TpFIBExtract::AcceptsPrivilege(int32_t userType, const std::string& grantee, int32_t objectType,
                                    const std::string& object) const {
  if (PrivilegeLeftOut(userType, objectType, object)) return false;
  if (ExcludeVLM && (StartsStr("VLM$", grantee) || StartsStr("VLM$", object))) return false;
  if (!HasOption(eopCheckPrivilegesObjects)) return true;
  const bool granteeListed = PrivilegeGranteeListed(userType, grantee);
  if (granteeListed && PrivilegeObjectListed(objectType, object)) return true;
  if (HasOption(eopExtractObjectPrivilegesAnyway)) return PrivilegeObjectListed(objectType, grantee);
  // A listed view, trigger or procedure keeps its grants even on an object outside the lists; a
  // user, role or relation does not.
  return (userType == TypeView || userType == TypeTrigger || userType == TypeProcedure) && granteeListed;
}

void TpFIBExtract::ExtractPrivileges() {
  if (!HasOption(eopExtractPrivileges)) return;
  if (OnBeforeExtractObjects) OnBeforeExtractObjects(eoPrivileges, "");
  WriteScript(SectionHeading("Privileges"));
  TStringList objectTypes;
  // The kind number sits in the list's object slot, and PrivilegeGroup reads it back as an
  // integer, so it must not be dereferenced. Names are trimmed like the grantees below, or IndexOf
  // would miss them.
  for (bool row = OpenQuery("select rdb$relation_name, cast(1 as integer) from rdb$relations\r\n"
                            "where not (rdb$view_blr is null)\r\n"
                            "union all\r\n"
                            "select rdb$trigger_name, cast(2 as integer) from rdb$triggers\r\n"
                            "union all\r\n"
                            "select rdb$procedure_name, cast(3 as integer) from rdb$procedures");
       row; row = query_.Next())
    objectTypes.AddObject(Trim(FieldText(0)), reinterpret_cast<void*>(static_cast<intptr_t>(FieldInt(1))));
  query_.Close();

  // Firebird 3 grants PUBLIC its reading of the system relations itself.
  const std::string systemObjects =
      HasLegacyFlag ? "\r\nand not exists (select 1 from rdb$relations s where (s.rdb$relation_name = p.rdb$relation_name)"
                      " and (p.rdb$object_type in (0, 1)) and (s.rdb$system_flag = 1))"
                    : "";
  // The sort covers all five parts of the group key. The loop compares a row just with the open
  // group, so a weaker order would split one grant into several statements.
  const std::string sql =
      "select p.rdb$user, p.rdb$grantor, p.rdb$privilege, p.rdb$grant_option, p.rdb$relation_name, p.rdb$field_name,\r\n"
      "p.rdb$user_type, p.rdb$object_type\r\n"
      "from rdb$user_privileges p\r\n"
      "where (p.rdb$user <> 'SYSDBA')" + systemObjects +
      "\r\norder by p.rdb$user_type desc, p.rdb$user, p.rdb$object_type, p.rdb$relation_name, p.rdb$grant_option";
  std::array<std::string, pgCount> groups;
  TPrivilegeRows rows;
  bool open = false;
  // Runs when the key changes and once more after the loop for the last group. A group for which
  // PrivilegeGroup answers -1 is dropped.
  const auto finish = [&] {
    // A group of privileges the statement cannot name (Firebird 3's usage
    // rights) writes nothing.
    if (!open || !rows.Any()) return;
    const int group = PrivilegeGroup(rows.UserType, rows.Grantee, objectTypes);
    if (group >= 0) groups[group] += GrantStatement(rows) + CRLF;
  };
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string grantee = Trim(FieldText(rcUser));
    const std::string object = Trim(FieldText(rcObject));
    const int32_t userType = FieldInt(rcUserType);
    const int32_t grantOption = FieldInt(rcGrantOption);
    const int32_t objectType = FieldInt(rcObjectType);
    if (!AcceptsPrivilege(userType, grantee, objectType, object)) continue;
    if (!open || grantee != rows.Grantee || object != rows.Object || grantOption != rows.GrantOption ||
        userType != rows.UserType || objectType != rows.ObjectType) {
      finish();
      rows = TPrivilegeRows();
      rows.Grantee = grantee;
      rows.Object = object;
      rows.GrantOption = grantOption;
      rows.UserType = userType;
      rows.ObjectType = objectType;
      open = true;
    }
    const std::string field = Trim(FieldText(rcField));
    // For a blank privilege the first character is the terminating null, which falls to default.
    // Unknown letters are ignored as well, so a group can end up with nothing to write.
    switch (Trim(FieldText(rcPrivilege)).c_str()[0]) {
      case 'S': rows.Select = true; break;
      case 'I': rows.Insert = true; break;
      case 'D': rows.Delete = true; break;
      case 'X': rows.Execute = true; break;
      case 'M': rows.Membership = true; break;
      case 'U':
        if (field.empty())
          rows.Update = true;
        else
          rows.UpdateColumns.Add(Quote(field));
        break;
      case 'R':
        rows.References = true;
        if (!field.empty()) rows.ReferenceColumns.Add(Quote(field));
        break;
      default: break;
    }
  }
  query_.Close();
  finish();
  for (int group = 0; group < pgCount; ++group)
    if (!groups[group].empty()) WriteScript(GroupLines[group] + groups[group]);
}

int TpFIBExtract::PrivilegeGroup(int32_t userType, const std::string& grantee, const TStringList& objectTypes) const {
  // Roles are told by type before the name lookup, so a role that shares its name with a view is
  // still filed under roles.
  if (userType == TypeRole) return pgRoles;
  const int index = objectTypes.IndexOf(grantee);
  if (index >= 0) {
    switch (reinterpret_cast<intptr_t>(objectTypes.Objects(index))) {
      case 1: return pgViews;
      case 2: return pgTriggers;
      case 3: return pgProcedures;
      default: break;
    }
  }
  return userType == TypeUser ? pgUsers : -1;
}

std::string TpFIBExtract::GrantStatement(const TPrivilegeRows& rows) const {
  std::string privileges;
  // ALL stands for the five table rights on the whole object. With a column list or a right
  // missing they are itemised, since ALL would then grant more than was read.
  if (rows.Select && rows.Insert && rows.Update && rows.Delete && rows.References && !rows.Execute &&
      !rows.Membership && rows.UpdateColumns.Count() == 0 && rows.ReferenceColumns.Count() == 0) {
    privileges = " ALL";
  } else {
    if (rows.Select) privileges += " SELECT,";
    if (rows.Insert) privileges += " INSERT,";
    if (rows.Update || rows.UpdateColumns.Count()) privileges += " UPDATE" + ColumnList(rows.UpdateColumns) + ",";
    if (rows.Delete) privileges += " DELETE,";
    if (rows.References) privileges += " REFERENCES" + ColumnList(rows.ReferenceColumns) + ",";
    if (rows.Execute) privileges += rows.ObjectType == TypeFunction ? " EXECUTE ON FUNCTION," : " EXECUTE ON PROCEDURE,";
    // Membership has no privilege word. The comma gives pop_back something to remove and leaves an
    // empty text, so the result reads GRANT "R" TO "U".
    if (rows.Membership) privileges += ",";
    privileges.pop_back();
  }
  // EXECUTE already carries its own ON, and a role name follows GRANT directly, so both take a
  // plain blank. SELECT and INSERT become " SELECT, INSERT" followed by " ON ".
  privileges += rows.Execute || rows.Membership ? " " : " ON ";
  const int32_t userType = rows.UserType;
  std::string target = userType == TypeView ? "VIEW " : userType == TypeTrigger ? "TRIGGER " : userType == TypeProcedure ? "PROCEDURE " : "";
  const std::string quoted = Quote(rows.Grantee);
  // PUBLIC is a keyword in GRANT, so quotes that Quote put around it are taken off.
  target += quoted == "\"PUBLIC\"" ? "PUBLIC" : quoted;
  return "GRANT" + privileges + Quote(rows.Object) + " TO " + target +
         (rows.GrantOption == 1 ? " WITH GRANT OPTION" : rows.GrantOption == 2 ? " WITH ADMIN OPTION" : "") + ";";
}

}  // namespace quaver
