// Roles and grants: their texts and the comparer's role and grant steps.
// Grants pair by their text: a grant is the same on both sides when its
// GRANT statement reads the same.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/step_group.h"

namespace quaver {

// The prefix keeps a role, a login and a user of the same name apart: name ADMIN with type 0 gives
// "Role: ADMIN", with type 2 "User: ADMIN". A type of 3 or more gives the bare name, so the table
// is never read past its end.
std::string TRolData::GetKey() const {
  static const char* const prefixes[] = {"Role: ", "Login: ", "User: "};
  return (RoleType < 3 ? prefixes[RoleType] : "") + Name;
}

// The owner goes into a comment line above the statement, since CREATE ROLE itself names none.
// Without an owner the text is the bare statement.
std::string TRolData::GetCreateText() {
  std::string text;
  if (!OwnerName.empty()) text = MakeComment("Role: " + Name + ", Owner: " + OwnerName) + CRLF;
  return text + "CREATE ROLE " + GetQuotedName();
}

std::string TRolData::GetDropText() { return "DROP ROLE " + GetQuotedName(); }

namespace {

// The five bits that together read as ALL. prExecute and prAll stand outside this mask and are
// tested on their own.
constexpr uint8_t kTablePrivileges =
    TGntData::prInsert | TGntData::prUpdate | TGntData::prDelete | TGntData::prSelect | TGntData::prReferences;

// The table privileges present, in the order the texts list them.
std::string TablePrivilegeList(uint8_t privileges) {
  // The order of this table is the order of the words in the text, and grants pair by text, so
  // changing it changes how every listed grant reads. Select and delete bits together give
  // "DELETE, SELECT".
  static const struct {
    uint8_t Bit;
    const char* Word;
  } words[] = {{TGntData::prDelete, "DELETE"},
               {TGntData::prInsert, "INSERT"},
               {TGntData::prSelect, "SELECT"},
               {TGntData::prUpdate, "UPDATE"},
               {TGntData::prReferences, "REFERENCES"}};
  std::string list;
  for (const auto& word : words)
    if (privileges & word.Bit) list += (list.empty() ? "" : ", ") + std::string(word.Word);
  return list;
}

// An empty list gives the item alone, so callers need no test for the first item.
std::string JoinItem(const std::string& list, const std::string& item) {
  return list.empty() ? item : list + ", " + item;
}

}  // namespace

// A grant kind outside these three takes part whatever the compare options say.
bool TGntData::InCompare(const TCmpObjSetType& compare) const {
  switch (GrantKind) {
    case coRoleGrant: return compare.Contains(coRoleGrant);
    case coUserGrant: return compare.Contains(coUserGrant);
    case coObjGrant: return compare.Contains(coObjGrant);
    default: return true;
  }
}

// A grantee that is a view, trigger or procedure needs its object word before the name; any other
// type is written as the name alone.
std::string TGntData::GranteeText(bool quoted) const {
  const char* prefix = GranteeType == 1   ? "VIEW "
                       : GranteeType == 2 ? "TRIGGER "
                       : GranteeType == 5 ? "PROCEDURE "
                                          : "";
  return prefix + Quoted(GranteeName, quoted);
}

// Gives the list with a leading blank, so it can follow the privilege word directly: columns A and
// B give " (A, B)". No columns give an empty text, which means the whole object.
std::string TGntData::ColumnText(bool quoted) const {
  if (Columns.Count() == 0) return "";
  std::string list;
  for (const std::string& column : Columns) list = JoinItem(list, Quoted(column, quoted));
  return " (" + list + ")";
}

std::string TGntData::GrantStatement(bool quoted) const {
  // Type 13 is a role given to a grantee: here ObjectName is the role, there are no privileges or
  // ON clause, and the option reads ADMIN instead of GRANT.
  if (ObjectType == 13)
    return "GRANT " + Quoted(ObjectName, quoted) + " TO " + Quoted(GranteeName, quoted) +
           (GrantOption ? " WITH ADMIN OPTION" : "");
  // For an object that was not found, the stored text is returned as it stands, so the quoted
  // argument has no effect on it.
  if (ObjectType == -1 && !GrantText.empty()) return GrantText;
  std::string list;
  if (Privileges & prAll)
    list = "ALL";
  else if (ObjectType == 0 || ObjectType == 1 || ObjectType == -1)
    list = (Privileges & kTablePrivileges) == kTablePrivileges ? "ALL" : TablePrivilegeList(Privileges);
  // For a procedure the list is still empty here, so EXECUTE stands alone: object P of type 5 and
  // grantee U give "GRANT EXECUTE ON PROCEDURE P TO U".
  if (Privileges & prExecute) list = JoinItem(list, "EXECUTE");
  std::string text = "GRANT " + list + ColumnText(quoted);
  if (!ObjectName.empty())
    text += " ON " + std::string(ObjectType == 5 ? "PROCEDURE " : "") + Quoted(ObjectName, quoted);
  return text + " TO " + GranteeText(quoted) + (GrantOption ? " WITH GRANT OPTION" : "");
}

// A grant on an object the reader did not find (type -1) is revoked like a
// table grant, and the all bit as ALL. The column list is kept: without it
// the engine would revoke the privilege on every column.
std::string TGntData::GetDropText() {
  // A role is taken back without an ON clause, mirroring the type 13 branch of GrantStatement.
  if (ObjectType == 13) return "REVOKE " + QuoteName(ObjectName) + " FROM " + QuoteName(GranteeName);
  const bool table = ObjectType == 0 || ObjectType == -1;
  std::string list = (Privileges & prAll) || (table && (Privileges & kTablePrivileges) == kTablePrivileges)
                         ? "ALL"
                         : TablePrivilegeList(Privileges & ~prExecute);
  const bool execute = Privileges & prExecute;
  // The ON of a procedure grant is already part of this item, which is why a blank and not " ON "
  // comes before the object name below, and why no column list is written.
  if (execute) list = JoinItem(list, "EXECUTE ON PROCEDURE");
  std::string text = "REVOKE " + list;
  if (!execute) text += ColumnText(true);
  text += (execute ? " " : " ON ") + QuoteName(ObjectName);
  return text + " FROM " + GranteeText(true);
}

namespace {

// The cast is not checked: list must be a Roles list here and a Grants list in GrantAt, with i
// inside its range.
TRolData& RoleAt(TObjList& list, int i) { return *static_cast<TRolData*>(list.Objects(i)); }
TGntData& GrantAt(TObjList& list, int i) { return *static_cast<TGntData*>(list.Objects(i)); }

}  // namespace

void TDBComparer::CreateRoles() {
  static const char* const comments[] = {"/* Creating roles */", "/* Creating logins */", "/* Creating users */"};
  TCustomSQLExec& exec = *SQLExec();
  TObjList& roles = MasterObjs()->Roles;
  // Types run 0, 1, 2, so roles come first, then logins, then users. DropUsersAndRoles goes the
  // other way round.
  for (uint8_t type = 0; type < 3; ++type) {
    TStepGroup group(exec, comments[type]);
    for (int i = 0; i < roles.Count(); ++i) {
      TRolData& role = RoleAt(roles, i);
      // A role is written when it has no peer, or when it has one but is not marked processed.
      if (role.RoleType != type || (role.Peer && role.GetProcessed())) continue;
      group.Begin();
      exec.AddStatement(role.ScriptText(role.GetUpdateCreateText()), skStatement, role.Name, 21, 1, "", "");
      // The description follows its own CREATE directly, as the role must exist before it can be
      // described.
      if (CompareObjects.Contains(coDescription) && !role.Description.empty()) exec.AddDescriptionStatement(&role);
    }
  }
}

void TDBComparer::UpdateRoleDescriptions() {
  if (!CompareObjects.Contains(coDescription)) return;
  TObjList& roles = MasterObjs()->Roles;
  for (int i = 0; i < roles.Count(); ++i) {
    TRolData& role = RoleAt(roles, i);
    // Only roles present on both sides are handled here; a role without a peer got its description
    // in CreateRoles.
    if (role.RoleType == 0 && role.Peer && role.DescriptionDiffers(*role.Peer))
      SQLExec()->AddDescriptionStatement(&role);
  }
}

void TDBComparer::CreateRolesAndDescriptions() {
  CreateRoles();
  UpdateRoleDescriptions();
}

// Walks the target's grants and revokes those the master does not have in the same words. It runs
// before AddGrants, so a revoke cannot take away what was just granted.
void TDBComparer::DropGrants() {
  TCustomSQLExec& exec = *SQLExec();
  TObjList& grants = TargetObjs()->Grants;
  for (int i = 0; i < grants.Count(); ++i) {
    TGntData& grant = GrantAt(grants, i);
    if (!grant.InCompare(CompareObjects) || !grant.GetProcessed()) continue;
    const std::string text = grant.GetCreateText();
    // The same text on both sides means the grant stays. AddGrants makes its own choice from the
    // master's list.
    if (grant.Peer && grant.Peer->GetCreateText() == text) continue;
    exec.AddComment(grant.MakeComment("DROP: -- " + text));
    // The full GRANT text serves as the statement's object name, as in AddGrants; object kind 22
    // is shared and the action, 3 here and 1 there, tells the two apart.
    exec.AddStatement(grant.ScriptText(grant.GetDropText()), skStatement, text, 22, 3, "", "");
  }
}

void TDBComparer::AddGrants() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Create(Add) Crant */");
  TObjList& grants = MasterObjs()->Grants;
  for (int i = 0; i < grants.Count(); ++i) {
    TGntData& grant = GrantAt(grants, i);
    // A grant without a peer is added even when it is marked processed; one with a peer is added
    // only when it is not.
    if (!grant.InCompare(CompareObjects) || (grant.Peer && grant.GetProcessed())) continue;
    group.Begin();
    const std::string text = grant.GetUpdateCreateText();
    exec.AddStatement(grant.ScriptText(text), skStatement, text, 22, 1, "", "");
  }
}

void TDBComparer::DropAndAddGrants() {
  DropGrants();
  AddGrants();
}

void TDBComparer::DropUsersAndRoles() {
  // Users go first and roles last, the reverse of the order in which CreateRoles makes them.
  static const struct {
    uint8_t Type;
    const char* Comment;
  } groups[] = {{2, "/* Dropping users */"}, {1, "/* Dropping logins */"}, {0, "/* Dropping roles */"}};
  TObjList& roles = TargetObjs()->Roles;
  for (const auto& kind : groups) {
    TStepGroup group(*SQLExec(), kind.Comment);
    for (int i = 0; i < roles.Count(); ++i) {
      TRolData& role = RoleAt(roles, i);
      // Only a role that has no peer and is marked processed is dropped, so one that exists in the
      // master stays.
      if (role.RoleType != kind.Type || role.Peer || !role.GetProcessed()) continue;
      group.Begin();
      role.AddDropStatements();
    }
  }
}

}  // namespace quaver
