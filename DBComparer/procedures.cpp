// Procedures: their texts, the empty body that stands in while what they
// use is dropped or changed, and the comparer's procedure steps. New and
// changed procedures get their real bodies late, once all they use exists.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/stored_text.h"
#include "DBComparer/step_group.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

void TPrcData::ClearParams() {
  InputParams.Clear();
  OutputParams.Clear();
}

// Sets the flag on both sides of a matched pair, so emptying the target also reaches the master
// object that RestoreProcedureBodies looks at. The peer's field is written directly; calling its
// SetEmptied would bounce back and forth between two peers.
void TPrcData::SetEmptied(bool value) {
  Emptied = value;
  if (auto* peer = dynamic_cast<TPrcData*>(Peer)) peer->Emptied = value;
}

// SUSPEND keeps a procedure with output parameters selectable, so statements that select from it
// still compile. EmptyBody and the comparer steps recognise an emptied procedure by comparing Body
// with exactly this text, leading space included.
std::string TPrcData::EmptyBodyText() const {
  return OutputParams.Count() > 0 ? " BEGIN SUSPEND; END" : " BEGIN EXIT; END";
}

namespace {

std::string ParamList(const TFieldList& params) {
  std::string text;
  for (const auto& param : params) text += param->GetCreateText() + "," + CRLF;
  // Every parameter adds a comma and CR LF, three characters, and the last three are cut: A and B
  // give "A,", a line break and "B". GetParamText calls this for lists with at least one
  // parameter.
  return text.substr(0, text.size() - 3);
}

}  // namespace

std::string TPrcData::GetParamText() const {
  std::string text;
  if (InputParams.Count() > 0) text += "(" + ParamList(InputParams) + ")" + CRLF;
  if (OutputParams.Count() > 0) text += " RETURNS(" + ParamList(OutputParams) + ")" + CRLF;
  return text;
}

std::string TPrcData::GetIBText(const std::string& body) const {
  return "PROCEDURE " + GetQuotedName() + GetParamText() + " AS" + CRLF + body;
}

// Replaces the body by the empty one and notes that the real one is owed. The master procedure of
// the same name is flagged through SetEmptied, which is how RestoreProcedureBodies finds it later.
// With withStatement false only the model changes, for a caller that has written its own
// statement.
void TPrcData::EmptyBody(bool withStatement) {
  // A second call for the same procedure ends here and writes nothing. Unprocessed procedures are
  // left alone as well, so a caller can't assume that the body or the links have changed.
  if (!GetProcessed() || Body == EmptyBodyText()) return;
  Body = EmptyBodyText();
  // An empty body uses nothing, so its dependencies no longer hold up other changes.
  for (const auto& link : DependsOn) link->Active = false;
  TObjs* master = Objs ? Objs->GetMasterObjs() : nullptr;
  if (auto* own = master ? dynamic_cast<TPrcData*>(master->FindProcedure(Name)) : nullptr) own->SetEmptied(true);
  if (!withStatement) return;
  AddStatement(GetAlterText(), skProcedure, Name, 2, 4);
  // CompareText follows the script, so later steps compare against the state the procedure will
  // have at that point and not against the one first read.
  CompareText = GetCreateText();
}

void TPrcData::DoBeforeCreate() {
  TDbObj::DoBeforeCreate();
  for (const auto& link : DependsOn)
    if (link->Target && link->Target->KindCode == kcView) CreateReadView(*this, *link->Target, "procedure");
}

// Computed columns that call this procedure have to go first, as the server refuses to drop
// something still in use. Switching the link off keeps a later call from dropping the column
// again.
void TPrcData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
  for (const auto& link : UsedBy) {
    auto* column = dynamic_cast<TFldData*>(link->Target);
    if (!link->Active || !column || !column->IsComputed()) continue;
    column->AddDropStatements();
    link->Active = false;
  }
}

namespace {

// The cast is unchecked, so the list passed in must hold nothing but procedures.
TPrcData& ProcedureAt(TObjList& list, int i) { return *static_cast<TPrcData*>(list.Objects(i)); }

bool ParamsDiffer(const TPrcData& m, const TPrcData& t) { return !SameStoredText(m.GetParamText(), t.GetParamText()); }

// Inactive links count too, so a caller that has already been emptied is still seen as a caller.
bool UsedByProcedure(const TDbObj& obj) {
  for (const auto& link : obj.UsedBy)
    if (dynamic_cast<TPrcData*>(link->Target)) return true;
  return false;
}

}  // namespace

// Run after the statement that creates or alters the procedure, since a description needs its
// parameter to exist. Parameters with an empty description are passed over.
void TDBComparer::AddParamDescriptions(TPrcData& procedure) {
  if (!CompareObjects.Contains(coDescription)) return;
  for (const TFieldList* params : {&procedure.InputParams, &procedure.OutputParams})
    for (const auto& param : *params)
      if (!param->Description.empty()) SQLExec()->AddDescriptionStatement(param.get());
}

// Drops the target procedures without a master counterpart in two passes. The first empties those
// that still use something, the second drops them; with the bodies gone, procedures that call each
// other can be dropped in list order.
void TDBComparer::DropProcedures() {
  TCustomSQLExec& exec = *SQLExec();
  TObjList& procedures = TargetObjs()->Procedures;
  {
    TStepGroup group(exec, "/* Alter Procedure (Before Drop)... */");
    for (int i = 0; i < procedures.Count(); ++i) {
      TPrcData& procedure = ProcedureAt(procedures, i);
      if (procedure.Peer) continue;
      bool active = false;
      for (const auto& link : procedure.DependsOn) active = active || link->Active;
      if (!active) continue;
      // A procedure whose text is already the empty one needs no further statement, but its links
      // are still switched off below.
      if (Trim(procedure.CompareText) != Trim(procedure.GetCreateEmptyText())) {
        group.Begin();
        procedure.EmptyBody(true);
      }
      // Done here as well because EmptyBody may return early, or not be called at all, and leave
      // the links active.
      for (const auto& link : procedure.DependsOn) link->Active = false;
    }
  }
  TStepGroup group(exec, "/* Drop Procedure... */");
  for (int i = 0; i < procedures.Count(); ++i) {
    TPrcData& procedure = ProcedureAt(procedures, i);
    if (procedure.Peer || !procedure.GetProcessed()) continue;
    group.Begin();
    procedure.AddDropStatements();
  }
}

// New procedures are created with their parameters but an empty body, so two that call each other
// can be created in either order. SetEmptied marks them for RestoreProcedureBodies, which writes
// the real body.
void TDBComparer::CreateProcedures() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Create Procedure... */");
  TObjList& procedures = MasterObjs()->Procedures;
  for (int i = 0; i < procedures.Count(); ++i) {
    TPrcData& procedure = ProcedureAt(procedures, i);
    if (procedure.Peer || procedure.GetProcessed()) continue;
    group.Begin();
    exec.AddStatement(procedure.ScriptText(procedure.GetCreateEmptyText()), skProcedure, procedure.GetQuotedName(), 2,
                      6, "", "");
    procedure.SetEmptied(true);
    procedure.SetProcessed(true);
    if (CompareObjects.Contains(coDescription) && !procedure.Description.empty())
      exec.AddDescriptionStatement(&procedure);
    AddParamDescriptions(procedure);
  }
}

// Callers of a procedure whose parameters change are emptied first.
void TDBComparer::EmptyCallersOfChangedProcedures() {
  TObjList& procedures = MasterObjs()->Procedures;
  for (int i = 0; i < procedures.Count(); ++i) {
    TPrcData& master = ProcedureAt(procedures, i);
    auto* target = dynamic_cast<TPrcData*>(master.Peer);
    // Both tests are needed: the parameter lists come from the model and stay different after a
    // step has handled the procedure, while CompareText records what the script has already done.
    if (!target || !ParamsDiffer(master, *target) || SameStoredText(master.CompareText, target->CompareText)) continue;
    for (const auto& link : target->UsedBy) {
      if (!link->Active) continue;
      if (auto* caller = dynamic_cast<TPrcData*>(link->Target)) {
        if (caller->Body == caller->EmptyBodyText()) continue;
        SQLExec()->AddComment(
            caller->MakeComment(" Empty " + caller->Name + " for " + target->Name + "(param list change) "));
        caller->EmptyBody(true);
        caller->CompareText = caller->GetCreateText();
      } else if (auto* trigger = dynamic_cast<TTrgData*>(link->Target)) {
        trigger->EmptyBody();
        trigger->CompareText = trigger->GetCreateText();
      } else {
        // Users of other kinds keep their link active; only an emptied procedure or trigger has
        // stopped using the target.
        continue;
      }
      link->Active = false;
    }
  }
}

// A called procedure whose parameters change gets them at once, empty.
void TDBComparer::AlterParamListsEmpty() {
  TCustomSQLExec& exec = *SQLExec();
  TObjList& procedures = TargetObjs()->Procedures;
  for (int i = 0; i < procedures.Count(); ++i) {
    TPrcData& target = ProcedureAt(procedures, i);
    auto* master = dynamic_cast<TPrcData*>(target.Peer);
    if (!master || !ParamsDiffer(*master, target) || SameStoredText(master->CompareText, target.CompareText)) continue;
    // The early change is for procedures called by others in the master; one without callers can
    // wait for AlterChangedProcedures.
    if (!UsedByProcedure(*master)) continue;
    exec.AddComment(master->MakeComment("Alter empty procedure " + master->Name + " with new param-list"));
    exec.AddStatement(master->ScriptText(master->GetAlterEmptyText()), skProcedure, master->Name, 2, 4, "", "");
    // The statement above already carries the empty body, so only the model is updated here.
    target.EmptyBody(false);
    // Records the new parameters with an empty body. That still differs from a real master body,
    // so AlterChangedProcedures goes on to write it.
    target.CompareText = master->GetCreateEmptyText();
    AddParamDescriptions(*master);
  }
}

// The procedures a changed target procedure calls, and those calling it,
// are emptied before it is altered.
void TDBComparer::EmptyAroundAlteredProcedure(TPrcData& master, TPrcData& target, TStepGroup& group) {
  TCustomSQLExec& exec = *SQLExec();
  TObjs& masterObjs = *MasterObjs();
  TObjs& targetObjs = *TargetObjs();
  // This loop empties the target itself, not the procedure it calls: its old body still passes the
  // old parameters. Once the body is empty the remaining links are skipped, so several changed
  // callees lead to one statement.
  for (const auto& link : target.DependsOn) {
    auto* called = dynamic_cast<TPrcData*>(link->Target);
    if (!called || target.Body == target.EmptyBodyText()) continue;
    auto* m = dynamic_cast<TPrcData*>(masterObjs.FindProcedure(called->Name));
    auto* t = dynamic_cast<TPrcData*>(targetObjs.FindProcedure(called->Name));
    if (!m || !t || !ParamsDiffer(*m, *t)) continue;
    group.Begin();
    exec.AddComment(target.MakeComment("Params list changed into " + QuoteIdentifier(called->Name) + "... "));
    exec.AddComment(target.MakeComment("Empty: " + target.Name));
    target.EmptyBody(true);
    target.CompareText = target.GetCreateText();
  }
  for (const auto& link : target.UsedBy) {
    if (!dynamic_cast<TPrcData*>(link->Target)) continue;
    auto* caller = dynamic_cast<TPrcData*>(targetObjs.FindProcedure(link->Name));
    // A caller named by a link must be in the target model; if it isn't, the comparison stops with
    // an exception.
    if (!caller) throw EAssertionFailed("Procedure not found: " + link->Name + " (dbcComp_Prc)");
    // Callers without a master counterpart are skipped because DropProcedures deals with them, and
    // those already empty need nothing more.
    if (!masterObjs.FindProcedure(caller->Name) || caller->Body == caller->EmptyBodyText()) continue;
    group.Begin();
    exec.AddComment(caller->MakeComment("empty dependent procedure body"));
    exec.AddComment(caller->MakeComment("Clear: " + caller->Name + " for: " + master.Name));
    caller->EmptyBody(true);
    caller->CompareText = caller->GetCreateText();
  }
}

void TDBComparer::AlterChangedProcedures() {
  TCustomSQLExec& exec = *SQLExec();
  TObjs& targetObjs = *TargetObjs();
  // Written before the pass's first statement only: a pass with nothing to
  // do leaves no trace.
  TStepGroup group(exec, "/* Alter Procedure... */");
  TObjList& procedures = MasterObjs()->Procedures;
  for (int i = 0; i < procedures.Count(); ++i) {
    TPrcData& master = ProcedureAt(procedures, i);
    auto* target = dynamic_cast<TPrcData*>(master.Peer);
    // New procedures have no target and pass this test. They go through the dependency loop below
    // but get no statement of their own here.
    if (target && SameStoredText(master.GetCreateText(), target->CompareText)) continue;
    if (target) EmptyAroundAlteredProcedure(master, *target, group);
    // Whatever the new body uses has to be in place first: missing views and tables are created,
    // and called procedures with changed parameters are altered ahead of their turn.
    for (const auto& link : master.DependsOn) {
      TDbObj* used = link->Target;
      if (!link->Active || !used) continue;
      if ((used->KindCode == kcView || used->KindCode == kcTable) && !used->GetProcessed()) {
        group.Begin();
        used->AddCreateStatements();
      } else if (auto* called = dynamic_cast<TPrcData*>(used)) {
        auto* calledTarget = dynamic_cast<TPrcData*>(targetObjs.FindProcedure(called->Name));
        if (!calledTarget || !ParamsDiffer(*called, *calledTarget) ||
            SameStoredText(called->CompareText, calledTarget->CompareText))
          continue;
        group.Begin();
        exec.AddStatement(called->ScriptText(called->GetAlterText()), skProcedure, called->Name, 2, 2, "", "");
        // Keeps the callee from being written twice. If A calls B and B's parameters change, B is
        // altered during A's turn; when B's own turn comes, the texts match and it is skipped.
        calledTarget->CompareText = called->GetCreateText();
      }
    }
    // Compared again because the loop above may have written this very procedure, if it has a link
    // to itself.
    if (!target || SameStoredText(master.GetCreateText(), target->CompareText)) continue;
    group.Begin();
    master.DoBeforeCreate();
    exec.AddComment(master.MakeComment("Alter (" + master.Name + ")"));
    exec.AddStatement(master.ScriptText(master.GetAlterText()), skProcedure, master.Name, 2, 2, "", "");
    target->CompareText = master.GetCreateText();
    // The real body is in the script now, so RestoreProcedureBodies must not write it again.
    master.SetEmptied(false);
    master.SetProcessed(true);
    AddParamDescriptions(master);
  }
}

void TDBComparer::UpdateProcedureDescriptions() {
  if (!CompareObjects.Contains(coDescription)) return;
  TCustomSQLExec& exec = *SQLExec();
  TObjList& procedures = MasterObjs()->Procedures;
  for (int i = 0; i < procedures.Count(); ++i) {
    TPrcData& master = ProcedureAt(procedures, i);
    auto* target = dynamic_cast<TPrcData*>(master.Peer);
    // New procedures got their descriptions in CreateProcedures; only matched pairs are compared
    // here.
    if (!target) continue;
    if (master.DescriptionDiffers(*target)) exec.AddDescriptionStatement(&master);
    for (const auto& [mine, theirs] : {std::pair{&master.InputParams, &target->InputParams},
                                       std::pair{&master.OutputParams, &target->OutputParams}})
      for (const auto& param : *mine) {
        // Parameters are matched by name, not by position. One that is missing on the target side
        // is skipped here; AddParamDescriptions covers it when the procedure is written.
        TFldData* other = theirs->Find(param->Name);
        if (other && other->DescriptionDiffers(*param)) exec.AddDescriptionStatement(param.get());
      }
  }
}

void TDBComparer::RestoreProcedureBodies() {
  TCustomSQLExec& exec = *SQLExec();
  TObjList& procedures = MasterObjs()->Procedures;
  for (int i = 0; i < procedures.Count(); ++i) {
    TPrcData& master = ProcedureAt(procedures, i);
    // Skips procedures whose target text already equals the master's, such as a callee altered
    // ahead of its turn that still carries the flag. What remains are new procedures and callers
    // emptied after their own turn: an unchanged C listed before P loses its body when P is
    // altered and gets it back here.
    if (!master.Emptied || (master.Peer && SameStoredText(master.Peer->CompareText, master.GetCreateText()))) continue;
    exec.AddComment(master.MakeComment("Restore proc. body: " + master.Name));
    exec.AddStatement(master.ScriptText(master.GetAlterText()), skProcedure, master.Name, 2, 5, "", "");
    master.SetEmptied(false);
    AddParamDescriptions(master);
  }
}

// The order matters. Callers are emptied before parameter lists change, new lists are in place
// before real bodies that use them, and restoring comes last, when every procedure has its final
// parameters.
void TDBComparer::AlterProcedures() {
  EmptyCallersOfChangedProcedures();
  AlterParamListsEmpty();
  AlterChangedProcedures();
  UpdateProcedureDescriptions();
  RestoreProcedureBodies();
}

}  // namespace quaver
