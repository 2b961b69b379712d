// Views: their texts, what keeps the objects around a view valid while it
// is dropped and created again, and the comparer's view steps. A changed
// view is dropped and created: views are never altered in place.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "DBComparer/step_group.h"

namespace quaver {

// Both sides get the same value: AlterViews reads the mark from the master view, wherever it was
// set.
void TViwData::SetRecreate(bool value) {
  Recreate = value;
  if (auto* peer = dynamic_cast<TViwData*>(Peer)) peer->Recreate = value;
}

std::string TViwData::GetColumnList() const {
  // Without a list the server takes the column names from the SELECT, so an empty string is a
  // valid result.
  if (Columns.Count() == 0) return "";
  std::string list = "(";
  for (int i = 0; i < Columns.Count(); ++i)
    list += CRLF + QuoteName(Columns[i].Name) + (i + 1 < Columns.Count() ? "," : "");
  return list + ")";
}

std::string TViwData::GetCreateText() {
  return "CREATE VIEW " + GetQuotedName() + GetColumnList() + CRLF + " AS " + CRLF + Body;
}

namespace {

// A view's own comment and its columns' comments, where they have one.
void AddViewDescriptions(TCustomSQLExec& exec, TViwData& view) {
  if (!view.Description.empty()) exec.AddDescriptionStatement(&view);
  for (const auto& column : view.Columns)
    if (!column->Description.empty()) exec.AddDescriptionStatement(column.get());
}

}  // namespace

// Writes the view after what it reads, and then its comments and its triggers. A view already
// processed is left alone, so a caller that wants it written again must clear Processed first, as
// AlterViews does.
void TViwData::AddCreateStatements() {
  if (GetProcessed()) return;
  DoBeforeCreate();
  TCustomSQLExec* exec = GetSQLExec();
  if (exec) exec->AddComment(MakeComment("Create view: " + Name + " (ViwData.CreateDependDef)"));
  AddStatement(GetUpdateCreateText(), skStatement, Name, 8, 1);
  SetProcessed(true);
  // The target's view is the master's from here on: not made again later.
  if (Peer) {
    // With equal compare texts and the recreate mark cleared, AlterViews finds nothing more to do
    // for this pair.
    Peer->CompareText = CompareText;
    SetRecreate(false);
  }
  // Whatever creates the view, its comments come with it.
  if (exec && GetCompareObjects().Contains(coDescription)) AddViewDescriptions(*exec, *this);
  // Its triggers come with empty bodies; AlterTriggers writes the real ones.
  TObjs* master = Objs ? Objs->GetMasterObjs() : nullptr;
  for (int i = 0; master && i < master->Triggers.Count(); ++i) {
    auto* trigger = static_cast<TTrgData*>(master->Triggers.Objects(i));
    if (trigger->Relation != this || trigger->GetProcessed()) continue;
    const std::string text = trigger->GetCreateTextEmptyBody();
    if (exec) exec->AddStatement(trigger->ScriptText(text), skTrigger, trigger->Name, 3, 6, "", "");
    trigger->SetEmptied(true);
    trigger->SetProcessed(true);
    // The counterpart now stands for the trigger as the script has just made it, with the empty
    // body, and not as it was read.
    if (trigger->Peer) trigger->Peer->CompareText = text;
  }
  DoAfterCreate();
}

// Makes sure a view is there in its master form before a reader of it is created. A missing view
// is created first; one that exists on both sides with different texts is dropped and created
// right here, because a reader built on the old form might not fit its columns.
void CreateReadView(TDbObj& reader, TDbObj& view, const std::string& readerKind) {
  TCustomSQLExec* exec = reader.GetSQLExec();
  TObjs* master = reader.Objs ? reader.Objs->GetMasterObjs() : nullptr;
  TObjs* target = reader.Objs ? reader.Objs->GetTargetObjs() : nullptr;
  const std::string suffix = view.Name + " for " + readerKind + ": " + reader.Name;
  if (!view.GetProcessed()) {
    if (exec) exec->AddComment(reader.MakeComment("Create view: " + suffix));
    view.AddCreateStatements();
  }
  TDbObj* masterView = master ? master->FindView(view.Name) : nullptr;
  TDbObj* targetView = target ? target->FindView(view.Name) : nullptr;
  if (!masterView || !targetView || SameStoredText(masterView->CompareText, targetView->CompareText)) return;
  if (exec) {
    exec->AddComment(reader.MakeComment("Alter view (drop/create): " + suffix));
    exec->AddComment(reader.MakeComment("Alter view (drop): " + suffix));
  }
  targetView->AddDropStatements();
  if (exec) exec->AddComment(reader.MakeComment("Alter view (create): " + suffix));
  masterView->AddCreateStatements();
  // Equal texts stop a second reader of the same view from dropping and creating it again.
  targetView->CompareText = masterView->CompareText;
}

// Creating a read view runs this method for that view too, so chains unfold from the bottom: if C
// reads B and B reads A, the script gets A, B, C. The test against this keeps a view that refers
// to itself from recursing without end.
void TViwData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
  for (const auto& link : DependsOn) {
    TDbObj* used = link->Target;
    if (!used) continue;
    if (used->KindCode == kcGenerator)
      used->AddCreateStatements();
    else if (used->KindCode == kcView && used != this)
      CreateReadView(*this, *used, "view");
  }
}

namespace {

// A computed column of a table the target holds, dropped with the view it
// reads, comes back with the view.
void AddComputedReader(TFldData& column) {
  auto* table = dynamic_cast<TTblData*>(column.Owner);
  // On a processed table AddCreateStatements adds just the open computed columns. A table that
  // isn't there yet is passed over, since the same call would write its whole CREATE TABLE at this
  // point.
  if (column.IsComputed() && !column.GetProcessed() && table && table->GetProcessed()) table->AddCreateStatements();
}

}  // namespace

void TViwData::DoAfterCreate() {
  TDbObj::DoAfterCreate();
  for (const auto& link : UsedBy) {
    TDbObj* user = link->Target;
    if (auto* column = dynamic_cast<TFldData*>(user)) AddComputedReader(*column);
    // Views and domains that use the view get their links switched on again, in both directions,
    // now that it exists. Links of triggers and procedures stay off, because their bodies were
    // emptied and read nothing at present.
    if (!user || (user->KindCode != kcView && user->KindCode != kcDomain)) continue;
    link->Active = true;
    if (TDependObj* back = user->DependsOn.FindTarget(this)) back->Active = true;
  }
}

// Frees the view from its users before the drop: triggers and procedures that read it keep
// existing with empty bodies, constraints are dropped. Other users, such as views, keep their
// active links, which are left to TDbObj::DoBeforeDrop.
void TViwData::DoBeforeDrop() {
  for (const auto& link : UsedBy) {
    TDbObj* user = link->Target;
    if (user == this) link->Active = false;
    if (!link->Active || !user) continue;
    if (auto* trigger = dynamic_cast<TTrgData*>(user)) {
      trigger->EmptyBody();
    } else if (auto* procedure = dynamic_cast<TPrcData*>(user)) {
      procedure->EmptyBody(true);
    } else if (dynamic_cast<TCtrData*>(user)) {
      user->AddDropStatements();
    } else {
      continue;
    }
    link->Active = false;
  }
  TObjs* target = Objs ? Objs->GetTargetObjs() : nullptr;
  // Triggers defined on the view itself are found by Relation, not through links, and are dropped
  // rather than emptied.
  for (int i = 0; target && i < target->Triggers.Count(); ++i) {
    auto* trigger = static_cast<TTrgData*>(target->Triggers.Objects(i));
    if (trigger->Relation == this && trigger->GetProcessed()) trigger->AddDropStatements();
  }
  TDbObj::DoBeforeDrop();
}

void TViwData::ResetProcessed() {
  TDbObj::ResetProcessed();
  TObjs* master = Objs ? Objs->GetMasterObjs() : nullptr;
  // Rights granted on a view are lost when it is dropped, so the master's grants for this name are
  // opened again and can be written after the view returns.
  for (int i = 0; master && i < master->Grants.Count(); ++i) {
    auto* grant = static_cast<TGntData*>(master->Grants.Objects(i));
    if (grant->ObjectName == Name) grant->Processed = false;
  }
}

namespace {

TViwData& ViewAt(TObjList& list, int i) { return *static_cast<TViwData*>(list.Objects(i)); }

}  // namespace

void TDBComparer::DropViews() {
  TStepGroup group(*SQLExec(), "/* Drop View... */");
  TObjList& views = TargetObjs()->Views;
  for (int i = 0; i < views.Count(); ++i) {
    TViwData& view = ViewAt(views, i);
    // A view may already have been dropped as a reader of something else; it is then no longer
    // processed.
    if (view.Peer || !view.GetProcessed()) continue;
    group.Begin();
    view.AddDropStatements();
    // The text of a dropped view must not pass for that of an existing one in later comparisons.
    view.CompareText.clear();
  }
}

void TDBComparer::CreateViews() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Create Views... */");
  TObjList& views = MasterObjs()->Views;
  for (int i = 0; i < views.Count(); ++i) {
    TViwData& view = ViewAt(views, i);
    // A view with a counterpart can be open here as well, if an earlier step dropped it on the
    // way; it is created again in its master form.
    if (view.Peer && view.GetProcessed()) continue;
    group.Begin();
    view.AddCreateStatements();
    view.SetRecreate(false);
    if (view.Peer) view.Peer->CompareText = view.CompareText;
  }
}

void TDBComparer::AlterViews() {
  TCustomSQLExec& exec = *SQLExec();
  const bool described = CompareObjects.Contains(coDescription);
  bool started = false;
  TObjList& views = MasterObjs()->Views;
  for (int i = 0; i < views.Count(); ++i) {
    TViwData& view = ViewAt(views, i);
    auto* peer = dynamic_cast<TViwData*>(view.Peer);
    if (!peer) continue;
    // Equal texts are not enough: a view marked for recreation takes the long way below, although
    // nothing in its own text has changed.
    if (SameStoredText(view.CompareText, peer->CompareText) && !view.Recreate) {
      // A view dropped on the way is created later, with its comments.
      if (!described || !view.GetProcessed()) continue;
      if (view.DescriptionDiffers(*peer)) {
        exec.AddDescriptionStatement(&view);
        exec.AddComment(CRLF);
      }
      for (const auto& column : view.Columns)
        if (column->Peer && column->Peer->DescriptionDiffers(*column))
          exec.AddDescriptionStatement(column.get());
      continue;
    }
    // The heading is written once, at the first view that really has to be made again.
    if (!started) exec.AddComment(view.MakeComment("Alter View (Drop, Create)..."));
    started = true;
    const std::string recreate = view.Recreate ? " (recreate)" : "";
    exec.AddComment(view.MakeComment("Drop altered view: " + peer->Name + recreate));
    peer->AddDropStatements();
    peer->CompareText.clear();
    // The order matters: the target view is dropped first, then Processed is cleared on the master
    // view, because AddCreateStatements returns at once for a processed one and the script would
    // end with the drop.
    view.SetProcessed(false);
    exec.AddComment(view.MakeComment("Create altered view: " + peer->Name + recreate));
    view.AddCreateStatements();
    peer->CompareText = view.CompareText;
    view.SetRecreate(false);
  }
}

}  // namespace quaver
