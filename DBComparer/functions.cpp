// External functions: the DECLARE text and the comparer's three steps. A
// changed function is dropped and declared again once all that uses it is
// emptied or dropped; later steps put those back.
#include "DBComparer/comparer.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "DBComparer/step_group.h"
#include "engine/sql_quoting.h"

namespace quaver {

// The return type is a field built on the same objs as the function and names the function as its
// owner, so code that starts from the field can reach the declaration it belongs to.
TUdfData::TUdfData(TObjs* objs) : TDbObj(objs), Returns(std::make_unique<TFldData>(objs)) {
  KindCode = kcFunction;
  Returns->Owner = this;
}

// AlterFunctions compares this text for master and target, so it is also the test for a changed
// function: any clause added here becomes a difference that leads to a drop and a new declaration.
// The argument line is left out altogether when there are no arguments.
std::string TUdfData::GetCreateText() {
  std::string text = "DECLARE EXTERNAL FUNCTION " + GetQuotedName() + CRLF;
  if (Arguments.Count() > 0) {
    std::string list;
    for (const auto& argument : Arguments) list += (list.empty() ? "" : ", ") + argument->GetDefinition();
    text += list + CRLF;
  }
  text += "RETURNS " + Returns->GetCreateText() + (FreeIt ? " FREE_IT" : "") + CRLF;
  return text + "ENTRY_POINT " + StoredNameLiteral(EntryPoint) + " MODULE_NAME " + StoredNameLiteral(ModuleName);
}

// Looks for the users in the target structure by name, since the views to drop are the target's.
// Without Objs or a target structure the view part is skipped, but computed columns are still
// handled.
void TUdfData::DoBeforeDrop() {
  TDbObj::DoBeforeDrop();
  TObjs* target = Objs ? Objs->GetTargetObjs() : nullptr;
  for (const auto& link : UsedBy) {
    auto* column = dynamic_cast<TFldData*>(link->Target);
    if (!column) continue;
    // A view's column cannot be dropped alone, so the whole view goes. For a table's column
    // FindView gives null and only the computed-column case below can apply.
    if (TDbObj* view = target ? target->FindView(column->RelationName) : nullptr) {
      view->AddDropStatements();
      link->Active = false;
    }
    // The column is dropped only while its processed flag is set; the view above is dropped
    // without such a test here.
    if (column->IsComputed() && column->GetProcessed()) {
      column->AddDropStatements();
      link->Active = false;
    }
  }
}

// The counterpart of DoBeforeDrop on the master side: views and computed columns that use this
// function get create statements again, but only if their master copies are not marked processed.
// Without a master structure nothing is put back.
void TUdfData::ResetProcessed() {
  TDbObj::ResetProcessed();
  TObjs* master = Objs ? Objs->GetMasterObjs() : nullptr;
  if (!master) return;
  for (const auto& link : UsedBy) {
    auto* column = dynamic_cast<TFldData*>(link->Target);
    if (!column) continue;
    TDbObj* view = master->FindView(column->RelationName);
    if (view && !view->GetProcessed()) view->AddCreateStatements();
    // The link leads to this side's column, so the master's own copy is looked up by relation and
    // name. It is null when the master lacks that column, and then nothing is created for it.
    TDbObj* own = master->FindTableField(column->RelationName, column->Name);
    if (column->IsComputed() && own && !own->GetProcessed()) own->AddCreateStatements();
  }
}

namespace {

// The cast is unchecked: the list passed in must hold nothing but TUdfData objects.
TUdfData& FunctionAt(TObjList& list, int i) { return *static_cast<TUdfData*>(list.Objects(i)); }

}  // namespace

void TDBComparer::DeclareFunctions() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Declare UDF */");
  TObjList& functions = MasterObjs()->Functions;
  for (int i = 0; i < functions.Count(); ++i) {
    TUdfData& function = FunctionAt(functions, i);
    // A function with a peer exists on both sides and is left to AlterFunctions.
    if (function.Peer) continue;
    group.Begin();
    function.AddCreateStatements();
    if (CompareObjects.Contains(coDescription) && !function.Description.empty())
      exec.AddDescriptionStatement(&function);
  }
}

// What uses the target's function is emptied or dropped before the drop.
void TDBComparer::ClearFunctionUsers(TUdfData& function) {
  TCustomSQLExec& exec = *SQLExec();
  TObjs& target = *TargetObjs();
  for (const auto& link : function.UsedBy) {
    TDbObj* user = link->Target;
    // A link without a resolved target gives no type to branch on, so it is passed over.
    if (!user) continue;
    if (dynamic_cast<TPrcData*>(user)) {
      auto* procedure = dynamic_cast<TPrcData*>(target.FindProcedure(link->Name));
      if (!procedure) continue;
      // A body that already equals the empty text is left alone, so a procedure that is empty from
      // the start gets neither the comment nor a second statement.
      if (procedure->GetProcessed() && procedure->Body != procedure->EmptyBodyText()) {
        exec.AddComment("/* Empty dependent procedure body before Function Alter (Drop/Create) */");
        procedure->EmptyBody(true);
      }
      link->Active = false;
    } else if (dynamic_cast<TTrgData*>(user)) {
      auto* trigger = dynamic_cast<TTrgData*>(target.FindTrigger(link->Name));
      if (!trigger) continue;
      if (trigger->GetProcessed() && trigger->Body != TTrgData::GetEmptyBody()) {
        exec.AddComment("/* Empty dependent trigger body before Function Alter (Drop/Create) */");
        trigger->EmptyBody();
      }
      link->Active = false;
    } else if (auto* column = dynamic_cast<TFldData*>(user)) {
      // A computed column can go by itself. Any other column is looked up as a view's column, and
      // its whole view is dropped and marked for recreation; if no view has that name, nothing is
      // written.
      if (column->IsComputed()) {
        exec.AddComment(function.MakeComment("drop calc-field for UDF alter"));
        column->AddDropStatements();
      } else if (auto* view = dynamic_cast<TViwData*>(target.FindView(column->RelationName))) {
        exec.AddComment(function.MakeComment("drop view (field) for UDF alter"));
        view->AddDropStatements();
        view->SetRecreate(true);
      }
    } else if (auto* view = dynamic_cast<TViwData*>(user)) {
      exec.AddComment(function.MakeComment("drop view for UDF alter"));
      view->AddDropStatements();
      view->SetRecreate(true);
    }
  }
}

void TDBComparer::AlterFunctions() {
  TCustomSQLExec& exec = *SQLExec();
  TStepGroup group(exec, "/* Alter UDF(Drop/Declare) */");
  TObjList& functions = MasterObjs()->Functions;
  for (int i = 0; i < functions.Count(); ++i) {
    TUdfData& master = FunctionAt(functions, i);
    auto* target = dynamic_cast<TUdfData*>(TargetObjs()->FindFunction(master.GetKey()));
    if (!target) continue;
    // The whole declaration is compared, so a new module name alone is enough to replace the
    // function.
    if (master.GetCreateText() != target->GetCreateText()) {
      group.Begin();
      // The users must be cleared before the drop, because the server refuses to drop a function
      // that other objects still depend on. The declaration comes last, since the name must be
      // free by then.
      ClearFunctionUsers(*target);
      exec.AddStatement(target->ScriptText("DROP EXTERNAL FUNCTION " + QuoteIdentifier(target->Name)), skStatement,
                        target->Name, 4, 3, "", "");
      exec.AddStatement(master.ScriptText(master.GetCreateText()), skStatement, master.Name, 4, 1, "", "");
    }
    if (CompareObjects.Contains(coDescription) && master.DescriptionDiffers(*target))
      exec.AddDescriptionStatement(&master);
  }
}

void TDBComparer::DropFunctions() {
  TStepGroup group(*SQLExec(), "/* Drop UDF */");
  TObjList& functions = TargetObjs()->Functions;
  for (int i = 0; i < functions.Count(); ++i) {
    TUdfData& function = FunctionAt(functions, i);
    // A peer means the master has the function too, so it must stay. A cleared processed flag also
    // keeps the function out of this step.
    if (function.Peer || !function.GetProcessed()) continue;
    group.Begin();
    function.AddDropStatements();
  }
}

}  // namespace quaver
