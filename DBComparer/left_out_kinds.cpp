// Kinds left out of the comparison are not compared, yet a change of another
// kind may drop their objects or empty their bodies on the way (a check
// constraint on an altered column, the triggers that raise a changed
// exception). Each such object is written again as the subscriber had it,
// where its kind would have been created.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/statements.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

// The point in the order of steps after which a left-out kind is restored.
struct TRestorePoint {
  int AfterStep;
  TCmpObjType Kind;
};

constexpr TRestorePoint kRestorePoints[] = {
    {25, coIndex},     {30, coPrimaryKey}, {30, coUnique},    {30, coForeignKey}, {30, coCheck},
    {33, coView},      {34, coTrigger},    {36, coProcedure}, {44, coGrant},      {44, coRoleGrant},
    {44, coUserGrant},
};

bool Stands(const TDbObj* obj) { return obj && obj->GetProcessed(); }

// The table or view still stands with all the named columns.
bool RelationStands(const TObjs& objs, const std::string& relation, const TStringList& columns) {
  const TDbObj* table = objs.FindTable(relation);
  if (!Stands(table ? table : objs.FindView(relation))) return false;
  for (int i = 0; i < columns.Count(); ++i)
    if (table && !Stands(objs.FindTableField(relation, columns[i]))) return false;
  return true;
}

// A primary or unique key on these columns of the table is there at the
// end, on either side: the other side's objects share the flag.
bool KeyStands(TObjs& objs, const std::string& table, const TStringList& columns) {
  for (const TObjs* side : {&objs, objs.GetMasterObjs()})
    for (int i = 0; side && i < side->Constraints.Count(); ++i) {
      auto* key = dynamic_cast<TCtrData*>(side->Constraints.Objects(i));
      if (key && key->GetProcessed() && key->TableName == table &&
          (key->ConstraintType == TCtrData::ctPrimaryKey || key->ConstraintType == TCtrData::ctUnique) &&
          key->Columns.CommaText() == columns.CommaText())
        return true;
    }
  return false;
}

// Whether the object can be created again: what it stands on is there. A
// foreign key asks for a key on its columns, not for the one it first used.
bool CanRestore(TObjs& objs, TDbObj& obj) {
  auto* constraint = dynamic_cast<TCtrData*>(&obj);
  for (const auto& link : obj.DependsOn)
    if (link->Target && link->Target != &obj && !link->Target->GetProcessed() &&
        !(constraint && dynamic_cast<TCtrData*>(link->Target)))
      return false;
  if (auto* index = dynamic_cast<TIdxData*>(&obj)) return RelationStands(objs, index->TableName, index->Columns);
  if (constraint)
    return RelationStands(objs, constraint->TableName, constraint->Columns) &&
           (constraint->ConstraintType != TCtrData::ctForeignKey ||
            (RelationStands(objs, constraint->RefTableName, constraint->RefColumns) &&
             KeyStands(objs, constraint->RefTableName, constraint->RefColumns)));
  if (auto* trigger = dynamic_cast<TTrgData*>(&obj))
    return trigger->RelationName.empty() || trigger->IsDatabaseTrigger() ||
           RelationStands(objs, trigger->RelationName, TStringList());
  if (auto* grant = dynamic_cast<TGntData*>(&obj)) {
    // A role the comparison drops takes its grants with it.
    const TDbObj* role = grant->GranteeType == 13 ? objs.FindRole(grant->GranteeName) : nullptr;
    if (role && !role->Peer && objs.CompareObjects.Contains(coRole)) return false;
    if (grant->ObjectType == 0 || grant->ObjectType == 1)
      return RelationStands(objs, grant->ObjectName, grant->Columns);
    if (grant->ObjectType == 5) return Stands(objs.FindProcedure(grant->ObjectName));
  }
  return true;
}

bool KindOf(TDbObj& obj, TCmpObjType kind) {
  if (auto* grant = dynamic_cast<TGntData*>(&obj)) return grant->GrantKind == kind;
  auto* constraint = dynamic_cast<TCtrData*>(&obj);
  if (!constraint) return true;
  switch (constraint->ConstraintType) {
    case TCtrData::ctPrimaryKey: return kind == coPrimaryKey;
    case TCtrData::ctUnique: return kind == coUnique;
    case TCtrData::ctForeignKey: return kind == coForeignKey;
    case TCtrData::ctCheck: return kind == coCheck;
    default: return false;
  }
}

TObjList& ListOf(TObjs& objs, TCmpObjType kind) {
  switch (kind) {
    case coIndex: return objs.Indices;
    case coView: return objs.Views;
    case coTrigger: return objs.Triggers;
    case coProcedure: return objs.Procedures;
    case coGrant:
    case coRoleGrant:
    case coUserGrant: return objs.Grants;
    default: return objs.Constraints;
  }
}

int CreateStatementKind(const TDbObj& obj) {
  if (obj.KindCode == kcProcedure) return skProcedure;
  return obj.KindCode == kcTrigger ? skTrigger : skStatement;
}

}  // namespace

void TDBComparer::KeepOwnBodies() {
  ownBodies_.clear();
  for (TObjList* list : {&TargetObjs()->Triggers, &TargetObjs()->Procedures})
    for (int i = 0; i < list->Count(); ++i) ownBodies_[list->Objects(i)] = list->Objects(i)->Body;
}

void TDBComparer::RestoreLeftOutKinds(int afterStep) {
  for (const TRestorePoint& point : kRestorePoints)
    if (point.AfterStep == afterStep && !CompareObjects.Contains(point.Kind)) RestoreLeftOut(point.Kind);
}

// Passes until nothing more is restored: a view may stand on another one
// that comes later in the list.
void TDBComparer::RestoreLeftOut(TCmpObjType kind) {
  TObjs& target = *TargetObjs();
  TObjList& list = ListOf(target, kind);
  for (bool restored = true; restored;) {
    restored = false;
    for (int i = 0; i < list.Count(); ++i) {
      TDbObj& obj = *list.Objects(i);
      if (KindOf(obj, kind)) restored |= RestoreOwn(target, obj);
    }
  }
}

// When what it stands on is there: the object written again with its own
// body when it was dropped, or only its own body when that was emptied.
// Whether it wrote the object again.
bool TDBComparer::RestoreOwn(TObjs& target, TDbObj& obj) {
  auto own = ownBodies_.find(&obj);
  const bool emptied = own != ownBodies_.end() && own->second != obj.Body;
  if ((!emptied && obj.GetProcessed()) || !CanRestore(target, obj)) return false;
  if (emptied) obj.Body = own->second;
  TCustomSQLExec& exec = *SQLExec();
  if (obj.GetProcessed()) {
    exec.AddStatement(obj.ScriptText(obj.GetAlterText()), CreateStatementKind(obj), obj.Name, obj.StatementObjectKind(),
                      2, "", "");
    return false;
  }
  const std::string text = obj.GetCreateText();
  exec.AddStatement(obj.ScriptText(text), CreateStatementKind(obj), obj.KindCode == kcGrant ? text : obj.Name,
                    obj.StatementObjectKind(), 1, "", "");
  if ((obj.KindCode == kcView || obj.KindCode == kcTrigger) && !obj.Description.empty())
    exec.AddDescriptionStatement(&obj);
  obj.SetProcessed(true);
  if (auto* view = dynamic_cast<TViwData*>(&obj)) RestoreViewParts(target, *view);
  return true;
}

// Its columns stand again, and the triggers dropped with it come back; of
// compared triggers only those the master holds too, which the trigger
// steps then compare.
void TDBComparer::RestoreViewParts(TObjs& target, TViwData& view) {
  for (const auto& column : view.Columns) column->SetProcessed(true);
  const bool compared = CompareObjects.Contains(coTrigger);
  for (int i = 0; i < target.Triggers.Count(); ++i) {
    TDbObj& trigger = *target.Triggers.Objects(i);
    if (static_cast<TTrgData&>(trigger).Relation == &view && (!compared || trigger.Peer)) RestoreOwn(target, trigger);
  }
}

}  // namespace quaver
