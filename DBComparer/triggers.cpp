// Triggers: their texts, the empty body that stands in while what they use
// is dropped or recreated, and the comparer's four trigger steps.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "DBComparer/step_group.h"
#include "extract/fib_extract.h"
#include "platform/rtl/strings.h"

namespace quaver {

// A table of that name wins over a view. Without Objs just the name is kept and Relation stays
// null, so code that goes by Relation passes over such a trigger.
void TTrgData::SetRelationName(const std::string& name) {
  RelationName = name;
  Relation = nullptr;
  if (!Objs) return;
  Relation = Objs->FindTable(name);
  if (!Relation) Relation = Objs->FindView(name);
  Objs->AddDepend(this, Relation, "", 0, 0);
}

// Both sides carry the mark, because bodies are emptied on the target while AlterTriggers asks the
// master trigger whether its body has to be written back.
void TTrgData::SetEmptied(bool value) {
  Emptied = value;
  if (auto* peer = dynamic_cast<TTrgData*>(Peer)) peer->Emptied = value;
}

namespace {

// The bit in TriggerType that sets DDL triggers apart from the other database triggers.
constexpr int64_t kDdlTriggerClass = 0x4000;

}  // namespace

// DML types: the before/after bit and three two-bit event slots of type + 1.
std::string TTrgData::GetTypeText() const {
  if (IsDatabaseTrigger()) {
    // A DDL trigger has no ON clause: its timing and events take its place.
    if (TriggerType & kDdlTriggerClass) return TriggerTypeText(TriggerType) + CRLF;
    return "ON " + DatabaseEvent + CRLF;
  }
  static const char* const events[] = {"", "INSERT", "UPDATE", "DELETE"};
  // Type 17 gives t = 18: even, so BEFORE; the slots at shifts 1, 3 and 5 hold 1, 2 and 0, which
  // reads BEFORE INSERT OR UPDATE. Type 6 gives t = 7: odd, so AFTER, with 3 in the first slot,
  // which is DELETE.
  const int64_t t = TriggerType + 1;
  std::string text = t % 2 == 0 ? "BEFORE " : "AFTER ";
  bool first = true;
  for (int shift : {1, 3, 5}) {
    const int slot = static_cast<int>((t >> shift) & 3);
    if (slot == 0) continue;
    text += (first ? "" : " OR ") + std::string(events[slot]);
    first = false;
  }
  return text;
}

std::string TTrgData::GetHeader() const {
  std::string text = "CREATE TRIGGER " + GetQuotedName();
  // A database trigger belongs to no relation, so FOR is left out and GetTypeText supplies the
  // event after the state.
  text += IsDatabaseTrigger() ? std::string(CRLF) : " FOR " + QuoteName(RelationName) + CRLF;
  text += Active ? "ACTIVE " : "INACTIVE ";
  return text + GetTypeText() + " POSITION " + IntToStr(Position) + " " + CRLF;
}

std::string TTrgData::GetSourceText() {
  // The first call keeps a copy of the body, and later calls return that copy even after EmptyBody
  // has replaced Body. For the real source the first call must therefore come before the body is
  // emptied.
  if (SourceBody.empty()) SourceBody = Body;
  return GetHeader() + SourceBody;
}

// Does nothing for a trigger that is already dropped or already empty, so callers may come here
// repeatedly. Body is replaced before GetAlterText builds the statement from it.
void TTrgData::EmptyBody() {
  if (!GetProcessed() || Body == GetEmptyBody()) return;
  Body = GetEmptyBody();
  // An empty body uses nothing, so the links are switched off and no longer hold back what the
  // trigger read.
  for (const auto& link : DependsOn) link->Active = false;
  TObjs* master = Objs ? Objs->GetMasterObjs() : nullptr;
  // The mark makes TriggerChanged answer true for the master trigger, even where both texts agree;
  // that is how the real body returns.
  if (auto* own = master ? dynamic_cast<TTrgData*>(master->FindTrigger(Name)) : nullptr) own->SetEmptied(true);
  if (GetProcessed()) AddStatement(GetAlterText(), skTrigger, Name, 3, 2);
}

void TTrgData::DoBeforeDrop() {
  TObjs* target = Objs ? Objs->GetTargetObjs() : nullptr;
  // For a trigger on a view, the other triggers of that view that still exist are emptied first. A
  // relation that is a table finds no view here, and the loop is skipped.
  if (TDbObj* view = target ? target->FindView(RelationName) : nullptr)
    for (const auto& link : view->UsedBy) {
      auto* other = dynamic_cast<TTrgData*>(link->Target);
      if (!link->Active || !other || other->Name == Name) continue;
      if (!other->GetProcessed() || other->Body == GetEmptyBody()) continue;
      other->EmptyBody();
      link->Active = false;
    }
  TDbObj::DoBeforeDrop();
}

namespace {

TTrgData& TriggerAt(TObjList& list, int i) { return *static_cast<TTrgData*>(list.Objects(i)); }

}  // namespace

void TDBComparer::EmptyViewTriggerBodies() {
  TCustomSQLExec& exec = *SQLExec();
  TObjList& triggers = TargetObjs()->Triggers;
  for (int i = 0; i < triggers.Count(); ++i) {
    TTrgData& trigger = TriggerAt(triggers, i);
    // Concerns triggers on views that the master doesn't have; those with a counterpart are left
    // to AlterTriggers.
    if (trigger.Peer || !dynamic_cast<TViwData*>(trigger.Relation)) continue;
    // Trimmed on both sides, so surrounding blanks or line ends don't cause a second statement for
    // a body that is already empty.
    if (Trim(trigger.Body) == Trim(TTrgData::GetEmptyBody())) continue;
    trigger.Body = TTrgData::GetEmptyBody();
    exec.AddComment(trigger.MakeComment("Empty trigger body before drop..."));
    exec.AddStatement(trigger.ScriptText(trigger.GetAlterText()), skTrigger, trigger.Name, 3, 7, "", "");
  }
}

void TDBComparer::DropTriggers() {
  TStepGroup group(*SQLExec(), "/* Drop Trigger... */");
  TObjList& triggers = TargetObjs()->Triggers;
  for (int i = 0; i < triggers.Count(); ++i) {
    TTrgData& trigger = TriggerAt(triggers, i);
    // The drop of a table or view takes its triggers along and may have dealt with this one
    // already.
    if (trigger.Peer || !trigger.GetProcessed()) continue;
    group.Begin();
    trigger.AddDropStatements();
  }
}

void TDBComparer::CreateTriggers() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Create trigger... */");
  TObjList& triggers = MasterObjs()->Triggers;
  for (int i = 0; i < triggers.Count(); ++i) {
    TTrgData& trigger = TriggerAt(triggers, i);
    // A trigger that came with its view is already processed, with an empty body; AlterTriggers
    // gives it the real one.
    if (trigger.Peer || trigger.GetProcessed()) continue;
    group.Begin();
    trigger.AddCreateStatements();
    if (CompareObjects.Contains(coDescription) && !trigger.Description.empty()) exec.AddDescriptionStatement(&trigger);
  }
}

// Whether the master trigger must be written again; says why in a comment.
bool TDBComparer::TriggerChanged(TTrgData& master) {
  TCustomSQLExec& exec = *SQLExec();
  if (master.Peer) {
    const bool changed = !SameStoredText(master.Peer->GetCreateText(), master.GetCreateText());
    if (changed) exec.AddComment(master.MakeComment("Alter exist trigger..."));
    // An emptied trigger counts as changed even when the texts agree, but then without a comment
    // in the script.
    return changed || master.Emptied;
  }
  // A trigger without a counterpart was created by an earlier step. It is due again if the body it
  // was created with is not its real one.
  if (master.GetProcessed() && master.CreatedBody != master.Body) {
    exec.AddComment(master.MakeComment("Alter created trigger..."));
    return true;
  }
  return false;
}

// A changed header (relation, state, type, position) needs a new trigger;
// a changed body is altered where the server can.
void TDBComparer::AlterTriggers() {
  TCustomSQLExec& exec = *SQLExec();
  const bool described = CompareObjects.Contains(coDescription);
  const bool alters = DatabaseType == dbInterBase &&
                      (IBServerOptions().SQLServerVersion >= st_InterBase_6x || UsesFirebird3Forms());
  TObjList& triggers = MasterObjs()->Triggers;
  for (int i = 0; i < triggers.Count(); ++i) {
    TTrgData& master = TriggerAt(triggers, i);
    auto* peer = dynamic_cast<TTrgData*>(master.Peer);
    // An unchanged trigger may still differ in its description, which is written without touching
    // the trigger.
    if (!TriggerChanged(master)) {
      if (described && peer && peer->DescriptionDiffers(master)) exec.AddDescriptionStatement(&master);
      continue;
    }
    // With both bodies blanked, the two texts can differ in the header alone. Position 0 against 5
    // leads to a drop and create; a change in the body alone leaves them equal and goes on to the
    // branches below.
    if (peer && peer->GetCreateTextEmptyBody() != master.GetCreateTextEmptyBody()) {
      peer->AddDropStatements();
      master.AddCreateStatements();
    } else if (alters) {
      if (!peer || !SameStoredText(peer->Body, master.Body) || master.Emptied) {
        master.DoBeforeCreate();
        exec.AddStatement(master.ScriptText(master.GetAlterText()), skTrigger, master.Name, 3, 2, "", "");
        master.DoAfterCreate();
      }
    } else {
      if (peer) peer->AddDropStatements();
      master.DoBeforeCreate();
      if (master.GetProcessed()) {
        exec.AddStatement(master.ScriptText(master.GetAlterText()), skTrigger, master.Name, 3, 1, "", "");
      } else {
        exec.AddStatement(master.ScriptText(master.GetCreateText()), skTrigger, master.Name, 3, 1, "", "");
        master.DoAfterCreate();
      }
    }
    // Clears the mark on both sides once the real body is written, so the trigger doesn't count as
    // emptied any longer.
    master.SetEmptied(false);
    if (described && !master.Description.empty()) exec.AddDescriptionStatement(&master);
  }
}

}  // namespace quaver
